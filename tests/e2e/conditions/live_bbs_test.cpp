// What a live BBS puts in an upload's way, one table: links and FIFOs where
// the source or the target lies, sources that are no files, two names that
// differ only in letter case, the BBS's own files named as the upload or
// as its target, control bytes in a file name, FIFOs where the BBS keeps
// its log and records, a huge NET.1, and C1 controls for the lister. Each
// case runs the real program and looks at every file afterwards, links and
// FIFOs as what they are: the BBS stays whole, nothing is written through
// a link, and no run waits for ever or grows without bound.
//
// Most cases need what only the native system has here (symlinks, FIFOs,
// devices, mode bits, names in two letter cases); they run with the native
// build, each under a time limit. The others run with both builds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "TestFiles.h"


namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using testfiles::GetInt32;
using testfiles::GetText;

using e2e::kUploaded;
using e2e::kFailed;
// The default tree's IN\NEWFILE.ZIP.
const std::string kUpload("PK\x03\x04 new file contents\n", 24);

// ---------------------------------------------------------------- the scene

// The BBS, and a directory beside it for what links point to.
struct Scene {
    bbs::Tree tree;
    testfiles::TempDir elsewhere;
};

// Every name below a directory as what it is, never followed: a link as its
// target, a FIFO as a FIFO.
using e2e::Files;

// The tree as a run that changed nothing of the BBS leaves it: the backup
// and the stamp every run writes, the lock file once the run took its turn,
// and the log.
Files Unchanged(const Files& before, const Scene& s, bool locked) {
    Files after = e2e::AfterLoad(before);
    if (locked) after["DATA/TRINDLE.LCK"] = Bytes{};
    // The commit's journal, once a commit began, and empty again.
    if (locked && fs::exists(s.tree.Path("DATA\\TRINDLE.JNL"))) after["DATA/TRINDLE.JNL"] = Bytes{};
    const fs::path log = s.tree.Path("Z32ERROR.LOG");
    if (fs::is_regular_file(fs::symlink_status(log))) after["Z32ERROR.LOG"] = testfiles::ReadFile(log);
    return after;
}

std::vector<std::string> Log(const Scene& s) {
    if (!fs::is_regular_file(fs::symlink_status(s.tree.Path("Z32ERROR.LOG")))) return {};
    return bbs::LogLines(s.tree.Path());
}

bool IsMainFailure(const std::string& line) { return line.rfind(e2e::LogHead("modStartup Main"), 0) == 0; }

Bytes LastEntry(const Scene& s) { return e2e::LastEntry(s.tree); }

std::string FileNameOf(const Bytes& entry) { return entry.empty() ? "" : GetText(entry, 382, 12); }

mode_t ModeOf(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 ? st.st_mode : 0;
}

// ---------------------------------------------------------------- runs

struct Outcome {
    std::string out;
    int status = -1;
    bool ended = true;  // within the time limit
    double seconds = 0;
    long peakKilobytes = 0;  // the run's largest resident size (native runs)
};

// The native program with each word one argument, under a time limit,
// with its own resource use.
Outcome RunNative(const fs::path& cwd, const std::string& exe, const std::vector<std::string>& words,
                  int limitSeconds) {
    testfiles::TempDir io;
    const std::string out = (io.path() / "out").string();
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0) _exit(126);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    Outcome outcome;
    if (child < 0) return outcome;
    int status = 0;
    rusage usage{};
    const auto deadline = start + std::chrono::seconds(limitSeconds);
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.ended = false;
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = testfiles::ReadText(out);
    return outcome;
}

enum class Tool { Trindle, Lister };

