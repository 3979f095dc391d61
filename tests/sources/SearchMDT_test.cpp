/*
 * Runs the register search end to end against dBASE tables and ini files written to temporary
 * folders, and compares the delivered values, the return value and the exact log lines. A search
 * first asks for the number in EKP and, when no row has it, in EGNP; the first live match goes to
 * the caller's buffers or, with a callback, to a result table. Failures are answered with false
 * and end the log with a line naming source 4 and the reason. The later tests also count the bytes
 * read from the table, to pin down when a register is remembered between searches and when it is
 * read again.
 */
#include "sources/SearchMDT.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "tools/common/DbfTables.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/Cp1251Literal.h"
#include "sources/SearchMDT.h"
#include "support/TableMemoryClock.h"
#include "support/TestSupport.h"
#include "ui/ufrmRes.h"

using namespace tav::literals;
using namespace tav::record;
namespace dbf = tavtools::dbf;

namespace {

std::string Cp(std::string_view s) { return std::string(s); }

// The log shows a statement as this text followed by the number in double quotes and a CR LF, so
// the tests append those to get the whole line.
const std::string FirstSql =
    "select IMEFP COR_NAME, ADRF2 COR_CITY, ADRF1 COR_ADDR, TELF COR_PHONE, \" \" COR_MOBPHONE, \" \" COR_EMAIL, "
    "\" \" COR_PASPDATA, PRF COR_MOLNAME, PK COR_PCODE   from RBR where EKP  =  ";
// The only column read here is PRF, delivered as COR_NAME. The other eight outputs are constants
// of one space, so a hit on this statement overwrites them with a blank and does not leave them as
// they were.
const std::string SecondSql =
    "select distinct PRF COR_NAME, \" \" COR_CITY, \" \" COR_ADDR, \" \" COR_PHONE, \" \" COR_MOBPHONE, \" \" COR_EMAIL, "
    "\" \" COR_PASPDATA, \" \" COR_MOLNAME, \" \" COR_PCODE   from RBR where EGNP  =  ";

// EKP, EGNP, IMEFP, ADRF2, ADRF1, TELF, PRF, PK, DATR, SUMA, AKTIVEN, BELEJKA
std::vector<dbf::Row> RegisterRows() {
    // The rows are built to collide. The second is deleted and shares EGNP 8002023456 with the
    // third and fifth; the third and fourth share EKP 200300400 but differ in EGNP. The last two
    // hold a double quote and a line feed inside EKP. Several tests depend on this order and on
    // the count of seven.
    return {
        {{"121212127", "7501011234", Cp(u8"ЕТ Иван Петров"_cp), Cp(u8"София"_cp), Cp(u8"ул. Витоша 1"_cp), "02 123456",
          Cp(u8"Иван Петров Иванов"_cp), "1000", "20200101", "12.50", "T", ""}},
        {{"555555555", "8002023456", "deleted", "x", "x", "x", "x", "x", "", "", "F", ""}, true},
        {{"200300400", "8002023456", Cp(u8"Фирма ООД"_cp), Cp(u8"Пловдив"_cp), Cp(u8"бул. Руски 5"_cp), "032 1",
          Cp(u8"Мария Георгиева"_cp), "4000", "", "", "", ""}},
        {{"200300400", "6003035678", Cp(u8"Втора Фирма"_cp), "Varna", "addr 2", "052 2", "Other Person", "9000", "", "", "", ""}},
        {{"300400500", "8002023456", Cp(u8"Трета Фирма"_cp), "", "", "", Cp(u8"Петър Стоянов"_cp), "", "", "", "", ""}},
        {{"12\"34", "", "Quoted Ltd", "Ruse", "", "", "Q", "7000", "", "", "", ""}},
        {{"77\n88", "", "Line Break Ltd", "Ruse", "", "", "L", "7000", "", "", "", ""}},
    };
}

class SearchMDTTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRegister("RBR.DBF", RegisterRows());
        WriteConfig(dir.dirWithSeparator());
    }
    // Writing under a name that exists replaces the table, which tests use to swap in another
    // register. Without endMarker the file stops after its last record.
    void WriteRegister(const std::string& name, const std::vector<dbf::Row>& rows, bool endMarker = true) {
        dir.Write(name, dbf::Table(dbf::Register(), rows, endMarker));
    }
    // The folder is put in front of the file name as it stands, so defDbDir must end with a
    // separator, or be empty for the current folder.
    void WriteConfig(const std::string& defDbDir) {
        config = cfgDir.Write("TavCfg.ini", "[Common]\r\nDefServerIP=srv\r\nDefDBDir=" + defDbDir + "\r\n").string();
    }
    // Without a callback the values land in the fixture's buffers; with AppendToResult they go to
    // the table and the buffers stay untouched. The default match index 3 is accepted, while 0 and
    // 4 are rejected as out of range.
    bool Search(const char* number, FoundCallback callback = nullptr, ResultTable* table = nullptr, MatchIndex m = 3) {
        auto p = buffers.pointers();
        return tav::sources::SearchMDT(config, number, BaseBuffers(p.data(), BaseFieldCount), m, callback, table);
    }
    std::vector<std::string> Log() const { return log.bodies(); }

    // The table and the ini file live in separate folders, so a register can only be found through
    // DefDBDir or the current folder, not by lying beside the configuration.
    tavtest::TempDir dir, cfgDir;
    std::string config;
    tavtest::GuardedBuffers buffers;
    tavtest::LogCapture log;
};

