#pragma once
// The version a built module carries in its file, read without loading it: the version resource
// of a Windows module, the .tav_version section of an ELF shared object.
#include <optional>
#include <string>

namespace tav::os {

// "major.minor.patch", or nothing when the file carries no version of ours or cannot be read.
std::optional<std::string> ModuleFileVersion(const std::string& path);

}  // namespace tav::os
