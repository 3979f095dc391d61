#pragma once
// Text helpers of the sources.
#include <string>

namespace tav::sources {

// "dd.mm.yyyy" of a date value (days since 30.12.1899), fixed full stops, the time of day
// ignored; 0 gives 30.12.1899. Raises tav::Error for a value outside the years 1 to 9999.
std::string FormatDMY(double date);

}  // namespace tav::sources
