// The fault seam under platform.h, in whichever backend this build has:
// every class has rows, each fault gives the system's own error code on the
// operation its class names, uses are counted from 1 per fault, a path filter follows handles to
// the file they were opened on, once and sticky faults end where they
// should, and a cleared seam fails nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/fault_seam.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using plat::seam::Fault;
using plat::seam::FaultSpec;

// The codes the system itself gives these failures.
#ifdef _WIN32
constexpr std::uint32_t kDiskFullCode = 112;       // ERROR_DISK_FULL
constexpr std::uint32_t kAccessDeniedCode = 5;     // ERROR_ACCESS_DENIED
constexpr std::uint32_t kSharingCode = 32;         // ERROR_SHARING_VIOLATION
constexpr std::uint32_t kLockCode = 33;            // ERROR_LOCK_VIOLATION
constexpr std::uint32_t kIoErrorCode = 1117;       // ERROR_IO_DEVICE
#else
constexpr std::uint32_t kDiskFullCode = ENOSPC;
constexpr std::uint32_t kAccessDeniedCode = EACCES;
constexpr std::uint32_t kSharingCode = EBUSY;
constexpr std::uint32_t kLockCode = EAGAIN;
constexpr std::uint32_t kIoErrorCode = EIO;
#endif

FaultSpec FaultOf(std::vector<std::string> calls, std::uint32_t nth, Fault fault, std::string path = "",
               bool sticky = false) {
    FaultSpec wanted;
    wanted.calls = std::move(calls);
    wanted.nth = nth;
    wanted.fault = fault;
    wanted.pathContains = std::move(path);
    wanted.sticky = sticky;
    return wanted;
}

class FaultSeam : public ::testing::Test {
protected:
    void SetUp() override {
        plat::seam::ClearAll();
        testfiles::WriteFile(dir.path() / "A.DAT", std::string("aaaaaaaaaa"));
        testfiles::WriteFile(dir.path() / "B.DAT", std::string("bbbbbbbbbb"));
    }
    void TearDown() override { plat::seam::ClearAll(); }

    plat::Handle Open(const std::string& name, plat::OpenMode mode = plat::OpenMode::ReadWrite) {
        const plat::Handle h = plat::OpenFile(dir / name, mode);
        EXPECT_NE(h, plat::kInvalidHandle) << name << ": " << plat::LastErrorText();
        return h;
    }
    static bool Write(plat::Handle h, const std::string& bytes, std::uint64_t at = 0) {
        return plat::WriteAt(h, at, bytes.data(), bytes.size());
    }

    testfiles::TempDir dir;
};

// ---------------------------------------------------------------- kinds

struct KindCase {
    const char* name;
    Fault fault;
    std::uint32_t code;
    // Another program's hold, which a write waits out: one that ends lets
    // the write through.
    bool waitedOut = false;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FaultKinds : public FaultSeam, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FaultKinds, AWriteFailsWithTheSystemsCode) {
    const KindCase& c = GetParam();
    const plat::Handle h = Open("A.DAT");
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"write"}, 1, c.fault));
    EXPECT_EQ(plat::seam::ErrorCodeOf(c.fault), c.code);
    if (c.waitedOut) {
        EXPECT_TRUE(Write(h, "0123456789")) << plat::LastErrorText();
        EXPECT_EQ(plat::seam::Uses(id), 2u) << "tried again once the hold had ended";
    } else {
        EXPECT_FALSE(Write(h, "0123456789"));
        EXPECT_EQ(plat::seam::LastErrorCode(), c.code);
        EXPECT_FALSE(plat::LastErrorText().empty());
        EXPECT_TRUE(Write(h, "0123456789")) << "a fault without + fails once";
    }
    EXPECT_EQ(plat::seam::Hits(id), 1u);
    plat::CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(Seam, FaultKinds,
                         ::testing::Values(KindCase{"DiskFull", Fault::DiskFull, kDiskFullCode},
                                           KindCase{"AccessDenied", Fault::AccessDenied, kAccessDeniedCode},
                                           KindCase{"SharingViolation", Fault::SharingViolation, kSharingCode, true},
                                           KindCase{"LockViolation", Fault::LockViolation, kLockCode, true},
                                           KindCase{"IoError", Fault::IoError, kIoErrorCode},
                                           KindCase{"ShortWrite", Fault::ShortWrite, kDiskFullCode}),
                         [](const auto& info) { return std::string(info.param.name); });

