/*
 * Runs DbfReader over tables built by the tavtools::dbf helpers from a layout and rows of text.
 * The bytes reach the reader through a temporary file or MemoryBytes; Next or NextEqual then moves
 * to a live record, whose fields are read by index. Broken tables are sound ones with bytes
 * overwritten or cut off at known offsets, so the expected error offsets follow from the layout.
 * Further tests cover padded comparison, and the warnings about records beyond the header's count
 * and columns that cannot be read.
 */
#include "platform/localsql/DbfReader.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "tools/common/DbfTables.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using tav::localsql::DbfReader;
using tav::localsql::MemoryBytes;
using tav::localsql::PaddedEqual;

namespace dbf = tavtools::dbf;

namespace {

// A Windows-1251 literal as a string; through a plain function, which clang 14 needs (it crashes
// when a literal of the operator template initialises a std::string directly).
std::string Cp(std::string_view s) { return std::string(s); }

// Reads from memory instead of a file; the name serves the texts of errors and warnings, which
// some tests compare.
std::unique_ptr<DbfReader> FromBytes(const std::string& bytes, const std::string& name = "RBR.DBF") {
    return std::make_unique<DbfReader>(std::make_unique<MemoryBytes>(bytes), name);
}

// Reads from the reader's present position to the end, so a second call gives no rows unless
// Rewind comes between. Deleted records do not appear, because Next skips them.
std::vector<std::vector<std::string>> ReadAll(DbfReader& r) {
    std::vector<std::vector<std::string>> rows;
    while (r.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < static_cast<int>(r.Fields().size()); ++i) row.push_back(r.FieldText(i));
        rows.push_back(row);
    }
    return rows;
}

// One table format to build and read back; the name also becomes part of the test's name.
struct Variant {
    const char* name;
    std::uint8_t version;
    std::uint16_t memoLength;  // 0: no memo field
    std::uint16_t padding;
    // Whether the table is closed by an end marker; the same rows are expected either way.
    bool endMarker;
};

class DbfHeaderVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(DbfHeaderVariants, ReadsLiveRowsWithTheirTexts) {
    const Variant v = GetParam();
    dbf::Layout l;
    l.version = v.version;
    l.padding = v.padding;
    l.fields = {{"EKP", 'C', 13}, {"IMEFP", 'C', 30}};
    if (v.memoLength != 0) l.fields.push_back({"BELEJKA", 'M', v.memoLength});
    l.fields.push_back({"PK", 'C', 4});
    const std::string name = Cp(u8"ЕТ Иван Петров"_cp);
    // Callers pass the memo value third in every row; it is dropped when the layout has no memo
    // field, so that the values stay in line with the fields.
    auto row = [&](std::vector<std::string> values) {
        if (v.memoLength == 0) values.erase(values.begin() + 2);
        return values;
    };
    // The second row is marked deleted: the header counts 3 records, but only 2 are read.
    const std::string bytes = dbf::Table(l,
                                         {{row({"121212127", name, "7", "1000"})},
                                          {row({"999", "deleted", "0", "9"}), true},
                                          {row({"5", Cp(u8"Ёлка №1"_cp), "", ""})}},
                                         v.endMarker);

