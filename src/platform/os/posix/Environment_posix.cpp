#include <cstdlib>

#include "platform/os/Environment.h"

namespace tav::os {

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

}  // namespace tav::os