// A short write keeps the first half, and the write's own retry of the rest
// finds the disk full; the next write is whole again.
TEST_F(FaultSeam, ShortWriteStoresTheFirstHalfThenTheDiskIsFull) {
    const plat::Handle h = Open("A.DAT");
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"write"}, 1, Fault::ShortWrite));
    EXPECT_FALSE(Write(h, "0123456789", 10));
    EXPECT_EQ(plat::seam::LastErrorCode(), kDiskFullCode);
    EXPECT_EQ(testfiles::ReadText(dir.path() / "A.DAT"), "aaaaaaaaaa01234");
    EXPECT_EQ(plat::seam::Hits(id), 1u);
    EXPECT_TRUE(Write(h, "XYZ", 15));
    plat::CloseHandle(h);
    EXPECT_EQ(testfiles::ReadText(dir.path() / "A.DAT"), "aaaaaaaaaa01234XYZ");
}

// ---------------------------------------------------------------- classes

// Whether an operation worked, and the system's code right after it.
struct Outcome {
    bool ok;
    std::uint32_t code;
};
Outcome Result(bool ok) { return {ok, plat::seam::LastErrorCode()}; }

struct ClassCase {
    const char* name;
    const char* op;  // the class the fault names
    bool sticky;     // some operations try more than one call of the class
    // The plat:: operation that the class stands for.
    std::function<Outcome(const testfiles::TempDir&)> run;
    std::function<void()> afterFailure = [] {};
};
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

// A close that the seam failed never reached the system: the handle still
// reads, and closes for real afterwards.
plat::Handle g_leftOpen = plat::kInvalidHandle;
void CheckTheHandleIsStillOpen() {
    char c = 0;
    std::size_t got = 0;
    EXPECT_TRUE(plat::ReadAt(g_leftOpen, 0, &c, 1, got) && got == 1 && c == 'a');
    EXPECT_TRUE(plat::CloseHandle(g_leftOpen));
    g_leftOpen = plat::kInvalidHandle;
}

Outcome ReadWorks(const testfiles::TempDir& dir) {
    const plat::Handle h = plat::OpenFile(dir / "A.DAT", plat::OpenMode::Read);
    char buffer[4];
    std::size_t got = 0;
    const Outcome outcome = Result(h != plat::kInvalidHandle && plat::ReadAt(h, 0, buffer, sizeof buffer, got));
    plat::CloseHandle(h);
    return outcome;
}

template <class Question>
Outcome OnOpenFile(const testfiles::TempDir& dir, Question question) {
    const plat::Handle h = plat::OpenFile(dir / "A.DAT", plat::OpenMode::ReadWrite);
    if (h == plat::kInvalidHandle) return Result(false);
    const Outcome outcome = Result(question(h));
    plat::CloseHandle(h);
    return outcome;
}

