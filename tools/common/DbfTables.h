#pragma once
// Writes dBASE tables for the tests, the benchmarks and the demo, in the header variants that dBASE III and IV,
// FoxPro and Visual FoxPro write. Header and records come apart, so a benchmark can stream a
// large table to a file and a test can build a small one in memory and spoil it on purpose.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavtools::dbf {

struct Field {
    std::string name;
    char type = 'C';
    std::uint16_t length = 10;
    std::uint8_t decimals = 0;
};

struct Layout {
    std::uint8_t version = 0x03;
    std::uint8_t languageDriver = 0xC9;  // Russian Windows, code page 1251
    std::vector<Field> fields;
    std::uint16_t padding = 0;  // bytes between the terminator (or FoxPro's backlink) and the records
};

inline bool IsVisualFoxPro(const Layout& l) { return l.version == 0x30 || l.version == 0x31 || l.version == 0x32; }

inline std::uint16_t RecordLength(const Layout& l) {
    unsigned n = 1;
    for (const auto& f : l.fields) n += f.length;
    return static_cast<std::uint16_t>(n);
}

inline std::uint16_t HeaderLength(const Layout& l) {
    return static_cast<std::uint16_t>(32 + 32 * l.fields.size() + 1 + (IsVisualFoxPro(l) ? 263 : 0) + l.padding);
}

inline void PutLe(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string Header(const Layout& l, std::uint32_t records) {
    std::string h(HeaderLength(l), '\0');
    h[0] = static_cast<char>(l.version);
    h[1] = 126;  // last update 2026-12-22
    h[2] = 12;
    h[3] = 22;
    PutLe(h, 4, records, 4);
    PutLe(h, 8, HeaderLength(l), 2);
    PutLe(h, 10, RecordLength(l), 2);
    h[29] = static_cast<char>(l.languageDriver);
    std::uint32_t offset = 1;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const Field& f = l.fields[i];
        const std::size_t d = 32 + 32 * i;
        h.replace(d, f.name.size() < 10 ? f.name.size() : 10, f.name.substr(0, 10));
        h[d + 11] = f.type;
        PutLe(h, d + 12, IsVisualFoxPro(l) ? offset : 0, 4);
        // Character fields past 255 bytes carry the length's high byte in the decimals byte.
        h[d + 16] = static_cast<char>(f.length & 0xFF);
        h[d + 17] = static_cast<char>(f.type == 'C' ? (f.length >> 8) : f.decimals);
        offset += f.length;
    }
    h[32 + 32 * l.fields.size()] = 0x0D;
    return h;
}

// Values in field order: character fields left-aligned and blank-padded, numbers right-aligned,
// dates and logicals as written; for M the memo block number, for I a decimal integer.
inline std::string Record(const Layout& l, const std::vector<std::string>& values, bool deleted = false) {
    std::string r(RecordLength(l), ' ');
    r[0] = deleted ? '*' : ' ';
    std::size_t pos = 1;
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const Field& f = l.fields[i];
        const std::string v = i < values.size() ? values[i] : std::string();
        const std::size_t n = v.size() < f.length ? v.size() : f.length;
        if (f.type == 'I' || (f.type == 'M' && f.length == 4)) {
            PutLe(r, pos, static_cast<std::uint32_t>(std::stol(v.empty() ? "0" : v)), 4);
        } else if (f.type == 'N' || f.type == 'F' || (f.type == 'M' && f.length == 10)) {
            r.replace(pos + f.length - n, n, v.substr(0, n));
        } else {
            r.replace(pos, n, v.substr(0, n));
        }
        pos += f.length;
    }
    return r;
}

struct Row {
    std::vector<std::string> values;
    bool deleted = false;
};

inline std::string Table(const Layout& l, const std::vector<Row>& rows, bool endMarker = true) {
    std::string t = Header(l, static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows) t += Record(l, row.values, row.deleted);
    if (endMarker) t += '\x1A';
    return t;
}

// The taxes register's columns and a few more, as a register has them.
inline Layout Register(std::uint8_t version = 0x03) {
    Layout l;
    l.version = version;
    l.fields = {{"EKP", 'C', 13},   {"EGNP", 'C', 10},  {"IMEFP", 'C', 60},     {"ADRF2", 'C', 30},
                {"ADRF1", 'C', 60}, {"TELF", 'C', 20},  {"PRF", 'C', 60},       {"PK", 'C', 4},
                {"DATR", 'D', 8},   {"SUMA", 'N', 12, 2}, {"AKTIVEN", 'L', 1}, {"BELEJKA", 'C', 40}};
    return l;
}

}  // namespace tavtools::dbf

namespace tavtest {
namespace dbf = tavtools::dbf;
}  // namespace tavtest