    tavtest::TempDir dir;
    const auto path = dir.Write("RBR.DBF", bytes);
    DbfReader r(path.string());
    EXPECT_EQ(r.Version(), v.version);
    // The cast is needed where char is signed, since 0xC9 would otherwise compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(r.HeaderBytes().at(29)), 0xC9);  // the language driver, kept in the header
    EXPECT_EQ(r.RecordCount(), 3u);
    EXPECT_EQ(r.HeaderLength(), dbf::HeaderLength(l));
    ASSERT_EQ(r.Fields().size(), l.fields.size());
    // Field offsets count the deleted flag as byte 0. Without a memo the record takes 1 + 13 + 30
    // + 4 = 48 bytes, so PK, the last field, starts at 44.
    EXPECT_EQ(r.Fields().back().offset, dbf::RecordLength(l) - 4u);
    const auto rows = ReadAll(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].front(), "121212127");
    EXPECT_EQ(rows[0][1], name);
    EXPECT_EQ(rows[0].back(), "1000");
    EXPECT_EQ(rows[1][1], Cp(u8"Ёлка №1"_cp));
    if (v.memoLength != 0) {
        EXPECT_EQ(rows[0][2], "");  // the memo file is not read
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DbfHeaderVariants,
    ::testing::Values(Variant{"dBaseIII", 0x03, 0, 0, true}, Variant{"dBaseIIINoEndMarker", 0x03, 0, 0, false},
                      Variant{"dBaseIIIWithTerminatorPadding", 0x03, 0, 1, true},
                      Variant{"dBaseIIIMemo", 0x83, 10, 0, true}, Variant{"dBaseIVMemo", 0x8B, 10, 0, false},
                      Variant{"FoxPro2Memo", 0xF5, 10, 0, true}, Variant{"VisualFoxPro", 0x30, 4, 0, true},
                      Variant{"VisualFoxProNoEndMarker", 0x30, 4, 0, false},
                      Variant{"VisualFoxProAutoinc", 0x31, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbfReader, FieldTypesInTheirTextForm) {
    dbf::Layout l;
    l.version = 0x30;
    // LONGTEXT is 300 bytes wide, more than a single length byte can express.
    l.fields = {{"NAME", 'C', 8},   {"SUMA", 'N', 10, 2}, {"KOEF", 'F', 6, 3}, {"DATR", 'D', 8},
                {"AKT", 'L', 1},    {"BROI", 'I', 4},     {"MEMO", 'M', 4},    {"LONGTEXT", 'C', 300}};
    const std::string longText(290, 'x');
    const std::string bytes = dbf::Table(l, {{{"ab  c", "12.50", "0.125", "20261222", "t", "-42", "3", longText}},
                                             {{"", "", "", "", "?", "0", "0", ""}},
                                             {{"z", "-1", "", "", "N", "7", "0", ""}}});
    auto r = FromBytes(bytes);
    EXPECT_EQ(r->Fields()[7].length, 300);
    const auto rows = ReadAll(*r);
    ASSERT_EQ(rows.size(), 3u);
    // Logical values are normalised: t becomes T, N becomes F and the undecided ? becomes empty.
    // The memo field holds 3 but gives an empty text, as memo contents are not read.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ab  c", "12.50", "0.125", "20261222", "T", "-42", "", longText}));
    // Blank numbers and dates stay empty instead of turning into 0, while the integer field keeps
    // its 0.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"", "", "", "", "", "0", "", ""}));
    EXPECT_EQ(rows[2][1], "-1");
    EXPECT_EQ(rows[2][4], "F");
}

TEST(DbfReader, ReadsAcrossBlocksAndAgainAfterRewind) {
    dbf::Layout l;
    l.fields = {{"NO", 'C', 8}, {"FILL", 'C', 691}};  // 700-byte records do not divide a block
    std::string bytes = dbf::Header(l, 4000);
    // Records 3, 10, 17 and so on up to 3994 are deleted, which makes 571 of the 4000.
    for (int i = 0; i < 4000; ++i) bytes += dbf::Record(l, {std::to_string(i), "f"}, i % 7 == 3);
    auto r = FromBytes(bytes);
    int live = 0, expected = 0;
    while (r->Next()) {
        while (expected % 7 == 3) ++expected;
        ASSERT_EQ(r->FieldText(0), std::to_string(expected));
        // The offset counts deleted records too: after record 3 is skipped, record 4 lies 2800
        // bytes behind the header.
        ASSERT_EQ(r->RecordOffset(), r->HeaderLength() + 700ull * static_cast<unsigned>(expected));
        ++expected;
        ++live;
    }
    EXPECT_EQ(live, 4000 - 571);
    EXPECT_FALSE(r->Next());
    // Goes back to before the first record, so a Next is needed before any field can be read.
    r->Rewind();
    ASSERT_TRUE(r->Next());
    EXPECT_EQ(r->FieldText(0), "0");
    // Field names are found without regard to case, and an unknown name gives -1.
    EXPECT_EQ(r->FindField("no"), 0);
    EXPECT_EQ(r->FindField("NONE"), -1);
}

TEST(DbfReader, NextEqualComparesUpToTrailingBlanksAcrossBlocks) {
    dbf::Layout l;
    l.fields = {{"NO", 'C', 6}, {"EKP", 'C', 9}, {"FILL", 'C', 600}};
    std::string bytes = dbf::Header(l, 6000);
    // Every thousandth record holds the short number. The others begin with the same five digits,
    // so a comparison that stopped at the end of the value would match them wrongly.
    for (int i = 0; i < 6000; ++i)
        bytes += dbf::Record(l, {std::to_string(i), i % 1000 == 999 ? "12345" : "123456789", ""}, i == 2999);
    // Skips the deleted flag, the 6 bytes of NO and the 5 digits of EKP, and so hits the first
    // padding byte of record 4999; the three blanks after it stay.
    bytes[dbf::HeaderLength(l) + 4999u * dbf::RecordLength(l) + 1 + 6 + 5] = '\0';  // NUL padding counts as blank
    auto r = FromBytes(bytes);
    std::vector<std::string> found;
    while (r->NextEqual(1, "12345")) found.push_back(r->FieldText(0));
    EXPECT_EQ(found, (std::vector<std::string>{"999", "1999", "3999", "4999", "5999"}));  // 2999 is deleted
    // A search goes on from the current position and the one before ran to the end, so each new
    // search has to rewind first.
    r->Rewind();
    EXPECT_FALSE(r->NextEqual(1, "1234567890"));  // longer than the field
    r->Rewind();
    // No EKP in this table is blank, so an empty value finds nothing.
    EXPECT_FALSE(r->NextEqual(1, ""));
    r->Rewind();
    // Nine digits fill the field completely, so this match has no padding to check.
    ASSERT_TRUE(r->NextEqual(1, "123456789"));
    EXPECT_EQ(r->FieldText(0), "0");
}

// Numbers of 8 to 16 digits are compared in words: every byte still counts, and the padding.
TEST(DbfReader, PaddedEqualComparesEveryByteOfTheValue) {
    // The lengths run from 1 to 18 to cover both sides of the limits at 8 and 16.
    for (std::size_t n = 1; n <= 18; ++n) {
        std::string value;
        // The digits cycle through 1 to 9 and never give 0, so the '0' put in below differs from
        // the original at every position.
        for (std::size_t i = 0; i < n; ++i) value += static_cast<char>('1' + i % 9);
        const std::size_t width = n + 3;
        // The pointer is valid only as long as the string passed in. The temporary built in a call
        // below lives until that full expression ends, which is long enough.
        auto bytes = [&](const std::string& field) { return reinterpret_cast<const unsigned char*>(field.data()); };
        const std::string padded = value + "   ", zeros = value + std::string(3, '\0');
        EXPECT_TRUE(PaddedEqual(bytes(padded), width, value)) << n;
        EXPECT_TRUE(PaddedEqual(bytes(zeros), width, value)) << n;
        // All bytes of the value agree here; only the digit in the first padding byte makes the
        // field different.
        EXPECT_FALSE(PaddedEqual(bytes(value + "1  "), width, value)) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string other = padded;
            other[i] = '0';
            EXPECT_FALSE(PaddedEqual(bytes(other), width, value)) << n << " at " << i;
        }
    }
}

TEST(DbfReader, NoCurrentRecordBeforeTheFirstNext) {
    dbf::Layout l;
    l.fields = {{"A", 'C', 1}};
    auto r = FromBytes(dbf::Table(l, {}));
    // Fields can be read only after a successful Next, and this table has no records at all.
    EXPECT_THROW(r->FieldBytes(0), tav::Error);
    EXPECT_FALSE(r->Next());
}

// A table of two character fields and two records that each case then spoils.
std::string Good() {
    dbf::Layout l;
    l.fields = {{"EKP", 'C', 13}, {"PRF", 'C', 20}};
    return dbf::Table(l, {{{"1", "a"}}, {{"2", "b"}}});
}

// Overwrites bytes from position at onwards in its own copy, so the caller's table stays sound and
// the length does not change. The bytes must fit within the string.
std::string With(std::string s, std::size_t at, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes) s[at++] = static_cast<char>(b);
    return s;
}

