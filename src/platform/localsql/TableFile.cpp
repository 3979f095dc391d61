#include "platform/localsql/TableFile.h"

#include <atomic>
#include <cstring>

namespace tav::localsql {
namespace {
std::atomic<std::uint64_t> bytesRead{0};
}  // namespace

std::uint64_t TableBytesRead() { return bytesRead.load(std::memory_order_relaxed); }
void CountTableBytesRead(std::uint64_t n) { bytesRead.fetch_add(n, std::memory_order_relaxed); }

std::size_t SystemFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < n) {
        const std::size_t got = ReadSome(offset + done, out + done, n - done);
        if (got == 0) break;
        done += got;
    }
    CountTableBytesRead(done);
    return done;
}

std::size_t MemoryBytes::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
    const std::size_t count = n < available ? n : available;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return count;
}

std::optional<std::string> FindFileIgnoringCase(const std::string& path) {
    FoundEntry found = FindEntryIgnoringCase(path);
    if (found.kind != EntryKind::File) return std::nullopt;
    return std::move(found.path);
}

}  // namespace tav::localsql
