/*
 * Checks ParseLocalSql and SqlMatches on plain strings, without opening a table. The parser turns
 * a statement into a SqlSelect: columns or constants with their aliases, a table name and at most
 * one condition. Anything outside that small grammar throws a tav::Error. SqlMatches applies the
 * condition's operator to a column's text and a value, and each operator has its own rules for
 * blanks and letter case.
 */
#include "platform/localsql/LocalSql.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;
using namespace tav::localsql;

namespace {

// A Windows-1251 literal as a string; through a plain function, which clang 14 needs (it crashes
// when a literal of the operator template initialises a std::string directly).
std::string Cp(std::string_view s) { return std::string(s); }

TEST(LocalSql, ParsesTheRegisterStatements) {
    const SqlSelect q = ParseLocalSql(
        "select IMEFP COR_NAME, ADRF2 COR_CITY, ADRF1 COR_ADDR, TELF COR_PHONE, \" \" COR_MOBPHONE, \" \" COR_EMAIL, "
        "\" \" COR_PASPDATA, PRF COR_MOLNAME, PK COR_PCODE   from RBR where EKP  =  \"12\"\"34\"\r\n");
    EXPECT_FALSE(q.distinct);
    ASSERT_EQ(q.items.size(), 9u);
    EXPECT_FALSE(q.items[0].constant);
    EXPECT_EQ(q.items[0].text, "IMEFP");
    EXPECT_EQ(q.items[0].alias, "COR_NAME");
    // Double quotes enclose a string constant here, not a column name.
    EXPECT_TRUE(q.items[4].constant);
    EXPECT_EQ(q.items[4].text, " ");
    EXPECT_EQ(q.items[4].alias, "COR_MOBPHONE");
    EXPECT_EQ(q.table, "RBR");
    ASSERT_TRUE(q.where.has_value());
    EXPECT_EQ(q.where->column, "EKP");
    EXPECT_EQ(q.where->op, SqlOperator::Equal);
    // A doubled quote inside a constant stands for one quote.
    EXPECT_EQ(q.where->value, "12\"34");

    const SqlSelect d = ParseLocalSql("SELECT DISTINCT PRF COR_NAME, \" \" COR_CITY FROM rbr WHERE EGNP = \"\"");
    EXPECT_TRUE(d.distinct);
    EXPECT_EQ(d.table, "rbr");
    // An empty constant is a valid value, and the condition is still present.
    EXPECT_EQ(d.where->value, "");
}

TEST(LocalSql, OperatorsAliasesAndKeywordCase) {
    EXPECT_EQ(ParseLocalSql("Select A from T Where A starting \"1\"").where->op, SqlOperator::Starting);
    EXPECT_EQ(ParseLocalSql("select A from T where A STARTING WITH \"1\"").where->op, SqlOperator::Starting);
    EXPECT_EQ(ParseLocalSql("select A from T where A containing \"1\"").where->op, SqlOperator::Containing);
    const SqlSelect q = ParseLocalSql("select A as X, B, \"k\" AS Y from T");
    EXPECT_EQ(q.items[0].alias, "X");
    // A column without an alias goes by its own name; a constant has none, so it must be given
    // one.
    EXPECT_EQ(q.items[1].alias, "B");
    EXPECT_EQ(q.items[2].alias, "Y");
    EXPECT_FALSE(q.where.has_value());
}

TEST(LocalSql, RefusesWhatItDoesNotKnow) {
    // Keywords do not pass as names, so a from straight after select or as is reported as a
    // missing name. Table names take neither dots nor path separators. Positions in the messages
    // count from 1.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "expected select"},
        {"delete from RBR", "expected select at position 1, found 'delete'"},
        {"select from RBR", "expected a column name"},
        {"select * from RBR", "found '*'"},
        {"select EKP from", "expected a table name"},
        {"select EKP, from RBR", "expected a column name"},
        {"select \"x\" from RBR", "expected an alias"},
        {"select EKP as from RBR", "expected an alias"},
        {"select EKP from RBR where", "expected a column name"},
        {"select EKP from RBR where EKP like \"1\"", "expected =, starting or containing"},
        {"select EKP from RBR where EKP = 1", "expected a string constant"},
        {"select EKP from RBR where EKP = '1'", "found '''"},
        {"select EKP from RBR where EKP = \"1", "has no closing double quote"},
        {"select EKP from RBR where EKP = \"1\" or EKP = \"2\"", "expected the end of the statement"},
        {"select EKP from RBR where EKP = \"1\";", "found ';'"},
        {"select EKP from RBR order by EKP", "expected the end of the statement"},
        {"select EKP from ..\\RBR", "expected a table name"},
        {"select EKP from RBR.DBF", "found '.'"},
    };
    for (const auto& [sql, message] : cases) {
        SCOPED_TRACE(sql);
        try {
            ParseLocalSql(sql);
            // Unlike FAIL, this does not leave the test, so the remaining statements are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const tav::Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            // rfind with position 0 can match only at the start, so this demands the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Local SQL: ", 0), 0u) << e.what();
        }
    }
}

TEST(LocalSql, Comparisons) {
    // The names are Windows-1251 bytes, so matching them in another case needs folding of Cyrillic
    // letters, not just ASCII.
    const std::string ivan = Cp(u8"Иван Петров"_cp);
    const std::string petr = Cp(u8"ПЕТР"_cp);
    struct Case {
        SqlOperator op;
        std::string column, value;
        bool match;
    };
    // Equal ignores trailing blanks on both sides, but leading blanks and case count. Starting
    // respects case too, while Containing ignores it. Containing drops the column's trailing
    // blanks but keeps those of the value, so "2127 " is not found in "121212127  ". An empty
    // value equals an all-blank column and is contained in any text.
    const std::vector<Case> cases = {
        {SqlOperator::Equal, "121212127    ", "121212127", true},
        {SqlOperator::Equal, "121212127", "121212127  ", true},
        {SqlOperator::Equal, "1212121270", "121212127", false},
        {SqlOperator::Equal, " 121212127", "121212127", false},
        {SqlOperator::Equal, "abc", "ABC", false},
        {SqlOperator::Equal, "          ", "", true},
        {SqlOperator::Equal, ivan + "   ", ivan, true},
        {SqlOperator::Starting, "121212127  ", "1212", true},
        {SqlOperator::Starting, "121212127  ", "2121", false},
        {SqlOperator::Starting, "abc", "AB", false},
        {SqlOperator::Containing, "121212127  ", "2127", true},
        {SqlOperator::Containing, "121212127  ", "2127 ", false},
        {SqlOperator::Containing, "xAbCx", "abc", true},
        {SqlOperator::Containing, ivan, petr, true},
        {SqlOperator::Containing, "ab", "abc", false},
        {SqlOperator::Containing, "ab", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column + " / " + c.value);
        EXPECT_EQ(SqlMatches(c.op, c.column, c.value), c.match);
    }
}

}  // namespace