class OperationClasses : public FaultSeam, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(OperationClasses, TheClassFailsItsOperation) {
    const ClassCase& c = GetParam();
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({c.op}, 1, Fault::AccessDenied, "", c.sticky));
    ASSERT_NE(id, plat::seam::kNotInstalled);
    const Outcome failed = c.run(dir);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.code, kAccessDeniedCode);
    EXPECT_GE(plat::seam::Hits(id), 1u);
    plat::seam::ClearAll();
    c.afterFailure();
    EXPECT_TRUE(c.run(dir).ok) << plat::LastErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Seam, OperationClasses,
    ::testing::Values(
        ClassCase{"Open", "open", false,
                  [](const testfiles::TempDir& d) {
                      const plat::Handle h = plat::OpenFile(d / "A.DAT", plat::OpenMode::Read);
                      const Outcome outcome = Result(h != plat::kInvalidHandle);
                      plat::CloseHandle(h);
                      return outcome;
                  }},
        ClassCase{"Read", "read", false, ReadWorks},
        ClassCase{"Write", "write", false,
                  [](const testfiles::TempDir& d) {
                      return OnOpenFile(d, [](plat::Handle h) { return plat::WriteAt(h, 0, "x", 1); });
                  }},
        ClassCase{"Size", "size", false,
                  [](const testfiles::TempDir& d) {
                      std::uint64_t length = 0;
                      return OnOpenFile(d, [&](plat::Handle h) { return plat::FileLength(h, length); });
                  }},
        ClassCase{"Truncate", "truncate", false,
                  [](const testfiles::TempDir& d) {
                      return OnOpenFile(d, [](plat::Handle h) { return plat::SetFileLength(h, 10); });
                  }},
        ClassCase{"Stat", "stat", false,
                  [](const testfiles::TempDir& d) {
                      std::uint32_t attributes = 0;
                      return Result(plat::PathAttributes(d / "A.DAT", attributes));
                  }},
        ClassCase{"List", "list", false,
                  [](const testfiles::TempDir& d) {
                      std::string name;
                      return Result(plat::FirstMatchingName(d / "*.DAT", name) && name == "A.DAT");
                  }},
        ClassCase{"Copy", "copy", false,
                  [](const testfiles::TempDir& d) {
                      Outcome outcome = Result(plat::CopyWholeFile(d / "A.DAT", d / "C.DAT"));
                      EXPECT_EQ(testfiles::Exists(d.path() / "C.DAT"), outcome.ok);
                      fs::remove(d.path() / "C.DAT");
                      return outcome;
                  }},
        ClassCase{"Delete", "delete", false,
                  [](const testfiles::TempDir& d) {
                      testfiles::WriteFile(d.path() / "GONE.DAT", std::string("x"));
                      const Outcome outcome = Result(plat::RemoveFile(d / "GONE.DAT"));
                      EXPECT_NE(testfiles::Exists(d.path() / "GONE.DAT"), outcome.ok);
                      return outcome;
                  }},
        ClassCase{"Rename", "rename", false,
                  [](const testfiles::TempDir& d) {
                      testfiles::WriteFile(d.path() / "FROM.DAT", std::string("from"));
                      const Outcome outcome = Result(plat::RenameReplacing(d / "FROM.DAT", d / "B.DAT"));
                      EXPECT_NE(testfiles::Exists(d.path() / "FROM.DAT"), outcome.ok);
                      EXPECT_EQ(testfiles::ReadText(d.path() / "B.DAT"), outcome.ok ? "from" : "bbbbbbbbbb");
                      testfiles::WriteFile(d.path() / "B.DAT", std::string("bbbbbbbbbb"));
                      return outcome;
                  }},
        ClassCase{"Flush", "flush", false,
                  [](const testfiles::TempDir& d) {
                      return OnOpenFile(d, [](plat::Handle h) { return plat::WriteAt(h, 0, "f", 1) && plat::FlushFile(h); });
                  }},
        ClassCase{"Chdir", "chdir", false,
                  [](const testfiles::TempDir&) { return Result(plat::ChangeDirectory(".")); }},
        ClassCase{"Lock", "lock", true,
                  [](const testfiles::TempDir& d) {
                      plat::RunLock lock = plat::AcquireRunLock(d / "TRINDLE.LCK", 0);
                      const Outcome outcome = Result(lock.held);
                      plat::ReleaseRunLock(lock);
                      return outcome;
                  }},
        ClassCase{"Close", "close", false,
                  [](const testfiles::TempDir& d) {
                      g_leftOpen = plat::OpenFile(d / "A.DAT", plat::OpenMode::Read);
                      const Outcome outcome = Result(plat::CloseHandle(g_leftOpen));
                      if (outcome.ok) g_leftOpen = plat::kInvalidHandle;
                      return outcome;
                  },
                  CheckTheHandleIsStillOpen},
        ClassCase{"Zone", "zone", false,
                  [](const testfiles::TempDir&) {
                      return Result(plat::GetTimeZoneInformation().id != plat::kTimeZoneIdInvalid);
                  }},
        // A clock that could not be read reads no date of this century.
        ClassCase{"Clock", "clock", false,
                  [](const testfiles::TempDir&) { return Result(plat::GetLocalTime().year >= 2000); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A class with no row in this build would fail nothing, and a sweep over
// it would pass having tested nothing.
TEST(FaultSeamRows, EveryClassHasARowInThisBackend) {
    for (auto op = plat::seam::Op::Open; op <= plat::seam::Op::Flush;
         op = static_cast<plat::seam::Op>(static_cast<int>(op) + 1)) {
        bool found = false;
        for (const plat::seam::Row& row : plat::seam::Rows()) found = found || row.op == op;
        EXPECT_TRUE(found) << plat::seam::NameOf(op);
    }
}

// A name the system could not resolve stays as given, and a file named
// exactly is still found: resolving only ever finds a name's other form.
TEST_F(FaultSeam, AFailedResolveLeavesTheNameAsGiven) {
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"resolve"}, 1, Fault::IoError, "", true));
    EXPECT_EQ(plat::ResolvedName(dir.path().string() + "\\", "A.DAT"), "A.DAT");
    std::uint32_t attributes = 0;
    EXPECT_TRUE(plat::PathAttributes(dir / "A.DAT", attributes)) << plat::LastErrorText();
    EXPECT_GE(plat::seam::Hits(id), 1u) << "no name was resolved through the seam";
}

