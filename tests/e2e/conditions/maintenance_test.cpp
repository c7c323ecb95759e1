// The BBS's maintenance while a run waits for its turn of the run lock, or
// while it copies (the seam's pause holds it at the copy's first read): a
// pack rewrites a database, the validator takes the queue, DBSEQ.DAT is
// rewritten, a host file is renamed away and back, the FTP server stores a
// newer file at a moved source's name, another upload stores the long name
// whose short name the run uploads. Each replaces or makes a file by name
// after the run checked the names and before it writes, so the run must
// write the files as they are once it has its turn: its printed line is
// true and nothing is lost. Under Wine the renames are a Windows program's
// (bbsmaint), so a run that holds a host file without delete sharing while
// it waits would make them fail; natively the test renames itself.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "OtherPrograms.h"
#include "Snapshot.h"
#include "TableCases.h"

namespace {
namespace maintenance {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::Files;
using e2e::kEntrySize;
using testfiles::GetInt32;
using testfiles::PutInt32;

const std::string kText = "Maintained" + e2e::kPostedBy;

enum class Outcome {
    Uploaded,  // the upload is stored into the files as the maintenance left them
    // /MOVE of a source the FTP server stored anew while the run waited to
    // begin its copy: the newer file is what is copied, and it is moved.
    NewerMoved,
    Refused,   // the name the run uploads became another file's short name meanwhile
};

struct MaintenanceCase {
    const char* name;
    const char* arguments;  // "<SHORT>" stands for the short name of LONGFILENAME.ZIP
    // What the BBS writes while the run waits, before it renames.
    std::vector<std::pair<std::string, std::string>> writes;
    // Then renamed, one after the other: FROM over TO.
    std::vector<std::pair<std::string, std::string>> renames;
    Outcome outcome = Outcome::Uploaded;
    bool wineOnly = false;  // 8.3 short names exist only there
};

// When the BBS does it: while the run waits for its turn to make the copy
// (the run lock held by another program), or while it copies (the seam
// holds it at the copy's first read).
enum class Moment { LockWait, Copy };
void PrintTo(const MaintenanceCase& c, std::ostream* os) { *os << c.name; }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

const MaintenanceCase kMaintenanceCases[] = {
    // The packed files hold fewer entries and less text than the ones the
    // run saw when it checked them.
    {"PackRewritesTheDatabase",
     "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained",
     {{"FDB\\UPLOADS.DNW", Text(bbs::FileEntryRecord("KEPT.ZIP", 0, 0x44))}, {"FDB\\UPLOADS.BNW", "kept"}},
     {{"FDB\\UPLOADS.DNW", "FDB\\UPLOADS.DAT"}, {"FDB\\UPLOADS.BNW", "FDB\\UPLOADS.BIN"}}},
    {"ValidatorTakesTheQueue", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained", {},
     {{"DATA\\SPOOL.NET", "DATA\\SPOOL.TKN"}}},
    // 77 where the run saw 41: the entry takes 78, and DBSEQ.DAT says so.
    {"SequenceFileRewritten", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained",
     {{"DATA\\DBSEQ.NEW", std::string("\x4d\0\0\0", 4)}}, {{"DATA\\DBSEQ.NEW", "DATA\\DBSEQ.DAT"}}},
    {"RecordFileRenamedAwayAndBack", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained", {},
     {{"FDB\\UPLOADS.DAT", "FDB\\UPLOADS.X"}, {"FDB\\UPLOADS.X", "FDB\\UPLOADS.DAT"}}},
    {"NewerSourceStoredDuringAMove", "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained /MOVE",
     {{"IN\\NEWFILE.NEW", "a newer file from the FTP server"}}, {{"IN\\NEWFILE.NEW", "IN\\NEWFILE.ZIP"}},
     Outcome::NewerMoved},
    {"LongNameOfTheShortNameStoredMeanwhile", "/FILE=IN\\<SHORT> /DB=UPLOADS /DESC=Maintained",
     {{"FILES\\LONGFILENAME.ZIP", "another upload, stored meanwhile"}}, {}, Outcome::Refused, true},
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A rename by the BBS: "ok\n" or why not.
std::string RenameAsTheBbs(const fs::path& from, const fs::path& to, bool wine) {
    if (wine) return e2e::MaintenanceRename(from, to);
    std::error_code error;
    fs::rename(from, to, error);
    return error ? "failed: " + error.message() + "\n" : "ok\n";
}

Bytes Int32Bytes(std::int32_t value) {
    Bytes b(4, 0);
    PutInt32(b, 0, value);
    return b;
}

Bytes Of(const Files& files, const std::string& name) {
    const auto at = files.find(name);
    return at == files.end() ? Bytes{} : at->second;
}

class BbsMaintenance : public ::testing::TestWithParam<MaintenanceCase> {};

void CheckMaintenance(const MaintenanceCase& c, Moment moment) {
    const bool wine = e2e::UnderWine();
    if (wine && !(e2e::HoldFileKnown() && e2e::BbsMaintKnown())) GTEST_SKIP() << "no holdfile or bbsmaint";
    if (c.wineOnly && !wine) GTEST_SKIP() << "8.3 short names: Windows only";
    std::string shortName;
    if (c.outcome == Outcome::Refused) {
        shortName = e2e::WineShortName("LONGFILENAME.ZIP");
        ASSERT_NE(shortName, "") << "no short name from TRINDLE_SHORTNAME";
        ASSERT_NE(shortName, "LONGFILENAME.ZIP");
    }

    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    // Older entries, their texts and a queued entry, so that a write into a
    // file that is no longer at its name shows as lost.
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"),
                         bbs::Join({bbs::FileEntryRecord("OTHER.ZIP", 0, 0x11), bbs::FileEntryRecord("THIRD.ZIP", 0, 0x22)}));
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.BIN"), std::string("the older entries' texts"));
    testfiles::WriteFile(tree.Path("DATA\\SPOOL.NET"),
                         bbs::Join({bbs::FileEntryRecord("QUEUED.ZIP", 0, 0x33), bbs::Pattern(40, 0x55)}));
    if (!shortName.empty()) testfiles::WriteFile(tree.Path("IN\\" + shortName), std::string("named like a short name"));
    const Bytes source = testfiles::ReadFile(tree.Path("IN\\NEWFILE.ZIP"));

    const std::string arguments = Replaced(c.arguments, "<SHORT>", shortName);
    bool waiting = false, stillWaiting = false;
    std::vector<std::string> said;
    const auto maintain = [&] {
        for (const auto& [name, text] : c.writes) testfiles::WriteFile(tree.Path(name), text);
        for (const auto& [from, to] : c.renames)
            said.push_back(from + " -> " + to + ": " + RenameAsTheBbs(tree.Path(from), tree.Path(to), wine));
    };
    Files maintained;
    e2e::RunResult r;
    if (moment == Moment::LockWait) {
        // The run lock held by another program until the maintenance is done.
        const fs::path lockFile = tree.Path("DATA\\TRINDLE.LCK");
        e2e::NativeRunLock native;
        e2e::Hold hold;
        if (wine) {
            hold = e2e::StartHold(lockFile, 600000, e2e::HoldKind::Lock);
            ASSERT_EQ(hold.failure, "");
        } else {
            ASSERT_TRUE(native.Take(lockFile));
        }
        std::string failure;
        e2e::OpenWatch watch = e2e::WatchOpens({lockFile}, failure);
        ASSERT_EQ(failure, "");
        auto run = std::async(std::launch::async, [&] { return e2e::Run(tree.Path(), arguments); });
        const auto ended = [&run] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        // It opens the lock's file only to take its turn: from here on it waits.
        waiting = e2e::WaitForOpens(watch, lockFile, 1, ended);
        if (waiting) maintain();
        maintained = e2e::Snapshot(tree.Path());
        stillWaiting = !ended();
        if (wine) {
            EXPECT_TRUE(e2e::ReleaseHold(hold)) << hold.failure;
        } else {
            native.Release();
        }
        r = run.get();
    } else {
        testfiles::TempDir signals;
        const fs::path go = signals.path() / "GO", paused = signals.path() / "GO.paused";
        auto run = std::async(std::launch::async, [&] {
            return e2e::Run(tree.Path(), arguments,
                            {{"TRINDLE_FAULTS", "read@IN\\:1:pause"},  // the source, at the copy's first read
                             {"TRINDLE_PAUSE", wine ? e2e::WindowsPath(go) : go.string()}},
                            e2e::Program::Probe);
        });
        while (!fs::exists(paused) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        }
        waiting = fs::exists(paused);
        if (waiting) maintain();
        maintained = e2e::Snapshot(tree.Path());
        // The copy, while it has no name of its own (Windows shows it).
        for (auto at = maintained.begin(); at != maintained.end();)
            at = at->first.find(".~trindle-unnamed-") != std::string::npos ? maintained.erase(at) : std::next(at);
        stillWaiting = run.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        testfiles::WriteFile(go, std::string("go"));
        r = run.get();
    }

    ASSERT_TRUE(waiting) << "the run never came to the lock or the copy: " << r.out << r.err;
    EXPECT_TRUE(stillWaiting) << "the run ended while it was held";
    // Every rename of the BBS's goes through, the moved source's too: the
    // run holds its source open for the copy, but in no one's way.
    for (std::size_t i = 0; i < c.renames.size(); ++i)
        EXPECT_EQ(said[i], c.renames[i].first + " -> " + c.renames[i].second + ": ok\n");

    Files want = e2e::AfterLoad(maintained);
    Files got = e2e::Without(e2e::Snapshot(tree.Path()), {"Z32ERROR.LOG"});
    want.erase("Z32ERROR.LOG");
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    // The journal: empty once a commit is complete, or never begun.
    if (got.count("DATA/TRINDLE.JNL")) want["DATA/TRINDLE.JNL"] = Bytes{};

    if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(r.out, e2e::BannerText() + e2e::kFailed) << r.err;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("the name " + shortName + " is the short name of LONGFILENAME.ZIP"), std::string::npos)
            << log[0];
        // LONGFILENAME.ZIP whole, nothing stored.
        EXPECT_EQ(e2e::Differences(got, want), "");
        return;
    }