// A run of either build: natively under a time limit; under Wine as every
// end-to-end run goes.
Outcome RunIn(const Scene& s, Tool tool, const std::vector<std::string>& words, int limitSeconds) {
    const e2e::Program program = tool == Tool::Lister ? e2e::Program::Lister : e2e::Program::Trindle;
    if (!e2e::UnderWine()) {
        const char* exe = std::getenv(tool == Tool::Lister ? "TRINDLE_LISTER" : "TRINDLE_PROGRAM");
        return RunNative(s.tree.Path(), exe ? exe : "", words, limitSeconds);
    }
    std::string arguments;
    for (const std::string& word : words) arguments += (arguments.empty() ? "" : " ") + word;
    const auto start = std::chrono::steady_clock::now();
    const e2e::RunResult r = e2e::Run(s.tree.Path(), arguments, {}, program);
    Outcome outcome;
    outcome.out = r.out + r.err;
    outcome.status = r.status;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// ---------------------------------------------------------------- the table

struct Hazard {
    const char* name;
    bool nativeOnly;
    std::function<void(const Scene&)> arrange;
    std::vector<std::string> words;  // the program's arguments, one word each
    // What the run must leave, given the tree and the place beside it as
    // they were before it.
    std::function<void(const Scene&, const Files& tree, const Files& elsewhere, const Outcome&)> check;
    Tool tool = Tool::Trindle;
    int limitSeconds = 20;
};
void PrintTo(const Hazard& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kMove = {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS", "/MOVE"};

void WriteAt(const fs::path& file, const std::string& bytes) { testfiles::WriteFile(file, bytes); }

void MakeFifo(const fs::path& at) {
    fs::remove(at);
    ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << at;
}

// The run took the error path with its log line, and changed nothing of
// the BBS nor beside it.
void RefusedAndUnchanged(const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o, bool locked) {
    EXPECT_EQ(o.out, e2e::BannerText() + kFailed);
    const std::vector<std::string> log = Log(s);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_PRED1(IsMainFailure, log[0]);
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), Unchanged(tree, s, locked)), "");
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "");
}

// The BBS's own files are never uploaded, and never replaced by an upload.
std::function<void(const Scene&, const Files&, const Files&, const Outcome&)> Refused(bool locked = false) {
    return [locked](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
        RefusedAndUnchanged(s, tree, elsewhere, o, locked);
        const std::vector<std::string> log = Log(s);
        if (!log.empty()) {
            EXPECT_NE(log[0].find("is the BBS's own file"), std::string::npos) << log[0];
        }
    };
}

// Refused, nothing changed, and the log line says why in `words`.
std::function<void(const Scene&, const Files&, const Files&, const Outcome&)> RefusedSaying(std::string words) {
    return [words](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
        RefusedAndUnchanged(s, tree, elsewhere, o, false);
        const std::vector<std::string> log = Log(s);
        if (!log.empty()) {
            EXPECT_NE(log[0].find(words), std::string::npos) << log[0];
        }
    };
}

// The upload went through: `name` in FILES holds `bytes`, as a file of its
// own, and the entry names it.
void Uploaded(const Scene& s, const Outcome& o, const std::string& name, const std::string& bytes) {
    EXPECT_EQ(o.out, e2e::BannerText() + kUploaded);
    const fs::path copy = s.tree.Path("FILES\\" + name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << name << " is no file of its own";
    EXPECT_EQ(testfiles::ReadText(copy), bytes);
    EXPECT_EQ(FileNameOf(LastEntry(s)), (name + std::string(12, ' ')).substr(0, 12));
    EXPECT_EQ(GetInt32(LastEntry(s), 378), static_cast<std::int32_t>(bytes.size())) << "FileSize";
    for (const auto& item : fs::directory_iterator(s.tree.Path("FILES")))
        EXPECT_NE(item.path().filename().string().rfind("~T", 0), 0u) << "a copy or older file left: " << item.path();
}

// A source of two names, or a name of another file: the upload takes the
// bytes, and removing the moved name leaves the other name whole.
std::function<void(const Scene&)> SourceLinkedTo(bool symbolic) {
    return [symbolic](const Scene& s) {
        WriteAt(s.elsewhere.path() / "KEEP.ZIP", "kept bytes");
        fs::remove(s.tree.Path("IN\\NEWFILE.ZIP"));
        if (symbolic)
            fs::create_symlink(s.elsewhere.path() / "KEEP.ZIP", s.tree.Path("IN\\NEWFILE.ZIP"));
        else
            fs::create_hard_link(s.elsewhere.path() / "KEEP.ZIP", s.tree.Path("IN\\NEWFILE.ZIP"));
    };
}

void OnlyTheNameWasRemoved(const Scene& s, const Files&, const Files& elsewhere, const Outcome& o) {
    Uploaded(s, o, "NEWFILE.ZIP", "kept bytes");
    EXPECT_FALSE(fs::exists(fs::symlink_status(s.tree.Path("IN\\NEWFILE.ZIP")))) << "the moved name is still there";
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "") << "the other file changed";
    EXPECT_EQ(fs::hard_link_count(s.elsewhere.path() / "KEEP.ZIP"), 1u);
    EXPECT_EQ(Log(s), std::vector<std::string>{});
}

