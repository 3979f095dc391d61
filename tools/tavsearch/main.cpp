// tavsearch: a command-line host of the library.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TavVersion.h"
#include "platform/os/Terminal.h"
#include "tools/tavsearch/Commands.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage: tavsearch <command> [options]\n"
        "commands:\n"
        "  search --sources DIGITS --id NUMBER       direct search, prints the first hit\n"
        "  choose --sources DIGITS --id NUMBER       interactive choice in the results window\n"
        "  doctor                                    checks the deployment beside the library\n"
        "  encode-credential --key KEY --text TEXT   print the enciphered setting for TEXT\n"
        "  --version                                 print the version of tavsearch\n"
        "run 'tavsearch <command> --help' for a command's options\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // The user's character type, as a host program takes it at its start: the Firebird client
    // reads a database file name beyond ASCII in this code set, fixed at its first use.
    std::setlocale(LC_CTYPE, "");
#endif
    std::vector<std::string> args;
    try {
        args = tav::os::ProgramArguments(argc, argv);  // Windows-1251, as the library takes text
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavsearch: %s\n", e.what());
        return 2;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::printf("tavsearch %s\n", TAV_VERSION);
        return 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "encode-credential") return tavsearch::EncodeCredentialCommand(args);
    if (command == "search") return tavsearch::SearchCommand(args, false);
    if (command == "choose") return tavsearch::SearchCommand(args, true);
    if (command == "doctor") return tavsearch::DoctorCommand(args);
    tav::os::WriteText(stderr, "tavsearch: unknown command '" + command + "'\n");
    Usage(stderr);
    return 2;
}
