#pragma once
// The local time the event log stamps its lines with. posix/ and win32/ implement it.

namespace tav::os {

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

}  // namespace tav::os
