#pragma once
// The debugger output the event log writes to. posix/ and win32/ implement it.
#include <string>

namespace tav::os {

// Hands a finished line to the debugger output; nothing is added to it.
void DebuggerOutput(const std::string& line);

}  // namespace tav::os
