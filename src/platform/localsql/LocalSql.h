#pragma once
// The local SQL that the taxes register is queried with:
//   select [distinct] item [, item ...] from TABLE [where COLUMN op "text"]
// where an item is a column or a double-quoted string constant, each followed by its alias
// (optionally after AS; a column without one keeps its name), op is =, starting [with] or
// containing, and "" inside a string stands for one double quote. Keywords ignore case.
// Anything else is refused with tav::Error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::localsql {

struct SqlItem {
    bool constant = false;
    std::string text;  // the column name, or the constant's value
    std::string alias;
};

enum class SqlOperator { Equal, Starting, Containing };

struct SqlCondition {
    std::string column;
    SqlOperator op = SqlOperator::Equal;
    std::string value;
};

struct SqlSelect {
    bool distinct = false;
    std::vector<SqlItem> items;
    std::string table;
    std::optional<SqlCondition> where;
};

SqlSelect ParseLocalSql(std::string_view text);

// Comparison of a character column's bytes with a constant. Equal and Starting compare bytes
// exactly; Containing ignores the case of Latin and Cyrillic (Windows-1251) letters. Trailing
// blanks of both sides do not count for Equal, nor trailing blanks of the column for the others.
bool SqlMatches(SqlOperator op, std::string_view column, std::string_view value);

}  // namespace tav::localsql
