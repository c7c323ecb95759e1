// FILE_ID.DIZ from ZIP archives: archives by two writers (tests/data/zip/),
// the same archives with single fields damaged, and the bounds on what is
// read.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "TestFiles.h"
#include "ZipBytes.h"
#include "archive/Diz.h"
#include "Fixtures.h"
#include "platform/platform.h"

using archive::DizStatus;

namespace {

const std::string kBar(36, '\xcd');
// The DIZ most fixtures carry, as make-fixtures.sh writes it.
const std::string kMainDiz = "\xc9" + kBar + "\xbb\r\n" +
                             "\xba  ACME WIDGETS v2.1 for Zolt BBS    \xba  \r\n"
                             "\xba  The finest widgets for sysops     \xba\r\n"
                             "\xc8" + kBar + "\xbc\r\n"
                             "\r\n"
                             "  Freeware \xa9 1996 ACME Widget Works   \r\n\x1a";

// 64-byte lines, as make-fixtures.sh writes them.
std::string NumberedLines(int count) {
    std::string text;
    char line[80];
    for (int n = 0; n < count; ++n) {
        std::snprintf(line, sizeof line, "%04d The quick brown fox jumps over the lazy dog; widgets ahoy\r\n", n);
        text += line;
    }
    return text;
}

std::string CodePageBytes() {
    std::string bytes;
    for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
    return bytes + "\r\n";
}

std::string StatusName(DizStatus s) {
    switch (s) {
        case DizStatus::Found: return "Found";
        case DizStatus::None: return "None";
        case DizStatus::Damaged: return "Damaged";
    }
    return "?";
}

// The archive's bytes in a file of a temporary directory, read there.
archive::DizResult ReadDizOf(const std::string& bytes) {
    testfiles::TempDir dir;
    testfiles::WriteFile(dir.path() / "UPLOAD.ZIP", bytes);
    return archive::ReadDiz(dir / "UPLOAD.ZIP");
}

void ExpectNoteIsOneLine(const archive::DizResult& r) {
    for (const char c : r.note)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << "control byte in note: " << r.note;
}

template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ------------------------------------------------------------ the fixtures

struct FixtureCase {
    std::string name;
    std::string fixture;
    DizStatus status;
    std::string bytes;  // Found: the member as stored
    std::string note;   // otherwise: a part of the note
};

std::ostream& operator<<(std::ostream& out, const FixtureCase& c) { return out << c.name; }

class ArchiveZipFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(ArchiveZipFixtures, ReadDiz) {
    const FixtureCase& c = GetParam();
    const archive::DizResult r = ReadDizOf(zipfixtures::Bytes(c.fixture));
    ASSERT_EQ(StatusName(r.status), StatusName(c.status)) << r.note;
    if (c.status == DizStatus::Found) {
        EXPECT_EQ(r.bytes, c.bytes);
    } else {
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_NE(r.note.find(c.note), std::string::npos) << r.note;
    }
    ExpectNoteIsOneLine(r);
}

const FixtureCase kFixtureCases[] = {
    // Found, as stored.
    {"zip_stored", "zip-stored.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_deflated", "zip-deflated.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_lower_case_name", "zip-lowercase.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_root_beside_subdirectory", "zip-subdir-and-root.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_data_descriptors", "zip-streamed.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_archive_comment", "zip-comment.zip", DizStatus::Found, kMainDiz, ""},
    {"zip_empty_diz", "zip-empty-diz.zip", DizStatus::Found, "", ""},
    {"py_stored", "py-stored.zip", DizStatus::Found, kMainDiz, ""},
    {"py_deflated", "py-deflated.zip", DizStatus::Found, kMainDiz, ""},
    {"py_mixed_case_name", "py-mixedcase.zip", DizStatus::Found, kMainDiz, ""},
    {"py_data_descriptors", "py-streamed.zip", DizStatus::Found, kMainDiz, ""},
    {"py_first_of_two", "py-two-diz.zip", DizStatus::Found, "The first one\r\n", ""},
    {"py_line_ends_cr", "py-line-ends-cr.zip", DizStatus::Found, "One\rTwo  \r\rThree\r", ""},
    {"py_line_ends_lf", "py-line-ends-lf.zip", DizStatus::Found, "One\nTwo  \n\nThree\n", ""},
    {"py_line_ends_crlf", "py-line-ends-crlf.zip", DizStatus::Found, "One\r\nTwo  \r\n\r\nThree\r\n", ""},
    {"py_line_ends_mixed", "py-line-ends-mixed.zip", DizStatus::Found, "\r\n\nOne\r\nTwo  \n\rThree", ""},
    {"py_code_page_bytes", "py-cp437.zip", DizStatus::Found, CodePageBytes(), ""},
    {"py_control_bytes", "py-controls.zip", DizStatus::Found,
     std::string("\x1b[1;33mBright\x1b[0m\tTab\0\x07\x7f\r\n\x0cNext\r\n", 33), ""},
    {"py_whitespace_only", "py-whitespace-only.zip", DizStatus::Found, "  \r\n\t\r\n \x1a", ""},
    {"py_exactly_64_KiB", "py-exactly-64k.zip", DizStatus::Found, NumberedLines(1024), ""},
    {"py_ratio_exactly_100", "py-ratio-100.zip", DizStatus::Found,
     kMainDiz + "\r\n" + std::string(16400 - kMainDiz.size() - 2, ' '), ""},
    // ZIP64 fields, read where a header asks for them: the member alone, the
    // whole archive, and its end record too.
    {"zip_zip64", "zip-zip64.zip", DizStatus::Found, kMainDiz, ""},
    {"py_zip64", "py-zip64.zip", DizStatus::Found, kMainDiz, ""},
    {"py_zip64_member", "py-zip64-member.zip", DizStatus::Found, kMainDiz, ""},
    // Ignored as if there were none.
    {"zip_subdirectory_only", "zip-subdir.zip", DizStatus::None, "", "no FILE_ID.DIZ"},
    {"py_backslash_subdirectory", "py-backslash.zip", DizStatus::None, "", "no FILE_ID.DIZ"},
    {"py_empty_archive", "py-empty.zip", DizStatus::None, "", "no FILE_ID.DIZ"},
    {"zip_over_64_KiB", "zip-over-64k.zip", DizStatus::None, "", "over 64 KiB"},
    {"py_ratio_over_100", "py-ratio-over-100.zip", DizStatus::None, "", "more than 100 to 1"},
    {"zip_encrypted", "zip-encrypted.zip", DizStatus::None, "", "encrypted"},
    {"zip_bad_crc", "zip-bad-crc.zip", DizStatus::None, "", "CRC"},
    {"zip_spanned_last_part", "zip-split-last-part.zip", DizStatus::None, "", "spanned"},
    {"py_bzip2", "py-bzip2.zip", DizStatus::None, "", "method 12"},
    {"text_named_zip", "not-a-zip.zip", DizStatus::None, "", "not an archive"},
    // Damaged.
    {"zip_truncated", "zip-truncated.zip", DizStatus::Damaged, "", "cut short"},
    {"local_header_and_junk", "pk-header-only.zip", DizStatus::Damaged, "", "cut short"},
};

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveZipFixtures, testing::ValuesIn(kFixtureCases), CaseName<FixtureCase>);

