#include <windows.h>

#include "platform/Error.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::localsql {
namespace {

bool IsLockError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

class Win32File final : public ByteSource {
public:
    Win32File(win32::UniqueFile file, std::uint64_t size, std::string path)
        : file_(std::move(file)), size_(size), path_(std::move(path)) {}
    std::uint64_t Size() const override { return size_; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t done = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        while (done < n) {
            const std::uint64_t at = offset + done;
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD chunk = static_cast<DWORD>((n - done) < (1u << 30) ? (n - done) : (1u << 30));
            DWORD got = 0;
            if (!ReadFile(file_.get(), out + done, chunk, &got, &where)) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF) break;
                if (IsLockError(error)) throw Error("Table file " + path_ + " is locked by another program");
                throw Error("Cannot read " + path_ + " at offset " + std::to_string(at) + " (error " +
                            std::to_string(error) + ")");
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

private:
    win32::UniqueFile file_;
    std::uint64_t size_;
    std::string path_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& path) {
    win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (IsLockError(error)) throw Error("Table file " + path + " is locked by another program");
        throw Error("Cannot open table file " + path + " (error " + std::to_string(error) + ")");
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw Error("Table file " + path + " is not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) throw Error("Cannot read table file " + path);
    return std::make_unique<Win32File>(std::move(file), static_cast<std::uint64_t>(size.QuadPart), path);
}

FoundEntry FindEntryIgnoringCase(const std::string& path) {
    // The file system already ignores case.
    if (path.empty()) return {};
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory : EntryKind::File, path};
}

}  // namespace tav::localsql
