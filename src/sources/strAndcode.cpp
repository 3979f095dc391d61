#include "sources/strAndcode.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/Error.h"

namespace tav::sources {

std::string FormatDMY(double date) {
    using namespace std::chrono;
    constexpr sys_days Epoch = year{1899} / December / 30;
    constexpr double First = (sys_days{year{1} / January / 1} - Epoch).count();
    constexpr double Last = (sys_days{year{9999} / December / 31} - Epoch).count();
    // The whole days count; a time of day is the fraction on either side of day 0.
    const double whole = std::trunc(date);
    if (!std::isfinite(date) || whole < First || whole > Last) throw Error("Invalid date value");
    const year_month_day ymd{Epoch + days{static_cast<long>(whole)}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                  static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
    return text;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (next != args.end() && pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace tav::sources