const std::string Entry = "SearchMDT :  Enter In";
// The line that tells a host which source could not be asked, after the source's own.
const std::string NotAsked = "Source 4 could not be asked : ";

// The last two lines of a search that failed: the error, then the same as the source's failure.
void ExpectLoggedError(const std::vector<std::string>& lines, const std::string& message) {
    // Three lines are the least a failed search leaves: the entry line, the labelled error and the
    // closing line. A failed ASSERT here returns from this helper alone, so the calling test goes
    // on.
    ASSERT_GE(lines.size(), 3u);
    const std::string& error = lines[lines.size() - 2];
    const std::string label = "SearchOldMDT exception : ";
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(error.rfind(label, 0), 0u) << error;
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(lines.back(), NotAsked + error.substr(label.size()));
}

TEST_F(SearchMDTTest, HitOnTheTaxpayerNumberFillsNineOutputs) {
    ASSERT_TRUE(Search("121212127"));
    // The nine values follow the order of the selected columns: IMEFP, ADRF2, ADRF1 and TELF, then
    // the three blank constants, then PRF and PK.
    const std::vector<std::string> expected = {Cp(u8"ЕТ Иван Петров"_cp), Cp(u8"София"_cp), Cp(u8"ул. Витоша 1"_cp),
                                               "02 123456", " ", " ", " ", Cp(u8"Иван Петров Иванов"_cp), "1000"};
    for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_EQ(buffers.text(f), expected[f]) << f;
    EXPECT_TRUE(buffers.guardsIntact());
    // A hit on the first statement ends the search, so the second statement does not appear in the
    // log.
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry, FirstSql + "\"121212127\"\r\n", "Found"}));
}

TEST_F(SearchMDTTest, HitOnlyOnTheRepresentativeGivesTheNameAndBlanks) {
    // This is the EGNP of the fourth row, whose EKP is 200300400. The first statement finds
    // nothing, and the second delivers the person in PRF, not the firm in IMEFP.
    ASSERT_TRUE(Search("6003035678"));
    EXPECT_EQ(buffers.text(COR_NAME), "Other Person");
    for (std::size_t f = COR_CITY; f < BaseFieldCount; ++f) EXPECT_EQ(buffers.text(f), " ") << f;
    EXPECT_TRUE(buffers.guardsIntact());
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry, FirstSql + "\"6003035678\"\r\n", SecondSql + "\"6003035678\"\r\n",
                                               "Found"}));
}

