#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/Error.h"
#include "platform/os/NativePath.h"
#include "platform/os/Os.h"

namespace tav::os {

std::string ModuleDirectory() {
    Dl_info info{};
    // Any address inside this library names its file, whichever executable loaded it.
    if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) path = std::string(cwd) + "/" + path;
    }
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : FromNativePath(path.substr(0, slash + 1));
}

void DebuggerOutput(const std::string& line) {
    // Like the Windows debugger output with no debugger listening: nowhere unless asked.
    // Statement texts carry personal numbers, so nothing is stored by default.
    const char* target = std::getenv("TAV_DEBUG_OUTPUT");
    if (target == nullptr) return;
    if (std::strcmp(target, "stderr") == 0) {
        // Read on a terminal: in its encoding, when the program has set a locale that names one.
        std::string out = ToTerminalText(line);
        out += '\n';
        ssize_t ignored = ::write(STDERR_FILENO, out.data(), out.size());
        (void)ignored;
    } else if (std::strcmp(target, "syslog") == 0) {
        syslog(LOG_USER | LOG_DEBUG, "%s", line.c_str());
    } else if (std::strncmp(target, "fd:", 3) == 0) {
        // A host that reads the log itself (tavsearch) names the pipe it reads; the text stays
        // Windows-1251. Anything but a pipe there is left alone.
        char* end = nullptr;
        const long fd = std::strtol(target + 3, &end, 10);
        struct stat st {};
        if (end == target + 3 || *end != '\0' || fd < 0 || fd > 0xFFFF ||
            ::fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode))
            return;
        std::string out = line;
        out += '\n';
        // A pipe nobody reads any more must not end the host with SIGPIPE: the signal is held
        // back on this thread for the write, and one that the write raised is taken away again.
        sigset_t pipe, held, pending;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &held);
        sigpending(&pending);
        const bool waiting = sigismember(&pending, SIGPIPE) == 1;
        if (::write(static_cast<int>(fd), out.data(), out.size()) < 0 && errno == EPIPE && !waiting) {
            const timespec now{};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &held, nullptr);
    }
}

LocalTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(tv.tv_usec / 1000)};
}

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

bool AppendLine(const std::string& path, std::string_view bytes) {
    Fd f{::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)};
    if (f.fd < 0) return false;
    // Read sharing only: a second writer at the same moment fails and loses its line.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) return false;
    ssize_t ignored = ::write(f.fd, bytes.data(), bytes.size());
    ignored = ::write(f.fd, "\r\n", 2);
    (void)ignored;
    return true;
}

namespace {

struct IconvHandle {
    iconv_t h;
    explicit IconvHandle(const char* to, const char* from) : h(iconv_open(to, from)) {
        if (h == reinterpret_cast<iconv_t>(-1)) throw Error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~IconvHandle() { iconv_close(h); }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
};

// Bytes of the character at in: a whole UTF-8 sequence or UTF-16 surrogate pair, else one unit.
std::size_t CharacterLength(const char* from, const char* in, std::size_t left, std::size_t unit) {
    std::size_t n = unit;
    const auto lead = static_cast<unsigned char>(in[0]);
    if (std::strcmp(from, "UTF-8") == 0 && lead >= 0xC0) n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (unit == 2 && left >= 2) {
        const unsigned hi = static_cast<unsigned char>(in[1]);
        if (hi >= 0xD8 && hi <= 0xDB) n = 4;
    }
    return n < left ? n : left;
}

// Converts byte-wise; a character the target lacks becomes '?', an invalid sequence is skipped.
std::string Convert(const char* to, const char* from, const char* data, std::size_t size, std::size_t unit) {
    IconvHandle cd(to, from);
    std::string out;
    out.resize(size * 4 + 16);
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd.h, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: skip the character, put one replacement in its place.
        std::size_t skip = CharacterLength(from, in, inLeft, unit);
        in += skip;
        inLeft -= skip;
        if (outLeft < 4) {
            std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        std::string q;
        if (std::strcmp(to, "UTF-16LE") == 0) q = std::string("?\0", 2); else q = "?";
        std::memcpy(outPtr, q.data(), q.size());
        outPtr += q.size();
        outLeft -= q.size();
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view text) {
    std::string bytes = Convert("UTF-16LE", "CP1251", text.data(), text.size(), 1);
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    return Convert("CP1251", "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2);
}

std::string Cp1251ToUtf8(std::string_view text) { return Convert("UTF-8", "CP1251", text.data(), text.size(), 1); }

std::string Utf8ToCp1251(std::string_view text) { return Convert("CP1251", "UTF-8", text.data(), text.size(), 1); }

}  // namespace tav::os
