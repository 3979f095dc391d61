#pragma once
// What the server needs of the system it runs on.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "TavPopRegServer.h"

namespace popreg {

// The server module's own file.
std::filesystem::path ModulePath();
// The process environment as it is now (not a copy taken when the module was loaded).
std::optional<std::filesystem::path> EnvPath(const char* name);
bool EnvFlag(const char* name);

// The system's BSTR allocator: the one of TavPopRegServer.h on Linux, oleaut32's on Windows.
TavBSTR NewBstr(const char16_t* text, std::uint32_t length);
std::uint32_t BstrLength(TavBSTR text);

// The class's entry in the class registry file (Linux) or HKEY_CLASSES_ROOT (Windows).
TavHRESULT Register(const char* progId, const TavGUID& clsid, const std::filesystem::path& module);
TavHRESULT Unregister(const char* progId, const TavGUID& clsid);

}  // namespace popreg