TEST_F(SearchMDTTest, NoHitLeavesTheBuffersAlone) {
    EXPECT_FALSE(Search("999999999"));
    // A miss must not write even a blank, so a caller can keep what the buffers held before.
    for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
    EXPECT_TRUE(buffers.guardsIntact());
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry, FirstSql + "\"999999999\"\r\n", SecondSql + "\"999999999\"\r\n"}));
    // A deleted row is not found either.
    EXPECT_FALSE(Search("555555555"));
}

TEST_F(SearchMDTTest, SeveralMatchesDeliverTheFirstOnly) {
    // Two live rows have this EKP, and the one nearer the start of the file wins.
    ASSERT_TRUE(Search("200300400"));
    EXPECT_EQ(buffers.text(COR_NAME), Cp(u8"Фирма ООД"_cp));
    ASSERT_TRUE(Search("8002023456"));  // the deleted row comes first in the file
    EXPECT_EQ(buffers.text(COR_NAME), Cp(u8"Мария Георгиева"_cp));
}

TEST_F(SearchMDTTest, ThroughTheResultTableOneRowWithTheTaxesLabel) {
    tav::ui::TfrmRes form;
    form.rxResult.Open();
    // The two searches append to the same table: row 0 comes from the first statement with a full
    // set of values, row 1 from the second with a name and blanks.
    ASSERT_TRUE(Search("200300400", AppendToResult, &form.rxResult));
    ASSERT_TRUE(Search("8002023456", AppendToResult, &form.rxResult));
    for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
    auto& t = form.rxResult;
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.CellText(0, t.FieldIndex("COR_NAME")), Cp(u8"Фирма ООД"_cp));
    EXPECT_EQ(t.CellText(0, t.FieldIndex("COR_MOLNAME")), Cp(u8"Мария Георгиева"_cp));
    EXPECT_EQ(t.CellText(0, t.FieldIndex("COR_EMAIL")), " ");
    EXPECT_EQ(t.CellText(1, t.FieldIndex("COR_NAME")), Cp(u8"Мария Георгиева"_cp));
    EXPECT_EQ(t.CellText(1, t.FieldIndex("COR_CITY")), " ");
    for (int row = 0; row < 2; ++row) {
        // The source label is filled in on delivery, as no column of either statement supplies it.
        // The two CORLK columns stay empty, unlike the unused statement columns, which hold one
        // space.
        EXPECT_EQ(t.CellText(row, t.FieldIndex("APPID")), SourceLabel(4));
        EXPECT_EQ(t.CellText(row, t.FieldIndex("CORLKDATE")), "");
        EXPECT_EQ(t.CellText(row, t.FieldIndex("CORLKOBL")), "");
    }
}

TEST_F(SearchMDTTest, ADoubleQuoteInTheNumberIsDoubled) {
    // The quote is doubled inside the constant, so 12"34 is sent as "12""34" and read back as the
    // five characters stored in EKP.
    ASSERT_TRUE(Search("12\"34"));
    EXPECT_EQ(buffers.text(COR_NAME), "Quoted Ltd");
    EXPECT_EQ(Log().at(1), FirstSql + "\"12\"\"34\"\r\n");
    // The quote cannot end the constant early and change the statement.
    EXPECT_FALSE(Search("1\" or EKP = \"121212127"));
}

TEST_F(SearchMDTTest, EmptyDirectoryMeansTheCurrentDirectory) {
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked, and they are held in variables until then.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    WriteConfig("");
    const bool found = Search("121212127");
    // Here the key is absent, where the first search had it present but empty; both lead to the
    // current folder.
    cfgDir.Write("TavCfg.ini", "[Common]\r\nDefServerIP=srv\r\n");
    const bool foundWithoutKey = Search("200300400");
    std::filesystem::current_path(old);
    EXPECT_TRUE(found);
    EXPECT_TRUE(foundWithoutKey);
    // The second search ran last, so its firm is the one left in the buffers.
    EXPECT_EQ(buffers.text(COR_NAME), Cp(u8"Фирма ООД"_cp));
}

