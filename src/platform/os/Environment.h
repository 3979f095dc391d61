#pragma once
// The process's environment. posix/ and win32/ implement it.
#include <optional>
#include <string>

namespace tav::os {

// Nothing when the variable is not set; an empty text when it is set to nothing.
std::optional<std::string> GetEnv(const char* name);

}  // namespace tav::os
