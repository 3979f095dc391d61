#include "platform/localsql/DbfReader.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/Error.h"
#include "platform/data/Text.h"

namespace tav::localsql {
namespace {

constexpr std::uint32_t HeaderPrefix = 32;
constexpr std::uint32_t DescriptorSize = 32;
constexpr unsigned char DescriptorEnd = 0x0D;

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

bool KnownVersion(std::uint8_t v) {
    switch (v) {
        case 0x03:  // dBASE III, IV, FoxPro, Clipper without memo
        case 0x43:  // dBASE IV SQL table
        case 0x63:  // dBASE IV SQL system file
        case 0x83:  // dBASE III with memo
        case 0x8B:  // dBASE IV with memo
        case 0xCB:  // dBASE IV SQL table with memo
        case 0xE5:  // Clipper SMT memo
        case 0xF5:  // FoxPro 2 with memo
        case 0xFB:  // FoxBASE
        case 0x30:  // Visual FoxPro
        case 0x31:  // Visual FoxPro with autoincrement
        case 0x32:  // Visual FoxPro with varchar or varbinary
            return true;
        default:
            return false;
    }
}

std::string Hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v & 0xFFu);
    return b;
}

template <class T>
std::string Decimal(T v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

std::string Currency(std::int64_t v) {
    // Four implied decimals; the magnitude is taken unsigned so the smallest value has one too.
    const bool negative = v < 0;
    const std::uint64_t m = negative ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
    const std::string frac = Decimal(m % 10000);
    std::string text = negative ? "-" : "";
    text += Decimal(m / 10000);
    text += '.';
    text.append(4 - frac.size(), '0');
    return text + frac;
}

std::string DateTime(std::uint32_t julianDay, std::uint32_t ms) {
    if (julianDay == 0 && ms == 0) return {};
    // Julian day number to the Gregorian calendar (Fliegel and Van Flandern), in 64 bits.
    std::int64_t l = static_cast<std::int64_t>(julianDay) + 68569;
    const std::int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    const std::int64_t day = l - 2447 * j / 80;
    l = j / 11;
    const std::int64_t month = j + 2 - 12 * l;
    const std::int64_t year = 100 * (n - 49) + i + l;
    const std::uint32_t secs = (ms % 86400000u) / 1000u;
    char b[64];
    std::snprintf(b, sizeof b, "%04lld%02lld%02lld %02u:%02u:%02u", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), secs / 3600, secs / 60 % 60, secs % 60);
    return b;
}

}  // namespace

