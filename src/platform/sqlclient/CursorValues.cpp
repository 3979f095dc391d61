// The cursor's value conversions: fetched columns to text and values, parameters to the input
// descriptors.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/data/Text.h"
#include "platform/sqlclient/Cursor.h"

namespace tav::sqlclient {

using namespace detail;

namespace {

std::string Pad2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}
std::string DateText(const tm& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return b;
}
std::string TimeText(const tm& t) { return Pad2(t.tm_hour) + ":" + Pad2(t.tm_min) + ":" + Pad2(t.tm_sec); }

std::string ScaledText(std::int64_t v, int scale) {
    if (scale >= 0) {
        std::string s = std::to_string(v);
        if (v != 0) s.append(static_cast<std::size_t>(scale), '0');
        return s;
    }
    const bool negative = v < 0;
    // Through unsigned so the most negative value has a magnitude.
    std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = std::to_string(mag);
    const std::size_t places = static_cast<std::size_t>(-scale);
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    digits.insert(digits.size() - places, 1, '.');
    return negative ? "-" + digits : digits;
}

}  // namespace

std::optional<std::string> Cursor::Text(int i) {
    if (!cached_.empty()) return cached_[static_cast<std::size_t>(i)];
    if (IsNull(i)) return std::nullopt;
    return ReadText(i);
}

Variant Cursor::Value(int i) {
    auto text = Text(i);
    if (!text) return std::monostate{};
    const XSQLVAR& v = out_->sqlvar[i];
    switch (v.sqltype & ~1) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (v.sqlscale == 0) return static_cast<std::int64_t>(std::stoll(*text));
            return *text;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return std::stod(*text);
        default: return *text;
    }
}

std::string Cursor::ReadText(int i) {
    const XSQLVAR& v = out_->sqlvar[i];
    const char* d = v.sqldata;
    const short type = static_cast<short>(v.sqltype & ~1);
    switch (type) {
        case SQL_TEXT: {
            const std::string_view t(d, static_cast<std::size_t>(v.sqllen));
            return std::string(trim_ ? text::TrimRight(t) : t);
        }
        case SQL_VARYING: {
            ISC_SHORT len;
            std::memcpy(&len, d, sizeof len);
            if (len < 0 || len > v.sqllen) throw Error("The server sent a text longer than its column " + ColumnName(i));
            return std::string(d + sizeof len, static_cast<std::size_t>(len));
        }
        case SQL_SHORT: {
            ISC_SHORT x;
            std::memcpy(&x, d, sizeof x);
            return ScaledText(x, v.sqlscale);
        }
        case SQL_LONG: {
            ISC_LONG x;
            std::memcpy(&x, d, sizeof x);
            return ScaledText(x, v.sqlscale);
        }
        case SQL_INT64: {
            ISC_INT64 x;
            std::memcpy(&x, d, sizeof x);
            return ScaledText(x, v.sqlscale);
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, d, sizeof x);
            char b[40];
            std::snprintf(b, sizeof b, "%.7g", static_cast<double>(x));
            return b;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, d, sizeof x);
            char b[40];
            std::snprintf(b, sizeof b, "%.15g", x);
            return b;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, d, sizeof x);
            tm t{};
            s_.Api().isc_decode_sql_date(&x, &t);
            return DateText(t);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, d, sizeof x);
            tm t{};
            s_.Api().isc_decode_sql_time(&x, &t);
            return TimeText(t);
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, d, sizeof x);
            tm t{};
            s_.Api().isc_decode_timestamp(&x, &t);
            return DateText(t) + " " + TimeText(t);
        }
        case SQL_BOOLEAN: return d[0] ? "True" : "False";
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, d, sizeof id);
            return ReadBlob(id);
        }
        default: throw Error("Unsupported column type in " + ColumnName(i));
    }
}

void Cursor::Bind(const std::vector<const TParam*>& values) {
    const int n = in_->sqld;
    if (static_cast<int>(values.size()) != n)
        throw Error("The statement takes " + std::to_string(n) + " parameters, " + std::to_string(values.size()) + " given");
    inputs_.assign(static_cast<std::size_t>(n), {});
    inIndicators_.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = in_->sqlvar[i];
        auto& buf = inputs_[static_cast<std::size_t>(i)];
        short& ind = inIndicators_[static_cast<std::size_t>(i)];
        const TParam& p = *values[static_cast<std::size_t>(i)];
        const short described = static_cast<short>(v.sqltype & ~1);
        v.sqlind = &ind;
        if (p.IsNull()) {
            ind = -1;
            buf.assign(16, 0);
            v.sqldata = buf.data();
            v.sqltype = static_cast<ISC_SHORT>(described | 1);
            continue;
        }
        ind = 0;
        if (described == SQL_BLOB) {
            buf.assign(sizeof(ISC_QUAD) + sizeof(double), 0);  // filled by BindBlobs
            v.sqldata = AlignedData(buf);
            v.sqltype = SQL_BLOB | 1;
            continue;
        }
        if (const auto* i64 = std::get_if<std::int64_t>(&p.Value())) {
            buf.assign(sizeof(ISC_INT64) + sizeof(double), 0);
            v.sqldata = AlignedData(buf);
            std::memcpy(v.sqldata, i64, sizeof(ISC_INT64));
            v.sqltype = SQL_INT64 | 1;
            v.sqlscale = 0;
            v.sqllen = sizeof(ISC_INT64);
        } else if (const auto* dbl = std::get_if<double>(&p.Value())) {
            buf.assign(sizeof(double) * 2, 0);
            v.sqldata = AlignedData(buf);
            std::memcpy(v.sqldata, dbl, sizeof(double));
            v.sqltype = SQL_DOUBLE | 1;
            v.sqlscale = 0;
            v.sqllen = sizeof(double);
        } else {
            const std::string& text = std::get<std::string>(p.Value());
            if (text.size() > 32767) throw Error("The value of parameter " + p.Name() + " is too long");
            buf.assign(text.begin(), text.end());
            buf.push_back('\0');
            v.sqldata = buf.data();
            if (described != SQL_TEXT && described != SQL_VARYING) v.sqlsubtype = 0;
            v.sqltype = SQL_TEXT | 1;
            v.sqlscale = 0;
            v.sqllen = static_cast<ISC_SHORT>(text.size());
        }
    }
}

}  // namespace tav::sqlclient
