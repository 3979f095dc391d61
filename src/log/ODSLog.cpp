#include "log/ODSLog.h"

#include <cstdio>
#include <utility>

#include "log/ODSLogTesting.h"
#include "platform/os/DebuggerOutput.h"
#include "platform/os/Environment.h"
#include "platform/os/FileContent.h"
#include "platform/os/Paths.h"

namespace tav::log {

bool LogEnabled = false;

const std::array<std::string_view, 7> LogActions = {
    " Unknown Action", " Enter In", " Exit", " Finish Successfully", " Finish with error", " Created", " Destroed",
};

namespace {

Sink g_sink = Sink::None;
std::string g_fileName;
testing::LineCapture g_capture;

// The time separator of the default regional settings.
constexpr char TimeSeparator = ':';

void Put(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

thread_local std::vector<std::string>* t_deferred = nullptr;

void Emit(const std::string& line) {
    if (!LogEnabled || g_sink == Sink::None) return;
    try {
        if (g_capture) g_capture(line);
        if (g_sink == Sink::File)
            os::AppendLine(g_fileName, line);  // a line that cannot be written is lost
        else
            os::DebuggerOutput(line);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void Write(std::string_view body) {
    try {
        // A deferring thread reads none of the sink's settings: they belong to the calling thread.
        if (t_deferred != nullptr) {
            t_deferred->emplace_back(body);
            return;
        }
        if (!LogEnabled || g_sink == Sink::None) return;
        Emit(LinePrefix(os::Now()).append(body));
    } catch (...) {
    }
}

}  // namespace

DeferredLines::DeferredLines(std::vector<std::string>& into) noexcept : previous_(std::exchange(t_deferred, &into)) {}
DeferredLines::~DeferredLines() { t_deferred = previous_; }

void LogLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Write(line);
}

std::string FormatDateTime(std::string_view p, const os::LocalTime& t) {
    std::string out;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < p.size() && (p[i + n] == c || p[i + n] == static_cast<char>(c - 'a' + 'A'))) ++n;
        return n;
    };
    while (i < p.size()) {
        char c = p[i];
        char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        std::size_t n = (lc >= 'a' && lc <= 'z') ? run(lc) : 1;
        switch (lc) {
            case 'd': Put(out, t.day, n >= 2 ? 2 : 1); break;
            case 'm': Put(out, t.month, n >= 2 ? 2 : 1); break;
            case 'y': n >= 4 ? Put(out, t.year, 4) : Put(out, t.year % 100, 2); break;
            case 'h': Put(out, t.hour, n >= 2 ? 2 : 1); break;
            case 'n': Put(out, t.minute, n >= 2 ? 2 : 1); break;
            case 's': Put(out, t.second, n >= 2 ? 2 : 1); break;
            case 'z': Put(out, t.millisecond, n >= 3 ? 3 : (n == 2 ? 2 : 1)); break;
            case ':': out += TimeSeparator; break;
            default: out.append(p.substr(i, n)); break;
        }
        i += n;
    }
    return out;
}

std::string LinePrefix(const os::LocalTime& t) {
    return FormatDateTime("dd.mm.yyyy hh:nn:ss.zz ", t) + " " + "-" + " : ";
}

void InitLog(bool ToFile, bool InProfile) {
    if (!ToFile) {
        g_sink = Sink::Debugger;
        return;
    }
    g_sink = Sink::File;
    const std::string sep(1, os::PathSeparator);
    const std::string root = os::SystemRoot();
    std::string dir = root;
    if (InProfile) {
        dir = os::GetEnv("USERPROFILE").value_or("") + sep;
        if (dir == sep) dir = root;
    }
    g_fileName = dir + "ZQ" + FormatDateTime("mmdd-hns", os::Now()) + ".log";
}

void LogMessage(std::string_view Text) { Write(Text); }

void LogPair(std::string_view First, std::string_view Second) {
    std::string body(First);
    body += " : ";
    body += Second;
    Write(body);
}

void LogException(std::string_view Label, const std::exception& Error) {
    std::string body(Label);
    body += " exception : ";
    body += Error.what();
    Write(body);
}

void LogAction(std::string_view Label, int ActionIndex) {
    if (ActionIndex > 6 || ActionIndex < 0) ActionIndex = 0;
    std::string body(Label);
    body += " : ";
    body += LogActions[static_cast<std::size_t>(ActionIndex)];
    Write(body);
}

Sink CurrentSink() { return g_sink; }
const std::string& LogFileName() { return g_fileName; }

namespace testing {
void SetLineCapture(LineCapture capture) { g_capture = std::move(capture); }
void Reset() {
    LogEnabled = false;
    g_sink = Sink::None;
    g_fileName.clear();
    g_capture = nullptr;
}
}  // namespace testing

}  // namespace tav::log