std::string DbfFieldText(const DbfField& field, std::string_view raw, bool visualFoxPro) {
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    switch (field.type) {
        case 'C':
        case 'V':
            return std::string(TrimPadding(raw));
        case 'N':
        case 'F':
        case 'D':
            return std::string(text::Trim(raw, PadBytes));
        case 'L': {
            const char c = raw.empty() ? ' ' : raw[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return "T";
            if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return "F";
            return {};
        }
        case 'I':
        case '+':
            if (raw.size() != 4) return {};
            return Decimal(static_cast<std::int32_t>(Le32(p)));
        case 'Y':
            if (raw.size() != 8) return {};
            return Currency(static_cast<std::int64_t>(Le64(p)));
        case 'B':
        case 'O': {
            if (field.type == 'B' && !visualFoxPro) return {};  // dBASE binary memo
            if (raw.size() != 8) return {};
            double d;
            const std::uint64_t bits = Le64(p);
            std::memcpy(&d, &bits, sizeof d);
            return Decimal(d);
        }
        case 'T':
            if (raw.size() != 8) return {};
            return DateTime(Le32(p), Le32(p + 4));
        default:
            return {};  // memos, pictures, OLE, blobs, null flags
    }
}

DbfReader::DbfReader(const std::string& path) : DbfReader(OpenTableFile(path), path) {}

DbfReader::DbfReader(std::unique_ptr<ByteSource> source, std::string fileName)
    : source_(std::move(source)), fileName_(std::move(fileName)) {
    ReadHeader();
}

void DbfReader::Fail(std::uint64_t offset, const std::string& what) const {
    throw DbfFormatError(fileName_ + ": " + what + " (offset " + std::to_string(offset) + ")");
}

void DbfReader::ReadHeader() {
    const std::uint64_t size = source_->Size();
    if (size < HeaderPrefix)
        Fail(0, "not a dBASE table: " + std::to_string(size) + " bytes, too short for a header");
    unsigned char prefix[HeaderPrefix];
    if (source_->ReadAt(0, prefix, HeaderPrefix) != HeaderPrefix) Fail(0, "the file ends inside the header");
    version_ = prefix[0];
    if (version_ == 0x04) Fail(0, "dBASE 7 tables are not supported");
    if (!KnownVersion(version_)) Fail(0, "not a dBASE table: unknown version byte " + Hex(version_));
    recordCount_ = Le32(prefix + 4);
    headerLength_ = Le16(prefix + 8);
    recordLength_ = Le16(prefix + 10);

    if (headerLength_ < HeaderPrefix + DescriptorSize + 1)
        Fail(8, "header length " + std::to_string(headerLength_) + " leaves no room for a field descriptor");
    if (headerLength_ > size)
        Fail(8, "header length " + std::to_string(headerLength_) + " is larger than the file (" +
                    std::to_string(size) + " bytes)");
    if (recordLength_ < 2) Fail(10, "record length " + std::to_string(recordLength_) + " leaves no room for a field");

    header_.resize(headerLength_);
    std::vector<unsigned char>& header = header_;
    if (source_->ReadAt(0, header.data(), header.size()) != header.size()) Fail(size, "the file ends inside the header");

    std::uint32_t at = HeaderPrefix;
    std::uint32_t offset = 1;  // byte 0 of a record is its deleted flag
    for (;;) {
        if (at >= headerLength_)
            Fail(at, "the field descriptors run past the header length " + std::to_string(headerLength_) +
                         " without their terminator 0x0D");
        if (header[at] == DescriptorEnd) break;
        if (at + DescriptorSize > headerLength_)
            Fail(at, "field descriptor " + std::to_string(fields_.size() + 1) + " runs past the header length " +
                         std::to_string(headerLength_));
        ParseField(header.data() + at, at, offset);
        at += DescriptorSize;
    }
    if (fields_.empty()) Fail(at, "the table has no fields");
    if (offset > recordLength_)
        Fail(10, "the fields take " + std::to_string(offset) + " bytes but the record length is " +
                     std::to_string(recordLength_));
    const std::uint64_t room = (size - headerLength_) / recordLength_;
    if (recordCount_ > room)
        Fail(4, "record count " + std::to_string(recordCount_) + " is larger than the file holds (" +
                    std::to_string(room) + " records of " + std::to_string(recordLength_) + " bytes after the header)");
    // Space for more records after the counted ones is damage only when it starts like a record:
    // some writers leave a block of padding behind the end marker.
    if (room > recordCount_) {
        unsigned char flag = 0;
        const std::uint64_t at = headerLength_ + static_cast<std::uint64_t>(recordCount_) * recordLength_;
        if (source_->ReadAt(at, &flag, 1) == 1 && (flag == ' ' || flag == '*')) uncounted_ = room - recordCount_;
    }
}

bool DbfReader::FieldReadable(int field) const {
    switch (fields_.at(static_cast<std::size_t>(field)).type) {
        case 'C':
        case 'V':
        case 'N':
        case 'F':
        case 'D':
        case 'L':
        case 'I':
        case '+':
        case 'Y':
        case 'T':
        case 'O':
            return true;
        case 'B':
            return IsVisualFoxPro();
        default:
            return false;
    }
}

std::optional<std::string> UncountedRecordsWarning(const DbfReader& table) {
    if (table.UncountedRecords() == 0) return std::nullopt;
    return table.FileName() + ": the file holds " + std::to_string(table.UncountedRecords()) +
           " more records than the " + std::to_string(table.RecordCount()) +
           " its header counts; they are not searched";
}

std::optional<std::string> UnreadableFieldWarning(const DbfReader& table, int field) {
    if (table.FieldReadable(field)) return std::nullopt;
    const DbfField& f = table.Fields().at(static_cast<std::size_t>(field));
    return table.FileName() + ": column " + f.name + " has the type " + std::string(1, f.type) +
           ", which this reader cannot read; it matches no number";
}

void DbfReader::ParseField(const unsigned char* d, std::uint32_t at, std::uint32_t& offset) {
    const std::string number = "field " + std::to_string(fields_.size() + 1);
    std::size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    std::string_view name(reinterpret_cast<const char*>(d), n);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) Fail(at, number + " has no name");
    for (unsigned char c : name)
        if (c < 0x21 || c == 0x7F) Fail(at, number + " has a name that is not text");

    DbfField f{std::string(name), static_cast<char>(d[11]), d[16], d[17], offset};
    const std::string label = "field " + f.name;
    // Character fields past 255 bytes keep the high byte of their length in the decimals byte.
    if (f.type == 'C') {
        f.length = static_cast<std::uint16_t>(d[16] | (d[17] << 8));
        f.decimals = 0;
    }
    auto require = [&](bool ok) {
        if (!ok) Fail(at, label + " of type " + std::string(1, f.type) + " has an impossible length " + std::to_string(f.length));
    };
    const bool vfp = IsVisualFoxPro();
    switch (f.type) {
        case 'C': require(f.length >= 1); break;
        case 'V':
        case 'Q': require(f.length >= 1 && f.length <= 255); break;
        case 'N':
        case 'F': require(f.length >= 1 && f.length <= 64); break;
        case 'D': require(f.length == 8); break;
        case 'L': require(f.length == 1); break;
        case 'M':
        case 'G':
        case 'P': require(f.length == 10 || f.length == 4); break;
        case 'B': require(vfp ? f.length == 8 : (f.length == 10 || f.length == 4)); break;
        case 'W':
        case 'I':
        case '+': require(f.length == 4); break;
        case 'Y':
        case 'T':
        case 'O':
        case '@': require(f.length == 8); break;
        case '0': require(f.length >= 1); break;
        default:
            Fail(at, label + " has an unknown type " + Hex(static_cast<unsigned char>(f.type)));
    }
    offset += f.length;
    if (offset > 0xFFFFu) Fail(at, label + " runs past the longest possible record");
    fields_.push_back(std::move(f));
}

