#pragma once
// The host and its user as each platform's suite plays them, for the cases written once for both
// platforms: what a host does before it binds the library, what the user sees during a call and
// how it answers, and where the loaded library's event log can be read. User_posix.cpp plays
// them on Qt's offscreen platform with real key events, User_win32.cpp with posted key messages
// to the real Win32 windows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavtest {

// The results window as it was shown, every text as UTF-8.
struct Shown {
    bool found = false;
    std::string caption;
    std::vector<std::vector<std::string>> rows;  // every cell, in the grid's column order
    int currentRow = -1;
};

enum class Answer { Enter, Close };

// What the user saw during one call, and what the call answered.
struct Seen {
    int result = -1;
    std::vector<std::string> messages;  // the message boxes' texts, as UTF-8
    Shown window;
};

// Runs `call` while the user reads and confirms every message box and reads the results window,
// then answers it. A window that stays up is closed after some seconds, so that a broken case
// fails instead of hanging.
Seen AsTheUserSees(const std::function<int()>& call, Answer answer = Answer::Enter);

// What a host owes the library before it binds it, for as long as this lives: Qt's offscreen
// platform on Linux; COM initialised on the calling thread on Windows.
class HostSide {
public:
    HostSide();
    ~HostSide();
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The event log of a library loaded from disk while this lives: its standard error with
// TAV_DEBUG_OUTPUT=stderr on Linux, the debugger output on Windows.
class EventLog {
public:
    EventLog();
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;
    // Whether a line holds the Windows-1251 text (as the platform writes it).
    bool Contains(const std::string& cp1251) const;
    // Every line so far, for a failure's message.
    std::string Text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavtest
