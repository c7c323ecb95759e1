#include "host/CommitFiles.h"

#include "common/Files.h"

namespace modZolt {

CommitFile::~CommitFile() {
    if (!file.isOpen()) return;
    // Never a throw from here: a length that cannot be read keeps the file.
    std::uint64_t length = 0;
    const bool empty = plat::FileLength(file.handle(), length) && length == 0;
    plat::FileId id;
    const bool known = plat::IdentifyHandle(file.handle(), id);
    const std::string path = file.path();
    file.Close();
    // By identity: when the BBS replaced the file meanwhile (a validator
    // consuming its queue), the file at the name now is its, and stays.
    if (created && empty && known) plat::RemoveIfSameFile(path, id);
}

void CheckOpenable(const std::string& path, plat::OpenMode mode) {
    std::uint32_t attributes = 0;
    if (!plat::PathAttributes(path, attributes)) return;
    OpenHostFile(path, mode).Close();
}

CommitFile OpenForCommit(const std::string& path, plat::OpenMode mode) {
    const bool existed = modCommonFunctions::FileExists(path);
    try {
        return CommitFile(OpenHostFile(path, mode), !existed);
    } catch (const FileError&) {
        // An open can fail after it created the file (what it opened was no
        // file to use after all): that new, empty file goes again too.
        std::uint64_t size = 0;
        if (!existed && plat::GetFileSize(path, size) && size == 0) plat::RemoveFile(path);
        throw;
    }
}

}  // namespace modZolt
