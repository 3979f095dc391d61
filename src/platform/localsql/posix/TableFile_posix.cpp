#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/data/Text.h"
#include "platform/UniqueHandle.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/NativePath.h"
#include "platform/os/posix/UniqueFd.h"

namespace tav::localsql {
namespace {

using os::UniqueFd;

struct DirTraits {
    using pointer = DIR*;
    static constexpr DIR* Invalid() noexcept { return nullptr; }
    static void Close(DIR* d) noexcept { ::closedir(d); }
};
using UniqueDir = UniqueHandle<DirTraits>;

std::string Reason(int error) { return std::strerror(error); }

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.volume = static_cast<std::uint64_t>(st.st_dev);
    stamp.file = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modified = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    return stamp;
}

class PosixFile final : public SystemFile {
public:
    PosixFile(UniqueFd fd, const struct stat& st, std::string path)
        : SystemFile(static_cast<std::uint64_t>(st.st_size), std::move(path), StampOf(st)), fd_(std::move(fd)) {}

protected:
    std::size_t ReadSome(std::uint64_t offset, unsigned char* buffer, std::size_t n) override {
        for (;;) {
            const ssize_t got = ::pread(fd_.get(), buffer, n, static_cast<off_t>(offset));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw Error("Cannot read " + path() + " at offset " + std::to_string(offset) + ": " + Reason(errno));
        }
    }

private:
    UniqueFd fd_;
};

EntryKind KindOf(const os::NativePath& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return EntryKind::Missing;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::Missing;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return text::SameTextAscii(a, b); }

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& path) {
    // Non-blocking so that a FIFO or a device put in the table's place cannot hang the open.
    UniqueFd fd(::open(os::ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) throw Error("Cannot open table file " + path + ": " + Reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw Error("Cannot read table file " + path + ": " + Reason(errno));
    if (!S_ISREG(st.st_mode)) throw Error("Table file " + path + " is not a regular file");
    // A program that writes the table under a lock keeps us out, as the share modes do on
    // Windows. Open file description locks also conflict with locks held inside this process.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES))
        throw Error("Table file " + path + " is locked by another program");
    return std::make_unique<PosixFile>(std::move(fd), st, path);
}

FoundEntry FindEntryIgnoringCase(const std::string& path) {
    if (path.empty()) return {};
    // Looked for by the name the file system knows; what is found is given back in our text.
    const os::NativePath native = os::ToNativePath(path);
    const EntryKind exact = KindOf(native);
    if (exact == EntryKind::File) return {exact, path};
    const std::size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
    const std::string_view name = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty()) return {};
    UniqueDir d(::opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return exact == EntryKind::Directory ? FoundEntry{exact, path} : FoundEntry{};
    // A file of any spelling wins over a folder; among several, the same one every time.
    FoundEntry best = exact == EntryKind::Directory ? FoundEntry{exact, path} : FoundEntry{};
    std::string bestName = exact == EntryKind::Directory ? std::string(name) : std::string();
    while (dirent* e = ::readdir(d.get())) {
        const std::string_view entry = e->d_name;
        if (!SameNameIgnoringCase(entry, name)) continue;
        std::string candidate = dir + std::string(entry);
        const EntryKind kind = KindOf(candidate);
        if (kind == EntryKind::Missing) continue;
        const bool better = best.kind == EntryKind::Missing || (kind == EntryKind::File && best.kind != EntryKind::File) ||
                            (kind == best.kind && entry < bestName);
        if (better) {
            bestName = std::string(entry);
            best = {kind, os::FromNativePath(candidate)};
        }
    }
    return best;
}

}  // namespace tav::localsql
