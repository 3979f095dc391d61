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
#include "api/Searches.h"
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
#include "platform/sqlclient/ClientLibrary.h"
#include "platform/sqlclient/SqlClient.h"
#include "sources/SearchAppDatabase.h"
#include "tools/tavsearch/Commands.h"
#include "tools/tavsearch/DoctorReport.h"
#include "tools/tavsearch/Host.h"

namespace tavsearch {
namespace doctor {

void Report::Ok(const std::string& what) { tav::os::WriteText(stdout, "ok      " + what + "\n"); }

namespace {
void Print(const char* kind, const std::string& what, const std::string& mend) {
    tav::os::WriteText(stdout, std::string(kind) + " " + tav::text::OneLine(what) + "\n        -> " + mend + "\n");
}
}  // namespace

void Report::Problem(const std::string& what, const std::string& mend) {
    if (!notAsked.empty()) return NotSetUp(what);
    ++problems;
    Print("PROBLEM", what, mend);
}

void Report::Warning(const std::string& what, const std::string& mend) {
    if (!notAsked.empty()) return NotSetUp(what);
    ++warnings;
    Print("WARNING", what, mend);
}

void Report::NotSetUp(const std::string& what) {
    tav::os::WriteText(stdout, "-       " + tav::text::OneLine(what) + "\n        (not set up; " + notAsked +
                                   " is not in --sources)\n");
}

std::string Report::Summary() const {
    if (problems == 0 && warnings == 0) return "deployment ok";
    std::string s;
    if (problems != 0) s = std::to_string(problems) + " problem(s)";
    if (warnings != 0) s += (s.empty() ? "" : ", ") + std::to_string(warnings) + " warning(s)";
    return s;
}

}  // namespace doctor

namespace {

using doctor::AskedSources;
using doctor::CheckingFor;
using doctor::Report;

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
    // The files looked for on this system in its place.
    std::string files;
    for (const std::string& name : tav::sqlclient::ClientLibraryCandidates(vendorLib))
        files += (files.empty() ? "" : " or ") + name;
    try {
        const std::string loaded = tav::sqlclient::RequireClientLibrary(vendorLib);
        // fbclient.dll may stand in for gds32.dll; the Linux client is the only one there is.
        const bool standsIn = loaded != vendorLib && loaded.ends_with(".dll");
        r.Ok("database client " + loaded + (standsIn ? " (for " + vendorLib + ")" : ""));
        checks.clientLoaded = true;
    } catch (const std::exception& ex) {
        r.Problem(std::string("database client: ") + ex.what(),
                  "install the InterBase or Firebird client so that the host finds " + files +
                      (files.find(".so") != std::string::npos ? " (Debian: apt install libfbclient2)"
                                                              : " (on the DLL search path)"));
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

// The keys of a section ending in an entry's number that the reader does not know: most likely
// misspelt.
std::string Misspelt(const std::vector<std::string>& keys, long long i) {
    const std::string n = std::to_string(i);
    std::string found;
    for (const std::string& k : keys) {
        const std::size_t stem = k.find_last_not_of("0123456789");
        if (stem != std::string::npos && k.substr(stem + 1) == n && tav::config::EntryNumberOfKey(k) == 0)
            found += (found.empty() ? "" : ", ") + k;
    }
    return found.empty() ? "" : " (" + found + (found.find(',') == std::string::npos ? " is" : " are") +
                                    " not read by the library)";
}

// The entry numbers of the keys past Number, ascending, each once.
std::vector<long long> PastNumber(const std::vector<std::string>& keys, const tav::config::SectionRead& how) {
    std::set<long long> past;
    for (const std::string& k : keys)
        if (const long long i = tav::config::EntryNumberOfKey(k); i > how.number) past.insert(i);
    return {past.begin(), past.end()};
}

// A section that gives no database: why, and what to write. What the reader made of the section
// is its own account, so doctor and the library never disagree.
std::pair<std::string, std::string> NoDatabase(const tav::config::SectionRead& how,
                                               const std::vector<std::string>& keys) {
    const std::string where = "[" + how.section + "]";
    if (!how.listed)
        return {where + " is missing or empty: the source lists no database",
                "write " + where +
                    " with Number and the entries DBN1, Caption1, ServIP1, BaseName1, ... (see "
                    "TavCfg.sample.ini)"};
    if (!how.hasNumber) return {where + " has no Number: no entry is read", "write Number=<the count of entries> in " + where};
    if (!how.numeric)
        return {where + " Number=" + how.numberText + " is not a number: no entry is read",
                "write the count of entries in Number, in decimal (or hexadecimal after 0x)"};
    if (how.number <= 0)
        return {where + " Number=" + how.numberText + ": no entry is read", "set Number to the count of entries in " + where};
    std::string why;
    auto add = [&why](const std::string& text) { why += (why.empty() ? "" : "; ") + text; };
    for (const auto& entry : how.entries) add("entry " + std::to_string(entry.i) + " has " + entry.skipped + Misspelt(keys, entry.i));
    if (how.entries.empty()) add("entry 1 has no DBN1 and no Caption1" + Misspelt(keys, 1));
    for (long long i : PastNumber(keys, how)) add("entry " + std::to_string(i) + " lies past Number=" + how.numberText);
    return {where + " lists no database it can ask: " + why,
            "write DBN<i> and Caption<i> of every entry 1 to Number, spelt so; Number counts the entries"};
}

// Entries of a section that gives databases but that were plainly meant to give one more.
void CheckEntries(Report& r, const tav::config::SectionRead& how, const std::vector<std::string>& keys) {
    const std::string where = "[" + how.section + "]";
    for (const auto& entry : how.entries) {
        if (entry.skipped.empty()) continue;
        const std::string n = std::to_string(entry.i);
        r.Warning(where + " entry " + n + " is skipped: " + entry.skipped + Misspelt(keys, entry.i),
                  "write DBN" + n + " and Caption" + n + ", or remove the entry's keys");
    }
    for (long long i : PastNumber(keys, how)) {
        const std::string n = std::to_string(i);
        r.Warning(where + " entry " + n + " lies past Number=" + how.numberText + " and is not read",
                  "raise Number to " + n + ", or remove the entry's keys");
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

// What the server refused of the search's statement, and what to mend, from its code.
std::pair<std::string, std::string> StatementRefused(const tav::ServerError& ex, const char* table,
                                                     const std::string& entry) {
    const std::string text = ex.what();
    const std::string point = "point ServIP" + entry + "/BaseName" + entry + " at the application's database";
    switch (ex.code()) {
        case -204:
            return {"no table " + std::string(table) + " (the server: " + text + ")", point};
        case -206:
            return {"the table " + std::string(table) + " lacks a column the search reads (the server: " + text + ")",
                    point + ", or give its table the columns the search reads (the guide: What each source reads)"};
        case -551:
            return {
                "the database user of EncodedUserName may not read " + std::string(table) + " (the server: " + text +
                    ")",
                "GRANT SELECT ON " + std::string(table) + " TO that user, in that database (as its owner or SYSDBA)"};
        default:
            return {"the server refuses the search's statement: " + text, point};
    }
}

// A port after a colon: the client takes the part after the first colon as the database's
// path, so "host:3050" plus ":path" names the file "3050:path" on host.
bool PortAfterColon(const std::string& servIp) {
    const std::size_t bracket = servIp.rfind(']');  // an IPv6 address in brackets holds colons
    return servIp.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
}

// Asks every database of the source as its search does: the same statement, with the same
// log-in, prepared on each, so that what the server refuses shows here and not at the search.
void CheckDatabases(Report& r, DatabaseChecks& checks, tav::config::tcfgReader& cfg, tav::record::SourceCode code,
                    const char* table, bool named) {
    const std::string section = code == 1 ? "Documents" : "Properties";
    cfg.ReadSection(section);
    const tav::config::SectionRead how = cfg.LastSection();
    const std::vector<std::string> keys = tav::os::ReadProfileKeys(cfg.FileName(), section);
    const std::string where = "[" + section + "]";
    if (cfg.Count() == 0) {
        // Without a key, in a deployment that does not say which sources its host asks, the
        // section may be that of a source its host does not use.
        if (!named && !how.listed) {
            const std::string missing = where + " is not in " + tav::config::ConfigFileName;
            if (!r.notAsked.empty())
                r.NotSetUp(missing);
            else
                r.Ok(missing + ": source " + std::to_string(code) +
                     " is not set up (a search that asks it says it could not be asked; tell doctor the digits the "
                     "host passes with --sources)");
            return;
        }
        const auto [what, mend] = NoDatabase(how, keys);
        r.Problem(what, mend);
        return;
    }
    CheckEntries(r, how, keys);
    if (!r.notAsked.empty()) {
        r.NotSetUp(where + ": " + std::to_string(cfg.Count()) + " database(s), not asked");
        return;
    }
    CheckClient(r, checks);
    CheckLogin(r, checks, cfg.FileName());
    // The search's own statement and log-in; the number only fills the statement.
    std::optional<tav::sources::DatabaseQuery> query;
    try {
        query = tav::sources::AppDatabaseQuery(cfg.FileName(), code, "0", tav::api::DatabaseMatch);
    } catch (const std::exception& ex) {  // the file changed under doctor
        r.Problem(where + ": " + ex.what(), "run doctor again");
        return;
    }
    std::vector<std::string> numbers;  // the entry numbers of the databases read, as the reader took them
    for (const auto& entry : how.entries)
        if (entry.skipped.empty()) numbers.push_back(std::to_string(entry.i));
    for (int i = 0; i < cfg.Count(); ++i) {
        const tav::config::tdbRec& e = *cfg.Items(i);
        const std::string entry = numbers.size() == static_cast<std::size_t>(cfg.Count()) ? numbers[i] : "<i>";
        const std::string what = where + " " + e.DBName + " at " + e.DBPath;
        const std::string servIp = tav::os::ReadProfileString(cfg.FileName(), section, "ServIP" + entry, "");
        if (PortAfterColon(servIp)) {
            std::string fixed = servIp;
            fixed[servIp.find(':', servIp.rfind(']') == std::string::npos ? 0 : servIp.rfind(']'))] = '/';
            r.Problem(what + ": ServIP" + entry + "=" + servIp + " gives the port after a ':', which the client takes "
                          "as the start of the database's path",
                      "write the port after a '/': ServIP" + entry + "=" + fixed);
            continue;
        }
        if (!checks.clientLoaded) {
            r.Problem(what + ": not asked, there is no database client", "install the database client (above)");
            continue;
        }
        if (!query || static_cast<std::size_t>(i) >= query->locations.size()) continue;
        const auto start = std::chrono::steady_clock::now();
        try {
            tav::db::TIBDBXMan man(query->locations[static_cast<std::size_t>(i)], query->user, query->password,
                                   query->connectTimeout);
            man.RaiseErrors = true;
            try {
                man.GetQueryParams(query->sql);  // prepared, not run
                r.Ok(what + ": reachable, table " + table + " present, the search's statement prepares");
            } catch (const tav::ServerError& ex) {
                const auto [why, mend] = StatementRefused(ex, table, entry);
                r.Problem(what + ": " + why, mend);
            }
        } catch (const std::exception& ex) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto [why, mend] = DatabaseFailure(ex, seconds, query->connectTimeout, entry);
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

// Where a DefDBDir that is empty or relative leads: the current folder of whatever process runs
// the host, which doctor can only show for itself.
void CheckTaxesFolder(Report& r, const std::string& dir) {
    const std::filesystem::path native(tav::os::ToNativePath(dir.empty() ? "." : dir));
    if (native.is_absolute()) return;
    std::error_code ec;
    const std::string now = tav::os::FromNativePath(std::filesystem::absolute(native, ec).lexically_normal().native());
    r.Warning("[Common] DefDBDir" + (dir.empty() ? " is empty" : "=" + dir + " is relative") +
                  ": RBR.DBF is looked for in the current folder of the host process, whatever that is when it "
                  "searches (for this doctor: " + now + ")",
              "set DefDBDir to the register's folder from the root, ending with its separator");
}

void CheckTaxesRegister(Report& r, const tav::config::tcfgReader& cfg) {
    CheckTaxesFolder(r, cfg.DefDBDir());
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
    } catch (const tav::DbfFormatError& ex) {
        r.Problem("taxes register " + found + ": " + ex.what(), again);
    } catch (const std::exception& ex) {
        // The file is sound as far as anyone knows; the host's user cannot open it.
        r.Problem("taxes register " + found + " cannot be read: " + ex.what(),
                  "let the user who runs the host read RBR.DBF and its folder (owner, group, permissions), or "
                  "close the program that holds it locked");
    }
}

void CheckPopulationRegister(Report& r) {
    tav::lbd::TPersonInfo client;
    if (client.IsConnected()) {
        r.Ok("population register server PopReg.PersonInfo registered and creatable");
        return;
    }
    // Where this process looked for the server, and where else it is registered.
    const std::string where = tav::com::RegistrationPlaces("PopReg.PersonInfo");
    r.Problem("population register server PopReg.PersonInfo cannot be created (" + client.ConnectFailure + ")" +
                  (where.empty() ? "" : "; " + where),
              "register the server for the user who runs the host (regsvr32 on Windows, popreg-register on Linux), "
              "in the registry it reads");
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
        r.Ok(std::string("configuration (") + tav::os::EncodingName(cfg->Encoding()) +
             (cfg->CrLineEnds() ? ", lines ended by a CR alone" : "") + ") " + edited + through);
    } catch (const ConfigFileError& ex) {
        if (ex.kind() == ConfigFileError::Kind::Unreadable)
            r.Problem("configuration " + edited + " cannot be read: " + ex.reason() + through,
                      "let the host's user read TavCfg.ini (a file, readable by that user, not held locked by "
                      "another program)");
        else if (ex.kind() == ConfigFileError::Kind::Encoding)
            r.Problem(std::string("configuration: ") + ex.what(),
                      "save TavCfg.ini in Windows-1251, UTF-8 or UTF-16, with characters that Windows-1251 has");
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
                "(the file a link there leads to, how it was read, what the reader passes over or takes\n"
                "otherwise than written, the database sections and the log-in), every configured database\n"
                "with the search's own statement and log-in, the taxes register, and the population register\n"
                "server. Prints one line per check: ok, PROBLEM (the source cannot work) or WARNING (it works\n"
                "but misses rows or takes another value than written); exit status 0 when all pass, 1 when\n"
                "something needs mending.\n"
                "  --sources DIGITS  the sources the host asks (the digits it passes): only those are asked;\n"
                "                    what the file says of another is shown as not set up and does not count");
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
        doctor::CheckFileLines(r, asked, cfgPath);
        doctor::CheckCommonValues(r, asked, cfgPath);
        tav::data::TStringList credentials;
        tav::db::FillCredentials(credentials, cfgPath);
        CheckLogInReadable(r, cfgPath, credentials);
        DatabaseChecks shared;
        {
            CheckingFor documents(r, asked, "1");
            CheckDatabases(r, shared, *cfg, 1, "CORESP", asked.digits && asked.Asks('1'));
        }
        {
            CheckingFor properties(r, asked, "3");
            CheckDatabases(r, shared, *cfg, 3, "PERSONS", asked.digits && asked.Asks('3'));
        }
        std::vector<const char*> keptSections;
        if (asked.Asks('1')) keptSections.push_back("Documents");
        if (asked.Asks('3')) keptSections.push_back("Properties");
        if (!keptSections.empty()) ReportKeptAttachments(r, *cfg, keptSections);
        CheckingFor taxes(r, asked, "4");
        if (r.notAsked.empty())
            CheckTaxesRegister(r, *cfg);
        else
            r.NotSetUp("taxes register: not asked");
    }
    tav::com::ComApartment apartment;  // a host's duty on Windows
    {
        CheckingFor population(r, asked, "2");
        if (r.notAsked.empty())
            CheckPopulationRegister(r);
        else
            r.NotSetUp("population register server PopReg.PersonInfo: not asked");
    }
    std::printf("%s\n", r.Summary().c_str());
    return r.problems == 0 && r.warnings == 0 ? 0 : 1;
}

}  // namespace tavsearch
