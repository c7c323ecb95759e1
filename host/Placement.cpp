#include "host/Placement.h"

#include <memory>
#include <random>
#include <vector>

#include "common/Failure.h"
#include "common/Files.h"

namespace modZolt {

using modCommonFunctions::FileExists;

namespace {

constexpr std::size_t kTagLength = 6;
constexpr const char kTagCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsTagCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "~T", the tag, and the extension (".TMP" or ".OLD").
std::string NewName(const char* extension) {
    std::random_device random;
    std::string name = "~T";
    for (std::size_t i = 0; i < kTagLength; ++i) name += kTagCharacters[random() % 36];
    return name + extension;
}

std::string Extension(const std::string& name) { return plat::ToUpper(name.substr(name.size() - 4)); }

}  // namespace

bool IsTrindleName(const std::string& name) {
    if (name.size() != 2 + kTagLength + 4) return false;
    if (name[0] != '~' || (name[1] != 'T' && name[1] != 't')) return false;
    for (std::size_t i = 2; i < 2 + kTagLength; ++i)
        if (!IsTagCharacter(name[i])) return false;
    const std::string extension = Extension(name);
    return extension == ".TMP" || extension == ".OLD";
}

bool IsReservedName(const std::string& name) {
    // The system's temporary names (plat::kUnnamedMark,
    // plat::RemovalAsideName) and older runs' copies begin so.
    const std::string upper = plat::ToUpper(name);
    return IsTrindleName(name) || upper.rfind("~TRINDLE-", 0) == 0 || upper.rfind(".~TRINDLE-", 0) == 0;
}

TempCopy& TempCopy::operator=(TempCopy&& other) noexcept {
    file = std::move(other.file);
    path = std::move(other.path);
    other.path.clear();
    id = other.id;
    bytes = other.bytes;
    made = other.made;
    unnamed = other.unnamed;
    placed = other.placed;
    other.made = false;
    return *this;
}

TempCopy::~TempCopy() {
    // An unnamed copy goes with its handle.
    file.Close();
    if (path.empty() || placed || !made || plat::RemoveIfSameFile(path, id)) return;
    plat::FileId now;
    if (!plat::IdentifyFile(path, now) || !(now == id)) return;  // not the copy: never touched
    // Held past the wait (a virus scanner reading it): at least its bytes
    // go, and the next run's sweep takes the name.
    const plat::Handle h = plat::OpenFile(path, plat::OpenMode::Write);
    if (h == plat::kInvalidHandle) return;
    if (plat::IdentifyHandle(h, now) && now == id) plat::SetFileLength(h, 0);
    plat::CloseHandle(h);
}

TempCopy CreateCopyIn(const std::string& directory, CopyForm form) {
    TempCopy copy;
    if (form == CopyForm::UnnamedIfPossible) {
        const plat::Handle h = plat::CreateUnnamedIn(directory);
        if (h != plat::kInvalidHandle) {
            copy.file = HostFile(h, directory);  // what a failure names until it has a name
            copy.unnamed = copy.made = true;
            // Locked, as a named copy is, in the turn that made it: where the
            // system shows it under a name while it is written (Windows), the
            // lock tells every other run's sweep, on this machine or another,
            // that its run is alive. Share modes do not reach that far.
            if (!plat::IdentifyHandle(h, copy.id) || !plat::TryLockExclusive(h)) throw SystemFileError(directory);
            return copy;
        }
        // The system or its file system has none: the named form.
    }
    for (int attempt = 0;; ++attempt) {
        const std::string name = directory + "\\" + NewName(".TMP");
        const plat::Handle h = plat::OpenFile(name, plat::OpenMode::CreateNew);
        if (h != plat::kInvalidHandle) {
            copy.path = name;
            copy.file = HostFile(h, name);
            break;
        }
        if (attempt == 8) throw SystemFileError(name);  // not a name clash: a real failure
    }
    copy.made = true;
    if (!plat::IdentifyHandle(copy.file.handle(), copy.id) || !plat::TryLockExclusive(copy.file.handle()))
        throw SystemFileError(copy.path);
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
        if (!plat::WriteAt(copy.file.handle(), copy.bytes, block.get(), got)) throw SystemFileError(copy.file.path());
        copy.bytes += got;
    }
    if (!plat::CopyModificationTime(source.handle(), copy.file.handle()) || !plat::FlushFile(copy.file.handle()))
        throw SystemFileError(copy.file.path());
}