TEST_F(SearchMDTTest, DirectoryWithoutItsSeparatorIsAMissingTable) {
    WriteConfig(dir.path().string());
    EXPECT_FALSE(Search("121212127"));
    // For a folder /tmp/x the path tried is /tmp/xRBR.DBF, because no separator is added. This
    // failure is logged without the exception label, and no statement is logged since the table is
    // looked for first.
    const std::string missing = "File " + dir.path().string() + "RBR.DBF not found";
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry, missing, NotAsked + missing + " (DefDBDir of [Common])"}));
    for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
}

// A register not found says where its folder was to come from when that is not a folder from the
// root: a missing (or misspelt) [Common], an empty or relative DefDBDir and the current folder.
TEST_F(SearchMDTTest, ARegisterNotFoundSaysWhereAnEmptyOrMissingDefDBDirLeads) {
    // An empty folder becomes the current one, so that an empty or relative DefDBDir cannot lead
    // to a register by chance.
    tavtest::TempDir elsewhere;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    // Read back from the system, since the current folder may be spelled differently from the path
    // it was set with, for instance when that goes through a symlink.
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string config, reason;
    } cases[] = {
        {"[Common]\r\nDefDBDir=\r\n", "File RBR.DBF not found (DefDBDir of [Common] is empty: the current folder of this program, " + here + ")"},
        {"[Common]\r\nDefDBDir=tax/\r\n", "File tax/RBR.DBF not found (DefDBDir of [Common] is relative: the current folder of this program, " + here + ")"},
        {"[Comon]\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n",
         "File RBR.DBF not found (DefDBDir of [Common]: [Common] of TavCfg.ini is missing ([Comon] is there: misspelt?))"},
    };
    for (const auto& c : cases) {
        config = cfgDir.Write("TavCfg.ini", c.config).string();
        // The fixture's log grows over the cases; the size before the search proves that the last
        // line is new and not left from the previous case.
        const std::size_t before = Log().size();
        EXPECT_FALSE(Search("121212127"));
        const std::vector<std::string> lines = Log();
        ASSERT_GT(lines.size(), before);
        EXPECT_EQ(lines.back(), NotAsked + c.reason) << c.config;
    }
    std::filesystem::current_path(old);
}

TEST_F(SearchMDTTest, MissingConfigurationFileIsLogged) {
    // The folder exists but the file does not, so the failure comes from reading the
    // configuration, before any table is looked for.
    config = cfgDir.dirWithSeparator() + "none" + "TavCfg.ini";
    EXPECT_FALSE(Search("121212127"));
    const auto lines = Log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Entry);
    EXPECT_EQ(lines[1], "SearchOldMDT exception : " + config + Cp(u8" - Не е намерен !"_cp));
    // The system's reason follows, in its own words.
    EXPECT_EQ(lines[2].rfind(NotAsked + config + Cp(u8" - Не е намерен ! ("_cp), 0), 0u) << lines[2];
}

TEST_F(SearchMDTTest, TheFileNameIgnoresCase) {
    std::filesystem::remove(dir.path() / "RBR.DBF");
    // The table is written without its end marker as well, so the search must also accept a file
    // that stops right after its last record.
    WriteRegister("Rbr.dbf", RegisterRows(), false);
    ASSERT_TRUE(Search("121212127"));
    EXPECT_EQ(buffers.text(COR_PCODE), "1000");
}

