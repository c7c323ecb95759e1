// holdfile PATH MILLISECONDS [share|lock [UNTIL]]
//
// A Windows helper of the end-to-end tests under Wine, never installed or
// shipped: it plays the virus scanner, the backup or the other node that
// holds a BBS file for a while.
//   share  opens PATH (which must exist) for reading with share mode 0, so
//          that every other open of it meets a sharing violation;
//   lock   opens PATH (created when missing) shared and takes an exclusive
//          LockFileEx on its first byte, the run lock's byte.
// Once the hold is in place it writes "held" to its standard output, which
// the test sends to a file and waits for, so that the program under test
// starts only when the hold is certain; after MILLISECONDS, or as soon as
// the file UNTIL exists, it lets go, writes "released" and ends with status
// 0. A hold it cannot take ends it at once with status 2 and the system's
// error number, before "held".
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void Say(const std::string& text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    FlushFileBuffers(out);
}

int Refused(const char* what) {
    Say(std::string(what) + " failed: error " + std::to_string(GetLastError()) + "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        Say("usage: holdfile PATH MILLISECONDS [share|lock [UNTIL]]\n");
        return 1;
    }
    const char* path = argv[1];
    const DWORD milliseconds = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    const std::string mode = argc >= 4 ? argv[3] : "share";
    const char* until = argc == 5 ? argv[4] : nullptr;
    if (mode != "share" && mode != "lock") {
        Say("unknown mode " + mode + "\n");
        return 1;
    }

    HANDLE h = INVALID_HANDLE_VALUE;
    if (mode == "share") {
        h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Refused("CreateFileA");
    } else {
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return Refused("CreateFileA");
        OVERLAPPED first{};
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first))
            return Refused("LockFileEx");
    }
    Say("held\n");
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        if (until && GetFileAttributesA(until) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(until ? 10 : static_cast<DWORD>(end - GetTickCount64()));
    }
    CloseHandle(h);  // drops the lock with the handle
    Say("released\n");
    return 0;
}
