#include "platform/os/DebugOutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Error.h"
#include "platform/os/posix/UniqueFd.h"

namespace tav::os {

struct DebugOutputCapture::State {
    std::function<void(const std::string&)> echo;
    UniqueFd readEnd, writeEnd;
    std::optional<std::string> previous;  // TAV_DEBUG_OUTPUT as it was
    std::mutex m;
    std::vector<std::string> lines;
    std::thread reader;

    // Reads until the write end is closed; a line ends at its line feed.
    void Read() {
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                Take(pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
        }
        if (!pending.empty()) Take(pending);
    }
    void Take(const std::string& line) {
        {
            const std::lock_guard<std::mutex> hold(m);
            lines.push_back(line);
        }
        if (echo) echo(line);
    }
};

DebugOutputCapture::DebugOutputCapture(std::function<void(const std::string&)> echo)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.echo = std::move(echo);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error("the event log cannot be read: no pipe");
    s.readEnd.reset(fds[0]);
    s.writeEnd.reset(fds[1]);
    if (const char* v = std::getenv("TAV_DEBUG_OUTPUT")) s.previous = v;
    const std::string setting = "fd:" + std::to_string(s.writeEnd.get());
    s.reader = std::thread([&s] { s.Read(); });
    ::setenv("TAV_DEBUG_OUTPUT", setting.c_str(), 1);
}

std::vector<std::string> DebugOutputCapture::Finish() {
    State& s = *state_;
    if (s.reader.joinable()) {
        // The library stops writing before the pipe goes; the reader then sees its end.
        if (s.previous)
            ::setenv("TAV_DEBUG_OUTPUT", s.previous->c_str(), 1);
        else
            ::unsetenv("TAV_DEBUG_OUTPUT");
        s.writeEnd.reset();
        s.reader.join();
        s.readEnd.reset();
    }
    const std::lock_guard<std::mutex> hold(s.m);
    return s.lines;
}

DebugOutputCapture::~DebugOutputCapture() { (void)Finish(); }

}  // namespace tav::os
