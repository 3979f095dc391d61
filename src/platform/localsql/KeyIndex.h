#pragma once
// What a scan of a table keeps of its key columns, so that a later equality search on the same
// table reads only the records that may hold its value. Per key column: a table of bucket heads
// (at most 2^20 of 4 bytes), and per record a 16-bit tag of the value's hash and a link to the
// record before it in the same bucket (6 bytes). Built in file order, and only as far as the scans
// that fed it have read (Covered), so a scan that stops at its first match still adds what it read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tav::localsql {

class KeyIndex {
public:
    struct Key {
        std::uint32_t offset;  // in the record
        std::uint32_t width;
        bool operator==(const Key&) const = default;
    };

    KeyIndex(std::vector<Key> keys, std::uint32_t records);

    // Records below this number have been seen: the live ones are in the index.
    std::uint32_t Covered() const { return covered_; }
    // Adds a live record whose number is Covered() or above.
    void Add(std::uint32_t number, const unsigned char* record);
    // Records below end that were not added are deleted ones.
    void CoverTo(std::uint32_t end);
    // The covered records whose key k may hold value (trailing blanks and zero bytes of either
    // side not counting), in file order. The caller checks each on its bytes: a hash tells
    // values apart only almost always.
    std::vector<std::uint32_t> Candidates(std::size_t k, std::string_view value) const;
    std::size_t Bytes() const;

private:
    struct Column {
        Key key;
        std::vector<std::uint32_t> head;
        std::unique_ptr<std::uint32_t[]> next;
        std::unique_ptr<std::uint16_t[]> tag;
    };
    std::vector<Column> columns_;
    std::uint32_t records_;
    std::uint32_t mask_;
    std::uint32_t covered_ = 0;
};

// The hash of a character field's bytes, zero bytes counting as blanks; the same for a value
// padded with blanks to the field's width.
std::uint64_t KeyHash(const unsigned char* bytes, std::size_t width);

}  // namespace tav::localsql
