// The local SQL parser on arbitrary text, and the comparisons on what it parsed.
#include <string_view>

#include "FuzzTargets.h"
#include "platform/Error.h"
#include "platform/localsql/LocalSql.h"

int tav::fuzz::LocalSql(const std::uint8_t* data, std::size_t size) {
    using namespace tav::localsql;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SqlSelect q = ParseLocalSql(text);
        Require(!q.items.empty() && !q.table.empty(), "a statement without items or table was accepted");
        for (const auto& item : q.items) Require(!item.alias.empty(), "an item without an alias was accepted");
        if (q.where) {
            for (auto op : {SqlOperator::Equal, SqlOperator::Starting, SqlOperator::Containing})
                (void)SqlMatches(op, text, q.where->value);
        }
    } catch (const tav::Error&) {
    }
    return 0;
}

TAV_FUZZ_ENTRY(tav::fuzz::LocalSql)
