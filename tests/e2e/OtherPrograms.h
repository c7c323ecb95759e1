// The other programs of a live BBS, as the end-to-end tests under Wine play
// them: a Windows program that holds a file for a while (a virus scanner, a
// backup, another node; tests/tools/holdfile.cpp), one that renames a file
// over another as the BBS's maintenance does (tests/tools/bbsmaint.cpp),
// and a second Wine prefix,
// whose own wineserver is the model of a second machine on the BBS's share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace e2e {

// The run lock as any native program of the BBS takes it, apart from the
// program under test: an open-file-description record lock on the first
// byte of the file.
struct NativeRunLock {
    int fd = -1;
    bool Take(const std::filesystem::path& file);
    void Release();
    NativeRunLock() = default;
    NativeRunLock(const NativeRunLock&) = delete;
    NativeRunLock& operator=(const NativeRunLock&) = delete;
    ~NativeRunLock() { Release(); }
};

// False when the test run was not told where holdfile.exe is
// (TRINDLE_HOLDFILE), as in the native build's run.
bool HoldFileKnown();

enum class HoldKind {
    Share,  // opened with share mode 0: every other open meets a sharing violation
    Lock,   // LockFileEx on the first byte, the run lock's byte
};

// holdfile at work. EndHold waits for it to let go; ReleaseHold, and the
// destructor, make it let go now.
struct Hold {
    pid_t pid = -1;
    std::unique_ptr<testfiles::TempDir> io;  // its standard output and error
    // When it said that the hold is in place; it lets go `milliseconds`
    // later, not earlier.
    std::chrono::steady_clock::time_point heldAt;
    std::string failure;  // why there is no hold; empty while it holds
    bool neverStarted = false;  // it ended without a word

    Hold() = default;
    Hold(Hold&& other) noexcept { *this = std::move(other); }
    Hold& operator=(Hold&& other) noexcept;  // releases a holdfile it replaces
    ~Hold();
};

// Starts holdfile under Wine (in `winePrefix`, the default prefix when
// empty) holding `file`, a path of this system, for `milliseconds` once the
// hold is in place or until ReleaseHold, and returns when the hold is in
// place, or when holdfile gave up.
Hold StartHold(const std::filesystem::path& file, int milliseconds, HoldKind kind,
               const std::string& winePrefix = "");

// Waits for holdfile to let go and end; false, with the reason in
// hold.failure, when it did not end as it should.
bool EndHold(Hold& hold);
// Tells holdfile to let go now, and ends it as EndHold does.
bool ReleaseHold(Hold& hold);

// False when the test run was not told where bbsmaint.exe is
// (TRINDLE_BBSMAINT), as in the native build's run.
bool BbsMaintKnown();

// Renames `from` over `to` (paths of this system) by bbsmaint under Wine,
// as a Windows program of the BBS does, and returns what it said: "ok\n",
// or "failed: error N\n" with the system's error number.
std::string MaintenanceRename(const std::filesystem::path& from, const std::filesystem::path& to);

// The 8.3 short name Wine gives a file named `longName`
// (tests/tools/shortname.cpp, TRINDLE_SHORTNAME); empty when it cannot be
// had.
std::string WineShortName(const std::string& longName);

// The opens of some files by any process (trindle.exe under Wine, whose
// wineserver opens the file for it, or a native run), counted from the
// moment the watch began (inotify): how a test knows that a run has reached
// a file another program holds, rather than guessing how long Wine takes to
// start the run.
struct OpenWatch {
    int fd = -1;
    std::map<int, std::string> files;  // by watch descriptor
    std::map<std::string, int> opens;  // by file

    OpenWatch() = default;
    OpenWatch(OpenWatch&& other) noexcept : fd(other.fd), files(std::move(other.files)), opens(std::move(other.opens)) {
        other.fd = -1;
    }
    OpenWatch& operator=(OpenWatch&&) = delete;
    ~OpenWatch();
};

// Watches the files (which must exist); `failure` says why when it cannot.
OpenWatch WatchOpens(const std::vector<std::filesystem::path>& files, std::string& failure);
// The opens of `file` seen so far, reading what the system has noted.
int Opens(OpenWatch& watch, const std::filesystem::path& file);
// Waits until `file` was opened at least `count` times since the watch
// began; false when `stop` says true first (checked every few milliseconds:
// the run ended, say) or after `limit`.
bool WaitForOpens(OpenWatch& watch, const std::filesystem::path& file, int count, const std::function<bool()>& stop,
                  std::chrono::seconds limit = std::chrono::seconds(300));

// The second Wine prefix, created with wineboot at the first call (which
// takes a while) and removed, its wineserver ended, when the test program
// ends: one per test run. Empty when it could not be created; `why` says
// why.
const std::string& SecondWinePrefix(std::string* why = nullptr);

}  // namespace e2e
