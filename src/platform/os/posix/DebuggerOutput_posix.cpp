#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/DebuggerOutput.h"
#include "platform/os/Terminal.h"

namespace tav::os {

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

}  // namespace tav::os
