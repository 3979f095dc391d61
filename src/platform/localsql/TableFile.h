#pragma once
// Read-only access to a table file: its size fixed when it was opened and reads at an offset.
// The dBASE reader sees only ByteSource, so it runs on a file or on bytes in memory alike.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tav::localsql {

// What tells one state of a file from another without reading it, taken from the open handle:
// the file's identity, its size and its times (nanoseconds since 1970, UTC).
struct FileStamp {
    std::uint64_t volume = 0;  // device; Windows: the volume's serial number
    std::uint64_t file = 0;    // inode; Windows: the file index
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;  // status change (POSIX ctime, Windows ChangeTime); 0 when unknown
    std::int64_t created = 0;  // Windows only; 0 elsewhere
    bool operator==(const FileStamp&) const = default;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to n bytes at offset; fewer only at the end of the source. Raises on a read error.
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // The file's state when it was opened; nothing for bytes that are not a file.
    virtual std::optional<FileStamp> Stamp() const { return std::nullopt; }
};

// An open table file: its size and stamp as taken when it was opened, read at an offset until
// the whole count is read or the file ends. Each platform says how one read goes (ReadSome).
class SystemFile : public ByteSource {
public:
    SystemFile(std::uint64_t size, std::string path, std::optional<FileStamp> stamp)
        : size_(size), path_(std::move(path)), stamp_(stamp) {}
    std::uint64_t Size() const final { return size_; }
    std::optional<FileStamp> Stamp() const final { return stamp_; }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) final;

protected:
    // One read of at most n bytes at offset: the count read, 0 at the end of the file. Raises
    // tav::Error naming the file and the offset when the system refuses it.
    virtual std::size_t ReadSome(std::uint64_t offset, unsigned char* buffer, std::size_t n) = 0;
    const std::string& path() const { return path_; }

private:
    std::uint64_t size_;
    std::string path_;
    std::optional<FileStamp> stamp_;
};

// Bytes read from table files by this process so far, for the benchmarks and the tests.
std::uint64_t TableBytesRead();
void CountTableBytesRead(std::uint64_t n);

// Bytes in memory that the caller keeps alive.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

private:
    std::string_view bytes_;
};

// Opens a regular file for reading, shared with other readers and writers. Raises tav::Error naming
// the file when it is missing, not a regular file, locked by another program or unreadable.
std::unique_ptr<ByteSource> OpenTableFile(const std::string& path);

enum class EntryKind { Missing, File, Directory };
struct FoundEntry {
    EntryKind kind = EntryKind::Missing;
    std::string path;
};

// What lies at path, its last component matched without regard to ASCII case as a Windows file
// system matches it: a regular file before a folder, an exact match before other spellings.
FoundEntry FindEntryIgnoringCase(const std::string& path);

// The path of the regular file whose last component matches the last component of path without
// regard to ASCII case, as a Windows file system finds it; nothing when there is none. An exact
// match wins over others.
std::optional<std::string> FindFileIgnoringCase(const std::string& path);

}  // namespace tav::localsql
