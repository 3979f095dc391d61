// The host and its user on Windows (User.h): COM initialised by the host, message boxes and the
// real results window read and answered with posted messages, the event log on the debugger
// output.
#include "integration/User.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "integration/ResultsWindow_win32.h"
#include "platform/com/Com.h"
#include "support/Win32Driver.h"

namespace tavtest {

Seen AsTheUserSees(const std::function<int()>& call, Answer answer) {
    win32::MessageBoxWatcher boxes;
    Seen seen;
    {
        ResultsWindowReader reader(seen.window, answer);
        seen.result = call();
        EXPECT_FALSE(reader.fellBack());
    }
    for (const auto& box : boxes.seen()) seen.messages.push_back(win32::Utf8(box.text));
    return seen;
}

struct HostSide::Impl {
    tav::com::ComApartment com;  // the host's duty, not the library's
};

HostSide::HostSide() : impl_(std::make_unique<Impl>()) { EXPECT_TRUE(impl_->com.Initialized()); }
HostSide::~HostSide() = default;

struct EventLog::Impl {
    win32::DebugOutputCapture output;
};

EventLog::EventLog() : impl_(std::make_unique<Impl>()) {}
EventLog::~EventLog() = default;

bool EventLog::Contains(const std::string& cp1251) const { return impl_->output.Contains(cp1251); }

std::string EventLog::Text() const {
    std::string text;
    for (const auto& line : impl_->output.lines()) text += line + "\n";
    return text;
}

}  // namespace tavtest
