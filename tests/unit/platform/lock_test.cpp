// The run lock of both backends: one holder per lock file, a bounded wait,
// and a holder that goes away (released, or ended without releasing) frees
// it for the next. The holders are threads of this process: the lock is a
// byte-range lock of an open file (LockFileEx, an open-file-description
// record lock), so a second open of the same file is refused it even here.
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
    Holder(const std::string& lockFile, bool abandon) {
        thread_ = std::thread([this, lockFile, abandon] {
            plat::RunLock lock = plat::AcquireRunLock(lockFile, 5000);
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

TEST(RunLock, OneHolderPerLockFileAndABoundedWait) {
    testfiles::TempDir dir, other;
    const std::string lockFile = dir / "TRINDLE.LCK";
    Holder holder(lockFile, false);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(testfiles::ReadText(dir.path() / "TRINDLE.LCK"), "") << "created when missing, and empty";

    const Clock::time_point start = Clock::now();
    plat::RunLock waited = plat::AcquireRunLock(lockFile, 300);
    EXPECT_FALSE(waited.held);
    EXPECT_TRUE(waited.timedOut);
    EXPECT_EQ(waited.handle, plat::kInvalidHandle);
    EXPECT_GE(MillisecondsSince(start), 250);
    EXPECT_LT(MillisecondsSince(start), 5000);

    // Another data directory is another BBS: no waiting on this one.
    plat::RunLock elsewhere = plat::AcquireRunLock(other / "TRINDLE.LCK", 0);
    EXPECT_TRUE(elsewhere.held);
    plat::ReleaseRunLock(elsewhere);

    // The same file written another way is the same lock.
    plat::RunLock otherCase = plat::AcquireRunLock(dir / "trindle.lck", 0);
    EXPECT_FALSE(otherCase.held);
    EXPECT_TRUE(otherCase.timedOut);

    holder.LetGo();
    plat::RunLock after = plat::AcquireRunLock(lockFile, 0);
    EXPECT_TRUE(after.held);
    EXPECT_FALSE(after.timedOut);
    plat::ReleaseRunLock(after);
    EXPECT_FALSE(after.held);
    EXPECT_EQ(after.handle, plat::kInvalidHandle);
    // Its existence means nothing: it stays, and is taken again at once.
    EXPECT_TRUE(testfiles::Exists(dir.path() / "TRINDLE.LCK"));
    plat::RunLock again = plat::AcquireRunLock(lockFile, 0);
    EXPECT_TRUE(again.held);
    plat::ReleaseRunLock(again);
}

// A lock file that cannot be opened is no wait: the lock is not held, and
// the failure is the system's, not a timeout.
TEST(RunLock, ALockFileThatCannotBeOpenedFailsAtOnce) {
    testfiles::TempDir dir;
    std::filesystem::create_directory(dir.path() / "TRINDLE.LCK");
    const Clock::time_point start = Clock::now();
    plat::RunLock lock = plat::AcquireRunLock(dir / "TRINDLE.LCK", 5000);
    EXPECT_FALSE(lock.held);
    EXPECT_FALSE(lock.timedOut);
    EXPECT_EQ(lock.handle, plat::kInvalidHandle);
    EXPECT_FALSE(plat::LastErrorText().empty());
    EXPECT_LT(MillisecondsSince(start), 1000);
    plat::RunLock missingDirectory = plat::AcquireRunLock(dir / "NOWHERE\\TRINDLE.LCK", 5000);
    EXPECT_FALSE(missingDirectory.held);
    EXPECT_FALSE(missingDirectory.timedOut);
}

struct HolderEndCase {
    const char* name;
    bool abandon;
};

const HolderEndCase kHolderEndCases[] = {{"Released", false}, {"Abandoned", true}};

class HolderThatEnds : public ::testing::TestWithParam<HolderEndCase> {};

TEST_P(HolderThatEnds, LeavesTheLockToAWaiter) {
    testfiles::TempDir dir;
    Holder holder(dir / "TRINDLE.LCK", GetParam().abandon);
    ASSERT_TRUE(holder.held());
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.LetGo();
    });
    const Clock::time_point start = Clock::now();
    plat::RunLock lock = plat::AcquireRunLock(dir / "TRINDLE.LCK", 10000);
    ender.join();
    EXPECT_TRUE(lock.held);
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_LT(MillisecondsSince(start), 5000);
    plat::ReleaseRunLock(lock);
}

INSTANTIATE_TEST_SUITE_P(RunLock, HolderThatEnds, ::testing::ValuesIn(kHolderEndCases), tablecases::ByName{});

// The lock of an open file: one open holds it, a second open of the same
// file (here, in the same process) is refused it at once, and closing the
// holder frees it. A lock of another file is another lock.
TEST(PlatformFiles, TryLockExclusiveHoldsAgainstEveryOtherOpen) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "COPY.TMP", "copy");
    testfiles::WriteFile(dir.path() / "OTHER.TMP", "other");
    const plat::Handle holder = plat::OpenFile(dir / "COPY.TMP", plat::OpenMode::ReadWrite);
    const plat::Handle second = plat::OpenFile(dir / "COPY.TMP", plat::OpenMode::ReadWrite);
    const plat::Handle other = plat::OpenFile(dir / "OTHER.TMP", plat::OpenMode::ReadWrite);
    ASSERT_NE(holder, plat::kInvalidHandle);
    ASSERT_NE(second, plat::kInvalidHandle);
    ASSERT_NE(other, plat::kInvalidHandle);

    EXPECT_TRUE(plat::TryLockExclusive(holder));
    EXPECT_FALSE(plat::TryLockExclusive(second));
    EXPECT_TRUE(plat::LockIsHeldElsewhere()) << plat::LastErrorText();
    EXPECT_TRUE(plat::TryLockExclusive(other));

    plat::CloseHandle(holder);
    EXPECT_TRUE(plat::TryLockExclusive(second)) << plat::LastErrorText();
    const plat::Handle third = plat::OpenFile(dir / "copy.tmp", plat::OpenMode::Read);
    ASSERT_NE(third, plat::kInvalidHandle);
    EXPECT_FALSE(plat::TryLockExclusive(third)) << "the same file by another name";
    plat::CloseHandle(third);
    plat::CloseHandle(second);
    plat::CloseHandle(other);
}

}  // namespace
