#pragma once
// The event log: one time-stamped line per event, to the debugger output or to a file.
#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/LocalTime.h"

namespace tav::log {

enum class Sink { None, File, Debugger };

extern bool LogEnabled;
extern const std::array<std::string_view, 7> LogActions;

void InitLog(bool ToFile, bool InProfile);
void LogMessage(std::string_view Text);
void LogPair(std::string_view First, std::string_view Second);
void LogException(std::string_view Label, const std::exception& Error);
void LogAction(std::string_view Label, int ActionIndex);

// While one lives on a thread, what that thread logs is kept in `into`, instead of reaching the
// sink; the lines are time-stamped when they are written, so the log's times never go back. A database asked beside the calling thread
// logs this way, and the calling thread writes its lines when the walk reaches that database,
// so the log reads as if the databases had been asked one after the other.
class DeferredLines {
public:
    explicit DeferredLines(std::vector<std::string>& into) noexcept;
    ~DeferredLines();
    DeferredLines(const DeferredLines&) = delete;
    DeferredLines& operator=(const DeferredLines&) = delete;

private:
    std::vector<std::string>* previous_;
};
// Writes lines kept by a DeferredLines, stamped with the time of writing.
void LogLines(const std::vector<std::string>& lines);

Sink CurrentSink();
const std::string& LogFileName();

// Date and time patterns: dd mm yyyy hh nn ss zz h n s and ':' (the time separator).
std::string FormatDateTime(std::string_view pattern, const os::LocalTime& t);
// "dd.mm.yyyy hh:nn:ss.zz " followed by " - : ".
std::string LinePrefix(const os::LocalTime& t);

}  // namespace tav::log