// The description a sysop gets from a fixture: reader and text rules
// together.
struct DescriptionCase {
    std::string name;
    std::string fixture;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const DescriptionCase& c) { return out << c.name; }

class ArchiveZipDescriptions : public testing::TestWithParam<DescriptionCase> {};

TEST_P(ArchiveZipDescriptions, DizDescription) {
    const DescriptionCase& c = GetParam();
    const archive::DizResult r = ReadDizOf(zipfixtures::Bytes(c.fixture));
    ASSERT_EQ(StatusName(r.status), "Found") << r.note;
    EXPECT_EQ(archive::DizDescription(r.bytes).text, c.text);
}

const DescriptionCase kDescriptionCases[] = {
    {"main", "zip-deflated.zip",
     "\xc9" + kBar + "\xbb\r\n" +
         "\xba  ACME WIDGETS v2.1 for Zolt BBS    \xba\r\n"
         "\xba  The finest widgets for sysops     \xba\r\n"
         "\xc8" + kBar + "\xbc\r\n"
         "\r\n"
         "  Freeware \xa9 1996 ACME Widget Works\r\n"},
    {"line_ends_cr", "py-line-ends-cr.zip", "One\r\nTwo\r\n\r\nThree\r\n"},
    {"line_ends_lf", "py-line-ends-lf.zip", "One\r\nTwo\r\n\r\nThree\r\n"},
    {"line_ends_crlf", "py-line-ends-crlf.zip", "One\r\nTwo\r\n\r\nThree\r\n"},
    {"line_ends_mixed", "py-line-ends-mixed.zip", "One\r\nTwo\r\n\r\nThree\r\n"},
    {"code_page_bytes", "py-cp437.zip", CodePageBytes()},
    {"control_bytes", "py-controls.zip", "[1;33mBright[0m\tTab\r\nNext\r\n"},
    {"whitespace_only_is_no_description", "py-whitespace-only.zip", ""},
    {"empty", "zip-empty-diz.zip", ""},
};

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveZipDescriptions, testing::ValuesIn(kDescriptionCases),
                         CaseName<DescriptionCase>);