struct Malformed {
    const char* name;
    std::string bytes;
    const char* message;   // part of the error's text
    const char* offset;    // "offset N" the error names
    bool atFirstRead;      // the header passes; the error comes when the records are read
};

TEST(DbfReader, MalformedFilesAreRefusedWithFileAndOffset) {
    // The header is 32 bytes, two descriptors of 32 and a terminator: 97. A record is the deleted
    // flag, 13 and 20 bytes: 34.
    const std::string good = Good();  // header 97 bytes, records 34 bytes
    // Zeroes the three letters of EKP, the first descriptor's name.
    std::string noName = With(good, 32, {0, 0, 0});
    // 97 + 34 = 131 is the deleted flag of the second record, so the header and the first record
    // are still read without an error.
    std::string badFlag = With(good, 97 + 34, {'X'});
    // The patches hit the record count at 4, the header length at 8 and the record length at 10,
    // all low byte first: 00 CA 9A 3B is 1000000000. Descriptors start at 32 and 64, with the type
    // at +11 and the length at +16. A count of 4294967295 times 34 bytes needs more than 32 bits,
    // so a product that wrapped could let it pass.
    const std::vector<Malformed> cases = {
        {"empty", "", "too short", "offset 0", false},
        {"tiny", good.substr(0, 20), "too short", "offset 0", false},
        {"not dBASE", std::string("<html><body>hello, this is not a table at all</body></html>"), "unknown version byte 0x3C",
         "offset 0", false},
        {"dBASE 7", With(good, 0, {0x04}), "dBASE 7", "offset 0", false},
        {"truncated in a record", good.substr(0, 97 + 34 + 10), "record count 2 is larger than the file holds (1 records",
         "offset 4", false},
        {"truncated in the header", good.substr(0, 80), "header length 97 is larger than the file", "offset 8", false},
        {"header length too small", With(good, 8, {40, 0}), "leaves no room", "offset 8", false},
        {"header length past the file", With(good, 8, {0xFF, 0xFF}), "larger than the file", "offset 8", false},
        {"descriptor past the header", With(good, 8, {84, 0}), "field descriptor 2 runs past the header length 84",
         "offset 64", false},
        {"no terminator", With(good, 8, {96, 0}), "without their terminator", "offset 96", false},
        {"no fields", With(good, 32, {0x0D}), "no fields", "offset 32", false},
        {"record length shorter than the fields", With(good, 10, {20, 0}), "the fields take 34 bytes but the record length is 20",
         "offset 10", false},
        {"record length zero", With(good, 10, {0, 0}), "record length 0", "offset 10", false},
        {"record count lie", With(good, 4, {0x00, 0xCA, 0x9A, 0x3B}), "record count 1000000000 is larger", "offset 4", false},
        {"record count past 32 bits of bytes", With(good, 4, {0xFF, 0xFF, 0xFF, 0xFF}), "record count 4294967295", "offset 4", false},
        {"zero-length field", With(good, 32 + 16, {0, 0}), "impossible length 0", "offset 32", false},
        {"absurd numeric", With(With(good, 32 + 11, {'N'}), 32 + 16, {200}), "impossible length 200", "offset 32", false},
        {"date of five bytes", With(With(good, 64 + 11, {'D'}), 64 + 16, {5}), "field PRF of type D", "offset 64", false},
        {"unknown type", With(good, 64 + 11, {'Z'}), "unknown type 0x5A", "offset 64", false},
        {"field without a name", noName, "field 1 has no name", "offset 32", false},
        {"control bytes in a name", With(good, 33, {0x01}), "not text", "offset 32", false},
        {"unknown deleted flag", badFlag, "record 2 has the unknown deleted flag 0x58", "offset 131", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto r = FromBytes(c.bytes, "/data/RBR.DBF");
            // Errors in the header must come from the constructor, so getting here is right only
            // for the cases found on reading. FAIL returns from the whole test, and later cases
            // are then not run.
            if (!c.atFirstRead) FAIL() << "the header was accepted";
            // The body is empty because stepping alone must raise the error.
            while (r->Next()) {
            }
            FAIL() << "no error";
        } catch (const tav::DbfFormatError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("/data/RBR.DBF"), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
            EXPECT_NE(m.find(c.offset), std::string::npos) << m;
        }
    }
}

}  // namespace

