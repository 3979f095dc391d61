// The local SQL parser on arbitrary text, and the comparisons on what it parsed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Error.h"
#include "platform/localsql/LocalSql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tav::localsql;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SqlSelect q = ParseLocalSql(text);
        if (q.items.empty() || q.table.empty()) __builtin_trap();
        for (const auto& item : q.items)
            if (item.alias.empty()) __builtin_trap();
        if (q.where) {
            for (auto op : {SqlOperator::Equal, SqlOperator::Starting, SqlOperator::Containing})
                (void)SqlMatches(op, text, q.where->value);
        }
    } catch (const tav::Error&) {
    }
    return 0;
}
