// The host and its user on Linux (User.h): Qt's offscreen platform, message boxes and the results
// window read and answered with real key events, the event log on standard error.
#include "integration/User.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "integration/Screen.h"
#include "support/TestSupport.h"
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

// Standard error is appended to a file while the log is read, which is read apart.
struct EventLog::Impl {
    std::string path = (std::filesystem::temp_directory_path() / "tav-event-log-XXXXXX").string();
    int saved = -1;
};

EventLog::EventLog() : impl_(std::make_unique<Impl>()) {
    const int made = mkstemp(impl_->path.data());
    if (made < 0) throw std::runtime_error("no temporary file for the event log");
    close(made);
    const int file = open(impl_->path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("the event log's file cannot be opened");
    std::fflush(stderr);
    impl_->saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
    setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
}

EventLog::~EventLog() {
    unsetenv("TAV_DEBUG_OUTPUT");
    std::fflush(stderr);
    dup2(impl_->saved, STDERR_FILENO);
    close(impl_->saved);
    unlink(impl_->path.c_str());
}

std::string EventLog::Text() const { return tavtest::ReadFile(impl_->path); }

// Standard error speaks the terminal's encoding.
bool EventLog::Contains(const std::string& cp1251) const {
    return Text().find(tav::os::ToTerminalText(cp1251)) != std::string::npos;
}

}  // namespace tavtest
