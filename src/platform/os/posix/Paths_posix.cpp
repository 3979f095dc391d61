#include <unistd.h>

#include "platform/os/Os.h"

namespace tav::os {

std::string ExecutablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string SystemRoot() { return "/"; }

}  // namespace tav::os
