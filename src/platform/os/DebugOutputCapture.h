#pragma once
// For a program that hosts the library, as tavsearch does: the lines the library writes to its
// event log while a capture lives, caught in this process. On Windows they are caught as the
// exception the system raises for a debugger, and still reach a debugger that listens; elsewhere
// the library is told through TAV_DEBUG_OUTPUT to write them into a pipe that the capture reads.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tav::os {

class DebugOutputCapture {
public:
    // `echo`, when given, also gets each line as it comes (on Linux on a thread of the capture's).
    explicit DebugOutputCapture(std::function<void(const std::string&)> echo = nullptr);
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // Stops catching; the lines caught, in the order written, as Windows-1251 text.
    std::vector<std::string> Finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tav::os
