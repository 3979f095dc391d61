#include "platform/localsql/TQuery.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Paths.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using tav::localsql::TQuery;

namespace dbf = tavtools::dbf;

namespace {

// A Windows-1251 literal as a string; through a plain function, which clang 14 needs (it crashes
// when a literal of the operator template initialises a std::string directly).
std::string Cp(std::string_view s) { return std::string(s); }

dbf::Layout Small() {
    dbf::Layout l;
    l.fields = {{"EKP", 'C', 13}, {"PRF", 'C', 30}, {"SUMA", 'N', 8, 2}};
    return l;
}

std::vector<std::vector<std::string>> Rows(TQuery& q) {
    std::vector<std::vector<std::string>> rows;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.FieldText(i));
        rows.push_back(row);
    }
    return rows;
}

std::string OpenError(TQuery& q) {
    try {
        q.Open();
    } catch (const tav::Error& e) {
        return e.what();
    }
    return "no error";
}

class TQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("RBR.DBF", dbf::Table(Small(), {{{"111", "a", "1.5"}},
                                                  {{"222", "gone", "0"}, true},
                                                  {{"222", Cp(u8"Мария"_cp), "2"}},
                                                  {{"333", "b", "3"}},
                                                  {{"222", Cp(u8"Мария"_cp), "4"}},
                                                  {{"222", "c", "5"}}}));
        q.DatabaseName = dir.dirWithSeparator();
    }
    tavtest::TempDir dir;
    TQuery q;
};

TEST_F(TQueryTest, StatementTextReadBackWithCrLfAfterIt) {
    // A text given whole keeps its bytes, line breaks included.
    q.SQL.SetText("select EKP\nfrom RBR\r\nwhere EKP = \"1\"");
    EXPECT_EQ(q.SQL.Text(), "select EKP\nfrom RBR\r\nwhere EKP = \"1\"\r\n");
    q.SQL.SetText("select EKP from RBR");
    EXPECT_EQ(q.SQL.Text(), "select EKP from RBR\r\n");
    q.SQL.SetText("");
    EXPECT_EQ(q.SQL.Text(), "");
}

TEST_F(TQueryTest, FirstMatchUnderItsAliasesWithConstants) {
    q.SQL.SetText("select PRF COR_NAME, \" \" COR_CITY, SUMA S from RBR where EKP = \"222\"");
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.FieldCount(), 3);
    EXPECT_EQ(q.FieldName(0), "COR_NAME");
    EXPECT_EQ(q.FieldByName("cor_name"), Cp(u8"Мария"_cp));  // the deleted row is skipped
    EXPECT_EQ(q.FieldByName("COR_CITY"), " ");
    EXPECT_EQ(q.FieldByName("S"), "2");
    EXPECT_THROW(q.FieldByName("COR_ADDR"), tav::Error);
    q.Next();
    EXPECT_EQ(q.FieldByName("S"), "4");
    q.Next();
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldByName("S"), "5");  // the last row stays current
    q.First();
    EXPECT_EQ(q.FieldByName("S"), "2");
    q.Close();
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.IsEmpty(), tav::Error);
}

TEST_F(TQueryTest, NoMatchIsEmpty) {
    q.SQL.SetText("select PRF COR_NAME from RBR where EKP = \"22\"");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Eof());
}

TEST_F(TQueryTest, DistinctKeepsTheFirstAppearanceOfEachRow) {
    q.SQL.SetText("select distinct PRF COR_NAME, \" \" COR_CITY from RBR where EKP = \"222\"");
    q.Open();
    EXPECT_EQ(Rows(q), (std::vector<std::vector<std::string>>{{Cp(u8"Мария"_cp), " "}, {"c", " "}}));
    q.SQL.SetText("select EKP from RBR");
    q.Open();
    EXPECT_EQ(Rows(q).size(), 5u);
}