namespace {

TEST(DbfReader, RecordsBeyondTheHeadersCountAreCountedNotRead) {
    const dbf::Layout l = dbf::Register();
    const dbf::Row row{{"1", "2", "Name"}};
    const std::string sound = dbf::Table(l, {row, row});
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t uncounted;
        std::size_t read;
    };
    // Lowers the record count at offset 4 from 2 to 1, while both records stay in the bytes.
    std::string lying = sound;
    dbf::PutLe(lying, 4, 1, 4);
    std::string padded = sound + std::string(2 * dbf::RecordLength(l), '\0');  // a writer's padding
    const std::vector<Case> cases = {
        {"sound", sound, 0, 2},
        {"one record more than counted", lying, 1, 1},
        {"padding behind the end marker", padded, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = FromBytes(c.bytes);
        EXPECT_EQ(r->UncountedRecords(), c.uncounted);
        // The warning exists exactly when there is something to report.
        EXPECT_EQ(tav::localsql::UncountedRecordsWarning(*r).has_value(), c.uncounted != 0);
        EXPECT_EQ(ReadAll(*r).size(), c.read);
    }
}

TEST(DbfReader, FieldsWithoutATextFormAreNamed) {
    dbf::Layout l;
    // Type Q does not stop the table from being opened, unlike type Z in the malformed cases; the
    // column is only marked as unreadable, as a memo is.
    l.fields = {{"EKP", 'Q', 13}, {"EGNP", 'C', 10}, {"NOTE", 'M', 10}, {"SUM", 'N', 12, 2}};
    auto r = FromBytes(dbf::Table(l, {}));
    EXPECT_FALSE(r->FieldReadable(0));
    EXPECT_TRUE(r->FieldReadable(1));
    EXPECT_FALSE(r->FieldReadable(2));
    EXPECT_TRUE(r->FieldReadable(3));
    EXPECT_EQ(tav::localsql::UnreadableFieldWarning(*r, 0),
              "RBR.DBF: column EKP has the type Q, which this reader cannot read; it matches no number");
    EXPECT_EQ(tav::localsql::UnreadableFieldWarning(*r, 1), std::nullopt);
}

}  // namespace
