// The run lock of both backends: one holder per directory, a bounded wait,
// and a holder that goes away (released, or ended without releasing) frees
// it for the next. The holders are threads: a Windows mutex belongs to the
// thread that took it, and a POSIX flock to the open directory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TableCases.h"
#include "TestFiles.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Takes the lock on another thread and keeps it until told to let go; then
// releases it, or (abandon) only drops its handle and ends.
class Holder {
public:
    Holder(const std::string& dir, bool abandon) {
        thread_ = std::thread([this, dir, abandon] {
            plat::RunLock lock = plat::AcquireRunLock(dir, 5000);
            held_ = lock.held;
            ready_ = true;
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (abandon) {
                plat::CloseHandle(lock.handle);
            } else {
                plat::ReleaseRunLock(lock);
            }
        });
        while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder() { LetGo(); }
    bool held() const { return held_; }
    void LetGo() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false}, held_{false}, stop_{false};
};

TEST(RunLock, OneHolderPerDirectoryAndABoundedWait) {
    testfiles::TempDir dir, other;
    Holder holder(dir.text(), false);
    ASSERT_TRUE(holder.held());

    const Clock::time_point start = Clock::now();
    plat::RunLock waited = plat::AcquireRunLock(dir.text(), 300);
    EXPECT_FALSE(waited.held);
    EXPECT_TRUE(waited.timedOut);
    EXPECT_GE(MillisecondsSince(start), 250);
    EXPECT_LT(MillisecondsSince(start), 5000);

    // Another data directory is another BBS: no waiting on this one.
    plat::RunLock elsewhere = plat::AcquireRunLock(other.text(), 0);
    EXPECT_TRUE(elsewhere.held);
    plat::ReleaseRunLock(elsewhere);

    // The same directory written another way is the same lock.
    plat::RunLock trailing = plat::AcquireRunLock(dir.text() + "\\", 0);
    EXPECT_FALSE(trailing.held);

    holder.LetGo();
    plat::RunLock after = plat::AcquireRunLock(dir.text(), 0);
    EXPECT_TRUE(after.held);
    EXPECT_FALSE(after.timedOut);
    plat::ReleaseRunLock(after);
    EXPECT_FALSE(after.held);
    EXPECT_EQ(after.handle, plat::kInvalidHandle);
}

struct HolderEndCase {
    const char* name;
    bool abandon;
};

const HolderEndCase kHolderEndCases[] = {{"Released", false}, {"Abandoned", true}};

class HolderThatEnds : public ::testing::TestWithParam<HolderEndCase> {};

TEST_P(HolderThatEnds, LeavesTheLockToAWaiter) {
    testfiles::TempDir dir;
    Holder holder(dir.text(), GetParam().abandon);
    ASSERT_TRUE(holder.held());
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.LetGo();
    });
    const Clock::time_point start = Clock::now();
    plat::RunLock lock = plat::AcquireRunLock(dir.text(), 10000);
    ender.join();
    EXPECT_TRUE(lock.held);
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_LT(MillisecondsSince(start), 5000);
    plat::ReleaseRunLock(lock);
}

INSTANTIATE_TEST_SUITE_P(RunLock, HolderThatEnds, ::testing::ValuesIn(kHolderEndCases), tablecases::ByName{});

}  // namespace
