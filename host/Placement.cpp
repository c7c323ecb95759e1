#include "host/Placement.h"

#include <memory>
#include <random>
#include <vector>

#include "common/Failure.h"
#include "common/Files.h"

namespace modZolt {

using modCommonFunctions::FileExists;

namespace {

std::string OwnerTag() {
    std::random_device random;
    return std::to_string(plat::ProcessId()) + "-" + std::to_string(random() % 0x10000);
}

}  // namespace

TempCopy& TempCopy::operator=(TempCopy&& other) noexcept {
    file = std::move(other.file);
    path = std::move(other.path);
    other.path.clear();
    bytes = other.bytes;
    placed = other.placed;
    return *this;
}

TempCopy::~TempCopy() {
    file.Close();
    if (!path.empty() && !placed) plat::RemoveFile(path);
}

TempCopy CreateBesideTarget(const std::string& target) {
    TempCopy copy;
    for (int attempt = 0;; ++attempt) {
        const std::string name = target + kTempMark + OwnerTag() + ".tmp";
        const plat::Handle h = plat::OpenFile(name, plat::OpenMode::CreateNew);
        if (h != plat::kInvalidHandle) {
            copy.path = name;
            copy.file = HostFile(h, name);
            break;
        }
        if (attempt == 8) throw SystemFileError(name);  // not a name clash: a real failure
    }
    if (!plat::TryLockExclusive(copy.file.handle())) throw SystemFileError(copy.path);
    return copy;
}

void CopyInto(const HostFile& source, TempCopy& copy) {
    constexpr std::size_t kBlock = 1 << 20;
    // Not cleared first: clearing a megabyte costs a small upload more than
    // the copy itself, and every byte written out was read in first.
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
    for (;;) {
        std::size_t got = 0;
        if (!plat::ReadAt(source.handle(), copy.bytes, block.get(), kBlock, got))
            throw SystemFileError(source.path());
        if (got == 0) break;
        if (!plat::WriteAt(copy.file.handle(), copy.bytes, block.get(), got)) throw SystemFileError(copy.path);
        copy.bytes += got;
    }
    if (!plat::CopyModificationTime(source.handle(), copy.file.handle())) throw SystemFileError(copy.path);
}

void RemoveLeftovers(const std::string& directory) {
    std::vector<std::string> names;
    if (!plat::ListMatchingNames(directory + "\\*" + kTempMark + "*", names)) return;
    for (const std::string& name : names) {
        const std::string path = directory + "\\" + name;
        {
            const plat::Handle h = plat::OpenFile(path, plat::OpenMode::ReadWrite);
            if (h == plat::kInvalidHandle) continue;
            const bool ownerGone = plat::TryLockExclusive(h);
            plat::CloseHandle(h);
            if (!ownerGone) continue;
        }
        const std::size_t mark = name.rfind(kTempMark);
        const std::string target = directory + "\\" + name.substr(0, mark);
        const bool setAside = name.size() > 4 && plat::ToUpper(name.substr(name.size() - 4)) == ".OLD";
        if (setAside && !FileExists(target)) {
            plat::RenameReplacing(path, target);
        } else {
            plat::ClearReadOnly(path);  // an older file set aside keeps its attributes
            plat::RemoveFile(path);
        }
    }
}

void LogIfNotRemoved(bool removed, const char* what, const std::string& path) {
    if (!removed)
        LogFailure(Step::Run, std::string("The file was uploaded, but ") + what +
                                  " could not be removed: " + SystemFileError(path).what());
}

PlacedFile::PlacedFile(TempCopy& copy, const std::string& targetPath) : target(targetPath) {
    copy.file.Close();  // Windows renames no file that is open
    if (FileExists(target)) {
        setAside = target + kTempMark + OwnerTag() + ".old";
        if (!plat::RenameReplacing(target, setAside)) throw SystemFileError(target);
    }
    if (!plat::RenameReplacing(copy.path, target)) {
        const FileError failure = SystemFileError(target);
        if (!setAside.empty()) plat::RenameReplacing(setAside, target);
        throw failure;
    }
    copy.placed = true;
}

// Read-only or not, the older file goes (a read-only file of the name is
// replaced like any other; set aside, it keeps its attributes until then,
// in case it goes back). One that stays is left for the next run to remove
// (RemoveLeftovers).
void PlacedFile::Keep() {
    kept = true;
    if (setAside.empty()) return;
    plat::ClearReadOnly(setAside);
    LogIfNotRemoved(plat::RemoveFile(setAside), "the older file it replaced", setAside);
}

PlacedFile::~PlacedFile() {
    if (kept) return;
    if (setAside.empty())
        plat::RemoveFile(target);
    else
        plat::RenameReplacing(setAside, target);
}

}  // namespace modZolt
