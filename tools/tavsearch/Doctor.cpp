// tavsearch doctor: checks a deployment the way the library will meet it, one line per check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TavVersion.h"
#include "config/Ucfgreader.h"
#include "db/IBDBXMan.h"
#include "db/pwdconsts.h"
#include "lbd/LBD.h"
#include "platform/Error.h"
#include "platform/com/Com.h"
#include "platform/data/TStringList.h"
#include "platform/data/Text.h"
#include "platform/localsql/DbfReader.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/FileContent.h"
#include "platform/os/FileVersion.h"
#include "platform/os/Ini.h"
#include "platform/os/NativePath.h"
#include "platform/os/SettingsText.h"
#include "platform/os/Terminal.h"
#include "platform/sqlclient/SqlClient.h"
#include "tools/tavsearch/Commands.h"
#include "tools/tavsearch/Host.h"

namespace tavsearch {
namespace {

// A problem keeps a source from working; a warning marks one that works but misses rows. Both
// need mending.
// A source the host does not ask (not in --sources) is only reported: what fails there is
// not set up, not a problem.
struct Report {
    int problems = 0;
    int warnings = 0;
    std::string notAsked;  // the source now checked, when the host does not ask it
    // A check that sources 1 and 3 share (the database client, the log-in) is made before the
    // first database that needs it: counted once for a source the host asks, shown once as not
    // set up for one it does not ask.
    struct Shared {
        bool counted = false;
        bool shown = false;
    };
    bool Due(Shared& check) {
        if (check.counted || (!notAsked.empty() && check.shown)) return false;
        check.shown = true;
        check.counted = notAsked.empty();
        return true;
    }
    void Ok(const std::string& what) { tav::os::WriteText(stdout, "ok      " + what + "\n"); }
    void Problem(const std::string& what, const std::string& mend) {
        if (!notAsked.empty()) return NotSetUp(what);
        ++problems;
        Print("PROBLEM", what, mend);
    }
    void Warning(const std::string& what, const std::string& mend) {
        if (!notAsked.empty()) return NotSetUp(what);
        ++warnings;
        Print("WARNING", what, mend);
    }
    void NotSetUp(const std::string& what) {
        tav::os::WriteText(stdout, "-       " + tav::text::OneLine(what) + "\n        (not set up; " + notAsked +
                                       " is not in --sources)\n");
    }
    std::string Summary() const {
        if (problems == 0 && warnings == 0) return "deployment ok";
        std::string s;
        if (problems != 0) s = std::to_string(problems) + " problem(s)";
        if (warnings != 0) s += (s.empty() ? "" : ", ") + std::to_string(warnings) + " warning(s)";
        return s;
    }

private:
    static void Print(const char* kind, const std::string& what, const std::string& mend) {
        tav::os::WriteText(stdout, std::string(kind) + " " + tav::text::OneLine(what) + "\n        -> " + mend + "\n");
    }
};

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What the checks of the databases share: the client and the log-in, each checked once.
struct DatabaseChecks {
    Report::Shared client, login;
    bool clientLoaded = false;
};

// The client the databases are read through, checked once before the first database.
void CheckClient(Report& r, DatabaseChecks& checks) {
    if (!r.Due(checks.client)) return;
    const std::string vendorLib = "gds32.dll";  // what the database managers ask for
    try {
        const std::string loaded = tav::sqlclient::RequireClientLibrary(vendorLib);
        // fbclient.dll may stand in for gds32.dll; the Linux client is the only one there is.
        const bool standsIn = loaded != vendorLib && loaded.ends_with(".dll");
        r.Ok("database client " + loaded + (standsIn ? " (for " + vendorLib + ")" : ""));
        checks.clientLoaded = true;
    } catch (const std::exception& ex) {
        r.Problem(std::string("database client: ") + ex.what(),
                  "install the InterBase or Firebird client where the host finds it (gds32.dll or fbclient.dll "
                  "on Windows, libfbclient.so.2 on Linux)");
    }
}

// A deciphered user name the server can take: no control characters, and no signs of Windows-1251
// where a name has letters (a key that is not the one it was enciphered with gives such bytes).
bool PlausibleText(const std::string& text, bool name) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
        if (name && c >= 0x80 && c < 0xC0 && c != 0xA8 && c != 0xB8) return false;
    }
    return true;
}