TEST_F(SearchMDTTest, BadTablesAndStatementsAreLoggedAndAnsweredFalse) {
    dbf::Layout noPk = dbf::Register();
    // Index 7 is PK, which the first statement selects. The table made from this layout has no
    // rows, so the error comes from the column list and not from the data.
    noPk.fields.erase(noPk.fields.begin() + 7);
    const std::string good = dbf::Table(dbf::Register(), RegisterRows());
    std::string badFlag = good;
    // The header is followed directly by the first record, whose first byte is its deleted flag. X
    // is neither of the two values dBASE knows there, a space and an asterisk.
    badFlag[dbf::HeaderLength(dbf::Register())] = 'X';
    // Each case gives the file's bytes, the match index and a part of the expected error. Cutting
    // 200 bytes off the end leaves the header whole but too few records. Keeping 400 bytes cuts
    // into the header itself: its 32 fixed bytes and twelve field descriptors of 32 make 416. The
    // last two cases use a good table, so only the index can fail.
    const std::vector<std::tuple<const char*, std::string, MatchIndex, std::string>> cases = {
        {"truncated", good.substr(0, good.size() - 200), 3, "is larger than the file holds"},
        {"not dBASE", std::string(600, 'A'), 3, "not a dBASE table"},
        {"a header of lies", good.substr(0, 400), 3, "is larger than the file"},
        {"a broken record", badFlag, 3, "unknown deleted flag"},
        {"a column missing", dbf::Table(noPk, {}), 3, "Invalid field name PK"},
        {"an operator out of range", good, 4, "Match index out of range: 4"},
        {"no operator", good, 0, "Match index out of range: 0"},
    };
    for (const auto& [name, bytes, match, message] : cases) {
        SCOPED_TRACE(name);
        dir.Write("RBR.DBF", bytes);
        // Each case has a capture of its own, so its first line is this search's entry line.
        tavtest::LogCapture capture;
        EXPECT_FALSE(Search("121212127", nullptr, nullptr, match));
        for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
        const auto lines = capture.bodies();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), Entry);
        ExpectLoggedError(lines, message);
    }
}

TEST_F(SearchMDTTest, AnErrorWhileDeliveringIsLogged) {
    tav::data::TRxMemoryData closed({{"COR_NAME", 200}, {"APPID", 20}});  // not open, and lacking columns
    // The number is in the register, so the search gets as far as the callback; the error thrown
    // there still turns the answer into false.
    EXPECT_FALSE(Search("121212127", AppendToResult, &closed));
    ExpectLoggedError(Log(), "Cannot perform this operation on a closed dataset");
}


TEST_F(SearchMDTTest, ALineBreakInTheNumberIsSearchedAsGiven) {
    // The line feed goes into the statement's constant unchanged, and the logged statement
    // therefore spans two lines within one entry.
    ASSERT_TRUE(Search("77\n88"));
    EXPECT_EQ(buffers.text(COR_NAME), "Line Break Ltd");
    EXPECT_EQ(Log().at(1), FirstSql + "\"77\n88\"\r\n");
    // Other line breaks are other numbers.
    for (const char* other : {"77\r\n88", "77\r88", "7788"}) EXPECT_FALSE(Search(other)) << other;
}

}  // namespace

