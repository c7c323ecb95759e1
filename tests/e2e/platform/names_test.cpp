// The file named is the file uploaded, and its one name is the name stored,
// the name its copy gets and the name older entries are marked by.
//
// One table, each case with what the Windows build does under Wine and what
// the Linux build does. Windows resolves names (the command line as Unicode
// converted exactly, trailing dots and spaces, drive prefixes, 8.3 short
// names, devices, double-byte characters of code page 932); on Linux a
// name is its bytes and stays as it is, but for the drive prefix, which the
// path layer knows there too.
//
// Arguments that are not ASCII are handed over as argv words with a UTF-8
// locale, which Wine turns into the Unicode command line exactly; ASCII ones
// go through the usual one-line batch file.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BbsTree.h"
#include "Harness.h"
#include "Snapshot.h"
#include "TableCases.h"
#include "TestFiles.h"

// Named, not anonymous: the test files are compiled several to a unit.
namespace names_test {

namespace fs = std::filesystem;
using bbs::Bytes;
using e2e::Files;

using e2e::kEntrySize;
const char* const kUploadedText = "File successfully uploaded.";
const char* const kNotFound = "File was not found.";
const char* const kWildcards = "Wildcards are not permitted.";
const char* const kFailure = "An error has occurred.";

// The Windows attribute bits Wine keeps beside a file (as Samba does), for
// the ones a POSIX mode cannot hold.
const char* const kDosAttributes = "user.DOSATTRIB";

// What a run does in one build.
struct Outcome {
    const char* ending;
    std::string stored;       // the new entry's FileName, as its bytes; "" when the run stores nothing
    std::string source;       // the file (on disk, "/"-separated) that is uploaded
    std::string copy;         // where its copy lies afterwards
    bool moved = false;       // the source is gone
    std::string description;  // the new entry's ShortDescription; "" is not checked
    const char* logged = "";  // a text the log holds; "" for an empty log
};

using Arrange = std::function<void(const bbs::Tree&)>;

struct NameCase {
    const char* name;
    std::string arguments;  // as typed, UTF-8; "<SHORT...>" a short name (ShortNames)
    Arrange arrange;        // files beyond the default tree; nullptr for none
    Outcome windows;
    std::optional<Outcome> linux;  // none: a case of Windows behaviour only
    bool cp932 = false;            // the Windows build runs in code page 932
    const char* db = "UPLOADS";
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------- trees

Arrange WithFiles(std::map<std::string, std::string> files) {
    return [files](const bbs::Tree& t) {
        for (const auto& [name, bytes] : files) testfiles::WriteFile(t.Path(name), bytes);
    };
}

Arrange Also(Arrange first, Arrange second) {
    return [first, second](const bbs::Tree& t) {
        first(t);
        second(t);
    };
}

Arrange ReadOnly(std::string file) {
    return [file](const bbs::Tree& t) {
        fs::permissions(t.Path(file), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
}

// Read-only (in the mode) and system (in the attributes Wine keeps).
Arrange System(std::string file) {
    return Also(ReadOnly(file), [file](const bbs::Tree& t) {
        const std::string bits = "0x5";
        ASSERT_EQ(setxattr(t.Path(file).c_str(), kDosAttributes, bits.data(), bits.size(), 0), 0)
            << "this file system keeps no extended attributes";
    });
}

Arrange DeviceDatabase() {
    return [](const bbs::Tree& t) {
        bbs::WriteDatabases(t, {{"UPLOADS", t.Host("FILES"), 0, 0}, {"NUL", t.Host("FILES"), 0, 0}});
    };
}

// Katakana "so" in UTF-8 (on disk, and in the Linux build's names) and in
// code page 932, where its second byte is "\".
const std::string kSoUtf8 = "\xE3\x82\xBD";
const std::string kSo932 = "\x83\x5C";
// Two kanji whose second bytes are "a" and "A" in code page 932: upper-cased
// byte by byte, the first would become the second.
const std::string kBaitUtf8 = "\xE9\xA4\x8C", kBait932 = "\x89\x61";
const std::string kIn932 = "\x89\x41";

// An older entry for each name a case may store, and an older copy of
// SAMPLE.TXT where the upload goes: a case shows which ones it changed.
void WriteTree(const bbs::Tree& tree, const Arrange& arrange) {
    bbs::WriteDefaultTree(tree);
    testfiles::WriteFile(tree.Path("IN\\SAMPLE.TXT"), std::string("new sample"));
    testfiles::WriteFile(tree.Path("FILES\\SAMPLE.TXT"), std::string("older sample"));
    testfiles::WriteFile(tree.Path("FDB\\UPLOADS.DAT"),
                         bbs::Join({bbs::FileEntryRecord("SAMPLE.TXT", 0, 0x11), bbs::FileEntryRecord("O.TXT", 0, 0x22),
                                    bbs::FileEntryRecord("ROOT.TXT", 0, 0x33),
                                    bbs::FileEntryRecord("LONGNAME9.TX", 0, 0x44),
                                    bbs::FileEntryRecord(kIn932 + ".TXT", 0, 0x55)}));
    if (arrange) arrange(tree);
}

// ---------------------------------------------------------------- the table

Outcome Stored(std::string stored, std::string source, std::string copy) {
    return {kUploadedText, std::move(stored), std::move(source), std::move(copy), false, "", ""};
}
Outcome Moved(Outcome o) {
    o.moved = true;
    return o;
}
Outcome Described(Outcome o, std::string description) {
    o.description = std::move(description);
    return o;
}
Outcome Refused(const char* ending, const char* logged = "") { return {ending, "", "", "", false, "", logged}; }

const Outcome kSample = Stored("SAMPLE.TXT", "IN/SAMPLE.TXT", "FILES/SAMPLE.TXT");

const NameCase kNameCases[] = {
    // --- the command line, as Unicode converted exactly
    // An Omega is no O: the code page lacks it, so it is "?", a wildcard.
    {"OmegaIsNoO", "/FILE=IN\\\xCE\xA9.TXT /DB=UPLOADS /MOVE",
     WithFiles({{"IN\\\xCE\xA9.TXT", "omega"}, {"IN\\O.TXT", "letter o"}}), Refused(kWildcards),
     Moved(Stored("\xCE\xA9.TXT", "IN/\xCE\xA9.TXT", "FILES/\xCE\xA9.TXT"))},
    // Characters the code page holds come through as its bytes.
    {"CodePageCharactersHandedOver", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=Caf\xC3\xA9\xE2\x82\xAC" "5", nullptr,
     Described(kSample, "Caf\xE9\x80" "5"), Described(kSample, "Caf\xC3\xA9\xE2\x82\xAC" "5")},
    // A fullwidth solidus starts no option: the upload stays user 1's, the
    // source stays where it is.
    {"FullwidthSolidusInDescription", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=hello \xEF\xBC\x8F" "FROM=2", nullptr,
     Described(kSample, "hello ?FROM=2"), Described(kSample, "hello \xEF\xBC\x8F" "FROM=2")},
    {"FullwidthSolidusIsNoMove", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=hello \xEF\xBC\x8FMOVE", nullptr,
     Described(kSample, "hello ?MOVE"), Described(kSample, "hello \xEF\xBC\x8FMOVE")},
    {"FullwidthReverseSolidusInFile", "/FILE=IN\xEF\xBC\xBCSAMPLE.TXT /DB=UPLOADS", nullptr, Refused(kNotFound),
     Refused(kNotFound)},
    {"FullwidthSolidusInFile", "/FILE=IN\xEF\xBC\x8FSAMPLE.TXT /DB=UPLOADS", nullptr, Refused(kNotFound),
     Refused(kNotFound)},

    // --- names Windows rewrites
    {"TrailingDot", "/FILE=IN\\SAMPLE.TXT. /DB=UPLOADS", WithFiles({{"IN\\SAMPLE.TXT.", "dotted"}}), kSample,
     Stored("SAMPLE.TXT.", "IN/SAMPLE.TXT.", "FILES/SAMPLE.TXT.")},
    {"TrailingDotsAndSpaces", "/FILE=IN\\SAMPLE.TXT . . /DB=UPLOADS", nullptr, kSample, Refused(kNotFound)},
    // "Z:" is the drive's current directory: the main directory under Wine,
    // the drive's root on Linux (a prefix of the test's own there).
    {"DriveRelative", "/FILE=Z:ROOT.TXT /DB=UPLOADS", WithFiles({{"ROOT.TXT", "at the root"}}),
     Stored("ROOT.TXT", "ROOT.TXT", "FILES/ROOT.TXT"), Stored("ROOT.TXT", "ROOT.TXT", "FILES/ROOT.TXT")},
    {"ShortName", "/FILE=IN\\<SHORT> /DB=UPLOADS /MOVE", WithFiles({{"IN\\LONGNAME9.TX", "long named"}}),
     Moved(Stored("LONGNAME9.TX", "IN/LONGNAME9.TX", "FILES/LONGNAME9.TX")), Refused(kNotFound)},
    // A long name the code page cannot hold is no name to store.
    {"ShortNameOfAnUnheldLongName", "/FILE=IN\\<SHORT-OMEGA> /DB=UPLOADS",
     WithFiles({{"IN\\\xCE\xA9LONGNAME.TX", "omega long"}}), Refused(kWildcards), Refused(kNotFound)},
    // A file named like another file's short name would replace that file.
    {"ShortNameOfAnotherFile", "/FILE=IN\\<SHORT> /DB=UPLOADS",
     WithFiles({{"IN\\<SHORT>", "short named"}, {"FILES\\LONGNAME9.TX", "another file"}}),
     Refused(kFailure, "is not uploaded: in <BBS>\\FILES the name <SHORT> is the short name of LONGNAME9.TX"),
     Stored("<SHORT>", "IN/<SHORT>", "FILES/<SHORT>")},

    // --- devices
    {"DeviceAsUpload", "/FILE=IN\\NUL /DB=UPLOADS /MOVE", WithFiles({{"IN\\NUL", "a file on Linux"}}),
     Refused(kNotFound), Moved(Stored("NUL", "IN/NUL", "FILES/NUL"))},
    {"DeviceWithExtensionAsUpload", "/FILE=IN\\com1.zip /DB=UPLOADS", WithFiles({{"IN\\com1.zip", "a file on Linux"}}),
     Refused(kNotFound), Stored("COM1.ZIP", "IN/com1.zip", "FILES/COM1.ZIP")},
    {"DeviceAsDatabase", "/FILE=IN\\SAMPLE.TXT /DB=nul", DeviceDatabase(),
     Refused(kFailure, "The database NUL is not used: its name is a DOS device name"), kSample, false, "NUL"},

    // --- attributes: the copy gets normal ones, an older copy is replaced
    {"ReadOnlySource", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS", ReadOnly("IN\\SAMPLE.TXT"), kSample, kSample},
    {"SystemSource", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS", System("IN\\SAMPLE.TXT"), kSample, kSample},
    {"ReadOnlyTarget", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS", ReadOnly("FILES\\SAMPLE.TXT"), kSample, kSample},
    {"SystemTarget", "/FILE=IN\\SAMPLE.TXT /DB=UPLOADS /MOVE", System("FILES\\SAMPLE.TXT"), Moved(kSample),
     Moved(kSample)},

    // --- code page 932: a "\" inside a character splits nothing
    {"TrailBackslashIsNoSeparator", "/FILE=IN\\" + kSoUtf8 + "SAMPLE.TXT /DB=UPLOADS",
     WithFiles({{"IN\\" + kSoUtf8 + "SAMPLE.TXT", "so sample"}}),
     Stored(kSo932 + "SAMPLE.TXT", "IN/" + kSoUtf8 + "SAMPLE.TXT", "FILES/" + kSoUtf8 + "SAMPLE.TXT"),
     Stored(kSoUtf8 + "SAMPLE.TX", "IN/" + kSoUtf8 + "SAMPLE.TXT", "FILES/" + kSoUtf8 + "SAMPLE.TXT"), true},
    {"TrailBackslashBeforeADevice", "/FILE=IN\\" + kSoUtf8 + "NUL.ZIP /DB=UPLOADS /MOVE",
     WithFiles({{"IN\\" + kSoUtf8 + "NUL.ZIP", "so nul"}}),
     Moved(Stored(kSo932 + "NUL.ZIP", "IN/" + kSoUtf8 + "NUL.ZIP", "FILES/" + kSoUtf8 + "NUL.ZIP")),
     Moved(Stored(kSoUtf8 + "NUL.ZIP", "IN/" + kSoUtf8 + "NUL.ZIP", "FILES/" + kSoUtf8 + "NUL.ZIP")), true},
    // Only single-byte letters are upper-cased: the older entry of the
    // other kanji stays current.
    {"TrailLetterStaysLowerCase", "/FILE=IN\\" + kBaitUtf8 + ".TXT /DB=UPLOADS", WithFiles({{"IN\\" + kBaitUtf8 + ".txt", "bait"}}),
     Stored(kBait932 + ".TXT", "IN/" + kBaitUtf8 + ".txt", "FILES/" + kBaitUtf8 + ".TXT"),
     Stored(kBaitUtf8 + ".TXT", "IN/" + kBaitUtf8 + ".txt", "FILES/" + kBaitUtf8 + ".TXT"), true},
    // The name cut to 12 and the description to 64 drop the character
    // whole; on Linux every byte is a character.
    {"CutsDropWholeCharacters", "/FILE=IN\\ABCDEFGHIJK" + kSoUtf8 + " /DB=UPLOADS /DESC=" + std::string(63, 'D') + kSoUtf8,
     WithFiles({{"IN\\ABCDEFGHIJK" + kSoUtf8, "cut"}}),
     Described(Stored("ABCDEFGHIJK", "IN/ABCDEFGHIJK" + kSoUtf8, "FILES/ABCDEFGHIJK" + kSoUtf8), std::string(63, 'D')),
     Described(Stored("ABCDEFGHIJK\xE3", "IN/ABCDEFGHIJK" + kSoUtf8, "FILES/ABCDEFGHIJK" + kSoUtf8),
               std::string(63, 'D') + "\xE3"),
     true},
};

// ---------------------------------------------------------------- runs

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Replaced(std::string text, const std::string& find, const std::string& by) {
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + by.size()))
        text.replace(at, find.size(), by);
    return text;
}

// The short name Wine gives a long name in any directory (it is made from
// the long name alone); for the Linux build, the name given.
std::string ShortNameOf(const std::string& longName, const std::string& onLinux) {
    if (!e2e::UnderWine()) return onLinux;
    testfiles::TempDir dir;
    fs::create_directory(dir.path() / "one");
    testfiles::WriteFile(dir.path() / "one" / longName, std::string("x"));
    const std::string command = "cd '" + (dir.path() / "one").string() + "' && '" + Env("TRINDLE_WINE_RUN") + "' '" +
                                Env("TRINDLE_SHORTNAME") + "' > ../short.txt 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    return testfiles::ReadText(dir.path() / "short.txt");
}

// The placeholders of the table: the short names of LONGNAME9.TX and of a
// long name that begins with an Omega.
const std::map<std::string, std::string>& ShortNames() {
    static const std::map<std::string, std::string> names = {
        {"<SHORT>", ShortNameOf("LONGNAME9.TX", "LONG~Q3U.TX")},
        {"<SHORT-OMEGA>", ShortNameOf("\xCE\xA9LONGNAME.TX", "_LON~ABC.TX")},
    };
    return names;
}

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 127) return false;
    return true;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

class NameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTable, TheFileNamedIsTheFileUploaded) {
    const NameCase& c = GetParam();
    const bool wine = e2e::UnderWine();
    if (!wine && !c.linux) GTEST_SKIP() << "Windows behaviour";
    std::map<std::string, std::string> environment = {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
    if (wine && c.cp932) {
        const std::string locales = Env("TRINDLE_LOCALE_DIR");
        if (locales.empty() || !fs::exists(fs::path(locales) / "ja_JP.UTF-8" / "LC_CTYPE"))
            GTEST_SKIP() << "no Japanese locale for Wine's code page 932 (TRINDLE_LOCALE_DIR)";
        environment = {{"LC_ALL", "ja_JP.UTF-8"}, {"LANG", "ja_JP.UTF-8"}, {"LOCPATH", locales}};
    }
    for (const auto& [placeholder, name] : ShortNames())
        ASSERT_FALSE(name.empty()) << "no short name for " << placeholder << " from " << Env("TRINDLE_SHORTNAME");
    auto expand = [&](std::string text) {
        for (const auto& [placeholder, name] : ShortNames()) text = Replaced(text, placeholder, name);
        return text;
    };
    Outcome want = wine ? c.windows : *c.linux;
    want.stored = expand(want.stored);
    want.source = expand(want.source);
    want.copy = expand(want.copy);

    bbs::Tree tree;
    WriteTree(tree, c.arrange ? Arrange([&](const bbs::Tree& t) {
        // Names with the placeholder are made once it is known.
        c.arrange(t);
        std::vector<fs::path> placeholders;
        for (const auto& entry : fs::recursive_directory_iterator(t.Path()))
            if (entry.path().filename().string().find("<SHORT") != std::string::npos)
                placeholders.push_back(entry.path());
        for (const fs::path& path : placeholders)
            fs::rename(path, path.parent_path() / expand(path.filename().string()));
    })
                                                 : Arrange());
    // Linux finds "Z:" in the prefix the run is given: here its root is the
    // tree's main directory, as under Wine.
    testfiles::TempDir prefix;
    if (!wine) {
        fs::create_directories(prefix.path() / "dosdevices");
        fs::create_directory_symlink(tree.Path(), prefix.path() / "dosdevices" / "z:");
        environment["WINEPREFIX"] = prefix.path().string();
    }
    const Files before = e2e::Snapshot(tree.Path());
    const std::string arguments = expand(c.arguments);
    const e2e::RunResult r = IsAscii(arguments) ? e2e::Run(tree.Path(), arguments, environment)
                                                : e2e::RunWords(tree.Path(), Words(arguments), environment);
    ASSERT_EQ(r.out, e2e::BannerText() + want.ending + "\r\n") << r.err;

    // What every run writes, and the lock and the journal of a run that took
    // its turn.
    const auto always = {"SYSPATHS.BAK", "Z32DATA.DAT", "Z32ERROR.LOG", "DATA/TRINDLE.LCK", "DATA/TRINDLE.JNL"};
    Files after = e2e::Without(e2e::Snapshot(tree.Path()), always);
    const std::vector<std::string> log = bbs::LogLines(tree.Path());
    if (!*want.logged) {
        EXPECT_TRUE(log.empty()) << log.front();
    } else {
        ASSERT_EQ(log.size(), 1u);
        const std::string logged = Replaced(expand(want.logged), "<BBS>", tree.Host());
        EXPECT_NE(log[0].find(logged), std::string::npos) << log[0] << "\nwithout: " << logged;
    }

    const std::string records = std::string("FDB/") + c.db + ".DAT";
    Files expected = e2e::Without(before, always);
    if (want.stored.empty()) {
        // Refused before anything is written: no sequence number taken, no
        // record file made, no file replaced.
        EXPECT_EQ(e2e::Differences(after, expected), "") << "a refused upload changed the BBS";
        return;
    }
    const Bytes all = after[records];
    const Bytes older = expected.count(records) ? expected[records] : Bytes{};
    ASSERT_EQ(all.size(), older.size() + kEntrySize);
    const Bytes entry = testfiles::Slice(all, older.size(), kEntrySize);
    EXPECT_EQ(testfiles::GetInt32(entry, 0), 1) << "the uploader: user 1";
    EXPECT_EQ(testfiles::GetText(entry, 382, 12), want.stored + std::string(12 - want.stored.size(), ' '));
    if (!want.description.empty()) {
        EXPECT_EQ(testfiles::GetText(entry, 268, 64), want.description + std::string(64 - want.description.size(), ' '));
    }
    // Older entries of the stored name, and only those, are marked.
    for (std::size_t at = 0; at < older.size(); at += kEntrySize) {
        const std::string name = testfiles::GetText(older, at + 382, 12);
        const bool same = name.substr(0, name.find_last_not_of(' ') + 1) == want.stored;
        EXPECT_EQ(testfiles::GetInt16(all, at + 332), same ? 1 : 0) << name;
    }
    EXPECT_EQ(after[want.copy], expected[want.source]) << "the copy at " << want.copy;
    // The copy is an ordinary file: writable, and no system file.
    EXPECT_TRUE((fs::status(tree.Path(want.copy)).permissions() & fs::perms::owner_write) != fs::perms::none);
    char bits[32] = {};
    const ssize_t n = getxattr(tree.Path(want.copy).c_str(), kDosAttributes, bits, sizeof bits - 1);
    if (n > 0) {
        EXPECT_EQ(std::strtoul(bits, nullptr, 16) & 0x7, 0u) << bits;
    }

    // Nothing else changed: the files of other names beside the copy stay.
    for (const std::string& handled : {records, std::string("FDB/") + c.db + ".BIN", std::string("DATA/SPOOL.NET"),
                                       std::string("DATA/DBSEQ.DAT"), std::string("DATA/STATKOBB.DAT"), want.copy}) {
        after.erase(handled);
        expected.erase(handled);
    }
    if (want.moved) {
        EXPECT_EQ(after.count(want.source), 0u) << "the moved source is still there";
        expected.erase(want.source);
    }
    EXPECT_EQ(e2e::Differences(after, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Names, NameTable, ::testing::ValuesIn(kNameCases), tablecases::ByName{});

}  // namespace names_test
