// tavsearch search / choose: one call of an export, the eleven fields printed for the terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/Searches.h"
#include "platform/Error.h"
#include "platform/com/Com.h"
#include "platform/os/DebugOutputCapture.h"
#include "platform/os/Environment.h"
#include "platform/os/Terminal.h"
#include "record/CorrespondentRecord.h"
#include "sources/SourceFailure.h"
#include "tools/tavsearch/Commands.h"
#include "tools/tavsearch/Host.h"

namespace tavsearch {
namespace {

// The text stays Windows-1251 until it is written out.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The exit status of a search that found nothing while a source could not be asked.
constexpr int NotAsked = 3;

const char* SourceName(int code) {
    switch (code) {
        case 1: return "documents databases";
        case 2: return "population register";
        case 3: return "properties databases";
        case 4: return "taxes register";
        case 5: return "trade application";
        default: return "source";
    }
}

// One line on standard error for each source the library could not ask, in the order of its
// log, with every reason it gave once; true when there was one.
bool ReportSourcesNotAsked(const std::vector<std::string>& log) {
    std::vector<std::pair<int, std::vector<std::string>>> sources;
    for (const std::string& line : log) {
        const auto failure = tav::sources::SourceFailureOf(line);
        if (!failure) continue;
        auto it = sources.begin();
        while (it != sources.end() && it->first != failure->code) ++it;
        if (it == sources.end()) it = sources.insert(sources.end(), {failure->code, {}});
        if (std::find(it->second.begin(), it->second.end(), failure->reason) == it->second.end())
            it->second.push_back(failure->reason);
    }
    for (const auto& [code, reasons] : sources) {
        std::string text;
        for (const std::string& r : reasons) text += (text.empty() ? "" : "; ") + r;
        tav::os::WriteText(stderr, "tavsearch: source " + std::to_string(code) + " (" + SourceName(code) +
                                       ") could not be asked: " + text + "\n");
    }
    return !sources.empty();
}

void Help(bool choose) {
    std::printf(
        "usage: tavsearch %s --sources DIGITS --id NUMBER [--json] [--trace] [--library PATH]\n"
        "%s\n"
        "  --sources DIGITS  sources to ask, in order: 1 documents databases, 2 population register,\n"
        "                    3 properties databases, 4 taxes register, 5 trade application\n"
        "  --id NUMBER       the personal number (EGN) or company number (EIK), as typed\n"
        "  --json            print one JSON object instead of name: value lines\n"
        "  --trace           show the library's log lines on standard error (on Windows they\n"
        "                    reach the debugger output as well, e.g. DebugView)\n"
        "  --library PATH    the library to load (default: beside this program)\n"
        "A source that could not be asked (its configuration, log-in, server or register) is named\n"
        "on standard error, one line per source, with the reason.\n"
        "exit status: 0 %s, 1 %s, 2 a wrong command line or a library that cannot be loaded,\n"
        "3 %s while a source could not be asked\n",
        choose ? "choose" : "search",
        choose ? "Asks every source, lets the user pick a hit in the results window, prints the row."
               : "Asks the sources in order and prints the first hit, showing nothing.",
        choose ? "chosen" : "found", choose ? "nothing chosen" : "not found", choose ? "nothing chosen" : "not found");
}

}  // namespace

int SearchCommand(const std::vector<std::string>& args, bool choose) {
    std::vector<std::pair<std::string, std::string>> opts;
    if (!ParseOptions(args, {"sources", "id", "library"}, {"json", "trace", "help"}, opts)) return 2;
    std::string sources, id, library;
    bool haveSources = false, haveId = false, json = false, trace = false;
    for (const auto& [name, value] : opts) {
        if (name == "help") {
            Help(choose);
            return 0;
        }
        if (name == "sources") sources = value, haveSources = true;
        if (name == "id") id = value, haveId = true;
        if (name == "library") library = value;
        if (name == "json") json = true;
        if (name == "trace") trace = true;
    }
    if (!haveSources || !haveId) {
        std::fprintf(stderr, "tavsearch: %s needs --sources DIGITS and --id NUMBER\n", choose ? "choose" : "search");
        return 2;
    }
    for (char d : sources)
        if (d < '1' || d > '5')
            tav::os::WriteText(stderr, std::string("tavsearch: warning: '") + d +
                                           "' in --sources names no source; the library skips it\n");
    try {
        tav::com::ComApartment apartment;  // the population register needs COM on this thread
        LibraryHost host(library);
        // The library's log tells which source could not be asked; --trace shows all of it, as
        // TAV_DEBUG_OUTPUT=stderr would have.
        const bool echo = trace || tav::os::GetEnv("TAV_DEBUG_OUTPUT") == std::optional<std::string>("stderr");
        tav::os::DebugOutputCapture capture(
            echo ? [](const std::string& line) { tav::os::WriteText(stderr, line + "\n"); }
                 : std::function<void(const std::string&)>());
        if (host.Init(0, 0) != 1) {
            std::fprintf(stderr, "tavsearch: InitSearchDLL failed\n");
            return 2;
        }
        std::vector<std::vector<char>> storage;
        char* b[11];
        for (std::size_t f = 0; f < 11; ++f) {
            storage.emplace_back(tav::record::CorrespondentFields[f].width + 1, '\0');
            b[f] = storage.back().data();
        }
        auto fn = choose ? host.Choose : host.Search;
        const bool found = fn(sources.c_str(), id.c_str(), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8],
                              b[9], b[10]) == 1;
        host.Deinit();
        const std::vector<std::string> log = capture.Finish();
        const bool notAsked = ReportSourcesNotAsked(log);
        if (choose && std::any_of(log.begin(), log.end(),
                                  [](const std::string& line) { return line.ends_with(tav::api::NoDisplayLine); }))
            tav::os::WriteText(stderr, "tavsearch: choose: no display, the results window cannot be shown\n");
        if (json) {
            std::string out = std::string("{\"found\": ") + (found ? "true" : "false");
            if (found)
                for (std::size_t f = 0; f < 11; ++f)
                    out += ", " + JsonString(FieldNames[f]) + ": " + JsonString(b[f]);
            tav::os::WriteText(stdout, out + "}\n", true);
        } else if (found) {
            for (std::size_t f = 0; f < 11; ++f) {
                std::string name = std::string(FieldNames[f]) + ":";
                tav::os::WriteText(stdout, name + std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') + b[f] + "\n");
            }
        } else {
            std::printf("%s\n", choose ? "nothing chosen" : "not found");
        }
        return found ? 0 : notAsked ? NotAsked : 1;
    } catch (const std::exception& e) {
        tav::os::WriteText(stderr, std::string("tavsearch: ") + e.what() + "\n");
        return 2;
    }
}

}  // namespace tavsearch
