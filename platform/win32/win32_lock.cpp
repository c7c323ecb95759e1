// The run lock on Windows: a named mutex, one per data directory, in the
// machine-wide namespace, so that a run started by a service's upload hook
// and one started at the console of another session take turns. No file is
// locked: the BBS would see its own reads fail on a locked byte range.
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_calls.h"

namespace plat {

namespace {

namespace sys = win32::sys;

// Object names are at most MAX_PATH characters; a longer path is named by a
// hash of its text instead.
constexpr std::size_t kMaxObjectName = MAX_PATH;
const char* const kNamePrefix = "Global\\Trindle.RunLock.";

std::string FullDirectoryPath(const std::string& directory) {
    std::string full = directory;
    const DWORD need = sys::GetFullPathNameA(directory.c_str(), 0, nullptr, nullptr);
    if (need > 0) {
        std::vector<char> buffer(need + 1);
        const DWORD got = sys::GetFullPathNameA(directory.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                           nullptr);
        if (got > 0 && got < buffer.size()) full.assign(buffer.data(), got);
    }
    // One directory may be written with 8.3 names or with its long names.
    const DWORD longNeed = sys::GetLongPathNameA(full.c_str(), nullptr, 0);
    if (longNeed > 0) {
        std::vector<char> buffer(longNeed + 1);
        const DWORD got = sys::GetLongPathNameA(full.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got > 0 && got < buffer.size()) full.assign(buffer.data(), got);
    }
    // "C:\BBS\DATA\" and "C:\BBS\DATA" are one directory.
    while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
    if (!full.empty()) CharUpperBuffA(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

std::string MutexName(const std::string& directory) {
    std::string key = FullDirectoryPath(directory);
    // A backslash after the namespace prefix would name a path, not an object.
    for (char& c : key)
        if (c == '\\') c = '/';
    std::string name = kNamePrefix + key;
    if (name.size() < kMaxObjectName) return name;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return kNamePrefix + std::string(text);
}

// Whoever creates the mutex first (a service, or a user at the console),
// every other account may wait for it and release it, and do nothing else.
HANDLE CreateSharedMutex(const std::string& name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    if (sys::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100001;;;WD)", SDDL_REVISION_1,
                                                             &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    HANDLE mutex = sys::CreateMutexA(&attributes, FALSE, name.c_str());
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = sys::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    const DWORD failure = GetLastError();
    if (descriptor) LocalFree(descriptor);
    SetLastError(failure);
    return mutex;
}

}  // namespace

RunLock AcquireRunLock(const std::string& directory, std::uint32_t timeoutMs) {
    RunLock lock;
    HANDLE mutex = CreateSharedMutex(MutexName(directory));
    if (!mutex) return lock;
    switch (sys::WaitForSingleObject(mutex, timeoutMs)) {
        case WAIT_OBJECT_0:
        case WAIT_ABANDONED:  // a run that died holding it: its work is over
            lock.handle = reinterpret_cast<Handle>(mutex);
            lock.held = true;
            return lock;
        case WAIT_TIMEOUT:
            lock.timedOut = true;
            SetLastError(ERROR_TIMEOUT);
            break;
        default:
            break;
    }
    const DWORD failure = GetLastError();
    sys::CloseHandle(mutex);
    SetLastError(failure);
    return lock;
}

void ReleaseRunLock(RunLock& lock) {
    if (lock.handle != kInvalidHandle) {
        HANDLE mutex = reinterpret_cast<HANDLE>(lock.handle);
        if (lock.held) sys::ReleaseMutex(mutex);
        sys::CloseHandle(mutex);
    }
    lock.handle = kInvalidHandle;
    lock.held = false;
}

}  // namespace plat
