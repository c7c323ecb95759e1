// "/DIZ": the archives of tests/data/zip uploaded as they are, the new
// entry and the description file byte by byte, the log line of a damaged
// archive; "/DESC" beside it; and runs without it, which read nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "ZipBytes.h"
#include "common/Program.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::BannerText;
using testfiles::GetInt32;
using testfiles::GetText;

using e2e::kUploaded;
using e2e::kFailed;
using e2e::kPostedBy;
const std::string kDefault = "NO DESCRIPTION [TRINDLE]";
// What the description file holds before the upload: the new text begins
// at byte 11.
const std::string kEarlierText = "0123456789";

// The DIZ most fixtures carry (tests/data/zip/make-fixtures.sh) as the
// description takes it: trailing spaces, the DOS end-of-file byte and the
// last CR LF gone, CP437 box drawing kept as stored.
const std::string kBar(36, '\xcd');
const std::string kMainFirstLine = "\xc9" + kBar + "\xbb";
const std::string kMain = kMainFirstLine + "\r\n" +
                          "\xba  ACME WIDGETS v2.1 for Zolt BBS    \xba\r\n"
                          "\xba  The finest widgets for sysops     \xba\r\n"
                          "\xc8" + kBar + "\xbc\r\n"
                          "\r\n"
                          "  Freeware \xa9 1996 ACME Widget Works";

std::string CodePageLine() {
    std::string bytes;
    for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
    return bytes;
}

// py-exactly-64k.zip: 1024 lines of 62 characters; the entry text is cut
// at 30000 long before its end.
std::string NumberedLines(int count) {
    std::string text;
    char line[80];
    for (int n = 0; n < count; ++n) {
        std::snprintf(line, sizeof line, "%s%04d The quick brown fox jumps over the lazy dog; widgets ahoy",
                      n ? "\r\n" : "", n);
        text += line;
    }
    return text;
}

using Archive = std::function<std::string()>;

Archive Fixture(const std::string& name) {
    return [name] {
        const char* dir = std::getenv("TRINDLE_ZIP_FIXTURES");
        if (!dir || !*dir) throw std::runtime_error("TRINDLE_ZIP_FIXTURES is not set");
        return testfiles::ReadText(fs::path(dir) / name);
    };
}

// An archive of one stored FILE_ID.DIZ, for a text no fixture holds.
Archive StoredDiz(const std::string& text) {
    return [text] { return zipbytes::StoredArchive("FILE_ID.DIZ", text); };
}

// An archive built here member by member (tests/support/ZipBytes.h): the
// shapes real archivers write that no committed fixture has.
Archive Built(std::vector<zipbytes::Stored> members, std::string stub = "", bool offsetsCounted = true) {
    return [=] { return zipbytes::Archive(members, stub, offsetsCounted); };
}
const std::string kReadme = "Read me first.\r\n";
const std::string kShort = "Widgets for sysops\r\nSecond line\r\n";
// A self-extractor's program in front of the archive.
const std::string kStub = "MZ" + std::string(510, '\x90');

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string LogStart(const std::string& file) {
    return e2e::LogHead("modArchive ReadDiz") + "FILE_ID.DIZ of IN\\" + file + " not read: ";
}

struct DizCase {
    const char* name;
    Archive archive;
    const char* file;      // its name in IN\ (upper case, as the entry stores it)
    const char* options;   // after "/FILE=IN\<file> /DB=UPLOADS"
    std::string description;       // the entry text before its closing lines
    std::string shortDescription;  // before the field's cut to 64
    const char* damage;    // a damaged archive: a part of its log line's note
    bool moved = false;
};

std::ostream& operator<<(std::ostream& out, const DizCase& c) { return out << c.name; }