int DbfReader::FindField(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (text::SameTextAscii(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

void DbfReader::LoadBlock() {
    const std::uint32_t perBlock = static_cast<std::uint32_t>(BlockSize / recordLength_ ? BlockSize / recordLength_ : 1);
    const std::uint32_t count = recordCount_ - next_ < perBlock ? recordCount_ - next_ : perBlock;
    const std::size_t bytes = static_cast<std::size_t>(count) * recordLength_;
    if (block_.size() < bytes) block_.resize(bytes);
    const std::uint64_t from = headerLength_ + static_cast<std::uint64_t>(next_) * recordLength_;
    const std::size_t got = source_->ReadAt(from, block_.data(), bytes);
    if (got < bytes)
        Fail(from + got, "the file ends inside record " + std::to_string(next_ + got / recordLength_ + 1) + " of " +
                             std::to_string(recordCount_));
    blockFirst_ = next_;
    blockCount_ = count;
}

void DbfReader::BadFlag(std::uint32_t number, unsigned char flag) const {
    Fail(headerLength_ + static_cast<std::uint64_t>(number) * recordLength_,
         "record " + std::to_string(number + 1) + " has the unknown deleted flag " + Hex(flag));
}

bool DbfReader::Next() {
    return NextWhere([](const unsigned char*) { return true; }, [](std::uint32_t, const unsigned char*) {});
}

bool DbfReader::ReadRecord(std::uint32_t number) {
    if (number >= recordCount_) throw Error(fileName_ + ": no record " + std::to_string(number + 1));
    if (block_.size() < recordLength_) block_.resize(recordLength_);
    const std::uint64_t from = headerLength_ + static_cast<std::uint64_t>(number) * recordLength_;
    const std::size_t got = source_->ReadAt(from, block_.data(), recordLength_);
    if (got < recordLength_) Fail(from + got, "the file ends inside record " + std::to_string(number + 1));
    blockFirst_ = number;
    blockCount_ = 1;
    next_ = number + 1;
    currentNo_ = number;
    current_ = block_[0] == ' ' ? block_.data() : nullptr;
    return current_ != nullptr;
}

bool DbfReader::CurrentEquals(int field, std::string_view value) const {
    const std::string_view bytes = FieldBytes(field);
    return PaddedEqual(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), value);
}

void DbfReader::Rewind() {
    next_ = 0;
    current_ = nullptr;
}

std::string_view DbfReader::FieldBytes(int field) const {
    if (current_ == nullptr) throw Error(fileName_ + ": no current record");
    const DbfField& f = fields_.at(static_cast<std::size_t>(field));
    return {reinterpret_cast<const char*>(current_) + f.offset, f.length};
}

std::string DbfReader::FieldText(int field) const {
    return DbfFieldText(fields_.at(static_cast<std::size_t>(field)), FieldBytes(field), IsVisualFoxPro());
}

std::uint64_t DbfReader::RecordOffset() const {
    return headerLength_ + static_cast<std::uint64_t>(currentNo_) * recordLength_;
}

}  // namespace tav::localsql
