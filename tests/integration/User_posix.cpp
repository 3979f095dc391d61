// The host and its user on Linux (User.h): Qt's offscreen platform, message boxes and the results
// window read and answered with real key events, the event log on standard error.
#include "integration/User.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "integration/Screen.h"
#include "platform/os/Terminal.h"

namespace tavtest {

namespace {
std::string Utf8(const QString& text) { return text.toStdString(); }
}  // namespace

Seen AsTheUserSees(const std::function<int()>& call, Answer answer) {
    Screen screen;
    if (qApp != nullptr) Watch(screen, answer == Answer::Enter ? PressEnter : CloseFrame);
    Seen seen;
    seen.result = call();
    if (qApp != nullptr) QTest::qWait(60);  // a message box the call left would have shown by now
    for (const QString& m : screen.messages) seen.messages.push_back(Utf8(m));
    seen.window.found = screen.windowShown;
    seen.window.caption = Utf8(screen.caption);
    for (const auto& row : screen.rows) {
        std::vector<std::string> cells;
        for (const QString& cell : row) cells.push_back(Utf8(cell));
        seen.window.rows.push_back(std::move(cells));
    }
    seen.window.currentRow = screen.currentRow;
    return seen;
}

struct HostSide::Impl {};

HostSide::HostSide() : impl_(std::make_unique<Impl>()) { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
HostSide::~HostSide() = default;

// Standard error goes to a file while the log is read; the library writes every line whole.
struct EventLog::Impl {
    std::FILE* file = std::tmpfile();
    int saved = -1;
};

EventLog::EventLog() : impl_(std::make_unique<Impl>()) {
    if (impl_->file == nullptr) throw std::runtime_error("no temporary file for the event log");
    std::fflush(stderr);
    impl_->saved = dup(STDERR_FILENO);
    dup2(fileno(impl_->file), STDERR_FILENO);
    setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
}

EventLog::~EventLog() {
    unsetenv("TAV_DEBUG_OUTPUT");
    std::fflush(stderr);
    dup2(impl_->saved, STDERR_FILENO);
    close(impl_->saved);
    std::fclose(impl_->file);
}

std::string EventLog::Text() const {
    std::string text;
    char buffer[4096];
    std::rewind(impl_->file);
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, impl_->file)) > 0;) text.append(buffer, n);
    std::fseek(impl_->file, 0, SEEK_END);
    return text;
}

// Standard error speaks the terminal's encoding.
bool EventLog::Contains(const std::string& cp1251) const {
    return Text().find(tav::os::ToTerminalText(cp1251)) != std::string::npos;
}

}  // namespace tavtest