const DizCase kDizCases[] = {
    // The DIZ found: by both writers, stored and deflated, in any letter
    // case, in a ZIP64 archive too.
    {"zip64", Fixture("zip-zip64.zip"), "ZIP-ZIP64.ZIP", "/DIZ", kMain, kMainFirstLine, nullptr},
    {"zip_stored", Fixture("zip-stored.zip"), "ZIP-STORED.ZIP", "/DIZ", kMain, kMainFirstLine, nullptr},
    {"zip_deflated", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "/DIZ", kMain, kMainFirstLine, nullptr},
    {"py_stored", Fixture("py-stored.zip"), "PY-STORED.ZIP", "/DIZ", kMain, kMainFirstLine, nullptr},
    {"py_deflated", Fixture("py-deflated.zip"), "PY-DEFLATED.ZIP", "/DIZ", kMain, kMainFirstLine, nullptr},
    {"zip_lower_case_name", Fixture("zip-lowercase.zip"), "ZIP-LOWERCASE.ZIP", "/DIZ", kMain, kMainFirstLine,
     nullptr},
    {"py_mixed_case_name", Fixture("py-mixedcase.zip"), "PY-MIXEDCASE.ZIP", "/DIZ", kMain, kMainFirstLine,
     nullptr},
    {"switch_in_lower_case", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "/diz", kMain, kMainFirstLine,
     nullptr},
    {"root_beside_subdirectory", Fixture("zip-subdir-and-root.zip"), "ZIP-SUBDIR-AND-ROOT.ZIP", "/DIZ", kMain,
     kMainFirstLine, nullptr},
    // The text rules.
    {"code_page_bytes", Fixture("py-cp437.zip"), "PY-CP437.ZIP", "/DIZ", CodePageLine(), CodePageLine(), nullptr},
    {"line_ends_cr", Fixture("py-line-ends-cr.zip"), "PY-LINE-ENDS-CR.ZIP", "/DIZ", "One\r\nTwo\r\n\r\nThree", "One",
     nullptr},
    {"line_ends_lf", Fixture("py-line-ends-lf.zip"), "PY-LINE-ENDS-LF.ZIP", "/DIZ", "One\r\nTwo\r\n\r\nThree", "One",
     nullptr},
    {"line_ends_crlf", Fixture("py-line-ends-crlf.zip"), "PY-LINE-ENDS-CRLF.ZIP", "/DIZ", "One\r\nTwo\r\n\r\nThree",
     "One", nullptr},
    {"line_ends_mixed_after_empty_lines", Fixture("py-line-ends-mixed.zip"), "PY-LINE-ENDS-MIXED.ZIP", "/DIZ",
     "One\r\nTwo\r\n\r\nThree", "One", nullptr},
    {"control_bytes", Fixture("py-controls.zip"), "PY-CONTROLS.ZIP", "/DIZ", "[1;33mBright[0m\tTab\r\nNext",
     "[1;33mBright[0m\tTab", nullptr},
    {"placeholders_stay", StoredDiz("Built $date at $time  \r\n"), "PLACEHOLDERS.ZIP", "/DIZ",
     "Built $date at $time", "Built $date at $time", nullptr},
    {"cut_at_30000", Fixture("py-exactly-64k.zip"), "PY-EXACTLY-64K.ZIP", "/DIZ", NumberedLines(1024),
     NumberedLines(1), nullptr},
    // As every archiver reads it: the root's FILE_ID.DIZ however its path
    // is written, the exact upper-case name first, ZIP64 local headers,
    // the text up to Ctrl-Z, CR CR LF as one line end, and a self-
    // extractor whose offsets were not adjusted for its stub.
    {"root_written_dot_slash", Built({{"./README.TXT", kReadme}, {"./FILE_ID.DIZ", kShort}}), "DOT-SLASH.ZIP", "/DIZ",
     "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"root_written_slash", Built({{"/FILE_ID.DIZ", kShort}}), "SLASH.ZIP", "/DIZ", "Widgets for sysops\r\nSecond line",
     "Widgets for sysops", nullptr},
    {"exact_name_before_other_case", Built({{"file_id.diz", "lower case\r\n"}, {"FILE_ID.DIZ", kShort}}),
     "TWO-CASES.ZIP", "/DIZ", "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"zip64_local_header", Built({{"README.TXT", kReadme, true}, {"FILE_ID.DIZ", kShort, true}}), "ZIP64-LOCAL.ZIP",
     "/DIZ", "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"sauce_after_end_of_file",
     Built({{"FILE_ID.DIZ", "Widgets for sysops\r\n\x1aSAUCE00Widgets                           ACME"}}),
     "SAUCE.ZIP", "/DIZ", "Widgets for sysops", "Widgets for sysops", nullptr},
    {"text_mode_transfer_line_ends", Built({{"FILE_ID.DIZ", "Widgets for sysops\r\r\nSecond line\r\r\n"}}),
     "CRCRLF.ZIP", "/DIZ", "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"self_extractor_offsets_not_adjusted",
     Built({{"README.TXT", kReadme}, {"FILE_ID.DIZ", kShort}}, kStub, false), "WIDGETS.EXE", "/DIZ",
     "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"self_extractor_offsets_adjusted", Built({{"README.TXT", kReadme}, {"FILE_ID.DIZ", kShort}}, kStub, true),
     "GADGETS.EXE", "/DIZ", "Widgets for sysops\r\nSecond line", "Widgets for sysops", nullptr},
    {"only_blanks_and_tabs_is_no_diz", Built({{"FILE_ID.DIZ", " \t \r\n\t\r\n"}}), "BLANK.ZIP",
     "/DIZ /DESC=Mine", "Mine", "Mine", nullptr},
    // No usable DIZ: the default description, nothing logged.
    {"subdirectory_only", Fixture("zip-subdir.zip"), "ZIP-SUBDIR.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    {"backslash_subdirectory", Fixture("py-backslash.zip"), "PY-BACKSLASH.ZIP", "/DIZ", kDefault, kDefault,
     nullptr},
    {"empty_diz", Fixture("zip-empty-diz.zip"), "ZIP-EMPTY-DIZ.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    {"over_64_KiB", Fixture("zip-over-64k.zip"), "ZIP-OVER-64K.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    {"encrypted", Fixture("zip-encrypted.zip"), "ZIP-ENCRYPTED.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    {"bad_crc", Fixture("zip-bad-crc.zip"), "ZIP-BAD-CRC.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    {"text_named_zip", Fixture("not-a-zip.zip"), "NOT-A-ZIP.ZIP", "/DIZ", kDefault, kDefault, nullptr},
    // Damaged: one log line, and the upload goes on.
    {"truncated", Fixture("zip-truncated.zip"), "ZIP-TRUNCATED.ZIP", "/DIZ", kDefault, kDefault, "cut short"},
    {"local_header_and_junk", Fixture("pk-header-only.zip"), "PK-HEADER-ONLY.ZIP", "/DIZ", kDefault, kDefault,
     "cut short"},
    // Beside "/DESC": the DIZ wins when there is one.
    {"diz_before_desc", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "/DESC=Mine /DIZ", kMain, kMainFirstLine,
     nullptr},
    {"desc_without_a_diz", Fixture("zip-subdir.zip"), "ZIP-SUBDIR.ZIP", "/DIZ /DESC=Mine", "Mine", "Mine",
     nullptr},
    {"desc_for_a_damaged_archive", Fixture("zip-truncated.zip"), "ZIP-TRUNCATED.ZIP", "/DIZ /DESC=Mine", "Mine",
     "Mine", "cut short"},
    // Read before the source is moved, and let go of: the move succeeds in
    // both builds.
    {"moved", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "/DIZ /MOVE", kMain, kMainFirstLine, nullptr, true},
    // Without "/DIZ" the DIZ is nobody's business.
    {"without_switch", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "", kDefault, kDefault, nullptr},
    {"without_switch_desc", Fixture("zip-deflated.zip"), "ZIP-DEFLATED.ZIP", "/DESC=Mine", "Mine", "Mine", nullptr},
};

class DizUploads : public ::testing::TestWithParam<DizCase> {};

TEST_P(DizUploads, EntryAndDescriptionFile) {
    const DizCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.BIN"), kEarlierText);
    const std::string source = "IN\\" + std::string(c.file);
    const std::string archive = c.archive();
    testfiles::WriteFile(tree.Path(source), archive);

    const std::string arguments = "/FILE=" + source + " /DB=UPLOADS " + c.options;
    const e2e::RunResult r = e2e::Run(tree.Path(), arguments);
    ASSERT_EQ(r.out, BannerText() + kUploaded) << arguments;
    EXPECT_EQ(r.status, 0);

    const std::string text = (c.description + kPostedBy).substr(0, 30000);
    const Bytes entry = e2e::EntryAt(tree, "UPLOADS", 1);
    EXPECT_EQ(GetText(entry, 268, 64), (c.shortDescription + std::string(64, ' ')).substr(0, 64));
    EXPECT_EQ(GetInt32(entry, 478), static_cast<std::int32_t>(kEarlierText.size() + 1));
    EXPECT_EQ(GetInt32(entry, 482), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(GetText(entry, 382, 12), (std::string(c.file) + "            ").substr(0, 12));
    EXPECT_EQ(GetInt32(entry, 378), static_cast<std::int32_t>(archive.size()));
    EXPECT_EQ(testfiles::ReadText(tree.Path("FDB\\UPLOADS.BIN")), kEarlierText + text);
    EXPECT_EQ(testfiles::ReadText(tree.Path("DATA\\SPOOL.NET")),
              std::string(entry.begin(), entry.end()) + text);
    EXPECT_EQ(testfiles::ReadText(tree.Path("FILES\\" + std::string(c.file))), archive);
    EXPECT_EQ(testfiles::Exists(tree.Path(source)), !c.moved);

    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    if (!c.damage) {
        EXPECT_EQ(log, std::vector<std::string>{});
    } else {
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(LogStart(c.file), 0), 0u) << log[0];
        EXPECT_NE(log[0].find(c.damage, LogStart(c.file).size()), std::string::npos) << log[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Diz, DizUploads, ::testing::ValuesIn(kDizCases), tablecases::ByName{});

// A damaged archive's log line names the source as the sysop gave it, in
// its letter case: the upper-cased name is no path on Linux.
TEST(DizLogLine, NamesTheSourceAsGiven) {
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\Broken.zip"), Fixture("zip-truncated.zip")());
    const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=IN\\Broken.zip /DB=UPLOADS /DIZ");
    ASSERT_EQ(r.out, BannerText() + kUploaded);
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(e2e::LogHead("modArchive ReadDiz") + "FILE_ID.DIZ of IN\\Broken.zip not read: ", 0), 0u)
        << log[0];
}

// Without "/DIZ" the upload opens its source twice, to check it and to
// copy it; with it, once more in between. The third opening of the source
// fails here (fault seam), so a run that reads the archive cannot pass
// unseen.
struct OpenCountCase {
    const char* name;
    const char* options;
    std::string out;
};

std::ostream& operator<<(std::ostream& out, const OpenCountCase& c) { return out << c.name; }

const OpenCountCase kOpenCountCases[] = {
    {"without_switch", "/DESC=Mine", kUploaded},
    {"with_switch", "/DESC=Mine /DIZ", kFailed},
};

class DizSourceOpenings : public ::testing::TestWithParam<OpenCountCase> {};

TEST_P(DizSourceOpenings, OnlyWithTheSwitch) {
    const OpenCountCase& c = GetParam();
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\ZIP-DEFLATED.ZIP"), Fixture("zip-deflated.zip")());
    const e2e::RunResult r =
        e2e::Run(tree.Path(), std::string("/FILE=IN\\ZIP-DEFLATED.ZIP /DB=UPLOADS ") + c.options,
                 {{"TRINDLE_FAULTS", "open@IN\\ZIP-DEFLATED.ZIP:3:io-error"}}, e2e::Program::Probe);
    EXPECT_EQ(r.out, BannerText() + c.out);
}

INSTANTIATE_TEST_SUITE_P(Diz, DizSourceOpenings, ::testing::ValuesIn(kOpenCountCases), tablecases::ByName{});

// A DIZ entry as trindle-list shows it: box drawing and the other code
// page characters from 0xA0 up as stored; a kept TAB escaped like any
// other control. The lister takes 0x80 to 0x9F for C1 controls, so the
// CP437 letters there (Ç ü é ... ƒ) show escaped too.
TEST(DizListing, ReadsAsTheArchiveWroteIt) {
    if (!e2e::ProgramKnown(e2e::Program::Lister)) GTEST_SKIP() << "TRINDLE_LISTER is not set";
    bbs::Tree tree;
    bbs::WriteDefaultTree(tree);
    for (const char* fixture : {"zip-deflated.zip", "py-controls.zip", "py-cp437.zip"}) {
        const std::string source = "IN\\" + Upper(fixture);
        testfiles::WriteFile(tree.Path(source), Fixture(fixture)());
        const e2e::RunResult r = e2e::Run(tree.Path(), "/FILE=" + source + " /DB=UPLOADS /DIZ");
        ASSERT_EQ(r.out, BannerText() + kUploaded) << fixture;
    }
    const e2e::RunResult r = e2e::Run(tree.Path(), "/DB=UPLOADS", {}, e2e::Program::Lister);
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string posted = "    |\r\n    | Posted by Trindle v" + ProgramVersion + "\r\n";
    std::string codePage;
    for (int c = 0x80; c <= 0x9F; ++c) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "<%02X>", c);
        codePage += escaped;
    }
    for (int c = 0xA0; c <= 0xFF; ++c) codePage += static_cast<char>(c);
    const std::string wants[] = {
        "  ShortDescription " + kMainFirstLine + "\r\n",
        "  Text, " + std::to_string((kMain + kPostedBy).size()) + " bytes from byte 1 of UPLOADS.BIN:\r\n" +
        "    | " + kMainFirstLine + "\r\n"
        "    | \xba  ACME WIDGETS v2.1 for Zolt BBS    \xba\r\n"
        "    | \xba  The finest widgets for sysops     \xba\r\n"
        "    | \xc8" + kBar + "\xbc\r\n"
        "    |\r\n"
        "    |   Freeware \xa9 1996 ACME Widget Works\r\n" + posted,
        "  ShortDescription [1;33mBright[0m<09>Tab\r\n",
        "    | [1;33mBright[0m<09>Tab\r\n    | Next\r\n" + posted,
        "    | " + codePage + "\r\n" + posted,
    };
    for (const std::string& want : wants) EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n---\n" << r.out;
}

}  // namespace
