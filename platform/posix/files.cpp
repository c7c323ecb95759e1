// Files on POSIX: Windows path texts translated at the call, Windows
// semantics kept where the program can tell the difference (a directory is
// not a file, a read-only file refuses writes and deletion even to root).
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/calls.h"
#include "platform/posix/names.h"
#include "platform/shared/busy_wait.h"

namespace plat {

namespace {

namespace sys = posix::sys;
using posix::ToNativePath;

int Fd(Handle h) { return static_cast<int>(h); }

// Read-only is the owner's missing write bit; Windows refuses to change or
// delete such a file whoever asks, so root is refused here as well.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool StatPath(const std::string& path, struct stat& st) {
    std::string native;
    return ToNativePath(path, native) && sys::Stat(native.c_str(), &st) == 0;
}

int OpenFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadAllowingRename: return O_RDONLY;
        case OpenMode::Write: return O_WRONLY | O_CREAT;
        case OpenMode::ReadWrite: return O_RDWR | O_CREAT;
        case OpenMode::Truncate: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::CreateNew: return O_RDWR | O_CREAT | O_EXCL;
        case OpenMode::ReadWriteNoLink: return O_RDWR | O_CREAT | O_NOFOLLOW;
    }
    return O_RDONLY;
}

// The longest run of bytes handed to one read or write.
constexpr std::size_t kCopyBlock = 1 << 20;

// Another program's hold: a busy file, or a record lock in the way.
bool IsBusy() { return errno == EBUSY || errno == ETXTBSY || errno == EAGAIN; }

// One read or write, waited out while another program's lock on the range
// refuses it (EAGAIN from a mandatory lock, with the descriptor not
// blocking), as a busy open is.
template <class Call>
ssize_t WhileRangeBusy(Call&& call) {
    ssize_t n = -1;
    WhileBusy([&] { return (n = call()) >= 0 || errno == EINTR; }, IsBusy);
    return n;
}