namespace {

// The header says 0 records while the rows follow it: the number is not found, as other dBASE
// readers would not find it, and the search says why.
std::string UncountedRegister() {
    std::string bytes = dbf::Table(dbf::Register(), RegisterRows());
    // The record count of a dBASE header is a four-byte little-endian number at offset 4. The rows
    // stay in the file, the deleted one included, which is why the log speaks of 7 more records.
    dbf::PutLe(bytes, 4, 0, 4);
    return bytes;
}

// The taxpayer number in a column of FoxPro's varbinary type, which the reader has no text for.
std::string UnreadableKeyRegister() {
    dbf::Layout l = dbf::Register();
    // Field 0 is EKP. Only its declared type changes; lengths and data stay as they were, so the
    // other columns still read correctly.
    l.fields[0].type = 'Q';
    return dbf::Table(l, RegisterRows());
}

TEST_F(SearchMDTTest, ADamagedRegisterIsReadAsItsHeaderSaysAndSaidSoInTheLog) {
    const std::string table = dir.dirWithSeparator() + "RBR.DBF";
    const std::string uncounted =
        table + ": the file holds 7 more records than the 0 its header counts; they are not searched";
    const std::string unreadable =
        table + ": column EKP has the type Q, which this reader cannot read; it matches no number";
    // The remark about the table comes after the first statement and is not repeated after the
    // second, though both use the same file.
    const std::vector<std::tuple<const char*, std::string, const char*, std::vector<std::string>>> cases = {
        {"uncounted records, a miss", UncountedRegister(), "121212127",
         {Entry, FirstSql + "\"121212127\"\r\n", uncounted, SecondSql + "\"121212127\"\r\n"}},
        {"an unreadable key, a miss", UnreadableKeyRegister(), "121212127",
         {Entry, FirstSql + "\"121212127\"\r\n", unreadable, SecondSql + "\"121212127\"\r\n"}},
        // The representative's column is sound: the second statement finds its row.
        {"an unreadable key, a hit on the second statement", UnreadableKeyRegister(), "6003035678",
         {Entry, FirstSql + "\"6003035678\"\r\n", unreadable, SecondSql + "\"6003035678\"\r\n", "Found"}},
    };
    for (const auto& [name, bytes, number, expected] : cases) {
        SCOPED_TRACE(name);
        const auto file = dir.Write("RBR.DBF", bytes);
        // A file changed long enough ago may be remembered, so the second search below can be
        // answered from memory. The time has to be set after each write, which resets it.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        // Every search says so again, also one answered from what an earlier one read.
        for (int search = 0; search < 2; ++search) {
            tavtest::LogCapture capture;
            // The expected answer is taken from the log: a search that succeeds ends with Found.
            EXPECT_EQ(Search(number), expected.back() == "Found");
            EXPECT_EQ(capture.bodies(), expected);
        }
    }
}

TEST_F(SearchMDTTest, AFolderNamedLikeTheRegisterIsReportedAsSuch) {
    // The file from SetUp has to go first, as a folder cannot be created under a name already in
    // use.
    std::filesystem::remove(dir.path() / "RBR.DBF");
    std::filesystem::create_directory(dir.path() / "RBR.DBF");
    EXPECT_FALSE(Search("121212127"));
    const std::string folder = "File " + dir.dirWithSeparator() + "RBR.DBF is a directory, not a dBASE table";
    EXPECT_EQ(Log(), (std::vector<std::string>{Entry, folder, NotAsked + folder}));
    for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(buffers.untouched(f)) << f;
}

}  // namespace