// What encode-credential writes: two characters, then pairs of the cipher's letters.
bool EncipheredForm(const std::string& value) {
    for (std::size_t i = 2; i < value.size(); ++i) {
        const char base = i % 2 == 0 ? tav::db::BaseLow : tav::db::BaseHigh;
        if (value[i] < base || value[i] > base + 15) return false;
    }
    return value.size() >= 4 && value.size() % 2 == 0;
}

// The log-in the databases are asked with, deciphered as the library deciphers it. The result is
// never shown, only whether it can be the log-in.
void CheckLogin(Report& r, DatabaseChecks& checks, const std::string& cfgPath) {
    if (!r.Due(checks.login)) return;
    auto read = [&](const char* key) { return tav::os::ReadProfileString(cfgPath, "Common", key, ""); };
    const std::string key = read("CredentialKey");
    const std::string encode = "tavsearch encode-credential --key \"<CredentialKey>\" --text \"<user name or password>\"";
    struct Setting {
        const char* name;
        std::string value;
        bool isName;
    };
    const Setting settings[] = {{"EncodedUserName", read("EncodedUserName"), true},
                                {"EncodedPassword", read("EncodedPassword"), false}};
    if (key.empty()) {
        r.Problem("[Common] CredentialKey is empty: EncodedUserName and EncodedPassword cannot be deciphered, the "
                  "databases are asked without a log-in",
                  "write in CredentialKey the key that the two settings were enciphered with (" + encode + ")");
        return;
    }
    std::vector<std::string> wrong;
    bool written = true;
    for (const Setting& setting : settings) {
        const std::string name = setting.name;
        if (setting.value.empty() || !EncipheredForm(setting.value)) {
            r.Problem("[Common] " + name +
                          (setting.value.empty() ? " is empty: the databases are asked without it"
                                                 : " is not an enciphered setting (encode-credential writes the letters C to Z)"),
                      "write it with " + encode);
            written = false;
        } else if (!PlausibleText(tav::db::DecodeCredential(key, setting.value), setting.isName)) {
            wrong.push_back(name);
        }
    }
    // A key that deciphers text can still be the wrong one: the server's answer tells (below).
    if (!written || wrong.empty()) return;
    const std::string which = wrong.size() == 2 ? wrong[0] + " and " + wrong[1] : wrong[0];
    r.Problem("[Common] CredentialKey does not decipher " + which + " to text: it is not the key " +
                  (wrong.size() == 2 ? "they were" : "it was") + " enciphered with",
              "write in CredentialKey the key given to tavsearch encode-credential, or encipher " + which +
                  " again with this key (" + encode + ")");
}

// How the keys of one database section are read: the Number, and the numbers i of its entries
// (DBN<i>, Caption<i>, ...), for what doctor says about a section that gives fewer databases
// than it was meant to.
struct SectionKeys {
    std::string section, file;
    std::vector<std::string> keys;
    std::vector<std::string> values;  // of keys, in their order, from one read of the file
    bool hasNumber = false;
    std::string numberText;
    long long number = 0;
    bool numeric = false;
    std::vector<long long> entries;  // the i of every entry key, ascending, each once

    SectionKeys(const std::string& file_, const std::string& section_) : section(section_), file(file_) {
        keys = tav::os::ReadProfileKeys(file, section);
        values = tav::os::ReadProfileStrings(file, section, keys);
        for (const std::string& k : keys) hasNumber = hasNumber || tav::text::SameTextAscii(k, "Number");
        numberText = Value("Number");
        numeric = tav::config::ParseConfigInteger(numberText, number);
        for (const std::string& k : keys)
            if (auto i = EntryOf(k); i && std::find(entries.begin(), entries.end(), *i) == entries.end())
                entries.push_back(*i);
        std::sort(entries.begin(), entries.end());
    }