// A kill ends the process at the matching use, before the call is made,
// with nothing of its own run on the way out. Under Wine the end-to-end
// smoke shows it (a death test there would start this program again).
#ifndef _WIN32
TEST_F(FaultSeam, AKillEndsTheProcessBeforeTheCall) {
    const plat::Handle h = Open("A.DAT");
    EXPECT_EXIT(
        {
            plat::seam::Install(FaultOf({"write"}, 2, Fault::Kill));
            Write(h, "1", 0);
            Write(h, "2", 1);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    plat::CloseHandle(h);
    EXPECT_EQ(testfiles::ReadText(dir.path() / "A.DAT"), "1aaaaaaaaa") << "the first write, not the second";
}
#endif

// ---------------------------------------------------------------- counting

TEST_F(FaultSeam, TheNthMatchingUseFailsOnce) {
    const plat::Handle h = Open("A.DAT");
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"write"}, 3, Fault::IoError));
    std::vector<bool> results;
    for (int i = 0; i < 5; ++i) results.push_back(Write(h, "x", i));
    plat::CloseHandle(h);
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(plat::seam::Uses(id), 5u);
    EXPECT_EQ(plat::seam::Hits(id), 1u);
}

TEST_F(FaultSeam, AStickyFaultFailsEveryUseFromTheNth) {
    const plat::Handle h = Open("A.DAT");
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"write"}, 2, Fault::IoError, "", true));
    std::vector<bool> results;
    for (int i = 0; i < 4; ++i) results.push_back(Write(h, "x", i));
    plat::CloseHandle(h);
    EXPECT_EQ(results, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(plat::seam::Hits(id), 3u);
}

TEST_F(FaultSeam, UseZeroOnlyCounts) {
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"open", "close"}, 0, Fault::IoError));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(plat::CloseHandle(Open("A.DAT", plat::OpenMode::Read)));
    EXPECT_EQ(plat::seam::Uses(id), 6u);
    EXPECT_EQ(plat::seam::Hits(id), 0u);
}

TEST_F(FaultSeam, ClearAllRemovesEveryFaultAndCount) {
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"open"}, 1, Fault::AccessDenied, "", true));
    EXPECT_EQ(plat::OpenFile(dir / "A.DAT", plat::OpenMode::Read), plat::kInvalidHandle);
    plat::seam::ClearAll();
    EXPECT_EQ(plat::seam::Uses(id), 0u);
    const plat::Handle h = Open("A.DAT", plat::OpenMode::Read);
    plat::CloseHandle(h);
}

// ---------------------------------------------------------------- paths

