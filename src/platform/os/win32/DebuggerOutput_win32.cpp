#include <windows.h>

#include "platform/os/DebuggerOutput.h"

namespace tav::os {

void DebuggerOutput(const std::string& line) { OutputDebugStringA(line.c_str()); }

}  // namespace tav::os