namespace {

// Written just now, so another write may follow unseen within the same tick of its times: not
// remembered, but each search still reads it once, its second statement answered by the first's read.
TEST_F(SearchMDTTest, ARegisterWrittenJustNowIsReadOncePerSearch) {
    const auto table = (dir.path() / "RBR.DBF").string();
    // A second after it was written, however long the test takes.
    tavtest::TableMemoryClock justAfter(tav::localsql::OpenTableFile(table)->Stamp().value().changed + 1'000'000'000);
    // What one statement reads just to open the table: the header and 32 bytes more.
    const std::uint64_t open = dbf::HeaderLength(dbf::Register()) + 32;
    const std::uint64_t whole = RegisterRows().size() * dbf::RecordLength(dbf::Register());
    for (int search = 0; search < 2; ++search) {
        SCOPED_TRACE(search);
        tavtest::LogCapture capture;
        // The counter runs on for the whole process, so a search's share is the difference between
        // two readings.
        const std::uint64_t before = tav::localsql::TableBytesRead();
        EXPECT_FALSE(Search("999999999"));
        // Both statements open the table, but its seven records are read once. The second search
        // costs the same as the first, because nothing was kept from it.
        EXPECT_EQ(tav::localsql::TableBytesRead() - before, 2 * open + whole);
        EXPECT_EQ(capture.bodies(), (std::vector<std::string>{Entry, FirstSql + "\"999999999\"\r\n",
                                                               SecondSql + "\"999999999\"\r\n"}));
        // Zero bytes held after the search shows that what the first statement read was dropped
        // once the second had used it.
        EXPECT_EQ(tav::localsql::TableMemory::Instance().Bytes(), 0u);
    }
}

TEST_F(SearchMDTTest, ARememberedRegisterAnswersAsAScanWouldWithTheSameLog) {
    tavtest::TableMemoryClock clock;
    const auto table = dir.path() / "RBR.DBF";
    // An hour-old write time makes the register eligible to be remembered, unlike the one in the
    // test before.
    std::filesystem::last_write_time(table, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::uint64_t size = std::filesystem::file_size(table);
    const std::uint64_t open = dbf::HeaderLength(dbf::Register()) + 32;  // a statement's look at the header
    const std::uint64_t record = dbf::RecordLength(dbf::Register());
    struct Case {
        const char* number;
        std::string name;  // COR_NAME delivered; empty for none
        std::string city;
        std::vector<std::string> log;
        // Bytes read in the second round. Each statement still opens the table, and a hit reads
        // its one matching record again, while a miss reads no record at all.
        std::uint64_t repeatedBytes;
    };
    const std::vector<Case> cases = {
        {"999999999", "", "", {Entry, FirstSql + "\"999999999\"\r\n", SecondSql + "\"999999999\"\r\n"}, 2 * open},
        {"200300400", Cp(u8"Фирма ООД"_cp), Cp(u8"Пловдив"_cp), {Entry, FirstSql + "\"200300400\"\r\n", "Found"}, open + record},
        {"6003035678", "Other Person", " ",
         {Entry, FirstSql + "\"6003035678\"\r\n", SecondSql + "\"6003035678\"\r\n", "Found"}, 2 * open + record},
        // The deleted row that comes first holds the number too.
        {"8002023456", Cp(u8"Мария Георгиева"_cp), " ",
         {Entry, FirstSql + "\"8002023456\"\r\n", SecondSql + "\"8002023456\"\r\n", "Found"}, 2 * open + record},
    };
    // The first round fills the memory and the second is answered from it. The miss comes first in
    // the list because it reads every record, which is the read the first round measures.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(round == 0 ? "first: " : "repeated: ") + c.number);
            // Fresh buffers for each search, as the untouched check would fail on values left by
            // an earlier hit.
            tavtest::GuardedBuffers out;
            tavtest::LogCapture capture;
            auto p = out.pointers();
            const std::uint64_t before = tav::localsql::TableBytesRead();
            EXPECT_EQ(tav::sources::SearchMDT(config, c.number, BaseBuffers(p.data(), BaseFieldCount), 3, nullptr, nullptr),
                      !c.name.empty());
            const std::uint64_t bytes = tav::localsql::TableBytesRead() - before;
            EXPECT_EQ(capture.bodies(), c.log);
            if (c.name.empty()) {
                for (std::size_t f = 0; f < BaseFieldCount; ++f) EXPECT_TRUE(out.untouched(f)) << f;
            } else {
                EXPECT_EQ(out.text(COR_NAME), c.name);
                EXPECT_EQ(out.text(COR_CITY), c.city);
            }
            // The first miss reads the register once, not twice: the second statement is answered
            // from what the first one's read saw.
            if (round == 0 && c.name.empty()) {
                EXPECT_LE(bytes, size + 2 * open);
            }
            if (round == 0 && c.name.empty()) {
                // The exact figure behind the bound above: two openings and seven records, with
                // the second statement adding no record of its own.
                EXPECT_EQ(bytes, 2 * open + RegisterRows().size() * record);
            }
            if (round == 1) {
                EXPECT_EQ(bytes, c.repeatedBytes);
            }
        }
}

}  // namespace