// A handle is judged by the file it was opened on, also when the system
// hands out the same handle again for another file.
TEST_F(FaultSeam, ThePathFilterFollowsHandlesToTheirFiles) {
    // Lower case and "/" still name DIR\B.DAT.
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"write"}, 1, Fault::DiskFull, "b.dat", true));
    const plat::Handle a = Open("A.DAT");
    EXPECT_TRUE(Write(a, "1"));
    plat::CloseHandle(a);
    const plat::Handle b = Open("B.DAT");
    EXPECT_FALSE(Write(b, "2"));
    EXPECT_EQ(plat::seam::LastErrorCode(), kDiskFullCode);
    plat::CloseHandle(b);
    const plat::Handle again = Open("A.DAT");
    EXPECT_TRUE(Write(again, "3"));
    plat::CloseHandle(again);
    EXPECT_EQ(plat::seam::Uses(id), 1u);

    plat::seam::ClearAll();
    const std::string leaf = dir.path().filename().string();
    plat::seam::Install(FaultOf({"stat"}, 1, Fault::IoError, leaf + "/B.DAT", true));
    std::uint32_t attributes = 0;
    EXPECT_TRUE(plat::PathAttributes(dir / "A.DAT", attributes));
    EXPECT_FALSE(plat::PathAttributes(dir / "B.DAT", attributes));
}

// ---------------------------------------------------------------- names

TEST_F(FaultSeam, RowsAreNamedByCallOrByClass) {
    const auto rows = plat::seam::Rows();
    ASSERT_FALSE(rows.empty());
    // The call behind FileLength, by its own name: it fails FileLength and
    // nothing else.
    const plat::seam::Row* sizeRow = nullptr;
    for (const plat::seam::Row& row : rows) {
        if (row.op == plat::seam::Op::Size) sizeRow = &row;
    }
    ASSERT_NE(sizeRow, nullptr);
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({sizeRow->name}, 1, Fault::IoError, "", true));
    ASSERT_NE(id, plat::seam::kNotInstalled) << sizeRow->name;
    const plat::Handle h = Open("A.DAT");
    std::uint64_t length = 0;
    EXPECT_FALSE(plat::FileLength(h, length));
    EXPECT_TRUE(Write(h, "x"));
    plat::CloseHandle(h);

    EXPECT_EQ(plat::seam::Install(FaultOf({"no such call"}, 1, Fault::IoError)), plat::seam::kNotInstalled);
    EXPECT_EQ(plat::seam::Install(FaultOf({}, 1, Fault::IoError)), plat::seam::kNotInstalled);
}

