#include <cstdio>

#include "db/pwdconsts.h"
#include "platform/os/Terminal.h"
#include "tools/tavsearch/Commands.h"

namespace tavsearch {

bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                  const std::vector<std::string>& flags, std::vector<std::pair<std::string, std::string>>& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool isValued = false, isFlag = false;
        for (const auto& v : valued) isValued = isValued || a == "--" + v;
        for (const auto& f : flags) isFlag = isFlag || a == "--" + f;
        if (isFlag) {
            out.emplace_back(a.substr(2), "");
        } else if (isValued) {
            if (i + 1 >= args.size()) {
                tav::os::WriteText(stderr, "tavsearch: " + a + " needs a value\n");
                return false;
            }
            out.emplace_back(a.substr(2), args[++i]);
        } else {
            tav::os::WriteText(stderr, "tavsearch: unknown option '" + a + "'\n");
            return false;
        }
    }
    return true;
}

// Prints the value to put in EncodedUserName or EncodedPassword. The arguments come in as
// Windows-1251, as the library reads the setting.
int EncodeCredentialCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> opts;
    if (!ParseOptions(args, {"key", "text"}, {"help"}, opts)) return 2;
    std::string key, text;
    bool haveKey = false, haveText = false;
    for (const auto& [name, value] : opts) {
        if (name == "help") {
            std::puts(
                "usage: tavsearch encode-credential --key KEY --text TEXT\n"
                "Prints the enciphered form of TEXT for the key KEY: the value of EncodedUserName or\n"
                "EncodedPassword in section Common of TavCfg.ini, whose CredentialKey is KEY.\n"
                "KEY and TEXT are taken in the terminal's encoding (the wide command line on Windows)\n"
                "and enciphered as Windows-1251; a character that Windows-1251 lacks is refused.");
            return 0;
        }
        if (name == "key") key = value, haveKey = true;
        if (name == "text") text = value, haveText = true;
    }
    if (!haveKey || !haveText || key.empty()) {
        std::fputs("tavsearch: encode-credential needs --key KEY (not empty) and --text TEXT\n", stderr);
        return 2;
    }
    tav::os::WriteText(stdout, tav::db::EncodeCredential(key, text) + "\n");
    return 0;
}

}  // namespace tavsearch
