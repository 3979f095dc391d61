// doctor's checks of TavCfg.ini's lines: what the reader passes over (a section or a key given
// twice, a key in a section that does not read it, a misspelt section, a comment after a value)
// and the settings it takes otherwise than written.
#include <optional>
#include <string>
#include <vector>

#include "config/Ucfgreader.h"
#include "platform/data/Text.h"
#include "platform/os/Ini.h"
#include "platform/os/IniParser.h"
#include "platform/os/SettingsText.h"
#include "tools/tavsearch/DoctorReport.h"

namespace tavsearch::doctor {
namespace {

using tav::text::SameTextAscii;

// The log-in's keys, read by the credentials beside the reader's own keys of [Common].
constexpr const char* LogInKeys[] = {"CredentialKey", "EncodedUserName", "EncodedPassword"};

std::vector<std::string> CommonKeyNames() {
    std::vector<std::string> names(std::begin(tav::config::CommonKeys), std::end(tav::config::CommonKeys));
    names.insert(names.end(), std::begin(LogInKeys), std::end(LogInKeys));
    return names;
}

bool IsCommonKey(const std::string& key) {
    for (const std::string& k : CommonKeyNames())
        if (SameTextAscii(k, key)) return true;
    return false;
}

bool IsDatabaseKey(const std::string& key) {
    return SameTextAscii(key, "Number") || tav::config::EntryNumberOfKey(key) > 0;
}

// The sources a key of the configuration serves, for a warning about it.
const char* KeySources(const std::string& section, const std::string& key) {
    if (SameTextAscii(section, "Documents")) return "1";
    if (SameTextAscii(section, "Properties")) return "3";
    if (SameTextAscii(key, "DefDBDir")) return "4";
    if (IsCommonKey(key) && !SameTextAscii(key, "DefServerIP")) return "13";
    return "134";
}

std::string Known(const std::string& section) {
    for (const char* k : tav::config::KnownSections)
        if (SameTextAscii(k, section)) return k;
    return {};
}

std::string Lines(int a, int b) { return "lines " + std::to_string(a) + " and " + std::to_string(b); }

// The profile format has comments on lines of their own: a ";" in a value, meant to start a
// comment, is read as part of the value (DefDBDir=/srv/tax/ ; ... names no folder).
void CheckComment(Report& r, const std::string& where, const tav::os::ProfileLine& line) {
    const std::size_t at = line.value.find(';');
    if (at == std::string::npos) return;
    std::string comment = line.value.substr(at, 40);
    if (line.value.size() - at > comment.size()) comment += "...";
    const bool blank = at == 0 || line.value[at - 1] == ' ' || line.value[at - 1] == '\t';
    r.Warning(where + " " + line.name + " holds \"" + comment + "\"" + (at == 0 ? "" : " after its value") +
                  (blank ? ": a comment after a value is part of the value"
                         : ": a ';' in a value is part of the value, not the start of a comment"),
              "put the comment on a line of its own, starting with ;");
}

}  // namespace

void CheckFileLines(Report& r, const AskedSources& asked, const std::string& cfgPath) {
    const std::optional<tav::os::SettingsText> text = tav::os::ReadSettingsFile(cfgPath);
    if (!text) return;
    const std::vector<tav::os::ProfileLine> lines = tav::os::ProfileLines(text->text);
    const std::vector<std::string> known(std::begin(tav::config::KnownSections), std::end(tav::config::KnownSections));
    struct Seen {
        std::string name;
        int line;
    };
    std::vector<Seen> sections, keys;  // the sections met so far; the keys of the one read now
    std::string section;               // the known section read now, empty in any other
    for (const tav::os::ProfileLine& line : lines) {
        if (line.section) {
            section.clear();
            keys.clear();
            const Seen* first = nullptr;
            for (const Seen& s : sections)
                if (SameTextAscii(s.name, line.name)) first = &s;
            const std::string name = Known(line.name);
            const CheckingFor owner(r, asked, KeySources(name, ""));
            if (first != nullptr) {
                if (!name.empty())
                    r.Warning("[" + line.name + "] is given twice (" + Lines(first->line, line.number) +
                                  "): the library reads only the first, and none of the keys of the second",
                              "make the two one section");
                continue;
            }
            sections.push_back({line.name, line.number});
            if (!name.empty()) {
                section = name;
            } else if (const std::string meant = tav::text::LikelyMeant(line.name, known); !meant.empty()) {
                const CheckingFor meantOwner(r, asked, KeySources(meant, ""));
                r.Warning("[" + line.name + "] (line " + std::to_string(line.number) +
                              ") is no section the library reads: most likely [" + meant + "] misspelt",
                          "name it [" + meant + "]");
            }
            continue;
        }
        if (section.empty()) continue;
        const std::string where = "[" + section + "]";
        const CheckingFor owner(r, asked, KeySources(section, line.name));
        const Seen* first = nullptr;
        for (const Seen& k : keys)
            if (SameTextAscii(k.name, line.name)) first = &k;
        if (first != nullptr) {
            r.Warning(where + " " + line.name + " is given twice (" + Lines(first->line, line.number) +
                          "): the library reads the first, " + line.name + "=" +
                          tav::os::ReadProfileString(cfgPath, section, line.name, ""),
                      "keep one of them");
            continue;
        }
        keys.push_back({line.name, line.number});
        CheckComment(r, where, line);
        const bool common = section == "Common";
        if (!common && IsCommonKey(line.name)) {
            const CheckingFor commonOwner(r, asked, KeySources("Common", line.name));
            r.Warning(where + " " + line.name + " (line " + std::to_string(line.number) +
                          ") is a key of [Common]: the library does not read it here",
                      "move it into [Common]");
        } else if (common && IsDatabaseKey(line.name)) {
            r.Warning("[Common] " + line.name + " (line " + std::to_string(line.number) +
                          ") is a key of [Documents] and [Properties]: the library does not read it here",
                      "move it into the section of its databases");
        } else if (common && !IsCommonKey(line.name)) {
            const std::string meant = tav::text::LikelyMeant(line.name, CommonKeyNames());
            r.Warning("[Common] " + line.name + " (line " + std::to_string(line.number) +
                          ") is not read by the library" +
                          (meant.empty() ? "" : ": most likely " + meant + " misspelt"),
                      meant.empty() ? "remove it" : "name it " + meant);
        }
    }
}

// A count setting that is not a number, below its least or above its most is taken as another
// value without a word: the library's own reading of it names that value.
void CheckCommonValues(Report& r, const AskedSources& asked, const std::string& cfgPath) {
    using namespace tav::config;
    const struct {
        const char* key;
        int (*take)(const std::string&);
        int lowest, most;
        const char* unit;
    } settings[] = {
        {"ConnectTimeout", ConnectTimeoutSetting, 1, MaxConnectTimeout, " s"},
        {"DatabasesAtOnce", DatabasesAtOnceSetting, 1, MaxDatabasesAtOnce, ""},
        {"KeepAttachments", KeepAttachmentsSetting, 0, MaxKeepAttachments, " s"},
    };
    for (const auto& s : settings) {
        const std::string text = tav::os::ReadProfileString(cfgPath, "Common", s.key, "");
        if (text.empty()) continue;
        const int used = s.take(text);
        long long written = 0;
        const bool number = ParseConfigInteger(text, written);
        if (number && written == used) continue;
        const std::string range = std::to_string(s.lowest) + " to " + std::to_string(s.most);
        std::string why = !number && used == s.most ? "is more than " + std::to_string(s.most)
                          : !number                 ? "is not a whole number"
                          : written < s.lowest      ? "is less than " + std::to_string(s.lowest)
                                                    : "is more than " + std::to_string(s.most);
        const CheckingFor owner(r, asked, KeySources("Common", s.key));
        r.Warning("[Common] " + std::string(s.key) + "=" + text + " " + why + ": the library uses " +
                      std::to_string(used) + s.unit + (used == s.take("") ? " (its default)" : " (the most it takes)"),
                  std::string("write a whole number from ") + range + " (decimal, or hexadecimal after 0x)");
    }
}

}  // namespace tavsearch::doctor