// ------------------------------------------------------------ damage

using zipbytes::Get16;
using zipbytes::Get32;
using zipbytes::Put16;
using zipbytes::Put32;

// Where the structures of a fixture without an archive comment lie.
std::size_t EndRecord(const std::string& zip) { return zip.size() - 22; }
std::size_t Directory(const std::string& zip) { return Get32(zip, EndRecord(zip) + 16); }
// The directory entry of FILE_ID.DIZ (any letter case).
std::size_t DizEntry(const std::string& zip) {
    std::size_t at = Directory(zip);
    while (true) {
        const std::size_t n = Get16(zip, at + 28);
        std::string name = zip.substr(at + 46, n);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "FILE_ID.DIZ") return at;
        at += 46 + n + Get16(zip, at + 30) + Get16(zip, at + 32);
    }
}
std::size_t DizLocal(const std::string& zip) { return Get32(zip, DizEntry(zip) + 42); }
std::size_t DizData(const std::string& zip) {
    const std::size_t local = DizLocal(zip);
    return local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
}
// Both the directory entry's and the local header's sizes.
void SetDizSizes(std::string& zip, std::uint32_t compressed, std::uint32_t size) {
    Put32(zip, DizEntry(zip) + 20, compressed);
    Put32(zip, DizEntry(zip) + 24, size);
    Put32(zip, DizLocal(zip) + 18, compressed);
    Put32(zip, DizLocal(zip) + 22, size);
}

struct DamageCase {
    std::string name;
    std::string fixture;
    std::function<void(std::string&)> damage;
    DizStatus status;
    std::string note;  // a part of it
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

class ArchiveZipDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ArchiveZipDamage, ReadDiz) {
    const DamageCase& c = GetParam();
    std::string zip = zipfixtures::Bytes(c.fixture);
    c.damage(zip);
    const archive::DizResult r = ReadDizOf(zip);
    ASSERT_EQ(StatusName(r.status), StatusName(c.status)) << r.note;
    if (c.status == DizStatus::Found) {
        EXPECT_EQ(r.bytes, kMainDiz);
    } else {
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_NE(r.note.find(c.note), std::string::npos) << r.note;
    }
    ExpectNoteIsOneLine(r);
}

