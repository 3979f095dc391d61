#pragma once
// Inside the os layer only: the system's text for a Win32 error code.
#include <cstdint>
#include <string>

namespace tav::win32 {

// The system's own text for the error (in the language of the system) as Windows-1251, without
// its closing line break; "error N" when the system has none. The texts that name what failed
// ("%1 is not a valid Win32 application") get `subject` in the place of their "%1".
std::string SystemErrorText(std::uint32_t error, const std::string& subject = "");

}  // namespace tav::win32