bool WriteAll(int fd, std::uint64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = WhileRangeBusy(
            [&] { return sys::Pwrite(fd, data, std::min(size, kCopyBlock), static_cast<off_t>(offset)); });
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadSome(int fd, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t n = WhileRangeBusy([&] {
            return sys::Pread(fd, buffer + got, std::min(size - got, kCopyBlock), static_cast<off_t>(offset + got));
        });
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes without disturbing the errno of the failure being reported.
void CloseQuietly(int fd) {
    const int saved = errno;
    sys::Close(fd);
    errno = saved;
}

// The pattern's directory and last component ("X:", "X:\DIR\", "" for the
// current directory); false when there is no last component.
bool SplitPattern(const std::string& pattern, std::string& directory, std::string& last) {
    const std::size_t cut = pattern.find_last_of("\\/");
    if (cut != std::string::npos) {
        directory = pattern.substr(0, cut + 1);
        last = pattern.substr(cut + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
        directory = pattern.substr(0, 2);
        last = pattern.substr(2);
    } else {
        directory.clear();
        last = pattern;
    }
    if (!last.empty()) return true;
    errno = ENOENT;
    return false;
}

}  // namespace

bool LastFailureWasBusy() { return IsBusy(); }

Handle OpenFile(const std::string& path, OpenMode mode) {
    std::string native;
    if (!ToNativePath(path, native)) return kInvalidHandle;
    const int flags = OpenFlags(mode);
    if (flags != O_RDONLY) {
        struct stat st;
        if (sys::Stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && IsReadOnly(st)) {
            errno = EACCES;
            return kInvalidHandle;
        }
    }
    // Not blocking, so that a FIFO answers at once instead of waiting for a
    // writer; a regular file ignores the flag. New files get 0666 less the
    // umask, as every new file of the user does.
    int fd = -1;
    WhileBusy([&] { return (fd = sys::Open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666)) >= 0; }, IsBusy);
    if (fd < 0) return kInvalidHandle;
    if (flags & O_CREAT) posix::NoteCreated(native);
    // A directory opens for reading on POSIX but is never a file to Windows;
    // a device, FIFO or socket is no file to read or write either.
    struct stat st;
    if (sys::FstatKind(fd, &st) != 0) {
        CloseQuietly(fd);
        return kInvalidHandle;
    }
    if (!S_ISREG(st.st_mode)) {
        sys::Close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return kInvalidHandle;
    }
    return fd;
}

bool CloseHandle(Handle h) { return sys::Close(Fd(h)) == 0; }

// pread and pwrite name their offset, so threads can share one descriptor;
// a descriptor of its own keeps each thread's closing its own business.
Handle SecondHandle(Handle h, OpenMode) { return sys::Dup(Fd(h)); }

bool ReadAt(Handle h, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    return ReadSome(Fd(h), offset, static_cast<char*>(buffer), size, got);
}

bool WriteAt(Handle h, std::uint64_t offset, const void* data, std::size_t size) {
    return WriteAll(Fd(h), offset, static_cast<const char*>(data), size);
}

bool FileLength(Handle h, std::uint64_t& length) {
    struct stat st;
    if (sys::FstatLength(Fd(h), &st) != 0) return false;
    length = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CopyModificationTime(Handle from, Handle to) {
    struct stat st;
    if (sys::FstatKind(Fd(from), &st) != 0) return false;
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    return sys::Futimens(Fd(to), times) == 0;
}

bool SetFileLength(Handle h, std::uint64_t length) {
    return sys::Ftruncate(Fd(h), static_cast<off_t>(length)) == 0;
}

bool PathAttributes(const std::string& path, std::uint32_t& attributes) {
    struct stat st;
    if (!StatPath(path, st)) return false;
    // No hidden or system bits here: a dot-file is an ordinary file.
    if (S_ISDIR(st.st_mode))
        attributes = kAttrDirectory;
    else
        attributes = kAttrArchive | (IsReadOnly(st) ? kAttrReadOnly : 0);
    return true;
}

bool VisitMatchingNames(const std::string& pattern, const std::function<void(const std::string& name)>& visit) {
    std::string directory, last, native;
    if (!SplitPattern(pattern, directory, last) || !ToNativePath(directory, native)) return false;
    DIR* dir = sys::Opendir(native.c_str());
    if (!dir) return false;
    while (const dirent* entry = sys::Readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (!posix::MatchesWildcard(last, candidate)) continue;
        struct stat st;
        const std::string full = native.back() == '/' ? native + candidate : native + "/" + candidate;
        if (sys::StatListed(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        visit(candidate);
    }
    sys::Closedir(dir);
    return true;
}

bool ListMatchingNames(const std::string& pattern, std::vector<std::string>& names) {
    names.clear();
    if (!VisitMatchingNames(pattern, [&](const std::string& name) { names.push_back(name); })) return false;
    // Directories list in no particular order; byte order keeps the answer
    // the same from run to run.
    std::sort(names.begin(), names.end());
    return true;
}

bool FirstMatchingName(const std::string& pattern, std::string& name) {
    std::vector<std::string> names;
    if (!ListMatchingNames(pattern, names)) return false;
    if (names.empty()) {
        errno = ENOENT;
        return false;
    }
    name = names.front();
    return true;
}

bool GetFileSize(const std::string& path, std::uint64_t& size) {
    struct stat st;
    if (!StatPath(path, st)) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CopyWholeFile(const std::string& source, const std::string& target) {
    std::string to;
    if (!ToNativePath(target, to)) return false;

    const int in = Fd(OpenFile(source, OpenMode::Read));  // never a directory
    if (in < 0) return false;
    struct stat src;
    if (sys::FstatKind(in, &src) != 0) {
        CloseQuietly(in);
        return false;
    }
    struct stat dst;
    const bool targetExisted = sys::Stat(to.c_str(), &dst) == 0;
    if (targetExisted) {
        // Truncating the target first would destroy a copy onto itself.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            errno = EINVAL;
            CloseQuietly(in);
            return false;
        }
        if (!S_ISDIR(dst.st_mode) && IsReadOnly(dst)) {
            errno = EACCES;
            CloseQuietly(in);
            return false;
        }
    }
    // The permission bits travel, never setuid, setgid or sticky.
    const mode_t mode = src.st_mode & 0777;
    const int out = sys::Open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        CloseQuietly(in);
        return false;
    }
    posix::NoteCreated(to);

    const auto block = std::make_unique_for_overwrite<char[]>(kCopyBlock);  // every byte written was read first
    std::uint64_t offset = 0;
    bool ok = true;
    for (;;) {
        std::size_t got = 0;
        if (!ReadSome(in, offset, block.get(), kCopyBlock, got) || !WriteAll(out, offset, block.get(), got)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        offset += got;
    }
    if (ok) {
        const timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
        ok = sys::Fchmod(out, mode) == 0 && sys::Futimens(out, times) == 0;
    }
    if (ok) {
        ok = sys::Close(out) == 0;  // a late write error may only show here
    } else {
        CloseQuietly(out);
    }
    CloseQuietly(in);
    if (!ok && !targetExisted) {
        // Leave no half-written new file behind, as CopyFileA does not.
        const int failure = errno;
        if (sys::Unlink(to.c_str()) == 0) posix::NoteRemoved(to);
        errno = failure;
    }
    return ok;
}

// The owner's write bit is the read-only attribute here (IsReadOnly); a
// link is no file of its own to protect.
bool ClearReadOnly(const std::string& path) {
    std::string native;
    if (!ToNativePath(path, native)) return false;
    struct stat st;
    if (sys::Lstat(native.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || !IsReadOnly(st)) return true;
    return sys::Chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool RemoveFile(const std::string& path) {
    std::string native;
    if (!ToNativePath(path, native)) return false;
    struct stat st;
    if (sys::Lstat(native.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISLNK(st.st_mode) && IsReadOnly(st)) {
        errno = EACCES;
        return false;
    }
    if (!WhileBusy([&] { return sys::Unlink(native.c_str()) == 0; }, IsBusy)) return false;
    posix::NoteRemoved(native);
    return true;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
    std::string nativeFrom, nativeTo;
    if (!ToNativePath(from, nativeFrom) || !ToNativePath(to, nativeTo)) return false;
    if (!WhileBusy([&] { return sys::Rename(nativeFrom.c_str(), nativeTo.c_str()) == 0; }, IsBusy)) return false;
    posix::NoteRemoved(nativeFrom);
    posix::NoteCreated(nativeTo);
    return true;
}

bool FlushFile(Handle h) {
    int result;
    while ((result = sys::Fdatasync(Fd(h))) != 0 && errno == EINTR) {
    }
    return result == 0;
}

Handle CreateUnnamedIn(const std::string& directory) {
    std::string native;
    if (!ToNativePath(directory, native)) return kInvalidHandle;
    if (native.empty()) native = ".";
    // 0666 less the umask, as every new file of the user; the file system
    // may not offer it (EOPNOTSUPP), and the caller then names its copy.
    const int fd = sys::OpenUnnamed(native.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    return fd < 0 ? kInvalidHandle : fd;
}

// O_TMPFILE files have no name to leave.
void RemoveUnnamedLeftovers(const std::string&) {}

bool PlaceUnnamed(Handle h, const std::string& targetPath) {
    std::string native;
    if (!ToNativePath(targetPath, native)) return false;
    // The descriptor's entry in /proc links the file without the privilege
    // that linkat's AT_EMPTY_PATH needs; an existing name is never replaced.
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(h));
    if (!WhileBusy([&] { return sys::Linkat(self.c_str(), native.c_str()) == 0; }, IsBusy)) return false;
    posix::NoteCreated(native);
    return true;
}

NameKind KindAt(const std::string& path) {
    std::string native;
    struct stat st;
    if (!ToNativePath(path, native) || sys::Lstat(native.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameKind::None : NameKind::Other;
    if (S_ISLNK(st.st_mode)) return NameKind::Link;
    if (S_ISDIR(st.st_mode)) return NameKind::Directory;
    return S_ISREG(st.st_mode) ? NameKind::File : NameKind::Other;
}

bool RemoveIfSameFile(const std::string& path, const FileId& expected) {
    std::string native, aside;
    if (!ToNativePath(path, native) || !ToNativePath(RemovalAsideName(path), aside)) return false;
    const auto isExpected = [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == expected.volume &&
               static_cast<std::uint64_t>(st.st_ino) == expected.file;
    };
    struct stat st;
    if (sys::Lstat(native.c_str(), &st) != 0) return false;
    if (!isExpected(st)) {
        errno = ENOENT;
        return false;
    }
    if (IsReadOnly(st)) {
        errno = EACCES;
        return false;
    }
    // Set aside first, so that what is checked is what gets removed: a file
    // another program puts at the name meanwhile is never touched.
    if (!WhileBusy([&] { return sys::RenameAside(native.c_str(), aside.c_str()) == 0; }, IsBusy)) return false;
    posix::NoteRemoved(native);
    posix::NoteCreated(aside);
    if (sys::Lstat(aside.c_str(), &st) == 0 && isExpected(st)) {
        if (WhileBusy([&] { return sys::UnlinkAside(aside.c_str(), native.c_str()) == 0; }, IsBusy)) {
            posix::NoteRemoved(aside);
            return true;
        }
    } else {
        errno = ENOENT;
    }
    // Not removed: back under its name, unless a newer file has taken it.
    const int failure = errno;
    if (sys::RenameAside(aside.c_str(), native.c_str()) == 0) {
        posix::NoteRemoved(aside);
        posix::NoteCreated(native);
    }
    errno = failure;
    return false;
}

bool IdentifyFile(const std::string& path, FileId& id) {
    struct stat st;
    if (!StatPath(path, st)) return false;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool IdentifyHandle(Handle h, FileId& id) {
    struct stat st;
    if (sys::FstatKind(Fd(h), &st) != 0) return false;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.file = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    FileId ia, ib;
    return IdentifyFile(a, ia) && IdentifyFile(b, ib) && ia == ib;
}

// Every drive's paths count from its own root here, so there is no current
// drive to change.
bool ChangeDrive(char) { return true; }

bool ChangeDirectory(const std::string& path) {
    std::string native;
    if (!ToNativePath(path, native) || sys::Chdir(native.c_str()) != 0) return false;
    posix::ForgetListings();  // relative directories now name others
    return true;
}

}  // namespace plat