    // The i of an entry key as the reader names them (decimal, no leading zero).
    static std::optional<long long> EntryOf(const std::string& key) {
        for (const char* prefix : {"SYSBaseName", "BaseName", "DBN", "Caption", "ServIP"}) {
            const std::string_view p = prefix;
            if (key.size() <= p.size() || !tav::text::SameTextAscii(std::string_view(key).substr(0, p.size()), p))
                continue;
            const std::string digits = key.substr(p.size());
            if (digits[0] == '0' || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            return std::stoll(digits);
        }
        return std::nullopt;
    }
    bool Has(const std::string& key) const {
        for (const std::string& k : keys)
            if (tav::text::SameTextAscii(k, key)) return true;
        return false;
    }
    std::string Value(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (tav::text::SameTextAscii(keys[i], key)) return values[i];
        return {};
    }
    // Keys ending in the entry's number that the reader does not know: most likely misspelt.
    std::string Misspelt(long long i) const {
        const std::string n = std::to_string(i);
        std::string found;
        for (const std::string& k : keys) {
            const std::size_t stem = k.find_last_not_of("0123456789");
            if (stem != std::string::npos && k.substr(stem + 1) == n && !EntryOf(k))
                found += (found.empty() ? "" : ", ") + k;
        }
        return found.empty() ? "" : " (" + found + (found.find(',') == std::string::npos ? " is" : " are") +
                                        " not read by the library)";
    }
    // Why entry i is skipped, empty when it is read.
    std::string Skipped(long long i) const {
        std::string why;
        for (const char* key : {"DBN", "Caption"}) {
            const std::string name = key + std::to_string(i);
            const bool has = Has(name);
            if (has && !Value(name).empty()) continue;
            why += (why.empty() ? "" : " and ") + (has ? name + " is empty" : "no " + name);
        }
        return why.empty() ? why : why + Misspelt(i);
    }
    // The entries up to Number that have a key, in order.
    std::vector<long long> Counted() const {
        std::vector<long long> counted;
        for (long long i : entries)
            if (i <= number) counted.push_back(i);
        return counted;
    }
    std::string Where() const { return "[" + section + "]"; }
};

// A section that gives no database: why, and what to write.
std::pair<std::string, std::string> NoDatabase(const SectionKeys& k) {
    const std::string where = k.Where();
    const std::string entries = "the entries DBN1, Caption1, ServIP1, BaseName1, ... (see TavCfg.sample.ini)";
    if (k.keys.empty())
        return {where + " is missing or empty: the source lists no database",
                "write " + where + " with Number and " + entries};
    if (!k.hasNumber) return {where + " has no Number: no entry is read", "write Number=<the count of entries> in " + where};
    if (!k.numeric)
        return {where + " Number=" + k.numberText + " is not a number: no entry is read",
                "write the count of entries in Number, in decimal (or hexadecimal after 0x)"};
    if (k.number <= 0)
        return {where + " Number=" + k.numberText + ": no entry is read", "set Number to the count of entries in " + where};
    // Every entry up to Number is skipped; without one, the first is missing.
    std::vector<long long> counted = k.Counted();
    if (counted.empty()) counted.push_back(1);
    std::string why;
    auto add = [&why](const std::string& text) { why += (why.empty() ? "" : "; ") + text; };
    for (long long i : counted) add("entry " + std::to_string(i) + " has " + k.Skipped(i));
    for (long long i : k.entries)
        if (i > k.number) add("entry " + std::to_string(i) + " lies past Number=" + k.numberText);
    return {where + " lists no database it can ask: " + why,
            "write DBN<i> and Caption<i> of every entry 1 to Number, spelt so; Number counts the entries"};
}

// Entries of a section that gives databases but that were plainly meant to give one more.
void CheckEntries(Report& r, const SectionKeys& k) {
    for (long long i : k.entries) {
        const std::string n = std::to_string(i);
        if (i > k.number)
            r.Warning(k.Where() + " entry " + n + " lies past Number=" + k.numberText + " and is not read",
                      "raise Number to " + n + ", or remove the entry's keys");
        else if (std::string skipped = k.Skipped(i); !skipped.empty())
            r.Warning(k.Where() + " entry " + n + " is skipped: " + skipped,
                      "write DBN" + n + " and Caption" + n + ", or remove the entry's keys");
    }
}

// What an administrator mends for a database that could not be asked, from what failed.
std::pair<std::string, std::string> DatabaseFailure(const std::exception& ex, double seconds, int timeout,
                                                    const std::string& entry) {
    const std::string text = ex.what();
    const auto* server = dynamic_cast<const tav::ServerError*>(&ex);
    const std::string reencipher = "write in CredentialKey the key given to tavsearch encode-credential, or encipher ";
    if (server != nullptr && std::string_view(server->call()) == "isc_attach_database" && seconds >= timeout - 0.5)
        return {"no answer within ConnectTimeout (" + std::to_string(timeout) + " s): " + text,
                "the server of ServIP" + entry + " took the connection and never answered: check that the database "
                "server there runs and answers (not a hung server, proxy or firewall), or raise ConnectTimeout in "
                "[Common] for a slow link"};
    if (text.find("isc_dpb_user_name") != std::string::npos)
        return {"the server cannot take the user name that CredentialKey deciphers from EncodedUserName: " + text,
                reencipher + "EncodedUserName again with this key"};
    if (text.find("isc_dpb_password") != std::string::npos)
        return {"the server cannot take the password that CredentialKey deciphers from EncodedPassword: " + text,
                reencipher + "EncodedPassword again with this key"};
    if (text.find("user name and password are not defined") != std::string::npos)
        return {"the server refused the log-in of EncodedUserName and EncodedPassword: " + text,
                "check that CredentialKey is the key the two settings were enciphered with and that the server has "
                "that user and password (tavsearch encode-credential)"};
    return {text, "check ServIP" + entry + "/BaseName" + entry + ", that the server runs, and EncodedUserName/"
                  "EncodedPassword/CredentialKey (tavsearch encode-credential)"};
}

void CheckDatabases(Report& r, DatabaseChecks& checks, tav::config::tcfgReader& cfg, const std::string& section,
                    const char* table, const tav::data::TStringList& credentials, bool named) {
    cfg.ReadSection(section);
    const SectionKeys keys(cfg.FileName(), section);
    if (cfg.Count() == 0) {
        // Without a key, in a deployment that does not say which sources its host asks, the
        // section is that of a source not used, as the library takes it.
        if (!named && keys.keys.empty()) {
            r.Ok("[" + section + "] lists no database (this source finds nothing)");
            return;
        }
        const auto [what, mend] = NoDatabase(keys);
        r.Problem(what, mend);
        return;
    }
    CheckEntries(r, keys);
    CheckClient(r, checks);
    CheckLogin(r, checks, cfg.FileName());
    // The entry numbers of the databases read, as the reader takes them.
    std::vector<std::string> numbers;
    for (long long i : keys.Counted())
        if (keys.Skipped(i).empty()) numbers.push_back(std::to_string(i));
    const std::string user = credentials.ValueFromIndex(0), password = credentials.ValueFromIndex(1);
    for (int i = 0; i < cfg.Count(); ++i) {
        const tav::config::tdbRec& e = *cfg.Items(i);
        const std::string entry = numbers.size() == static_cast<std::size_t>(cfg.Count()) ? numbers[i] : "<i>";
        const std::string what = "[" + section + "] " + e.DBName + " at " + e.DBPath;
        if (!checks.clientLoaded) {
            r.Problem(what + ": not asked, there is no database client", "install the database client (above)");
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        try {
            tav::db::TIBDBXMan man(e.DBPath, user, password, cfg.ConnectTimeout());
            man.RaiseErrors = true;
            auto* ds = man.GetDataSet("doctor",
                                      std::string("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '") +
                                          table + "'",
                                      true, false);
            if (ds == nullptr || ds->FieldText(0) == "0")
                r.Problem(what + ": no table " + table,
                          "point ServIP" + entry + "/BaseName" + entry + " at the application's database");
            else
                r.Ok(what + ": reachable, table " + table + " present");
        } catch (const std::exception& ex) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto [why, mend] = DatabaseFailure(ex, seconds, cfg.ConnectTimeout(), entry);
            r.Problem(what + ": " + why, mend);
        }
    }
}

// What keeping attachments between lookups costs the servers, for the administrator to weigh:
// the databases of the sources the host asks.
void ReportKeptAttachments(Report& r, tav::config::tcfgReader& cfg, const std::vector<const char*>& sections) {
    std::set<std::string> kept;  // the embedded engine's are never kept
    for (const char* section : sections) {
        cfg.ReadSection(section);
        for (int i = 0; i < cfg.Count(); ++i)
            if (const std::string& at = cfg.Items(i)->DBPath; !at.empty() && at[0] != ':') kept.insert(at);
    }
    if (kept.empty()) return;
    const int seconds = cfg.KeepAttachments();
    if (seconds == 0) {
        r.Ok("attachments are not kept between lookups (KeepAttachments=0): every lookup attaches afresh");
        return;
    }
    r.Ok("attachments are kept " + std::to_string(seconds) + " s after a lookup (KeepAttachments): each host " +
         "process holds up to " + std::to_string(kept.size()) + " attachment(s), one per configured database, " +
         "for that time; a server whose licence counts attachments may want KeepAttachments=0");
}

void CheckTaxesRegister(Report& r, const tav::config::tcfgReader& cfg) {
    const std::string path = cfg.DefDBDir() + "RBR.DBF";
    const tav::localsql::FoundEntry entry = tav::localsql::FindEntryIgnoringCase(path);
    if (entry.kind == tav::localsql::EntryKind::Directory) {
        r.Problem("taxes register " + entry.path + " is a directory, not a dBASE table",
                  "put the register's RBR.DBF file in its place, or set DefDBDir in [Common] to the register's folder");
        return;
    }
    if (entry.kind != tav::localsql::EntryKind::File) {
        r.Problem("taxes register " + path + " not found",
                  "set DefDBDir in [Common] to the register's folder, ending with its separator");
        return;
    }
    const std::string& found = entry.path;
    const std::string again = "copy the register's RBR.DBF again";
    try {
        tav::localsql::DbfReader dbf(found);
        for (const char* column : {"EKP", "EGNP", "IMEFP", "ADRF2", "ADRF1", "TELF", "PRF", "PK"})
            if (dbf.FindField(column) < 0) {
                r.Problem("taxes register " + found + " has no column " + column, again);
                return;
            }
        bool sound = true;
        if (auto w = tav::localsql::UncountedRecordsWarning(dbf)) {
            r.Warning("taxes register " + *w, again);
            sound = false;
        }
        for (const char* column : {"EKP", "EGNP"})
            if (auto w = tav::localsql::UnreadableFieldWarning(dbf, dbf.FindField(column))) {
                r.Warning("taxes register " + *w, again);
                sound = false;
            }
        if (sound) r.Ok("taxes register " + found + ": dBASE, " + std::to_string(dbf.RecordCount()) + " records");
    } catch (const std::exception& ex) {
        r.Problem("taxes register " + found + ": " + ex.what(), again);
    }
}

void CheckPopulationRegister(Report& r) {
    tav::lbd::TPersonInfo client;
    if (client.IsConnected())
        r.Ok("population register server PopReg.PersonInfo registered and creatable");
    else
        r.Problem("population register server PopReg.PersonInfo cannot be created (" + client.ConnectFailure + ")",
                  "register the server (regsvr32 on Windows, popreg-register on Linux)");
}

// The version read from the library's file; tavsearch and the library come from one package.
void CheckLibrary(Report& r, const std::string& path) {
    const auto version = tav::os::ModuleFileVersion(path);
    if (!version)
        r.Problem("library " + path + " carries no version", "install the library from a release package");
    else if (*version != TAV_VERSION)
        r.Problem("library " + path + " version " + *version + ", tavsearch version " + TAV_VERSION,
                  "install tavsearch and the library from the same release package");
    else
        r.Ok("library " + path + " version " + *version);
}

// Which sources the host asks: all of them unless --sources names some.
struct AskedSources {
    std::optional<std::string> digits;
    bool Asks(char digit) const { return !digits || digits->find(digit) != std::string::npos; }
    bool AsksAnyOf(const char* set) const {
        for (const char* d = set; *d != '\0'; ++d)
            if (Asks(*d)) return true;
        return false;
    }
    // Names the sources of set that are not asked, for a check they share; empty when one is.
    std::string NotAsked(const char* set) const {
        if (AsksAnyOf(set)) return {};
        std::string names;
        for (const char* d = set; *d != '\0'; ++d) names += std::string(names.empty() ? "source " : " or ") + *d;
        return names;
    }
};

// Sets which source the next checks belong to, for the time it lives.
class CheckingFor {
public:
    CheckingFor(Report& r, const AskedSources& asked, const char* set) : r_(r) { r_.notAsked = asked.NotAsked(set); }
    ~CheckingFor() { r_.notAsked.clear(); }
    CheckingFor(const CheckingFor&) = delete;
    CheckingFor& operator=(const CheckingFor&) = delete;

private:
    Report& r_;
};

// The file an administrator edits: where TavCfg.ini beside the library leads when it is a link
// (the Linux package's points into /etc), else that file.
std::string EditedFile(const std::string& cfgPath) {
    std::error_code ec;
    const std::filesystem::path beside(tav::os::ToNativePath(cfgPath));
    if (!std::filesystem::is_symlink(beside, ec)) return cfgPath;
    const std::filesystem::path target = std::filesystem::weakly_canonical(beside, ec);
    return ec ? cfgPath : tav::os::FromNativePath(target.native());
}

void CheckConfiguration(Report& r, const std::string& cfgPath, std::unique_ptr<tav::config::tcfgReader>& cfg) {
    using tav::config::ConfigFileError;
    const std::string edited = EditedFile(cfgPath);
    const std::string through = edited == cfgPath ? "" : ", read through the link " + cfgPath;
    try {
        cfg = std::make_unique<tav::config::tcfgReader>(cfgPath);
        r.Ok(std::string("configuration (") + tav::os::EncodingName(cfg->Encoding()) + ") " + edited + through);
    } catch (const ConfigFileError& ex) {
        if (ex.kind() == ConfigFileError::Kind::Unreadable)
            r.Problem("configuration " + edited + " cannot be read: " + ex.reason() + through,
                      "let the host's user read TavCfg.ini (a file, readable by that user, not held locked by "
                      "another program)");
        else if (ex.kind() == ConfigFileError::Kind::Encoding)
            r.Problem(std::string("configuration: ") + ex.what(),
                      "save TavCfg.ini in Windows-1251 or UTF-8, with characters that Windows-1251 has");
        else
            r.Problem(std::string("configuration: ") + ex.what(), "write TavCfg.ini beside the library (see README)");
    } catch (const std::exception& ex) {
        r.Problem(std::string("configuration: ") + ex.what(), "write TavCfg.ini beside the library (see README)");
    }
}

// The key that deciphers the log-in lies in the same file, so a file every user can read gives
// the log-in to every user.
void CheckLogInReadable(Report& r, const std::string& cfgPath, const tav::data::TStringList& credentials) {
    if ((credentials.ValueFromIndex(0).empty() && credentials.ValueFromIndex(1).empty()) ||
        !tav::os::ReadableByEveryUser(cfgPath))
        return;
    r.Warning("configuration " + cfgPath + " holds the database log-in and every user can read it",
              "let only root and the host's users read it: chgrp tavsearch and chmod 640 the file, and "
              "adduser each of those users to group tavsearch (the packages' group)");
}

// The sources a key of the configuration serves, for a warning about its value.
const char* KeySources(const std::string& section, const std::string& key) {
    if (section == "Documents") return "1";
    if (section == "Properties") return "3";
    if (tav::text::SameTextAscii(key, "DefDBDir")) return "4";
    for (const char* shared : {"CredentialKey", "EncodedUserName", "EncodedPassword", "ConnectTimeout", "DatabasesAtOnce"})
        if (tav::text::SameTextAscii(key, shared)) return "13";
    return "134";
}

// The profile format has comments on lines of their own: a ";" after blanks, meant to start a
// comment, is read as part of the value (DefDBDir=/srv/tax/  ; ... names no folder).
void CheckComments(Report& r, const AskedSources& asked, const std::string& cfgPath) {
    for (const std::string section : {"Common", "Documents", "Properties"}) {
        const std::vector<std::string> keys = tav::os::ReadProfileKeys(cfgPath, section);
        const std::vector<std::string> values = tav::os::ReadProfileStrings(cfgPath, section, keys);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string& key = keys[k];
            const std::string& value = values[k];
            std::size_t at = value.starts_with(';') ? 0 : std::string::npos;
            for (std::size_t i = 1; i < value.size() && at == std::string::npos; ++i)
                if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) at = i;
            if (at == std::string::npos) continue;
            std::string comment = value.substr(at, 40);
            if (value.size() - at > comment.size()) comment += "...";
            const CheckingFor owner(r, asked, KeySources(section, key));
            r.Warning("[" + section + "] " + key + " holds \"" + comment +
                          "\" after its value: a comment after a value is part of the value",
                      "put the comment on a line of its own, starting with ;");
        }
    }
}

}  // namespace

