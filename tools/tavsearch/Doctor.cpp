// tavsearch doctor: checks a deployment the way the library will meet it, one line per check.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "TavVersion.h"
#include "config/Ucfgreader.h"
#include "db/IBDBXMan.h"
#include "db/pwdconsts.h"
#include "lbd/LBD.h"
#include "platform/Error.h"
#include "platform/com/Com.h"
#include "platform/data/TStringList.h"
#include "platform/localsql/DbfReader.h"
#include "platform/localsql/TableFile.h"
#include "platform/os/FileContent.h"
#include "platform/os/FileVersion.h"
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
    bool clientChecked = false;
    std::string notAsked;  // the source now checked, when the host does not ask it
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
        tav::os::WriteText(stdout, "-       " + what + "\n        (not set up; " + notAsked + " is not in --sources)\n");
    }
    std::string Summary() const {
        if (problems == 0 && warnings == 0) return "deployment ok";
        std::string s;
        if (problems != 0) s = std::to_string(problems) + " problem(s)";
        if (warnings != 0) s += (s.empty() ? "" : ", ") + std::to_string(warnings) + " warning(s)";
        return s;
    }

private:
    static void Print(const char* kind, std::string what, const std::string& mend) {
        for (std::size_t p; (p = what.find('\n')) != std::string::npos;) what.replace(p, 1, "; ");
        tav::os::WriteText(stdout, std::string(kind) + " " + what + "\n        -> " + mend + "\n");
    }
};

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The client the databases are read through, checked once before the first database.
void CheckClient(Report& r) {
    // A client missing for a source the host does not ask is checked again for one it asks.
    r.clientChecked = r.notAsked.empty();
    const std::string vendorLib = "gds32.dll";  // what the database managers ask for
    try {
        const std::string loaded = tav::sqlclient::RequireClientLibrary(vendorLib);
        // fbclient.dll may stand in for gds32.dll; the Linux client is the only one there is.
        const bool standsIn = loaded != vendorLib && loaded.ends_with(".dll");
        r.Ok("database client " + loaded + (standsIn ? " (for " + vendorLib + ")" : ""));
        r.clientChecked = true;
    } catch (const std::exception& ex) {
        r.Problem(std::string("database client: ") + ex.what(),
                  "install the InterBase or Firebird client where the host finds it (gds32.dll or fbclient.dll "
                  "on Windows, libfbclient.so.2 on Linux)");
    }
}

void CheckDatabases(Report& r, tav::config::tcfgReader& cfg, const std::string& section, const char* table,
                    const tav::data::TStringList& credentials) {
    cfg.ReadSection(section);
    if (cfg.Count() == 0) {
        r.Ok("[" + section + "] lists no database (this source finds nothing)");
        return;
    }
    if (!r.clientChecked) CheckClient(r);
    const std::string user = credentials.ValueFromIndex(0), password = credentials.ValueFromIndex(1);
    for (int i = 0; i < cfg.Count(); ++i) {
        const tav::config::tdbRec& e = *cfg.Items(i);
        const std::string what = "[" + section + "] " + e.DBName + " at " + e.DBPath;
        try {
            tav::db::TIBDBXMan man(e.DBPath, user, password, cfg.ConnectTimeout());
            man.RaiseErrors = true;
            auto* ds = man.GetDataSet("doctor",
                                      std::string("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '") +
                                          table + "'",
                                      true, false);
            if (ds == nullptr || ds->FieldText(0) == "0")
                r.Problem(what + ": no table " + table, "point ServIP/BaseName at the application's database");
            else
                r.Ok(what + ": reachable, table " + table + " present");
        } catch (const std::exception& ex) {
            r.Problem(what + ": " + ex.what(),
                      "check ServIP/BaseName, that the server runs, and EncodedUserName/EncodedPassword/CredentialKey "
                      "(tavsearch encode-credential)");
        }
    }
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
        r.Problem("population register server PopReg.PersonInfo cannot be created",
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

void CheckConfiguration(Report& r, const std::string& cfgPath, std::unique_ptr<tav::config::tcfgReader>& cfg) {
    using tav::config::ConfigFileError;
    try {
        cfg = std::make_unique<tav::config::tcfgReader>(cfgPath);
        r.Ok(std::string("configuration (") + tav::os::EncodingName(cfg->Encoding()) + ") " + cfgPath);
    } catch (const ConfigFileError& ex) {
        if (ex.kind() == ConfigFileError::Kind::Unreadable)
            r.Problem("configuration " + cfgPath + " cannot be read: " + ex.reason(),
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
                "Checks the deployment beside the library (default: beside this program): TavCfg.ini,\n"
                "every configured database with the configured log-in, the taxes register, and the\n"
                "population register server. Prints one line per check: ok, PROBLEM (the source cannot\n"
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
        tav::data::TStringList credentials;
        tav::db::FillCredentials(credentials, cfgPath);
        CheckLogInReadable(r, cfgPath, credentials);
        {
            CheckingFor documents(r, asked, "1");
            CheckDatabases(r, *cfg, "Documents", "CORESP", credentials);
        }
        {
            CheckingFor properties(r, asked, "3");
            CheckDatabases(r, *cfg, "Properties", "PERSONS", credentials);
        }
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
