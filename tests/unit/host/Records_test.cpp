// The field helpers of the host records.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "common/Text.h"
#include "Fixture.h"

namespace {

using namespace ZoltTypes;
using testfiles::Bytes;

struct TextFieldCase {
    const char* name;
    std::string stored;  // what PutText receives
    std::size_t width;
    std::string raw;      // the field's bytes afterwards
    std::string trimmed;  // what a use of the field sees
};

const std::string kNul(1, '\0');
const TextFieldCase kTextFieldCases[] = {
    {"CutToWidth", std::string(45, 'x'), 40, std::string(40, 'x'), std::string(40, 'x')},
    {"EmptyIsAllSpaces", "", 40, std::string(40, ' '), ""},
    {"LeadingSpacesStored", "  ABC", 8, "  ABC   ", "ABC"},
    {"NulsAreNoPadding", kNul + "A" + kNul, 8, kNul + "A" + kNul + "     ", kNul + "A" + kNul},
    {"TabsAreNoPadding", "\tA B", 6, "\tA B  ", "\tA B"},
};

class TextFieldHelpers : public ::testing::TestWithParam<TextFieldCase> {};

TEST_P(TextFieldHelpers, IsCutPaddedAndTrimmedOfSpacesOnly) {
    const TextFieldCase& c = GetParam();
    UserRec r;
    PutText(r.bytes, 100, c.width, c.stored);
    EXPECT_EQ(GetText(r.bytes, 100, c.width), c.raw);
    EXPECT_EQ(modCommonFunctions::TrimSpaces(GetText(r.bytes, 100, c.width)), c.trimmed);
    EXPECT_EQ(r.bytes[100 + c.width], 0) << "wrote past the field";
    EXPECT_EQ(r.bytes[99], 0) << "wrote before the field";
}

INSTANTIATE_TEST_SUITE_P(HostFields, TextFieldHelpers, ::testing::ValuesIn(kTextFieldCases), tablecases::ByName{});

TEST(HostFields, IntegersAreLittleEndianAtAnyOffset) {
    UserRec r;
    r.bytes[239] = 0x78;
    r.bytes[240] = 0x56;
    r.bytes[241] = 0x34;
    r.bytes[242] = 0x12;
    EXPECT_EQ(GetInt32(r.bytes, 239), 0x12345678);
    PutInt32(r.bytes, 239, -2);
    EXPECT_EQ((Bytes{r.bytes.begin() + 238, r.bytes.begin() + 244}), (Bytes{0, 0xFE, 0xFF, 0xFF, 0xFF, 0}));
    PutInt16(r.bytes, 333, -1);
    EXPECT_EQ(GetInt16(r.bytes, 333), -1);
    EXPECT_EQ(r.bytes[335], 0);
    UserIdxRec idx;
    idx.bytes[80] = 0xFF;
    idx.bytes[81] = 0xFF;
    EXPECT_EQ(UserNo(idx), -1);
    EXPECT_THROW(PutInt32(idx.bytes, 80, 1), std::out_of_range);
}

TEST(HostFields, NewFileEntryHoldsOnlyTheFixedValues) {
    const FileEntry e = NewFileEntry();
    // Text fields by offset and width; every byte outside them is zero but
    // the int16 at 248, which is 1.
    const std::pair<std::size_t, std::size_t> texts[] = {{8, 40},   {48, 40},  {88, 80},  {168, 80},
                                                         {268, 64}, {334, 40}, {382, 12}, {394, 64},
                                                         {470, 8},  {494, 24}, {518, 64}};
    Bytes expected(FileEntry::kLength, 0);
    for (auto [offset, width] : texts)
        for (std::size_t i = 0; i < width; ++i) expected[offset + i] = ' ';
    expected[248] = 1;
    EXPECT_EQ(hosttest::BytesOf(e), expected);
}

TEST(HostFields, FileEntrySettersWriteTheirOffsets) {
    FileEntry e = NewFileEntry();
    SetUploaderNumber(e, 7);
    SetUploadedBy(e, "Sysop");
    SetSeqNumber(e, 3999999);
    SetFileName(e, "VERYLONGNAME.ZIP");
    SetDbName(e, "UPLOADS ");
    SetTextOffset(e, 101);
    SetTextLength(e, 59);
    const Bytes b = hosttest::BytesOf(e);
    EXPECT_EQ(testfiles::GetInt32(b, 0), 7);
    EXPECT_EQ(testfiles::GetText(b, 8, 40), "Sysop" + std::string(35, ' '));
    EXPECT_EQ(testfiles::GetInt32(b, 256), 3999999);
    EXPECT_EQ(testfiles::GetText(b, 382, 12), "VERYLONGNAME");
    EXPECT_EQ(testfiles::GetText(b, 470, 8), "UPLOADS ");
    EXPECT_EQ(testfiles::GetInt32(b, 478), 101);
    EXPECT_EQ(testfiles::GetInt32(b, 482), 59);
    EXPECT_EQ(testfiles::GetInt16(b, 248), 1);
}

}  // namespace