int DoctorCommand(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> opts;
    if (!ParseOptions(args, {"library", "sources"}, {"help"}, opts)) return 2;
    std::string library;
    AskedSources asked;
    for (const auto& [name, value] : opts) {
        if (name == "help") {
            std::puts(
                "usage: tavsearch doctor [--sources DIGITS] [--library PATH]\n"
                "Checks the deployment beside the library (default: beside this program): TavCfg.ini\n"
                "(the file a link there leads to, comments after values, the database sections and the\n"
                "log-in), every configured database with the configured log-in, the taxes register, and\n"
                "the population register server. Prints one line per check: ok, PROBLEM (the source cannot\n"
                "work) or WARNING (it works but misses rows, as with a damaged register); exit status 0\n"
                "when all pass, 1 when something needs mending.\n"
                "  --sources DIGITS  the sources the host asks (the digits it passes); what fails for\n"
                "                    another source is shown as not set up and does not count");
            return 0;
        }
        if (name == "library") library = value;
        if (name == "sources") asked.digits = value;
    }
    Report r;
    if (asked.digits)
        for (char d : *asked.digits)
            if (d < '1' || d > '5')
                r.Warning(std::string("--sources ") + *asked.digits + ": '" + d + "' names no source",
                          "give the digits 1 to 5 of the sources the host asks");
    const std::string libPath = library.empty() ? DefaultLibraryPath() : library;
    if (tav::os::FileExists(libPath))
        CheckLibrary(r, libPath);
    else
        r.Problem("library " + libPath + " not found", "put tavsearch beside the library or pass --library PATH");
    const std::string cfgPath = DirectoryOf(libPath) + tav::config::ConfigFileName;
    std::unique_ptr<tav::config::tcfgReader> cfg;
    {
        CheckingFor sources(r, asked, "134");
        CheckConfiguration(r, cfgPath, cfg);
    }
    if (cfg) {
        CheckComments(r, asked, cfgPath);
        tav::data::TStringList credentials;
        tav::db::FillCredentials(credentials, cfgPath);
        CheckLogInReadable(r, cfgPath, credentials);
        DatabaseChecks shared;
        {
            CheckingFor documents(r, asked, "1");
            CheckDatabases(r, shared, *cfg, "Documents", "CORESP", credentials, asked.digits && asked.Asks('1'));
        }
        {
            CheckingFor properties(r, asked, "3");
            CheckDatabases(r, shared, *cfg, "Properties", "PERSONS", credentials, asked.digits && asked.Asks('3'));
        }
        std::vector<const char*> keptSections;
        if (asked.Asks('1')) keptSections.push_back("Documents");
        if (asked.Asks('3')) keptSections.push_back("Properties");
        if (!keptSections.empty()) ReportKeptAttachments(r, *cfg, keptSections);
        CheckingFor taxes(r, asked, "4");
        CheckTaxesRegister(r, *cfg);
    }
    tav::com::ComApartment apartment;  // a host's duty on Windows
    {
        CheckingFor population(r, asked, "2");
        CheckPopulationRegister(r);
    }
    std::printf("%s\n", r.Summary().c_str());
    return r.problems == 0 && r.warnings == 0 ? 0 : 1;
}

}  // namespace tavsearch
