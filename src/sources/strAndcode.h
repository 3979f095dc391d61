#pragma once
// Text helpers of the sources.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tav::sources {

// "dd.mm.yyyy" of a date value (days since 30.12.1899), fixed full stops, the time of day
// ignored; 0 gives 30.12.1899. Raises tav::Error for a value outside the years 1 to 9999.
std::string FormatDMY(double date);

// The pattern with each "%s" replaced by the next argument as it stands; an argument is never
// read as a pattern, and a "%s" without an argument left is kept.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tav::sources
