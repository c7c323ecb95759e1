// The fault seam's kill (TRINDLE_FAULTS "calls:N:kill"): trindle_probe ends
// at the Nth matching system call, before the call is made, without any
// clean-up of its own, as a power cut or a task manager ends a run. Set
// beside a run that fails at the same call and cleans up after itself, the
// killed run leaves what it had made and nothing it had yet to do: the same
// tree, but for the files the failing run removed on its way out, and no
// log line and no last line of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"

namespace {

namespace fs = std::filesystem;

const char kArguments[] = "/FILE=IN\\NEWFILE.ZIP /DB=UPLOADS /DESC=Killed";

struct Ended {
    e2e::RunResult run;
    e2e::Files before, after;
    // The names the run created, changed or removed.
    std::set<std::string> Changed() const {
        std::set<std::string> names;
        for (const auto& [name, bytes] : after) {
            const auto was = before.find(name);
            if (was == before.end() || was->second != bytes) names.insert(name);
        }
        for (const auto& [name, bytes] : before)
            if (!after.count(name)) names.insert(name);
        return names;
    }
};

Ended RunWithFault(const std::string& fault) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    Ended ended;
    ended.before = e2e::Snapshot(tree.Path());
    ended.run = e2e::Run(tree.Path(), kArguments, {{"TRINDLE_FAULTS", fault}}, e2e::Program::Probe);
    ended.after = e2e::Snapshot(tree.Path());
    return ended;
}

// The first rename of the run: the copy is whole beside the target, and
// nothing of the commit has been done.
TEST(KilledProbe, LeavesWhatItLeftAndNothingMore) {
    const Ended failed = RunWithFault("rename:1:io-error");
    const Ended killed = RunWithFault("rename:1:kill");

    EXPECT_EQ(failed.run.out, e2e::BannerText() + e2e::kFailed) << failed.run.err;
    EXPECT_FALSE(e2e::EndedByItself(killed.run.out)) << killed.run.started << "\n" << killed.run.out;
    EXPECT_NE(killed.run.err.find(": kill"), std::string::npos) << "the seam names the call it killed at\n"
                                                                  << killed.run.err;
    if (!e2e::RunsUnderWine(e2e::Program::Probe)) {
        EXPECT_EQ(killed.run.status, 128 + 9) << "ended by SIGKILL, not by an exit of its own";
    }

    // Nothing of the upload in place, and no log line: the run never came
    // to write one.
    EXPECT_EQ(killed.after.count("FILES/NEWFILE.ZIP"), 0u);
    const auto records = killed.after.find("FDB/UPLOADS.DAT");
    EXPECT_TRUE(records == killed.after.end() || records->second.empty()) << "no entry stored";
    EXPECT_EQ(killed.after.count("Z32ERROR.LOG"), 0u);
    EXPECT_EQ(failed.after.count("Z32ERROR.LOG"), 1u);

    // Every change the failing run made, the killed one made too; what it
    // left besides is only what the failing run cleaned up on its way out:
    // files it had made, empty host files or the copy of the upload, never
    // a change to a file that was there before.
    const std::set<std::string> byKilled = killed.Changed();
    for (const std::string& name : failed.Changed()) {
        if (name != "Z32ERROR.LOG") {
            EXPECT_EQ(byKilled.count(name), 1u) << name;
        }
    }
    const e2e::Bytes& upload = killed.before.at("IN/NEWFILE.ZIP");
    const std::set<std::string> byFailed = failed.Changed();
    for (const std::string& name : byKilled) {
        if (byFailed.count(name)) continue;
        EXPECT_EQ(killed.before.count(name), 0u) << name << " was there before";
        const auto left = killed.after.find(name);
        EXPECT_TRUE(left != killed.after.end() && (left->second.empty() || left->second == upload))
            << name << " is neither new and empty nor a copy of the upload";
    }
}

}  // namespace
