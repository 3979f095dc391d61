#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/CodePages.h"
#include "platform/os/FileContent.h"
#include "platform/os/NativePath.h"

namespace tav::os {
namespace {
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

FileContent Failure(int error) {
    return {std::nullopt, error == ENOENT || error == ENOTDIR, Utf8ToCp1251(std::strerror(error))};
}
}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadableByEveryUser(const std::string& path) {
    struct stat st {};
    return ::stat(ToNativePath(path).c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0;
}

bool AppendLine(const std::string& path, std::string_view bytes) {
    Descriptor f{::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)};
    if (f.fd < 0) return false;
    // Read sharing only: a second writer at the same moment fails and loses its line.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) return false;
    ssize_t ignored = ::write(f.fd, bytes.data(), bytes.size());
    ignored = ::write(f.fd, "\r\n", 2);
    (void)ignored;
    return true;
}

FileContent ReadWholeFile(const std::string& path) {
    // Opened as the reader will use it: a permission bit that root would ignore is not asked.
    Descriptor f{::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) return Failure(errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Failure(errno);
    if (S_ISDIR(st.st_mode)) return Failure(EISDIR);
    // A device or a pipe of that name would never end, or never answer.
    if (!S_ISREG(st.st_mode)) return Failure(EINVAL);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure(errno);
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return {std::move(bytes), false, {}};
}

}  // namespace tav::os
