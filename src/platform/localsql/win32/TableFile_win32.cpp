#include <windows.h>

#include "platform/Error.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/NativePath.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::localsql {
namespace {

bool IsLockError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

class Win32File final : public SystemFile {
public:
    Win32File(win32::UniqueFile file, std::uint64_t size, std::string path, std::optional<FileStamp> stamp)
        : SystemFile(size, std::move(path), stamp), file_(std::move(file)) {}

protected:
    std::size_t ReadSome(std::uint64_t offset, unsigned char* buffer, std::size_t n) override {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
        DWORD got = 0;
        if (ReadFile(file_.get(), buffer, chunk, &got, &where)) return got;
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        if (IsLockError(error)) throw Error("Table file " + path() + " is locked by another program");
        throw Error("Cannot read " + path() + " at offset " + std::to_string(offset) + " (error " +
                    std::to_string(error) + ")");
    }

private:
    win32::UniqueFile file_;
};

// FILETIME counts 100 ns from 1601; the stamp counts ns from 1970.
std::int64_t Nanoseconds(std::uint64_t ticks) {
    constexpr std::int64_t From1601To1970 = 116444736000000000LL;
    return (static_cast<std::int64_t>(ticks) - From1601To1970) * 100;
}
std::int64_t Nanoseconds(const FILETIME& t) {
    return Nanoseconds((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// From the handle, so that it describes the file that was opened; shares answer this too. A
// file system that gives no identity gives no stamp, and the table is then never remembered.
std::optional<FileStamp> StampOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
    FileStamp s;
    s.volume = info.dwVolumeSerialNumber;
    s.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    s.modified = Nanoseconds(info.ftLastWriteTime);
    s.created = Nanoseconds(info.ftCreationTime);
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        s.changed = Nanoseconds(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
    if (s.file == 0) return std::nullopt;
    return s;
}

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& path) {
    win32::UniqueFile file(CreateFileW(os::ToNativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (IsLockError(error)) throw Error("Table file " + path + " is locked by another program");
        throw Error("Cannot open table file " + path + " (error " + std::to_string(error) + ")");
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw Error("Table file " + path + " is not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) throw Error("Cannot read table file " + path);
    std::optional<FileStamp> stamp = StampOf(file.get());
    return std::make_unique<Win32File>(std::move(file), static_cast<std::uint64_t>(size.QuadPart), path, stamp);
}

FoundEntry FindEntryIgnoringCase(const std::string& path) {
    // The file system already ignores case.
    if (path.empty()) return {};
    const DWORD attributes = GetFileAttributesW(os::ToNativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory : EntryKind::File, path};
}

}  // namespace tav::localsql