const DamageCase kDamageCases[] = {
    // The end record and the directory.
    {"head_cut_off", "zip-stored.zip", [](std::string& z) { z.erase(0, 100); }, DizStatus::Damaged,
     "central directory"},
    {"directory_offset_past_the_end", "zip-stored.zip",
     [](std::string& z) { Put32(z, EndRecord(z) + 16, 0x7FFFFFF0); }, DizStatus::Damaged, "runs past the end record"},
    {"directory_size_too_small", "zip-stored.zip", [](std::string& z) { Put32(z, EndRecord(z) + 12, 46); },
     DizStatus::Damaged, "entry 1 of 2 runs past"},
    {"more_entries_than_the_directory_holds", "zip-subdir.zip",
     [](std::string& z) {
         Put16(z, EndRecord(z) + 8, 3);
         Put16(z, EndRecord(z) + 10, 3);
     },
     DizStatus::Damaged, "entry 3 of 3 runs past"},
    {"directory_signature_broken", "zip-stored.zip", [](std::string& z) { z[Directory(z)] = 'X'; },
     DizStatus::Damaged, "which holds no directory entry (signature 58 4B 01 02)"},
    {"comment_length_past_the_end", "zip-stored.zip", [](std::string& z) { Put16(z, EndRecord(z) + 20, 100); },
     DizStatus::Damaged, "cut short"},
    {"entry_count_all_ones", "zip-stored.zip",
     [](std::string& z) {
         Put16(z, EndRecord(z) + 8, 0xFFFF);
         Put16(z, EndRecord(z) + 10, 0xFFFF);
     },
     DizStatus::None, "ZIP64"},
    {"end_record_on_disk_2", "zip-stored.zip", [](std::string& z) { Put16(z, EndRecord(z) + 4, 1); },
     DizStatus::None, "spanned"},
    {"fewer_entries_on_this_disk", "zip-stored.zip", [](std::string& z) { Put16(z, EndRecord(z) + 8, 1); },
     DizStatus::None, "spanned"},
    // The member.
    {"member_on_disk_2", "zip-stored.zip", [](std::string& z) { Put16(z, DizEntry(z) + 34, 1); }, DizStatus::None,
     "spanned"},
    {"member_size_all_ones", "zip-stored.zip", [](std::string& z) { Put32(z, DizEntry(z) + 24, 0xFFFFFFFF); },
     DizStatus::Damaged, "asks for a ZIP64 field it does not hold"},
    {"encrypted_in_local_header_only", "zip-stored.zip", [](std::string& z) { z[DizLocal(z) + 6] |= 1; },
     DizStatus::None, "encrypted"},
    {"local_offset_at_the_directory", "zip-stored.zip",
     [](std::string& z) { Put32(z, DizEntry(z) + 42, static_cast<std::uint32_t>(Directory(z))); },
     DizStatus::Damaged, "lies past the members"},
    {"local_offset_past_the_end", "zip-stored.zip", [](std::string& z) { Put32(z, DizEntry(z) + 42, 0xFFFFFFF0); },
     DizStatus::Damaged, "lies past the members"},
    {"local_signature_broken", "zip-stored.zip", [](std::string& z) { z[DizLocal(z)] = 'X'; }, DizStatus::Damaged,
     "no local header"},
    {"local_method_differs", "zip-stored.zip", [](std::string& z) { Put16(z, DizLocal(z) + 8, 8); },
     DizStatus::Damaged, "gives method 8"},
    {"local_size_differs", "zip-stored.zip",
     [](std::string& z) { Put32(z, DizLocal(z) + 22, Get32(z, DizLocal(z) + 22) + 1); }, DizStatus::Damaged,
     "other sizes"},
    {"stored_sizes_differ", "zip-stored.zip",
     [](std::string& z) { SetDizSizes(z, static_cast<std::uint32_t>(kMainDiz.size() - 1), kMainDiz.size()); },
     DizStatus::Damaged, "stored FILE_ID.DIZ has 204 bytes of data for a size of 205"},
    {"data_runs_into_the_directory", "zip-stored.zip", [](std::string& z) { SetDizSizes(z, 60000, 60000); },
     DizStatus::Damaged, "runs past the members"},
    {"deflated_data_invalid", "zip-deflated.zip", [](std::string& z) { z[DizData(z)] = '\xff'; },
     DizStatus::Damaged, "does not inflate"},
    {"inflates_to_less", "py-deflated.zip",
     [](std::string& z) { SetDizSizes(z, Get32(z, DizEntry(z) + 20), kMainDiz.size() + 1); }, DizStatus::Damaged,
     "inflates to 205 bytes, not the 206"},
    {"inflates_to_more", "py-deflated.zip",
     [](std::string& z) { SetDizSizes(z, Get32(z, DizEntry(z) + 20), kMainDiz.size() - 1); }, DizStatus::Damaged,
     "more than the 204 bytes"},
    {"deflated_data_ends_early", "py-deflated.zip",
     [](std::string& z) { SetDizSizes(z, Get32(z, DizEntry(z) + 20) - 10, kMainDiz.size()); }, DizStatus::Damaged,
     "ends early"},
    {"deflated_over_128_KiB", "py-deflated.zip", [](std::string& z) { SetDizSizes(z, 128 * 1024 + 1, 100); },
     DizStatus::None, "over 131072"},
    {"crc_changed", "py-deflated.zip", [](std::string& z) { z[DizEntry(z) + 16] ^= 1; }, DizStatus::None, "CRC"},
    // What a reader may take although it is not quite as written.
    {"padded_after_the_end_record", "zip-stored.zip", [](std::string& z) { z.append(128, '\x1a'); },
     DizStatus::Found, ""},
    {"longest_comment", "zip-stored.zip",
     [](std::string& z) {
         Put16(z, EndRecord(z) + 20, 0xFFFF);
         z.append(0xFFFF, 'c');
     },
     DizStatus::Found, ""},
};

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveZipDamage, testing::ValuesIn(kDamageCases), CaseName<DamageCase>);

// Whatever the point where an upload broke off, the result is no DIZ or
// damage, never bytes.
TEST(ArchiveZip, CutShortAnywhere) {
    const std::string zip = zipfixtures::Bytes("zip-deflated.zip");
    testfiles::TempDir dir;
    for (std::size_t length = 0; length < zip.size(); ++length) {
        testfiles::WriteFile(dir.path() / "UPLOAD.ZIP", zip.substr(0, length));
        const archive::DizResult r = archive::ReadDiz(dir / "UPLOAD.ZIP");
        const DizStatus expected = length < 4 ? DizStatus::None : DizStatus::Damaged;
        EXPECT_EQ(StatusName(r.status), StatusName(expected)) << length << " bytes: " << r.note;
    }
}

