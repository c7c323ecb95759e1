// Waiting out a file that another program holds, shared by both backends.
//
// On Windows a virus scanner, a backup, a node serving a download or the
// BBS's own maintenance may hold a file with a sharing mode that refuses us
// for a moment; peers wait such holds out rather than fail. POSIX has no
// sharing modes, but busy answers (EBUSY, ETXTBSY, a record lock) are waited
// out the same way, which also lets the tests reach this path.
#pragma once

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace plat {

// Runs `attempt` (true on success) again while it fails and `isBusy` says the
// failure was another program's hold, pausing 50 ms at first and half as
// long again each time, for at most WaitMs(Wait::Busy) in all. The last failure's
// error stays for LastErrorText.
template <class Attempt, class IsBusy>
bool WhileBusy(Attempt&& attempt, IsBusy&& isBusy) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WaitMs(Wait::Busy));
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
        if (attempt()) return true;
        if (!isBusy()) return false;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        // A sleep may end early (under Wine an alertable wait returns for any
        // queued call): sleep again until the pause is over, or every early
        // end would cost one more try.
        const Clock::time_point wake = std::min(now + std::chrono::duration_cast<Clock::duration>(pause), deadline);
        for (Clock::time_point t = now; t < wake; t = Clock::now()) std::this_thread::sleep_for(wake - t);
        pause = std::min(pause * 3 / 2, std::chrono::milliseconds(1000));
    }
}

}  // namespace plat
