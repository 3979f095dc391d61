// tavsearch search / choose: one call of an export, the eleven fields printed for the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/com/Com.h"
#include "platform/os/Terminal.h"
#include "record/CorrespondentRecord.h"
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

void Help(bool choose) {
    std::printf(
        "usage: tavsearch %s --sources DIGITS --id NUMBER [--json] [--trace] [--library PATH]\n"
        "%s\n"
        "  --sources DIGITS  sources to ask, in order: 1 documents databases, 2 population register,\n"
        "                    3 properties databases, 4 taxes register, 5 trade application\n"
        "  --id NUMBER       the personal number (EGN) or company number (EIK), as typed\n"
        "  --json            print one JSON object instead of name: value lines\n"
        "  --trace           show the library's log lines on standard error (Linux; on Windows\n"
        "                    they go to the debugger output, e.g. DebugView)\n"
        "  --library PATH    the library to load (default: beside this program)\n"
        "exit status: 0 %s, 1 not, 2 on an error\n",
        choose ? "choose" : "search",
        choose ? "Asks every source, lets the user pick a hit in the results window, prints the row."
               : "Asks the sources in order and prints the first hit, showing nothing.",
        choose ? "chosen" : "found");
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
#ifndef _WIN32
    if (trace) setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
#else
    (void)trace;
#endif
    try {
        tav::com::ComApartment apartment;  // the population register needs COM on this thread
        LibraryHost host(library);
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
        return found ? 0 : 1;
    } catch (const std::exception& e) {
        tav::os::WriteText(stderr, std::string("tavsearch: ") + e.what() + "\n");
        return 2;
    }
}

}  // namespace tavsearch
