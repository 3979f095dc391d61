#include "platform/localsql/KeyIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace tav::localsql {
namespace {

constexpr std::uint32_t None = 0xFFFFFFFFu;
constexpr std::uint32_t MinBuckets = 1u << 8;
constexpr std::uint32_t MaxBuckets = 1u << 20;
constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t Highs = 0x8080808080808080ull;

std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t Round(std::uint64_t h, std::uint64_t w) { return std::rotl((h ^ w) * 0x9E3779B97F4A7C15ull, 31); }

std::uint64_t Finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// The hash of the bytes as they are, and whether a zero byte is among them. Fields of 8 bytes or
// more are read in words, the last one overlapping the one before.
std::uint64_t HashBytes(const unsigned char* p, std::size_t n, bool& zero) {
    std::uint64_t h = (n + 1) * 0xC2B2AE3D27D4EB4Full;
    std::uint64_t seen = 0;
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 < n; i += 8) {
            const std::uint64_t w = Load8(p + i);
            seen |= (w - Ones) & ~w;
            h = Round(h, w);
        }
        const std::uint64_t w = Load8(p + n - 8);
        seen |= (w - Ones) & ~w;
        h = Round(h, w);
        zero = (seen & Highs) != 0;
    } else {
        std::uint64_t w = 0;
        zero = false;
        for (std::size_t i = 0; i < n; ++i) {
            zero = zero || p[i] == 0;
            w |= static_cast<std::uint64_t>(p[i]) << (8 * i);
        }
        h = Round(h, w);
    }
    return Finish(h);
}

}  // namespace

std::uint64_t KeyHash(const unsigned char* bytes, std::size_t width) {
    bool zero = false;
    const std::uint64_t h = HashBytes(bytes, width, zero);
    if (!zero) return h;
    // Some writers pad with zero bytes: hashed as the blanks they stand for.
    std::string blanks(reinterpret_cast<const char*>(bytes), width);
    for (char& c : blanks)
        if (c == '\0') c = ' ';
    return HashBytes(reinterpret_cast<const unsigned char*>(blanks.data()), width, zero);
}

KeyIndex::KeyIndex(std::vector<Key> keys, std::uint32_t records) : records_(records) {
    const std::uint32_t buckets = std::clamp(std::bit_ceil(records), MinBuckets, MaxBuckets);
    mask_ = buckets - 1;
    for (const Key& key : keys)
        columns_.push_back({key, std::vector<std::uint32_t>(buckets, None),
                            std::make_unique_for_overwrite<std::uint32_t[]>(records),
                            std::make_unique_for_overwrite<std::uint16_t[]>(records)});
}

void KeyIndex::Add(std::uint32_t number, const unsigned char* record) {
    if (number < covered_ || number >= records_) return;  // never twice: a chain must not loop
    for (Column& c : columns_) {
        const std::uint64_t h = KeyHash(record + c.key.offset, c.key.width);
        std::uint32_t& head = c.head[static_cast<std::uint32_t>(h) & mask_];
        c.next[number] = head;
        c.tag[number] = static_cast<std::uint16_t>(h >> 48);
        head = number;
    }
    covered_ = number + 1;
}

void KeyIndex::CoverTo(std::uint32_t end) {
    if (end > covered_) covered_ = end < records_ ? end : records_;
}

std::vector<std::uint32_t> KeyIndex::Candidates(std::size_t k, std::string_view value) const {
    const Column& c = columns_.at(k);
    std::vector<std::uint32_t> found;
    if (value.size() > c.key.width) return found;
    std::string padded(value);
    padded.resize(c.key.width, ' ');
    const std::uint64_t h = KeyHash(reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
    const auto tag = static_cast<std::uint16_t>(h >> 48);
    for (std::uint32_t n = c.head[static_cast<std::uint32_t>(h) & mask_]; n != None; n = c.next[n])
        if (c.tag[n] == tag) found.push_back(n);
    // Chains run from the latest record back.
    return {found.rbegin(), found.rend()};
}

std::size_t KeyIndex::Bytes() const {
    std::size_t n = 0;
    for (const Column& c : columns_)
        n += c.head.size() * sizeof(std::uint32_t) + std::size_t{records_} * (sizeof(std::uint32_t) + sizeof(std::uint16_t));
    return n;
}

}  // namespace tav::localsql
