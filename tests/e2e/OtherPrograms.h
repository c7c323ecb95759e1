// The other programs of a live BBS, as the end-to-end tests under Wine play
// them: a Windows program that holds a file for a while (a virus scanner, a
// backup, another node; tests/tools/holdfile.cpp), and a second Wine prefix,
// whose own wineserver is the model of a second machine on the BBS's share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "TestFiles.h"

namespace e2e {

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

// The second Wine prefix, created with wineboot at the first call (which
// takes a while) and removed, its wineserver ended, when the test program
// ends: one per test run. Empty when it could not be created; `why` says
// why.
const std::string& SecondWinePrefix(std::string* why = nullptr);

}  // namespace e2e