// Something other than a file where the upload goes.
std::function<void(const Scene&)> AtTheTarget(std::function<void(const Scene&, const fs::path&)> make) {
    return [make](const Scene& s) { make(s, s.tree.Path("FILES\\NEWFILE.ZIP")); };
}

// The host's text with a C1 control in both its forms: the single byte and
// its UTF-8 encoding (C2 xx). A no-break space (C2 A0) is no control.
const std::string kC1Text = "csi\x9b" "2J utf8\xc2\x9b" "2J nel\x85 utf8nel\xc2\x85 nbsp\xc2\xa0 end\xc2";

void ListerEscapesC1(const Scene& s, const Files& tree, const Files&, const Outcome& o) {
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("  ShortDescription csi<9B>2J utf8<C2><9B>2J"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  UploadedBy       Jane<85><C2><85>"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("    | csi<9B>2J utf8<C2><9B>2J nel<85> utf8nel<C2><85> nbsp\xc2\xa0 end\xc2\r\n"),
              std::string::npos)
        << o.out;
    for (std::size_t i = 0; i < o.out.size(); ++i) {
        const auto c = static_cast<unsigned char>(o.out[i]);
        EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << "a raw C1 byte at " << i;
        if (c == 0xC2 && i + 1 < o.out.size()) {
            const auto next = static_cast<unsigned char>(o.out[i + 1]);
            EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "a C1 control in UTF-8 at " << i;
        }
    }
    EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), tree), "") << "the lister wrote a file";
}

// The record and description files of UPLOADS with one entry whose fields
// and text hold C1 controls.
void EntryWithC1(const Scene& s) {
    Bytes entry = bbs::Pattern(582, 0x23);
    testfiles::PutInt32(entry, 0, 2);
    testfiles::PutText(entry, 8, 40, "Jane\x85\xc2\x85");
    testfiles::PutText(entry, 88, 80, "1234");
    testfiles::PutText(entry, 268, 64, kC1Text.substr(0, 21));
    testfiles::PutInt16(entry, 332, 0);
    testfiles::PutText(entry, 382, 12, "C1.ZIP");
    testfiles::PutText(entry, 470, 8, "UPLOADS");
    testfiles::PutInt32(entry, 478, 1);
    testfiles::PutInt32(entry, 482, static_cast<std::int32_t>(kC1Text.size()));
    testfiles::WriteFile(s.tree.Path("FDB\\UPLOADS.DAT"), entry);
    testfiles::WriteFile(s.tree.Path("FDB\\UPLOADS.BIN"), kC1Text + "\r\n");
}

// NET.1 of a gigabyte (sparse: no disk space), its one setting at the end.
void HugeNet1(const Scene& s) {
    const fs::path net1 = s.tree.Path("DATA\\NET.1");
    fs::remove(net1);
    { std::ofstream create(net1, std::ios::binary); }
    fs::resize_file(net1, std::uintmax_t{1} << 30);
    std::ofstream(net1, std::ios::binary | std::ios::app) << "\r\nsystemid=77\r\n";
}