std::string SetAsideName(const std::string& directory) {
    for (;;) {
        const std::string name = directory + "\\" + NewName(".OLD");
        std::uint32_t attributes = 0;
        if (!plat::PathAttributes(name, attributes)) return name;
    }
}

bool PlaceCopy(TempCopy& copy, const std::string& target, const std::string& setAside) {
    if (copy.unnamed) {
        // Whatever a rename can replace: a file, a link (one pointing
        // nowhere too), a FIFO; never a directory.
        const plat::NameKind there = plat::KindAt(target);
        const bool olderFile = there != plat::NameKind::None && there != plat::NameKind::Directory;
        if (olderFile && !plat::RenameReplacing(target, setAside)) throw SystemFileError(target);
        if (!plat::PlaceUnnamed(copy.file.handle(), target)) {
            // Closed before the undo: a copy that took the name but could not
            // be kept goes with its handle, and leaves the name to the older
            // file.
            const FileError failure = SystemFileError(target);
            copy.file.Close();
            throw failure;
        }
        copy.path = target;
        copy.placed = true;
        copy.file.Close();
        return olderFile;
    }
    copy.file.Close();  // Windows renames no file that is open
    const bool olderFile = FileExists(target);
    if (olderFile) {
        // A program that holds the finished copy (a virus scanner) is waited
        // out by a rename of the copy alone, before the target's name is
        // touched: the name never stays empty for the wait.
        const std::string moved = copy.path.substr(0, copy.path.size() - 12) + NewName(".TMP");
        if (!plat::RenameReplacing(copy.path, moved)) throw SystemFileError(copy.path);
        copy.path = moved;
        if (!plat::RenameReplacing(target, setAside)) throw SystemFileError(target);
    }
    if (!plat::RenameReplacing(copy.path, target)) throw SystemFileError(copy.path + " to " + target);
    copy.placed = true;
    return olderFile;
}

namespace {

// A regular file at `path`, removed by its identity and never through a
// link; read-only or not.
bool RemoveRegularFile(const std::string& path) {
    plat::FileId id;
    if (plat::KindAt(path) != plat::NameKind::File || !plat::IdentifyFile(path, id)) return false;
    plat::ClearReadOnly(path);
    return plat::RemoveIfSameFile(path, id);
}

}  // namespace

void RemoveSetAside(const std::string& setAside) {
    // A link or a FIFO that stood at the target's name goes as itself.
    const bool removed = plat::KindAt(setAside) == plat::NameKind::File ? RemoveRegularFile(setAside)
                                                                        : plat::RemoveFile(setAside);
    LogIfNotRemoved(removed, "the older file it replaced", setAside);
}

void RemoveLeftovers(const std::string& directory) {
    plat::RemoveUnnamedLeftovers(directory);
    std::vector<std::string> names;
    if (!plat::ListMatchingNames(directory + "\\~*", names)) return;
    for (const std::string& name : names) {
        if (!IsTrindleName(name)) continue;
        const std::string path = directory + "\\" + name;
        if (plat::KindAt(path) != plat::NameKind::File) continue;  // never a link, a directory, a device
        if (Extension(name) == ".TMP") {
            const plat::Handle h = plat::OpenFile(path, plat::OpenMode::ReadWrite);
            if (h == plat::kInvalidHandle) continue;
            plat::FileId id;
            const bool ownerGone = plat::TryLockExclusive(h) && plat::IdentifyHandle(h, id);
            plat::CloseHandle(h);
            if (ownerGone) plat::RemoveIfSameFile(path, id);
        } else {
            // Kept its attributes while it could still go back.
            RemoveRegularFile(path);
        }
    }
}

void LogIfNotRemoved(bool removed, const char* what, const std::string& path) {
    if (!removed)
        LogFailure(Step::Run, std::string("The file was uploaded, but ") + what +
                                  " could not be removed: " + SystemFileError(path).what());
}

}  // namespace modZolt