struct TextCase {
    const char* name;
    std::string text;
    bool valid;
    std::vector<FaultSpec> faults;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class FaultText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FaultText, ReadsTheEnvironmentForm) {
    const TextCase& c = GetParam();
    std::vector<FaultSpec> faults;
    std::string error;
    ASSERT_EQ(plat::seam::ParseFaults(c.text, faults, error), c.valid) << error;
    if (!c.valid) {
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_EQ(faults.size(), c.faults.size());
    for (std::size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(faults[i].calls, c.faults[i].calls);
        EXPECT_EQ(faults[i].pathContains, c.faults[i].pathContains);
        EXPECT_EQ(faults[i].nth, c.faults[i].nth);
        EXPECT_EQ(faults[i].sticky, c.faults[i].sticky);
        EXPECT_EQ(faults[i].fault, c.faults[i].fault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Seam, FaultText,
    ::testing::Values(
        TextCase{"OneFaultOnAFile", "write@FDB\\UPLOADS.BIN:2:disk-full", true,
                 {FaultOf({"write"}, 2, Fault::DiskFull, "FDB\\UPLOADS.BIN")}},
        TextCase{"SeveralClassesStickyAndAPathWithAColon", "copy,open@C:\\BBS:1+:sharing-violation;;lock:3:io-error;",
                 true,
                 {FaultOf({"copy", "open"}, 1, Fault::SharingViolation, "C:\\BBS", true),
                  FaultOf({"lock"}, 3, Fault::IoError)}},
        TextCase{"EveryFault",
                 "read:1:access-denied;read:1:lock-violation;write:0:short-write",
                 true,
                 {FaultOf({"read"}, 1, Fault::AccessDenied), FaultOf({"read"}, 1, Fault::LockViolation),
                  FaultOf({"write"}, 0, Fault::ShortWrite)}},
        TextCase{"KillAtTheThirdRenameOfAFile", "rename@FILES\\NEWFILE.ZIP:3:kill;flush:1+:kill", true,
                 {FaultOf({"rename"}, 3, Fault::Kill, "FILES\\NEWFILE.ZIP"), FaultOf({"flush"}, 1, Fault::Kill, "", true)}},
        TextCase{"PauseAtTheSecondTurn", "lock@TRINDLE.LCK:2:pause", true,
                 {FaultOf({"lock"}, 2, Fault::Pause, "TRINDLE.LCK")}},
        TextCase{"KillIsNoClass", "kill:1:io-error", false, {}},
        TextCase{"Empty", "", true, {}},
        TextCase{"UnknownCall", "writ:1:io-error", false, {}},
        TextCase{"UnknownFault", "write:1:full", false, {}},
        TextCase{"NoNumber", "write::io-error", false, {}},
        TextCase{"NegativeNumber", "write:-1:io-error", false, {}},
        TextCase{"NoFault", "write:1", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- busy files

// Another program's hold (a sharing or lock violation) on an open, a read,
// a write, a rename or a delete is waited out: the call tries again, pausing from 50 ms on,
// and succeeds once the hold ends; a hold that outlasts the wait
// (kBusyWaitMs) fails the call with the busy error. Any other failure fails
// at once.
struct BusyCase {
    const char* name;
    const char* op;
    std::function<bool(const testfiles::TempDir&)> run;
};
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

// The one call of an operation that meets the hold: a read seeks first on
// Windows, and a removal of a known file opens it before it deletes it.
#ifdef _WIN32
constexpr const char* kReadCall = "ReadFile";
constexpr const char* kRemovalCall = "CreateFileA.delete";
#else
constexpr const char* kReadCall = "pread";
constexpr const char* kRemovalCall = "unlink.aside";
#endif

const BusyCase kBusyCases[] = {
    {"Open", "open",
     [](const testfiles::TempDir& d) {
         const plat::Handle h = plat::OpenFile(d / "A.DAT", plat::OpenMode::ReadWrite);
         if (h == plat::kInvalidHandle) return false;
         plat::CloseHandle(h);
         return true;
     }},
    {"Rename", "rename",
     [](const testfiles::TempDir& d) {
         if (!testfiles::Exists(d.path() / "FROM.DAT")) testfiles::WriteFile(d.path() / "FROM.DAT", std::string("x"));
         return plat::RenameReplacing(d / "FROM.DAT", d / "B.DAT");
     }},
    {"Delete", "delete",
     [](const testfiles::TempDir& d) {
         if (!testfiles::Exists(d.path() / "GONE.DAT")) testfiles::WriteFile(d.path() / "GONE.DAT", std::string("x"));
         return plat::RemoveFile(d / "GONE.DAT");
     }},
    // The expected file, by identity.
    {"DeleteOfTheExpectedFile", kRemovalCall,
     [](const testfiles::TempDir& d) {
         if (!testfiles::Exists(d.path() / "GONE.DAT")) testfiles::WriteFile(d.path() / "GONE.DAT", std::string("x"));
         plat::FileId id;
         return plat::IdentifyFile(d / "GONE.DAT", id) && plat::RemoveIfSameFile(d / "GONE.DAT", id);
     }},
    // A byte range another program has locked (the BBS marking a record).
    {"Read", kReadCall,
     [](const testfiles::TempDir& d) {
         const plat::Handle h = plat::OpenFile(d / "A.DAT", plat::OpenMode::Read);
         char buffer[10];
         std::size_t got = 0;
         const bool ok = plat::ReadAt(h, 0, buffer, sizeof buffer, got) && got == sizeof buffer;
         plat::CloseHandle(h);
         return ok;
     }},
    {"Write", "write",
     [](const testfiles::TempDir& d) {
         const plat::Handle h = plat::OpenFile(d / "A.DAT", plat::OpenMode::ReadWrite);
         const bool ok = plat::WriteAt(h, 0, "w", 1);
         plat::CloseHandle(h);
         return ok;
     }},
};

class BusyCalls : public FaultSeam, public ::testing::WithParamInterface<BusyCase> {
protected:
    static double SecondsOf(const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_P(BusyCalls, WaitOutAHoldThatEnds) {
    const BusyCase& c = GetParam();
    // Busy three times, by either kind of hold, then free.
    const plat::seam::FaultId a = plat::seam::Install(FaultOf({c.op}, 1, Fault::SharingViolation));
    const plat::seam::FaultId b = plat::seam::Install(FaultOf({c.op}, 2, Fault::LockViolation));
    const plat::seam::FaultId third = plat::seam::Install(FaultOf({c.op}, 3, Fault::SharingViolation));
    bool ok = false;
    const double seconds = SecondsOf([&] { ok = c.run(dir); });
    EXPECT_TRUE(ok) << plat::LastErrorText();
    EXPECT_EQ(plat::seam::Hits(a) + plat::seam::Hits(b) + plat::seam::Hits(third), 3u);
    EXPECT_EQ(plat::seam::Uses(third), 4u) << "tried once more after the third hold";
    // Pauses of 50, 75 and 112 ms: the wait follows the hold, no longer.
    EXPECT_GE(seconds, 0.2);
    EXPECT_LT(seconds, 3.0);
}

TEST_P(BusyCalls, FailAtOnceForAnythingElse) {
    const BusyCase& c = GetParam();
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({c.op}, 1, Fault::AccessDenied, "", true));
    bool ok = true;
    const double seconds = SecondsOf([&] { ok = c.run(dir); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(plat::seam::LastErrorCode(), kAccessDeniedCode);
    EXPECT_EQ(plat::seam::Uses(id), 1u) << "never tried again";
    EXPECT_LT(seconds, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Seam, BusyCalls, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A hold that outlasts the wait: one call of each kind would cost the whole
// wait, so one stands for them all, with the wait shortened to 3 s (the
// held-file tests under Wine wait the real one).
TEST_F(FaultSeam, AHoldPastTheWaitFailsWithTheBusyError) {
    plat::seam::SetWaitMs(plat::Wait::Busy, 3000);
    const plat::seam::FaultId id = plat::seam::Install(FaultOf({"open"}, 1, Fault::SharingViolation, "A.DAT", true));
    const auto start = std::chrono::steady_clock::now();
    const plat::Handle h = plat::OpenFile(dir / "A.DAT", plat::OpenMode::Read);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plat::seam::SetWaitMs(plat::Wait::Busy, 0);
    EXPECT_EQ(h, plat::kInvalidHandle);
    EXPECT_EQ(plat::seam::LastErrorCode(), kSharingCode);
    EXPECT_GE(seconds, 3.0 - 0.1);
    EXPECT_LT(seconds, 3.0 + 3.0);
    // Pauses grow from 50 ms by half each time, to at most a second: ten
    // tries in three seconds, not hundreds.
    EXPECT_GE(plat::seam::Uses(id), 6u);
    EXPECT_LE(plat::seam::Uses(id), 15u);
    plat::seam::ClearAll();
    const plat::Handle free = Open("A.DAT", plat::OpenMode::Read);
    plat::CloseHandle(free);
}

// ---------------------------------------------------------------- a loop

// Every failure point of a whole-file copy in turn, for N = 1, 2, ... until
// the copy no longer meets its fault: whatever fails, the copy either
// arrives whole or leaves no target behind, and the source stays as it was.
TEST_F(FaultSeam, ACopyFailingAtEachUseArrivesWholeOrNotAtAll) {
    const std::string source(70000, 's');
    testfiles::WriteFile(dir.path() / "SOURCE.ZIP", source);
    int failurePoints = 0;
    for (std::uint32_t n = 1; n < 200; ++n) {
        SCOPED_TRACE("use " + std::to_string(n));
        const plat::seam::FaultId id = plat::seam::Install(
            FaultOf({"open", "read", "write", "size", "stat", "copy", "close", "delete", "resolve"}, n, Fault::IoError));
        const bool copied = plat::CopyWholeFile(dir / "SOURCE.ZIP", dir / "TARGET.ZIP");
        const bool hit = plat::seam::Hits(id) > 0;
        plat::seam::ClearAll();
        EXPECT_EQ(testfiles::ReadText(dir.path() / "SOURCE.ZIP"), source);
        if (copied) {
            EXPECT_EQ(testfiles::ReadText(dir.path() / "TARGET.ZIP"), source);
        } else {
            EXPECT_TRUE(hit);
            EXPECT_FALSE(testfiles::Exists(dir.path() / "TARGET.ZIP"));
        }
        fs::remove(dir.path() / "TARGET.ZIP");
        if (!hit) break;
        ++failurePoints;
    }
    EXPECT_GE(failurePoints, 1);
}

}  // namespace