const Hazard kHazards[] = {
    // --- "/MOVE" removes the source's name, and nothing else
    {"MoveOfASymlinkRemovesOnlyTheLink", true, SourceLinkedTo(true), kMove, OnlyTheNameWasRemoved},
    {"MoveOfAHardLinkRemovesOnlyThatName", true, SourceLinkedTo(false), kMove, OnlyTheNameWasRemoved},
    // A link to the user file is the user file: refused.
    {"MoveOfASymlinkToTheUserFileIsRefused", true,
     [](const Scene& s) { fs::create_symlink(s.tree.Path("DATA\\USERFILE.DAT"), s.tree.Path("IN\\USERS.ZIP")); },
     {"/FILE=IN\\USERS.ZIP", "/DB=UPLOADS", "/MOVE"}, Refused()},
    {"MoveOfAHardLinkToTheUserFileIsRefused", true,
     [](const Scene& s) { fs::create_hard_link(s.tree.Path("DATA\\USERFILE.DAT"), s.tree.Path("IN\\USERS.ZIP")); },
     {"/FILE=IN\\USERS.ZIP", "/DB=UPLOADS", "/MOVE"}, Refused()},
    // A source that cannot be removed (read-only) stays whole: the upload is
    // complete and says so, and one line tells the sysop.
    {"MoveWhoseRemovalFailsKeepsTheSourceWhole", false,
     [](const Scene& s) {
         fs::permissions(s.tree.Path("IN\\NEWFILE.ZIP"), fs::perms::owner_read | fs::perms::group_read);
     },
     kMove,
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("IN\\NEWFILE.ZIP")), kUpload);
         const std::vector<std::string> log = Log(s);
         ASSERT_EQ(log.size(), 1u);
         EXPECT_PRED1(IsMainFailure, log[0]);
         EXPECT_NE(log[0].find("The file was uploaded, but its source could not be removed"), std::string::npos)
             << log[0];
         EXPECT_NE(log[0].find("NEWFILE.ZIP"), std::string::npos) << log[0];
     }},

    // --- the copy is a new file of this BBS: the default mode, never the
    // source's special bits
    {"CopyHasTheDefaultModeWithoutSpecialBits", true,
     [](const Scene& s) { fs::permissions(s.tree.Path("IN\\NEWFILE.ZIP"), static_cast<fs::perms>(06755)); },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         // The test run's umask is 027 (Hazards.LeaveTheBbsWhole).
         EXPECT_EQ(ModeOf(s.tree.Path("FILES\\NEWFILE.ZIP")) & 07777, 0640u);
         EXPECT_EQ(ModeOf(s.tree.Path("IN\\NEWFILE.ZIP")) & 07777, 06755u) << "the source keeps its own";
     }},

    // --- what lies at the target's name is replaced, never written through
    {"SymlinkAtTheTargetIsReplacedNotFollowed", true,
     AtTheTarget([](const Scene& s, const fs::path& target) {
         WriteAt(s.elsewhere.path() / "VICTIM.DAT", "the victim");
         fs::create_symlink(s.elsewhere.path() / "VICTIM.DAT", target);
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files& elsewhere, const Outcome& o) {
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "") << "written through the link";
     }},
    // Under Wine a Unix symlink is reached only through: trindle.exe removes
    // or replaces none, and the file behind it is never touched.
    {"MoveOfASymlinkUnderEitherBuildKeepsTheFileBehindIt", false, SourceLinkedTo(true), kMove,
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         if (!e2e::UnderWine()) return OnlyTheNameWasRemoved(s, tree, elsewhere, o);
         Uploaded(s, o, "NEWFILE.ZIP", "kept bytes");
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.tree.Path("IN\\NEWFILE.ZIP")))) << "the link went";
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "") << "removed through the link";
         const std::vector<std::string> log = Log(s);
         ASSERT_EQ(log.size(), 1u);
         EXPECT_NE(log[0].find("its source could not be removed"), std::string::npos) << log[0];
     }},
    {"SymlinkAtTheTargetUnderEitherBuildIsNeverFollowed", false,
     AtTheTarget([](const Scene& s, const fs::path& target) {
         WriteAt(s.elsewhere.path() / "VICTIM.DAT", "the victim");
         fs::create_symlink(s.elsewhere.path() / "VICTIM.DAT", target);
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         if (e2e::UnderWine()) return RefusedAndUnchanged(s, tree, elsewhere, o, true);
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "") << "written through the link";
     }},
    {"SymlinkAtTheTargetToAnotherDatabasesRecordFileIsRefused", false,
     AtTheTarget([](const Scene& s, const fs::path& target) {
         WriteAt(s.tree.Path("FDB\\NEWFILES.DAT"), std::string(582, 'n'));
         fs::create_symlink(s.tree.Path("FDB\\NEWFILES.DAT"), target);
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"}, Refused()},
    {"DanglingSymlinkAtTheTargetIsReplaced", true,
     AtTheTarget([](const Scene& s, const fs::path& target) {
         fs::create_symlink(s.elsewhere.path() / "NOT-YET.DAT", target);
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files& elsewhere, const Outcome& o) {
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.elsewhere.path()), elsewhere), "") << "created through the link";
     }},
    {"SymlinkAtTheTargetToTheUserFileIsRefused", true,
     AtTheTarget([](const Scene& s, const fs::path& target) {
         fs::create_symlink(s.tree.Path("DATA\\USERFILE.DAT"), target);
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"}, Refused()},
    // A directory: the error path, and nothing lands in it.
    {"DirectoryAtTheTarget", false,
     AtTheTarget([](const Scene&, const fs::path& target) {
         fs::create_directory(target);
         testfiles::WriteFile(target / "INSIDE.TXT", std::string("inside"));
     }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         RefusedAndUnchanged(s, tree, elsewhere, o, true);
     }},
    // A FIFO: replaced at once, never opened.
    {"FifoAtTheTarget", true, AtTheTarget([](const Scene&, const fs::path& target) { MakeFifo(target); }),
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) { Uploaded(s, o, "NEWFILE.ZIP", kUpload); }},

    // --- only a regular file is uploaded: refused at once, nothing changed
    {"FifoAsTheSource", true, [](const Scene& s) { MakeFifo(s.tree.Path("IN\\PIPE.ZIP")); },
     {"/FILE=IN\\PIPE.ZIP", "/DB=UPLOADS", "/MOVE"},
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         RefusedAndUnchanged(s, tree, elsewhere, o, false);
         EXPECT_LT(o.seconds, 5);
     }},
    {"DevZeroAsTheSource", true, nullptr, {"/FILE=\\dev\\zero", "/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         RefusedAndUnchanged(s, tree, elsewhere, o, false);
         EXPECT_LT(o.seconds, 5);
     }},

    // --- of two names in two letter cases, the exact one is the file
    {"ExactCaseIsUploaded", true,
     [](const Scene& s) {
         WriteAt(s.tree.Path("IN\\a.zip"), "lower case");
         WriteAt(s.tree.Path("IN\\A.ZIP"), "UPPER CASE");
     },
     {"/FILE=IN\\a.zip", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "A.ZIP", "lower case");
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("IN\\a.zip")), "lower case");
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("IN\\A.ZIP")), "UPPER CASE");
     }},
    {"ExactCaseIsMoved", true,
     [](const Scene& s) {
         WriteAt(s.tree.Path("IN\\a.zip"), "lower case");
         WriteAt(s.tree.Path("IN\\A.ZIP"), "UPPER CASE");
     },
     {"/FILE=IN\\a.zip", "/DB=UPLOADS", "/MOVE"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "A.ZIP", "lower case");
         EXPECT_FALSE(fs::exists(s.tree.Path("IN") / "a.zip"));
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("IN") / "A.ZIP"), "UPPER CASE");
     }},
    {"ExactUpperCaseIsUploaded", true,
     [](const Scene& s) {
         WriteAt(s.tree.Path("IN\\a.zip"), "lower case");
         WriteAt(s.tree.Path("IN\\A.ZIP"), "UPPER CASE");
     },
     {"/FILE=IN\\A.ZIP", "/DB=UPLOADS", "/MOVE"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "A.ZIP", "UPPER CASE");
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("IN") / "a.zip"), "lower case");
         EXPECT_FALSE(fs::exists(s.tree.Path("IN") / "A.ZIP"));
     }},

    // --- the BBS's own files, uploaded or moved: refused, nothing changed
    {"RecordFileUploaded", false,
     [](const Scene& s) { WriteAt(s.tree.Path("FDB\\UPLOADS.DAT"), std::string(582, 'r')); },
     {"/FILE=FDB\\UPLOADS.DAT", "/DB=UPLOADS"}, Refused()},
    {"RecordFileMoved", false,
     [](const Scene& s) { WriteAt(s.tree.Path("FDB\\UPLOADS.DAT"), std::string(582, 'r')); },
     {"/FILE=FDB\\UPLOADS.DAT", "/DB=UPLOADS", "/MOVE"}, Refused()},
    {"DescriptionFileUploaded", false, [](const Scene& s) { WriteAt(s.tree.Path("FDB\\UPLOADS.BIN"), "texts"); },
     {"/FILE=FDB\\UPLOADS.BIN", "/DB=UPLOADS"}, Refused()},
    {"DescriptionFileMoved", false, [](const Scene& s) { WriteAt(s.tree.Path("FDB\\UPLOADS.BIN"), "texts"); },
     {"/FILE=FDB\\UPLOADS.BIN", "/DB=UPLOADS", "/MOVE"}, Refused()},
    {"SysPathsCfgUploaded", false, nullptr, {"/FILE=SYSPATHS.CFG", "/DB=UPLOADS"}, Refused()},
    {"SysPathsCfgMoved", false, nullptr, {"/FILE=SYSPATHS.CFG", "/DB=UPLOADS", "/MOVE"}, Refused()},
    {"SequenceFileUploaded", false, nullptr, {"/FILE=DATA\\DBSEQ.DAT", "/DB=UPLOADS"}, Refused()},
    {"SequenceFileMoved", false, nullptr, {"/FILE=DATA\\DBSEQ.DAT", "/DB=UPLOADS", "/MOVE"}, Refused()},
    // A database whose directory is the data directory: an upload named
    // like a host file never replaces it.
    {"UploadNamedLikeAHostFileIntoTheDataDirectory", false,
     [](const Scene& s) {
         bbs::WriteDatabases(s.tree, {{"UPLOADS", s.tree.Host("DATA"), 0, 0}});
         WriteAt(s.tree.Path("IN\\USERFILE.DAT"), "no users at all");
     },
     {"/FILE=IN\\USERFILE.DAT", "/DB=UPLOADS", "/MOVE"}, Refused()},

    // --- names in the file directory: Trindle's own are of one short, fixed
    // form, and the sweep removes those of runs that are gone and nothing
    // else, never following a listed name out of the directory
    {"OldFormLeftoverNamesAreNoLongerRemoved", false,
     [](const Scene& s) {
         WriteAt(s.tree.Path("FILES") / "GAME.ZIP.~TRINDLE-1-2.TMP", "an upload of its own");
         WriteAt(s.tree.Path("FILES") / "x.~trindle-1-2.old", "another");
     },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         EXPECT_EQ(o.out, e2e::BannerText() + kUploaded);
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("FILES") / "GAME.ZIP.~TRINDLE-1-2.TMP"), "an upload of its own");
         EXPECT_EQ(testfiles::ReadText(s.tree.Path("FILES") / "x.~trindle-1-2.old"), "another");
     }},
    {"ListedNameWithSeparatorsIsNeverAPath", false,
     [](const Scene& s) { WriteAt(s.tree.Path("FILES") / "x.~trindle-1-\\..\\..\\DATA\\USERFILE.DAT", "odd"); },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files&, const Outcome& o) {
         EXPECT_EQ(o.out, e2e::BannerText() + kUploaded);
         EXPECT_EQ(testfiles::ReadFile(s.tree.Path("DATA\\USERFILE.DAT")), tree.at("DATA/USERFILE.DAT"));
         EXPECT_TRUE(fs::exists(s.tree.Path("FILES") / "x.~trindle-1-\\..\\..\\DATA\\USERFILE.DAT"));
     }},
    {"ReadOnlyOlderFileLeftByADeadRunIsRemoved", false,
     [](const Scene& s) {
         WriteAt(s.tree.Path("FILES") / "~T0A1B2C.OLD", "set aside, its commit complete");
         fs::permissions(s.tree.Path("FILES") / "~T0A1B2C.OLD", fs::perms::owner_read);
         WriteAt(s.tree.Path("FILES") / "~T0A1B2D.TMP", "a copy whose run is gone");
     },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) { Uploaded(s, o, "NEWFILE.ZIP", kUpload); }},
    {"UploadNamedLikeTrindlesOwnFilesIsRefused", false,
     [](const Scene& s) { WriteAt(s.tree.Path("IN") / "~T0A1B2C.TMP", "looks like a copy"); },
     {"/FILE=IN\\~T0A1B2C.TMP", "/DB=UPLOADS"}, RefusedSaying("has the form of Trindle's own temporary names")},
    // A name as long as the directory takes fits: the copy's name does not
    // grow with it.
    {"LongestNameFits", true,
     [](const Scene& s) { WriteAt(s.tree.Path("IN") / (std::string(251, 'L') + ".ZIP"), "long"); },
     {"/FILE=IN\\" + std::string(251, 'L') + ".ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, std::string(251, 'L') + ".ZIP", "long");
     }},

    // --- the BBS's own files by identity: a file directory that is a BBS
    // directory, however spelled, takes no name the BBS uses there, whether
    // or not it exists yet; another database's files are the BBS's too
    {"QueueNameIntoTheDataDirectorySpelledAnotherWay", false,
     [](const Scene& s) {
         bbs::WriteDatabases(s.tree, {{"UPLOADS", s.tree.Host("DATA") + "\\.", 0, 0}});
         WriteAt(s.tree.Path("IN") / "VALIDATE.0", "not a queue");
     },
     {"/FILE=IN\\VALIDATE.0", "/DB=UPLOADS"}, Refused()},
    {"NetworkSettingsNameIntoTheDataDirectoryThroughALink", true,
     [](const Scene& s) {
         fs::create_directory_symlink(s.tree.Path("DATA"), s.tree.Path("DATALINK"));
         bbs::WriteDatabases(s.tree, {{"UPLOADS", s.tree.Host("DATALINK"), 0, 0}});
         WriteAt(s.tree.Path("IN") / "NET.7", "systemid=666");
     },
     {"/FILE=IN\\NET.7", "/DB=UPLOADS"}, Refused()},
    {"AnotherDatabasesRecordFileNameIntoTheDatabasesDirectory", false,
     [](const Scene& s) {
         bbs::WriteDatabases(s.tree, {{"UPLOADS", s.tree.Host("FDB"), 0, 0}, {"GENERAL", s.tree.Host("FILES2"), 0, 0}});
         WriteAt(s.tree.Path("FDB\\GENERAL.DAT"), std::string(582, 'g'));
         WriteAt(s.tree.Path("IN") / "GENERAL.DAT", "not records");
     },
     {"/FILE=IN\\GENERAL.DAT", "/DB=UPLOADS"}, Refused()},
    {"AnotherDatabasesRecordFileMoved", false,
     [](const Scene& s) { WriteAt(s.tree.Path("FDB\\NEWFILES.DAT"), std::string(582, 'n')); },
     {"/FILE=FDB\\NEWFILES.DAT", "/DB=UPLOADS", "/MOVE"}, Refused()},

    // --- a file name that would forge log lines: one line, escaped
    {"ControlBytesInTheFileNameAreEscapedInTheLog", true,
     [](const Scene& s) {
         WriteAt(s.tree.Path("IN") / "EVIL\r\nFAKE\x1b.ZIP", "evil");
         fs::permissions(s.tree.Path("IN") / "EVIL\r\nFAKE\x1b.ZIP", fs::perms::owner_read);
     },
     {"/FILE=IN\\EVIL\r\nFAKE\x1b.ZIP", "/DB=UPLOADS", "/MOVE"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         EXPECT_EQ(o.out, e2e::BannerText() + kUploaded);
         const std::string log = testfiles::ReadText(s.tree.Path("Z32ERROR.LOG"));
         ASSERT_GE(log.size(), 2u);
         EXPECT_EQ(log.find_first_of("\r\n\x1b"), log.size() - 2) << "one line, no raw control: " << log;
         EXPECT_NE(log.find("EVIL<0D><0A>FAKE<1B>.ZIP"), std::string::npos) << log;
     }},

    // --- host files that are FIFOs: never a wait
    {"FifoAsTheErrorLog", true, [](const Scene& s) { MakeFifo(s.tree.Path("Z32ERROR.LOG")); },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS", "/FROM=1e40"},
     [](const Scene& s, const Files& tree, const Files&, const Outcome& o) {
         // Standard error, which this run shares with the output, carries
         // the line the log could not take.
         const std::string told = "Trindle could not write its error log: ";
         const std::string line = "modStartup Main - Overflow: user number 1e40\r\n";
         ASSERT_EQ(o.out.rfind(e2e::BannerText() + told, 0), 0u) << o.out;
         EXPECT_NE(o.out.find("(Z32ERROR.LOG)\r\nThe line it was to log:\r\n"), std::string::npos) << o.out;
         EXPECT_EQ(o.out.substr(o.out.size() - line.size() - kFailed.size()), line + kFailed) << o.out;
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), Unchanged(tree, s, false)), "")
             << "the log stays a FIFO, nothing else changed";
     }},
    {"FifoAsTheRecordFile", true, [](const Scene& s) { MakeFifo(s.tree.Path("FDB\\UPLOADS.DAT")); },
     {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files& elsewhere, const Outcome& o) {
         RefusedAndUnchanged(s, tree, elsewhere, o, false);
     }},
    {"FifoAsTheErrorLogForTheLister", true, [](const Scene& s) { MakeFifo(s.tree.Path("Z32ERROR.LOG")); },
     {"/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files&, const Outcome& o) {
         EXPECT_EQ(o.status, 0) << o.out;
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), tree), "");
     },
     Tool::Lister},
    {"FifoAsTheRecordFileForTheLister", true, [](const Scene& s) { MakeFifo(s.tree.Path("FDB\\UPLOADS.DAT")); },
     {"/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files&, const Outcome& o) {
         EXPECT_NE(o.out.find("UPLOADS.DAT"), std::string::npos) << o.out;
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), tree), "");
     },
     Tool::Lister},
    {"FifoAsTheDescriptionFileForTheLister", true,
     [](const Scene& s) {
         EntryWithC1(s);
         MakeFifo(s.tree.Path("FDB\\UPLOADS.BIN"));
     },
     {"/DB=UPLOADS"},
     [](const Scene& s, const Files& tree, const Files&, const Outcome& o) {
         EXPECT_NE(o.out.find("UPLOADS.BIN"), std::string::npos) << o.out;
         EXPECT_EQ(e2e::Differences(e2e::Snapshot(s.tree.Path()), tree), "");
     },
     Tool::Lister},

    // --- a NET.1 of a gigabyte is read in bounded memory, to its end
    {"GigabyteNet1", true, HugeNet1, {"/FILE=IN\\NEWFILE.ZIP", "/DB=UPLOADS"},
     [](const Scene& s, const Files&, const Files&, const Outcome& o) {
         Uploaded(s, o, "NEWFILE.ZIP", kUpload);
         EXPECT_EQ(GetText(LastEntry(s), 88, 80), "77" + std::string(78, ' ')) << "the setting after the gigabyte";
         EXPECT_GT(o.peakKilobytes, 0);
         // AddressSanitizer keeps freed memory in quarantine and adds its
         // shadow: resident size then says nothing about the program's own.
         if (!e2e::kSanitized) {
             EXPECT_LT(o.peakKilobytes, 64 * 1024) << "peak resident size in KiB";
         }
     },
     Tool::Trindle, 120},

    // --- the lister escapes C1 controls, as single bytes and in UTF-8
    {"ListerEscapesC1Controls", false, EntryWithC1, {"/DB=UPLOADS"}, ListerEscapesC1, Tool::Lister},
};