    ASSERT_EQ(r.out, e2e::BannerText() + e2e::kUploaded) << r.err;
    const Bytes uploaded = c.outcome == Outcome::NewerMoved ? Of(maintained, "IN/NEWFILE.ZIP") : source;
    // The entry went into the record file now at the name, with the number
    // that follows DBSEQ.DAT as it now is and the offset of its text in the
    // description file now at the name.
    const Bytes records = Of(maintained, "FDB/UPLOADS.DAT");
    const Bytes all = Of(got, "FDB/UPLOADS.DAT");
    ASSERT_EQ(all.size(), records.size() + kEntrySize);
    const Bytes entry = testfiles::Slice(all, records.size(), kEntrySize);
    const std::int32_t number = GetInt32(Of(maintained, "DATA/DBSEQ.DAT"), 0) + 1;
    EXPECT_EQ(GetInt32(entry, 256), number) << "SeqNumber";
    EXPECT_EQ(testfiles::GetText(entry, 382, 12), "NEWFILE.ZIP ");
    EXPECT_EQ(GetInt32(entry, 378), static_cast<std::int32_t>(uploaded.size())) << "FileSize";
    EXPECT_EQ(GetInt32(entry, 478), static_cast<std::int32_t>(Of(maintained, "FDB/UPLOADS.BIN").size()) + 1)
        << "TextOffset";
    EXPECT_EQ(GetInt32(entry, 482), static_cast<std::int32_t>(kText.size()));