TEST(ArchiveZip, UnreadableFileIsDamaged) {
    testfiles::TempDir dir;
    const archive::DizResult r = archive::ReadDiz(dir / "MISSING.ZIP");
    EXPECT_EQ(StatusName(r.status), "Damaged");
    EXPECT_NE(r.note.find("cannot open"), std::string::npos) << r.note;
    ExpectNoteIsOneLine(r);
}

// ------------------------------------------------------------ what is read

// Bytes and read calls of this process so far, where the system tells them
// (Linux). Under Wine the Linux counters also count Wine's own traffic with
// its server, so the Windows build does not ask.
bool ReadCounters(std::uint64_t& bytes, std::uint64_t& calls) {
#ifdef _WIN32
    (void)bytes, (void)calls;
    return false;
#else
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    bool haveBytes = false, haveCalls = false;
    while (in >> key >> value) {
        if (key == "rchar:") bytes = value, haveBytes = true;
        if (key == "syscr:") calls = value, haveCalls = true;
    }
    return haveBytes && haveCalls;
#endif
}

struct LargeArchiveCase {
    std::string name;
    bool dizFirst;  // before the large member, or after it
};

std::ostream& operator<<(std::ostream& out, const LargeArchiveCase& c) { return out << c.name; }

class ArchiveZipReads : public testing::TestWithParam<LargeArchiveCase> {};

// A 256 MiB archive (sparse: it costs no disk): the DIZ comes from a few
// small reads, wherever it lies.
TEST_P(ArchiveZipReads, FewSmallReads) {
    std::uint64_t bytesBefore = 0, callsBefore = 0;
    if (!ReadCounters(bytesBefore, callsBefore)) GTEST_SKIP() << "no read counters on this system";

    constexpr std::uint32_t kLargeSize = 256u << 20;
    const std::string diz = "A large archive\r\n";
    // The large member's data is never read: its CRC is left 0.
    zipbytes::Member large{"LARGE.BIN", kLargeSize, 0, 0}, small{"FILE_ID.DIZ", static_cast<std::uint32_t>(diz.size()),
                                                               zipbytes::Crc(diz), 0};

    testfiles::TempDir dir;
    const plat::Handle h = plat::OpenFile(dir / "LARGE.ZIP", plat::OpenMode::Truncate);
    ASSERT_NE(h, plat::kInvalidHandle);
    std::uint64_t at = 0;
    std::string directory;
    for (zipbytes::Member* m : GetParam().dizFirst ? std::vector<zipbytes::Member*>{&small, &large}
                                                   : std::vector<zipbytes::Member*>{&large, &small}) {
        m->offset = static_cast<std::uint32_t>(at);
        const std::string header = zipbytes::LocalHeader(*m) + (m == &small ? diz : "");
        ASSERT_TRUE(plat::WriteAt(h, at, header.data(), header.size()));
        at += header.size() + (m == &small ? 0 : m->size);  // the large member's data is a hole
        directory += zipbytes::DirectoryEntry(*m);
    }
    directory += zipbytes::EndRecord(2, static_cast<std::uint32_t>(directory.size()), static_cast<std::uint32_t>(at));
    ASSERT_TRUE(plat::WriteAt(h, at, directory.data(), directory.size()));
    plat::CloseHandle(h);

    ASSERT_TRUE(ReadCounters(bytesBefore, callsBefore));
    const archive::DizResult r = archive::ReadDiz(dir / "LARGE.ZIP");
    std::uint64_t bytesAfter = 0, callsAfter = 0;
    ASSERT_TRUE(ReadCounters(bytesAfter, callsAfter));
    ASSERT_EQ(StatusName(r.status), "Found") << r.note;
    EXPECT_EQ(r.bytes, diz);
    // The tail (64 KiB and a little), then a local header and its data.
    EXPECT_LE(bytesAfter - bytesBefore, 3u * 64 * 1024);
    EXPECT_LE(callsAfter - callsBefore, 4u);
}

const LargeArchiveCase kLargeArchiveCases[] = {{"diz_last", false}, {"diz_first", true}};

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveZipReads, testing::ValuesIn(kLargeArchiveCases),
                         CaseName<LargeArchiveCase>);

}  // namespace