// New files get 0666 less the umask, whatever the source's mode.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

class Hazards : public ::testing::TestWithParam<Hazard> {};

TEST_P(Hazards, LeaveTheBbsWhole) {
    const Hazard& c = GetParam();
    if (c.nativeOnly && e2e::UnderWine()) GTEST_SKIP() << "links, FIFOs, devices, modes or two letter cases";
    if (c.tool == Tool::Lister && !e2e::ProgramKnown(e2e::Program::Lister)) GTEST_SKIP() << "no TRINDLE_LISTER";
    const ScopedUmask umask(027);
    Scene s;
    bbs::WriteDefaultTree(s.tree);
    if (c.arrange) c.arrange(s);
    const Files tree = e2e::Snapshot(s.tree.Path());
    const Files elsewhere = e2e::Snapshot(s.elsewhere.path());
    const Outcome o = RunIn(s, c.tool, c.words, c.limitSeconds);
    ASSERT_TRUE(o.ended) << "still running after " << c.limitSeconds << " s: " << o.out;
    if (c.tool == Tool::Trindle) {
        EXPECT_EQ(o.status, 0) << o.out;
    }
    c.check(s, tree, elsewhere, o);
    // Leave nothing the temporary directories' clean-up cannot remove.
    for (const fs::path& dir : {s.tree.Path(), s.elsewhere.path()})
        for (const auto& item : fs::recursive_directory_iterator(dir))
            if (!fs::is_symlink(item.symlink_status()))
                fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(LiveBbs, Hazards, ::testing::ValuesIn(kHazards), tablecases::ByName{});

}  // namespace