    const Bytes text(kText.begin(), kText.end());
    want["FDB/UPLOADS.DAT"] = bbs::Join({records, entry});
    want["FDB/UPLOADS.BIN"] = bbs::Join({Of(maintained, "FDB/UPLOADS.BIN"), text});
    want["DATA/SPOOL.NET"] = bbs::Join({Of(maintained, "DATA/SPOOL.NET"), entry, text});
    want["DATA/DBSEQ.DAT"] = Int32Bytes(number);
    Bytes counters = Of(maintained, "DATA/STATKOBB.DAT");
    PutInt32(counters, 52, GetInt32(counters, 52) + 1);
    PutInt32(counters, 56, GetInt32(counters, 56) + 1);
    want["DATA/STATKOBB.DAT"] = counters;
    want["FILES/NEWFILE.ZIP"] = uploaded;  // the file as it was copied
    if (c.outcome == Outcome::NewerMoved) want.erase("IN/NEWFILE.ZIP");
    want["DATA/TRINDLE.JNL"] = Bytes{};
    EXPECT_EQ(e2e::Differences(got, want), "");

    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_P(BbsMaintenance, DuringTheLockWaitLosesNothing) { CheckMaintenance(GetParam(), Moment::LockWait); }

// During the copy the source is open for reading: Windows lets no one
// replace a file that is open, so the FTP server's case is the lock wait's.
TEST_P(BbsMaintenance, DuringTheCopyLosesNothing) {
    if (GetParam().outcome == Outcome::NewerMoved) GTEST_SKIP() << "the source is being read";
    CheckMaintenance(GetParam(), Moment::Copy);
}

INSTANTIATE_TEST_SUITE_P(WhileARunWaits, BbsMaintenance, ::testing::ValuesIn(kMaintenanceCases), tablecases::ByName{});

// /MOVE of a source the FTP server stores anew once the run has copied it,
// while the commit waits for its turn (the seam holds the run there): the
// upload is the file that was copied, and the newer file stays at the
// source's name, with one log line saying the source was not removed.
TEST(WhileACommitWaits, ANewerSourceIsNeverRemoved) {
    const bool wine = e2e::UnderWine();
    if (wine && !e2e::BbsMaintKnown()) GTEST_SKIP() << "no bbsmaint";
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    const Bytes source = testfiles::ReadFile(tree.Path("IN\\NEWFILE.ZIP"));
    const fs::path go = tree.Path("GO");
    const std::string pause = wine ? e2e::WindowsPath(go) : go.string();
    auto run = std::async(std::launch::async, [&] {
        return e2e::Run(tree.Path(), "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Maintained /MOVE",
                        {{"TRINDLE_FAULTS", "lock@TRINDLE.LCK:2:pause"}, {"TRINDLE_PAUSE", pause}},
                        e2e::Program::Probe);
    });
    const fs::path paused = go.string() + ".paused";
    while (!fs::exists(paused) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    const bool waited = fs::exists(paused);
    testfiles::WriteFile(tree.Path("IN\\NEWFILE.NEW"), std::string("a newer file from the FTP server"));
    const std::string said = RenameAsTheBbs(tree.Path("IN\\NEWFILE.NEW"), tree.Path("IN\\NEWFILE.ZIP"), wine);
    testfiles::WriteFile(go, std::string("go"));
    const e2e::RunResult r = run.get();

    ASSERT_TRUE(waited) << "the run never came to its commit: " << r.out << r.err;
    EXPECT_EQ(said, "ok\n") << "the source is not held while the commit waits";
    EXPECT_EQ(r.out, e2e::BannerText() + e2e::kUploaded) << r.err;
    EXPECT_EQ(testfiles::ReadFile(tree.Path("FILES\\NEWFILE.ZIP")), source) << "the file that was copied";
    EXPECT_EQ(testfiles::ReadText(tree.Path("IN\\NEWFILE.ZIP")), "a newer file from the FTP server");
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(e2e::LogHead("modStartup Main") + "The file was uploaded, but its source could not be removed: ",
                           0),
              0u)
        << log[0];
    EXPECT_NE(log[0].find("IN\\NEWFILE.ZIP"), std::string::npos) << log[0];
}

}  // namespace maintenance
}  // namespace