TEST_F(TQueryTest, TableNameWithoutRegardToCaseAndDirectoryWithoutSeparator) {
    tavtest::TempDir other;
    other.Write("rbr.dbf", dbf::Table(Small(), {{{"9", "lower", "0"}}}));
    q.DatabaseName = other.path().string();
    q.SQL.SetText("select PRF N from Rbr where EKP = \"9\"");
    q.Open();
    EXPECT_EQ(q.FieldByName("N"), "lower");
    EXPECT_TRUE(std::filesystem::equivalent(q.TableFileName(), other.path() / "rbr.dbf"));
}

TEST(TQueryTablePath, JoinsTheDirectoryAndTheTable) {
    const std::string sep(1, tav::os::PathSeparator);
    EXPECT_EQ(tav::localsql::TablePath("", "RBR"), "RBR.DBF");
    EXPECT_EQ(tav::localsql::TablePath("tax" + sep, "RBR"), "tax" + sep + "RBR.DBF");
    EXPECT_EQ(tav::localsql::TablePath("tax", "RBR"), "tax" + sep + "RBR.DBF");
    EXPECT_EQ(tav::localsql::TablePath("tax/", "RBR"), "tax/RBR.DBF");
    EXPECT_EQ(tav::localsql::TablePath("D:", "RBR"), "D:RBR.DBF");
}

TEST_F(TQueryTest, AQuoteInTheConstant) {
    dir.Write("Q.DBF", dbf::Table(Small(), {{{"12\"34", "quoted", "0"}}, {{"1234", "plain", "0"}}}));
    q.SQL.SetText("select PRF N from Q where EKP = \"12\"\"34\"");
    q.Open();
    EXPECT_EQ(Rows(q), (std::vector<std::vector<std::string>>{{"quoted"}}));
}

TEST_F(TQueryTest, EqualityIsCaseSensitiveContainingIsNot) {
    dir.Write("C.DBF", dbf::Table(Small(), {{{"abc", Cp(u8"Петров"_cp), "0.00"}}}));
    q.SQL.SetText("select EKP from C where EKP = \"ABC\"");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    q.SQL.SetText("select EKP from C where PRF containing \"" + Cp(u8"ПЕТ"_cp) + "\"");
    q.Open();
    EXPECT_FALSE(q.IsEmpty());
    q.SQL.SetText("select EKP from C where SUMA = \"0.00\"");  // a number compares in its text form
    q.Open();
    EXPECT_FALSE(q.IsEmpty());
}

TEST_F(TQueryTest, StopsReadingAtTheFirstMatch) {
    // Past the first match the table is broken; only moving on may find out.
    std::string bytes = dbf::Table(Small(), {{{"1", "x", "0"}}, {{"2", "first", "0"}}, {{"3", "y", "0"}}, {{"2", "z", "0"}}});
    bytes[dbf::HeaderLength(Small()) + 2u * dbf::RecordLength(Small())] = '?';
    dir.Write("B.DBF", bytes);
    q.SQL.SetText("select PRF N from B where EKP = \"2\"");
    q.Open();
    EXPECT_EQ(q.FieldByName("N"), "first");
    EXPECT_THROW(q.Next(), tav::DbfFormatError);
}

TEST_F(TQueryTest, ErrorsNameWhatIsWrong) {
    q.SQL.SetText("select NOPE COR_NAME from RBR where EKP = \"1\"");
    EXPECT_NE(OpenError(q).find("Invalid field name NOPE"), std::string::npos);
    EXPECT_FALSE(q.Active());
    q.SQL.SetText("select EKP from RBR where NOPE2 = \"1\"");
    EXPECT_NE(OpenError(q).find("NOPE2"), std::string::npos);
    q.SQL.SetText("select EKP from MISSING");
    EXPECT_NE(OpenError(q).find("Table MISSING does not exist"), std::string::npos);
    q.SQL.SetText("update RBR set EKP = \"1\"");
    EXPECT_NE(OpenError(q).find("Local SQL"), std::string::npos);
    dir.Write("BAD.DBF", "this is not a table, it is a text file of some length");
    q.SQL.SetText("select EKP from BAD");
    EXPECT_NE(OpenError(q).find("not a dBASE table"), std::string::npos);
    EXPECT_FALSE(q.Active());
}

}  // namespace
