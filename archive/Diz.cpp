/*
 * Opens the file at a path, learns its length, and asks each format reader in turn, keeping the
 * first answer; the handle is closed before any result returns once opening succeeded.
 */
#include "archive/Diz.h"

#include "archive/ArchiveFile.h"

namespace archive {

namespace {

const DizReader kReaders[] = {ReadZipDiz};

}  // namespace

DizResult ReadDiz(const std::string& path) {
    ArchiveFile file;
    file.handle = plat::OpenFile(path, plat::OpenMode::Read);
    if (file.handle == plat::kInvalidHandle) return Damaged("cannot open the file: " + plat::LastErrorText());
    // This stays the result when no reader recognises the file.
    DizResult result = NoDiz("not an archive of a known format");
    if (!plat::FileLength(file.handle, file.length)) {
        result = Damaged("cannot tell the file's length: " + plat::LastErrorText());
    } else {
        for (const DizReader reader : kReaders) {
            if (std::optional<DizResult> answer = reader(file)) {
                result = std::move(*answer);
                break;
            }
        }
    }
    // Reached from both the length failure and the reader loop.
    plat::CloseHandle(file.handle);
    return result;
}

}  // namespace archive
