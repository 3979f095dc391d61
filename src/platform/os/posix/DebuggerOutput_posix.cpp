#include <syslog.h>
#include <unistd.h>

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
    }
}

}  // namespace tav::os
