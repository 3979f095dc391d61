#pragma once
// What the server needs of the system it runs on.
#include <filesystem>
#include <optional>

namespace popreg {

// The server module's own file.
std::filesystem::path ModulePath();
// The process environment as it is now (not a copy taken when the module was loaded).
std::optional<std::filesystem::path> EnvPath(const char* name);
bool EnvFlag(const char* name);

}  // namespace popreg
