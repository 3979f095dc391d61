// tavsearch on a deployment like the demo's: every command's output and exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TavVersion.h"
#include "integration/Child.h"
#include "integration/Deployment.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "sources/DatabaseAsking.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;

namespace tavtest {
namespace {

struct Output {
    int status;
    std::string out;
};

class TavsearchDeployment : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_.Start("tsdocs", {
            std::string(u8"insert into CORESP values ('8001015555', 'Мария \"Деловодство\"', 'София', '', '', '', "
                            "null, '', '', '1000')"_cp),
        });
        if (db_.server) props_ = std::make_unique<fbtest::TestDatabase>(*db_.server, "tsprops", std::vector{PersonsTable});
    }
    static void TearDownTestSuite() {
        props_.reset();
        db_.Stop();
    }

    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(db_.server);
        namespace fs = std::filesystem;
        fs::copy_file(TAV_LIBRARY_PATH, dir_.path() / "libTavSearchCorresp.so");
        fs::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch");
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{"121212120", "", std::string(u8"Тракия ООД"_cp),
                                                              std::string(u8"Пловдив"_cp), "", "", "", "4000"}}}));
        popreg_.WriteData("[6905055050]\nFirstName=Стоян\nMiddleName=Колев\nLastName=Стоянов\nIdDocDate=20190228\n");
        dir_.Write("TavCfg.ini", Deployment());
        // It holds the log-in, so not every user may read it (doctor warns otherwise).
        fs::permissions(dir_.path() / "TavCfg.ini", OwnerAndGroupRead);
    }

    static constexpr auto OwnerAndGroupRead =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read;

    // before: settings of the environment, or a program that runs tavsearch (setpriv); in: the
    // folder it runs in.
    Output Run(const std::string& args, const std::string& before = "", const std::string& in = "") {
        // No display: a choice answers at once instead of waiting for a user.
        std::string cmd = (in.empty() ? "" : "cd '" + in + "' && ") + "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                          before + " '" + (dir_.path() / "tavsearch").string() + "' " + args + " 2>&1";
        const CommandResult r = RunCommand(cmd);
        return {r.status, r.out};
    }

    // [Common] with the taxes register here and the server's log-in.
    std::string Common() const { return CommonSection(dir_.dirWithSeparator(), *db_.server); }
    // The deployment of every source: [Common], the documents and the properties database.
    std::string Deployment() const {
        return Common() + DocumentsSection({db_.docs->Location()}) + DatabaseSection("Properties", {props_->Location()});
    }
    // The [Documents] entries of the suite's database, numbered `n`, without the section's head.
    std::string Entry(int n = 1) const {
        std::string e = DocumentsSection({db_.docs->Location()});
        e.erase(0, e.find("DBN1"));
        for (std::size_t at = 0; (at = e.find("1=", at)) != std::string::npos; ++at) e.replace(at, 1, std::to_string(n));
        return e;
    }

    static inline DocumentsOnServer db_;
    static inline std::unique_ptr<fbtest::TestDatabase> props_;
    TempDir dir_;
    PopRegServer popreg_;
};

TEST_F(TavsearchDeployment, DoctorPassesEveryCheckAndNamesWhatToMend) {
    Output ok = Run("doctor");
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("ok      database client libfbclient.so.2\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("ok      configuration (Windows-1251) " + (dir_.path() / "TavCfg.ini").string() + "\n"),
              std::string::npos)
        << ok.out;
    EXPECT_NE(ok.out.find("reachable, table CORESP present"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("libTavSearchCorresp.so version " TAV_VERSION "\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("dBASE, 1 records"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("PopReg.PersonInfo registered and creatable"), std::string::npos) << ok.out;
    EXPECT_EQ(ok.out.find(db_.server->password), std::string::npos);

    std::filesystem::remove(dir_.path() / "RBR.DBF");
    popreg_.Unregister();
    Output broken = Run("doctor");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("PROBLEM taxes register"), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("PROBLEM population register"), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("2 problem(s)"), std::string::npos) << broken.out;
}

TEST_F(TavsearchDeployment, DoctorSaysWhatKeepingAttachmentsCostsTheServers) {
    const struct {
        const char* setting;
        const char* line;
    } cases[] = {
        {"", "ok      attachments are kept 60 s after a lookup (KeepAttachments): each host process holds up to 1 "
             "attachment(s), one per configured database, for that time; a server whose licence counts attachments "
             "may want KeepAttachments=0\n"},
        {"KeepAttachments=5\r\n", "ok      attachments are kept 5 s after a lookup"},
        {"KeepAttachments=0\r\n",
         "ok      attachments are not kept between lookups (KeepAttachments=0): every lookup attaches afresh\n"},
    };
    // The same database twice counts once; one opened on this machine is never kept.
    const std::string docs = db_.docs->Location();
    for (const auto& c : cases) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *db_.server) + c.setting +
                                     DocumentsSection({docs, docs, ":/srv/local.fdb"}) +
                                     DatabaseSection("Properties", {db_.server->Location("props.fdb")}));
        Output doctor = Run("doctor --sources 1");
        EXPECT_NE(doctor.out.find(c.line), std::string::npos) << doctor.out;
    }
    // Only the sources the host asks count: the properties database too when it asks source 3.
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *db_.server) +
                                 DocumentsSection({docs, docs, ":/srv/local.fdb"}) +
                                 DatabaseSection("Properties", {db_.server->Location("props.fdb")}));
    Output both = Run("doctor --sources 13");
    EXPECT_NE(both.out.find("holds up to 2 attachment(s)"), std::string::npos) << both.out;
    // Nothing to say to a host that asks no database.
    EXPECT_EQ(Run("doctor --sources 4").out.find("attachments are"), std::string::npos);
}

TEST_F(TavsearchDeployment, DoctorCountsOnlyTheSourcesTheHostAsks) {
    popreg_.Unregister();
    Output all = Run("doctor");
    EXPECT_EQ(all.status, 1) << all.out;
    EXPECT_NE(all.out.find("PROBLEM population register"), std::string::npos) << all.out;

    Output asked = Run("doctor --sources 14");
    EXPECT_EQ(asked.status, 0) << asked.out;
    EXPECT_NE(asked.out.find("-       population register server PopReg.PersonInfo: not asked\n"), std::string::npos)
        << asked.out;
    EXPECT_NE(asked.out.find("(not set up; source 2 is not in --sources)\n"), std::string::npos) << asked.out;
    EXPECT_NE(asked.out.find("\ndeployment ok\n"), std::string::npos) << asked.out;

    // A source the host asks still fails the check; one it does not ask never does.
    std::filesystem::remove(dir_.path() / "RBR.DBF");
    EXPECT_EQ(Run("doctor --sources 1").status, 0);
    Output taxes = Run("doctor --sources 4");
    EXPECT_EQ(taxes.status, 1) << taxes.out;
    EXPECT_NE(taxes.out.find("PROBLEM taxes register"), std::string::npos) << taxes.out;
    EXPECT_NE(taxes.out.find("(not set up; source 2 is not in --sources)"), std::string::npos) << taxes.out;
}

TEST_F(TavsearchDeployment, ADigitThatNamesNoSourceIsWarnedOf) {
    Output doctor = Run("doctor --sources 149");
    EXPECT_EQ(doctor.status, 1) << doctor.out;
    EXPECT_NE(doctor.out.find("WARNING --sources 149: '9' names no source"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("\n1 warning(s)\n"), std::string::npos) << doctor.out;

    // The search still runs: the library skips the digit.
    Output search = Run("search --sources 94 --id 121212120");
    EXPECT_EQ(search.status, 0) << search.out;
    EXPECT_NE(search.out.find("tavsearch: warning: '9' in --sources names no source"), std::string::npos) << search.out;
}

TEST_F(TavsearchDeployment, DoctorNamesTheEncodingAndWhyTheConfigurationCannotBeRead) {
    const std::string config = (dir_.path() / "TavCfg.ini").string();
    dir_.Write("TavCfg.ini", "\xEF\xBB\xBF" + tav::os::Cp1251ToUtf8(tavtest::ReadFile(config)));
    Output utf8 = Run("doctor");
    EXPECT_EQ(utf8.status, 0) << utf8.out;
    EXPECT_NE(utf8.out.find("ok      configuration (UTF-8 with byte order mark) " + config + "\n"), std::string::npos)
        << utf8.out;

    std::filesystem::remove(config);
    std::filesystem::create_directory(config);
    Output folder = Run("doctor");
    EXPECT_EQ(folder.status, 1) << folder.out;
    EXPECT_NE(folder.out.find("PROBLEM configuration " + config + " cannot be read: Is a directory\n"), std::string::npos)
        << folder.out;
    EXPECT_NE(folder.out.find("ok      population register server"), std::string::npos) << folder.out;

    std::filesystem::remove(config);
    dir_.Write("TavCfg.ini", "[Common]\r\n");
    ASSERT_EQ(::chmod(config.c_str(), 0), 0);
    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot run tavsearch as another user";
    Output denied = Run("doctor", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(denied.status, 1) << denied.out;
    EXPECT_NE(denied.out.find("PROBLEM configuration " + config + " cannot be read: Permission denied\n"),
              std::string::npos)
        << denied.out;
    EXPECT_NE(denied.out.find("ok      population register server"), std::string::npos) << denied.out;
}

TEST_F(TavsearchDeployment, DoctorWarnsOfALogInThatEveryUserCanRead) {
    namespace fs = std::filesystem;
    const fs::path config = dir_.path() / "TavCfg.ini";
    const std::string withLogIn = tavtest::ReadFile(config);
    const std::string withoutLogIn = "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n";
    const std::string warning = "WARNING configuration " + config.string() +
                                " holds the database log-in and every user can read it\n        -> let only root";
    struct Case {
        const char* what;
        std::string text;
        fs::perms mode;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"the log-in, every user reads", withLogIn, OwnerAndGroupRead | fs::perms::others_read, true},
        {"the log-in, its owner and group read", withLogIn, OwnerAndGroupRead, false},
        {"no log-in, every user reads", withoutLogIn, OwnerAndGroupRead | fs::perms::others_read, false},
    };
    for (const Case& c : cases) {
        dir_.Write("TavCfg.ini", c.text);
        fs::permissions(config, c.mode);
        // Only the taxes register asked: the warning alone decides the exit status.
        Output r = Run("doctor --sources 4");
        EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << c.what << "\n" << r.out;
        EXPECT_EQ(r.status, c.warned ? 1 : 0) << c.what << "\n" << r.out;
    }
}

TEST_F(TavsearchDeployment, TraceIsReadableCyrillicInTheTerminalsEncoding) {
    std::filesystem::remove(dir_.path() / "TavCfg.ini");
    const std::string notFound = "- \xD0\x9D\xD0\xB5 \xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD !";
    // A UTF-8 locale, and the C locale, which the program takes as UTF-8.
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        Output r = Run("search --sources 4 --id 121212120 --trace", locale);
        EXPECT_EQ(r.status, 3) << locale << "\n" << r.out;  // the register could not be asked
        EXPECT_NE(r.out.find("TavCfg.ini " + notFound), std::string::npos) << locale << "\n" << r.out;
    }
}

TEST_F(TavsearchDeployment, DoctorWarnsOfADamagedRegisterAndNamesAFolderInItsPlace) {
    const dbf::Row row{{"121212120", "7501010010", "Name", "", "", "", "P", "4000"}};
    std::string uncounted = dbf::Table(dbf::Register(), {row, row, row});
    dbf::PutLe(uncounted, 4, 0, 4);
    dbf::Layout varbinary = dbf::Register();
    varbinary.fields[1].type = 'Q';
    const std::string table = dir_.dirWithSeparator() + "RBR.DBF";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {uncounted, "WARNING taxes register " + table +
                        ": the file holds 3 more records than the 0 its header counts; they are not searched"},
        {dbf::Table(varbinary, {row}), "WARNING taxes register " + table +
                                           ": column EGNP has the type Q, which this reader cannot read; it matches no number"},
    };
    for (const auto& [bytes, warning] : cases) {
        dir_.Write("RBR.DBF", bytes);
        Output r = Run("doctor");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(warning + "\n        -> copy the register's RBR.DBF again"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("ok      taxes register"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n1 warning(s)\n"), std::string::npos) << r.out;
    }

    std::filesystem::remove(dir_.path() / "RBR.DBF");
    std::filesystem::create_directory(dir_.path() / "RBR.DBF");
    Output folder = Run("doctor");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.out.find("PROBLEM taxes register " + table + " is a directory, not a dBASE table"), std::string::npos)
        << folder.out;
    EXPECT_EQ(folder.out.find("not found"), std::string::npos) << folder.out;
}

TEST_F(TavsearchDeployment, SearchPrintsTheElevenFieldsInUtf8) {
    Output r = Run("search --sources 1234 --id 8001015555");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("COR_NAME:     \xD0\x9C\xD0\xB0\xD1\x80\xD0\xB8\xD1\x8F \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COR_PCODE:    1000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CORLKOBL:"), std::string::npos);

    Output json = Run("search --sources 2 --id 6905055050 --json");
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_EQ(json.out.rfind("{\"found\": true, \"COR_NAME\": \"", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"CORLKDATE\": \"28.02.2019\", \"CORLKOBL\": \"\"}"), std::string::npos) << json.out;

    Output quoted = Run("search --sources 1 --id 8001015555 --json");
    EXPECT_NE(quoted.out.find("\\\"\xD0\x94"), std::string::npos) << quoted.out;  // the name's quote, escaped
}

TEST_F(TavsearchDeployment, NotFoundAndNothingChosenExitWithOne) {
    Output search = Run("search --sources 1234 --id 0000000000");
    EXPECT_EQ(search.status, 1);
    EXPECT_NE(search.out.find("not found"), std::string::npos);
    Output json = Run("search --sources 4 --id 0000000000 --json");
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, "{\"found\": false}\n");
    Output choose = Run("choose --sources 4 --id 121212120");
    EXPECT_EQ(choose.status, 1);
    EXPECT_NE(choose.out.find("nothing chosen"), std::string::npos);
}

TEST_F(TavsearchDeployment, TraceShowsTheLibrarysLogOnStandardError) {
    Output r = Run("search --sources 4 --id 121212120 --trace");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("SearchMDT :  Enter In"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Found"), std::string::npos) << r.out;
    Output quiet = Run("search --sources 4 --id 121212120");
    EXPECT_EQ(quiet.out.find("Enter In"), std::string::npos);
    // Asked for the log on standard error, tavsearch shows it while it reads it itself.
    Output asked = Run("search --sources 4 --id 121212120", "TAV_DEBUG_OUTPUT=stderr");
    EXPECT_NE(asked.out.find("SearchMDT :  Enter In"), std::string::npos) << asked.out;
}

// A section of a source the host asks that gives no database it can ask is a problem naming the
// key to mend; one that gives databases but was plainly meant to give one more is a warning.
TEST_F(TavsearchDeployment, DoctorNamesTheKeyOfADatabaseSectionThatAsksNothing) {
    std::string misspelt = Entry();
    misspelt.replace(misspelt.find("DBN1"), 4, "DNB1");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[Documents]\r\nNumber=0\r\n" + Entry(),
         "PROBLEM [Documents] Number=0: no entry is read\n        -> set Number to the count of entries in [Documents]\n"},
        {"[Documents]\r\nNumber=abc\r\n" + Entry(),
         "PROBLEM [Documents] Number=abc is not a number: no entry is read\n"
         "        -> write the count of entries in Number, in decimal (or hexadecimal after 0x)\n"},
        {"[Documents]\r\n" + Entry(), "PROBLEM [Documents] has no Number: no entry is read\n"},
        {"[Documents]\r\nNumber=1\r\n" + misspelt,
         "PROBLEM [Documents] lists no database it can ask: entry 1 has no DBN1 (DNB1 is not read by the library)\n"
         "        -> write DBN<i> and Caption<i> of every entry 1 to Number, spelt so; Number counts the entries\n"},
        {"[Documents]\r\nNumber=1\r\n" + Entry(2),
         "PROBLEM [Documents] lists no database it can ask: entry 1 has no DBN1 and no Caption1; entry 2 lies past "
         "Number=1\n"},
        {"", "PROBLEM [Documents] is missing or empty: the source lists no database\n"},
    };
    for (const auto& [section, problem] : cases) {
        SCOPED_TRACE(section);
        dir_.Write("TavCfg.ini", Common() + section);
        Output r = Run("doctor --sources 1");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(problem), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n1 problem(s)\n"), std::string::npos) << r.out;
    }
    // Not asked, the same section is only shown.
    dir_.Write("TavCfg.ini", Common() + "[Documents]\r\nNumber=abc\r\n" + Entry());
    EXPECT_EQ(Run("doctor --sources 4").status, 0);

    std::string more = "DNB2=MORE\r\nCaption2=More\r\n";
    dir_.Write("TavCfg.ini", Common() + "[Documents]\r\nNumber=2\r\n" + Entry() + more);
    Output warned = Run("doctor --sources 1");
    EXPECT_EQ(warned.status, 1) << warned.out;
    EXPECT_NE(warned.out.find("WARNING [Documents] entry 2 is skipped: no DBN2 (DNB2 is not read by the library)\n"
                              "        -> write DBN2 and Caption2, or remove the entry's keys\n"),
              std::string::npos)
        << warned.out;
    EXPECT_NE(warned.out.find("reachable, table CORESP present"), std::string::npos) << warned.out;
    EXPECT_NE(warned.out.find("\n1 warning(s)\n"), std::string::npos) << warned.out;
}

TEST_F(TavsearchDeployment, DoctorWarnsOfACommentAfterAValue) {
    std::string config = Common() + DocumentsSection({db_.docs->Location()});
    const std::string dir = "DefDBDir=" + dir_.dirWithSeparator();
    config.replace(config.find(dir), dir.size(), dir + "      ; folder of RBR.DBF");
    config.replace(config.find("DBN1=DB1"), 8, "DBN1=DB1\t; the entry's name, which a search never shows to anybody");
    dir_.Write("TavCfg.ini", config);
    Output r = Run("doctor");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("WARNING [Common] DefDBDir holds \"; folder of RBR.DBF\" after its value: a comment after a "
                         "value is part of the value\n        -> put the comment on a line of its own, starting with ;\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("WARNING [Documents] DBN1 holds \"; the entry's name, which a search never...\" after its "
                         "value"),
              std::string::npos)
        << r.out;
    // What the value names then is not there: the taxes register is looked for in that folder.
    EXPECT_NE(r.out.find("PROBLEM taxes register " + dir_.dirWithSeparator() + "      ; folder of RBR.DBFRBR.DBF not found"),
              std::string::npos)
        << r.out;
    // Asked only for the taxes register, the database section's comment does not count.
    Output taxes = Run("doctor --sources 4");
    EXPECT_NE(taxes.out.find("-       [Documents] DBN1 holds"), std::string::npos) << taxes.out;
    EXPECT_NE(taxes.out.find("\n1 problem(s), 1 warning(s)\n"), std::string::npos) << taxes.out;
}

// An empty key, a key that deciphers no text and a key that deciphers the wrong log-in are each
// named; the server's own words stay beside them.
TEST_F(TavsearchDeployment, DoctorNamesAWrongOrAnEmptyCredentialKey) {
    const fbtest::Server& server = *db_.server;
    const std::string user = tav::db::EncodeCredential("e2e-key", server.user);
    const std::string password = tav::db::EncodeCredential("e2e-key", server.password);
    // Each letter of the key moved by 0x40: an upper-case user name deciphers to control characters.
    std::string moved = "e2e-key";
    for (char& c : moved) c = static_cast<char>(c ^ 0x40);
    ASSERT_LT(static_cast<unsigned char>(tav::db::DecodeCredential(moved, user)[0]), 0x20u) << server.user;
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {"PROBLEM [Common] CredentialKey is empty: EncodedUserName and EncodedPassword cannot be deciphered, "
              "the databases are asked without a log-in\n        -> write in CredentialKey the key that the two settings "
              "were enciphered with",
              "the server refused the log-in of EncodedUserName and EncodedPassword: Your user name and password are "
              "not defined"}},
        {moved, {"PROBLEM [Common] CredentialKey does not decipher EncodedUserName"}},
        {"wrong-key", {"the server refused the log-in of EncodedUserName and EncodedPassword: Your user name and "
                       "password are not defined",
                       "        -> check that CredentialKey is the key the two settings were enciphered with"}},
        // The server's "Bad international character in tag isc_dpb_user_name".
        {std::string(u8"ключ"_cp), {"the server cannot take the user name that CredentialKey deciphers from "
                                    "EncodedUserName: Bad international character in tag isc_dpb_user_name",
                                    "        -> write in CredentialKey the key given to tavsearch encode-credential, or "
                                    "encipher EncodedUserName again with this key"}},
    };
    for (const auto& [key, lines] : cases) {
        SCOPED_TRACE(key);
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\nCredentialKey=" + key +
                                     "\r\nEncodedUserName=" + user + "\r\nEncodedPassword=" + password + "\r\n" +
                                     DocumentsSection({db_.docs->Location()}));
        Output r = Run("doctor --sources 1");
        EXPECT_EQ(r.status, 1) << r.out;
        for (const std::string& line : lines) EXPECT_NE(r.out.find(tav::os::Cp1251ToUtf8(line)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(server.password), std::string::npos);
    }
}

TEST_F(TavsearchDeployment, DoctorSaysAServerSilentAfterTheConnectGaveNoAnswerWithinConnectTimeout) {
    SilentServer silent;
    dir_.Write("TavCfg.ini", Common() + "ConnectTimeout=2\r\n" + DocumentsSection({silent.ServerPart() + ":/hung.fdb"}));
    Output r = Run("doctor --sources 1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("PROBLEM [Documents] DB1 at " + silent.ServerPart() +
                         ":/hung.fdb: no answer within ConnectTimeout (2 s): "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("        -> the server of ServIP1 took the connection and never answered: check that the "
                         "database server there runs and answers"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(silent.Accepted(), 1);
}

// A source the host does not ask is not asked: no attachment, no wait for a silent server.
TEST_F(TavsearchDeployment, DoctorAsksOnlyTheSourcesNamed) {
    SilentServer documents, properties;
    dir_.Write("TavCfg.ini", Common() + "ConnectTimeout=2\r\n" + DocumentsSection({documents.ServerPart() + ":/x.fdb"}) +
                                 DatabaseSection("Properties", {properties.ServerPart() + ":/y.fdb"}));
    Output r = Run("doctor --sources 4");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(documents.Accepted() + properties.Accepted(), 0) << r.out;
    for (const char* line : {"-       [Documents]: 1 database(s), not asked\n        (not set up; source 1 is not in --sources)\n",
                             "-       [Properties]: 1 database(s), not asked\n        (not set up; source 3 is not in --sources)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("database client"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ok      taxes register"), std::string::npos) << r.out;
    // Without --sources, everything is asked.
    Output all = Run("doctor");
    EXPECT_EQ(all.status, 1) << all.out;
    EXPECT_EQ(documents.Accepted(), 1) << all.out;
    EXPECT_EQ(properties.Accepted(), 1) << all.out;
}

TEST_F(TavsearchDeployment, DoctorNamesTheFileTheConfigurationLinkLeadsTo) {
    namespace fs = std::filesystem;
    const fs::path link = dir_.path() / "TavCfg.ini";
    fs::create_directory(dir_.path() / "etc");
    const fs::path edited = dir_.path() / "etc" / "TavCfg.ini";
    fs::rename(link, edited);
    fs::create_symlink(edited, link);
    Output r = Run("doctor");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("ok      configuration (Windows-1251) " + edited.string() + ", read through the link " +
                         link.string() + "\n"),
              std::string::npos)
        << r.out;
}

// Each source that could not be asked is named on standard error with the reason; nothing found
// then exits with 3, found still with 0. A number that is nowhere prints only "not found".
TEST_F(TavsearchDeployment, SearchNamesEachSourceThatCouldNotBeAskedAndWhy) {
    SilentServer silent, gone;
    gone.Hangup();
    const std::string noLogin = "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n";
    std::string wrongKey = Common();
    wrongKey.replace(wrongKey.find("CredentialKey=e2e-key"), 21, "CredentialKey=wrong-key");
    struct Case {
        const char* what;
        std::string config;  // empty: a folder in the configuration's place
        const char* sources;
        std::string line;
    };
    const std::string notAsked = "tavsearch: source ";
    const std::vector<Case> cases = {
        {"the configuration unreadable", "", "4",
         "4 (taxes register) could not be asked: " + (dir_.path() / "TavCfg.ini").string() +
             " - \xD0\x9D\xD0\xB5 \xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB5\xD0\xBD ! (Is a directory)\n"},
        {"no log-in", noLogin + DocumentsSection({db_.docs->Location()}), "1",
         "1 (documents databases) could not be asked: db1: Your user name and password are not defined"},
        {"a wrong key", wrongKey + DocumentsSection({db_.docs->Location()}), "1",
         "1 (documents databases) could not be asked: db1: Your user name and password are not defined"},
        {"the server down", Common() + DocumentsSection({gone.ServerPart() + ":/x.fdb"}), "1",
         "1 (documents databases) could not be asked: db1: Unable to complete network request to host"},
        {"a closed port", Common() + DocumentsSection({"127.0.0.1/1:/x.fdb"}), "1",
         "1 (documents databases) could not be asked: db1: Unable to complete network request to host"},
        {"a server that never answers", Common() + "ConnectTimeout=2\r\n" + DocumentsSection({silent.ServerPart() + ":/x.fdb"}),
         "1", "1 (documents databases) could not be asked: db1: " +
                  tav::os::Cp1251ToUtf8(tav::sources::NoAnswerMessage(silent.ServerPart() + ":/x.fdb", 2))},
        {"a wrong DefDBDir", "[Common]\r\nDefDBDir=/nowhere/\r\n", "4",
         "4 (taxes register) could not be asked: File /nowhere/RBR.DBF not found (DefDBDir of [Common])\n"},
        {"a section that asks nothing", Common() + "[Properties]\r\nNumber=abc\r\n", "3",
         "3 (properties databases) could not be asked: [Properties] of TavCfg.ini lists no database it can ask "
         "(Number, DBN<i>, Caption<i>)\n"},
        {"the section missing", Common() + DatabaseSection("Properties", {props_->Location()}), "1",
         "1 (documents databases) could not be asked: [Documents] of TavCfg.ini is missing: the source is not set up\n"},
        {"the section misspelt", Common() + "[Document]\r\n" + Entry(), "1",
         "1 (documents databases) could not be asked: [Documents] of TavCfg.ini is missing: the source is not set up "
         "([Document] is there: misspelt?)\n"},
        {"the section empty", Common() + "[Properties]\r\n", "3",
         "3 (properties databases) could not be asked: [Properties] of TavCfg.ini is empty: it lists no database\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_.path() / "TavCfg.ini");
        if (c.config.empty())
            std::filesystem::create_directory(dir_.path() / "TavCfg.ini");
        else
            dir_.Write("TavCfg.ini", c.config);
        Output r = Run(std::string("search --sources ") + c.sources + " --id 8001015555");
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find(notAsked + c.line), std::string::npos) << r.out;
        EXPECT_EQ(Occurrences(r.out, notAsked), 1) << r.out;
        EXPECT_NE(r.out.find("not found\n"), std::string::npos) << r.out;
    }
    // The library's own log says it too, for a host that reads the log.
    dir_.Write("TavCfg.ini", Common() + "[Document]\r\n" + Entry());
    Output traced = Run("search --sources 1 --id 8001015555 --trace");
    EXPECT_NE(traced.out.find(" - : Source 1 could not be asked : [Documents] of TavCfg.ini is missing"), std::string::npos)
        << traced.out;
    std::filesystem::remove_all(dir_.path() / "TavCfg.ini");
    dir_.Write("TavCfg.ini", Deployment());
    Output miss = Run("search --sources 1234 --id 0000000000");
    EXPECT_EQ(miss.status, 1);
    EXPECT_EQ(miss.out, "not found\n");

    popreg_.Unregister();
    Output unregistered = Run("search --sources 2 --id 6905055050 --json");
    EXPECT_EQ(unregistered.status, 3) << unregistered.out;
    EXPECT_NE(unregistered.out.find(notAsked + "2 (population register) could not be asked: no connection to the "
                                               "population register, CLSIDFromProgID PopReg.PersonInfo: ProgID not "
                                               "registered (CO_E_CLASSSTRING, 0x800401F3)\n"),
              std::string::npos)
        << unregistered.out;
    EXPECT_NE(unregistered.out.find("{\"found\": false}\n"), std::string::npos) << unregistered.out;

    // Found after a database that could not be asked: found, and the database named.
    dir_.Write("TavCfg.ini", Common() + DocumentsSection({"127.0.0.1/1:/x.fdb", db_.docs->Location()}));
    Output found = Run("search --sources 1 --id 8001015555");
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_NE(found.out.find(notAsked + "1 (documents databases) could not be asked: db1: "), std::string::npos)
        << found.out;
}

// What an administrator copies from the README or the installed sample says what it means: no
// comment after a value, no Windows path where the Linux package installs the sample.
TEST_F(TavsearchDeployment, TheConfigurationExamplesHoldNoCommentAfterAValue) {
    const std::string readme = tavtest::ReadFile(std::string(TAV_SOURCE_DIR) + "/README.md");
    const std::size_t from = readme.find("\n    [Common]\n");
    ASSERT_NE(from, std::string::npos);
    std::string example;
    for (std::size_t at = from + 1; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        example += readme.substr(at + 4, end - at - 4) + "\r\n";
        at = end + 1;
        if (at < readme.size() && readme[at] == '\n') ++at;  // a blank line inside the block
    }
    ASSERT_NE(example.find("[Documents]"), std::string::npos) << example;
    const std::string sample = tavtest::ReadFile(std::string(TAV_SOURCE_DIR) + "/packaging/TavCfg.sample.ini");
    EXPECT_EQ(sample.find('\\'), std::string::npos);  // one text for both systems
    for (const std::string& config : {example, sample}) {
        dir_.Write("TavCfg.ini", config);
        Output r = Run("doctor");
        EXPECT_NE(r.out.find("ok      configuration (Windows-1251)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("[Documents] "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("a comment after a value"), std::string::npos) << r.out;
    }
}

// doctor prepares the search's own statement with its log-in on each database: what the server
// refuses is named in its words, and the search says the same.
TEST_F(TavsearchDeployment, DoctorNamesWhatTheServerRefusesOfTheSearchsStatement) {
    const char* otherUser = std::getenv("TAV_FB_OTHER_USER");
    const char* otherPassword = std::getenv("TAV_FB_OTHER_PASSWORD");
    ASSERT_TRUE(otherUser != nullptr && otherPassword != nullptr)
        << "TAV_FB_OTHER_USER is not set: start the test server again with scripts/firebird-server stop and start";
    std::string withoutEmail = CorespTable;
    withoutEmail.replace(withoutEmail.find("COR_EMAIL varchar(50), "), 23, "");
    fbtest::TestDatabase noEmail(*db_.server, "tsnoemail", {withoutEmail});
    fbtest::TestDatabase noTable(*db_.server, "tsnotable", {"create table OTHER (X integer)"});
    fbtest::Server other = *db_.server;
    other.user = otherUser;
    other.password = otherPassword;
    const struct {
        const char* what;
        std::string location;
        const fbtest::Server& login;
        std::string problem, mend;
    } cases[] = {
        {"a column missing", noEmail.Location(), *db_.server,
         "the table CORESP lacks a column the search reads (the server: Dynamic SQL Error; SQL error code = -206; "
         "Column unknown; COR_EMAIL",
         "        -> point ServIP1/BaseName1 at the application's database, or give its table the columns"},
        {"no SELECT permission", db_.docs->Location(), other,
         "the database user of EncodedUserName may not read CORESP (the server: no permission for SELECT access to "
         "TABLE CORESP",
         "        -> GRANT SELECT ON CORESP TO that user"},
        {"no table", noTable.Location(), *db_.server, "no table CORESP (the server: Dynamic SQL Error; SQL error code = -204; Table unknown; CORESP",
         "        -> point ServIP1/BaseName1 at the application's database\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), c.login) + DocumentsSection({c.location}));
        Output doctor = Run("doctor --sources 1");
        EXPECT_EQ(doctor.status, 1) << doctor.out;
        EXPECT_NE(doctor.out.find("PROBLEM [Documents] DB1 at " + c.location + ": " + c.problem), std::string::npos)
            << doctor.out;
        EXPECT_NE(doctor.out.find(c.mend), std::string::npos) << doctor.out;
        EXPECT_EQ(doctor.out.find("reachable"), std::string::npos) << doctor.out;
        Output search = Run("search --sources 1 --id 8001015555");
        EXPECT_EQ(search.status, 3) << search.out;
        const std::string words = c.problem.substr(c.problem.find("(the server: ") + 13);
        EXPECT_NE(search.out.find("tavsearch: source 1 (documents databases) could not be asked: db1: " + words),
                  std::string::npos)
            << search.out;
    }
}

// Notepad's "Unicode", the other byte order, and lines ended by a CR alone are read as what they
// are, by doctor and by the search, and doctor says how it read them.
TEST_F(TavsearchDeployment, TheFileIsReadInEveryEncodingAnEditorWrites) {
    const std::string text = Deployment();  // ASCII
    auto utf16 = [&](bool big) {
        std::string out;
        for (char c : text) out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    std::string crOnly = text;
    for (std::size_t at = 0; (at = crOnly.find("\r\n", at)) != std::string::npos;) crOnly.erase(at + 1, 1), ++at;
    const struct {
        std::string bytes, how;
    } cases[] = {
        {"\xFF\xFE" + utf16(false), "UTF-16 LE with byte order mark"},
        {"\xFE\xFF" + utf16(true), "UTF-16 BE with byte order mark"},
        {utf16(false), "UTF-16 LE"},
        {crOnly, "Windows-1251, lines ended by a CR alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        dir_.Write("TavCfg.ini", c.bytes);
        Output doctor = Run("doctor --sources 134");
        EXPECT_EQ(doctor.status, 0) << doctor.out;
        EXPECT_NE(doctor.out.find("ok      configuration (" + c.how + ") " + (dir_.path() / "TavCfg.ini").string() + "\n"),
                  std::string::npos)
            << doctor.out;
        EXPECT_NE(doctor.out.find("reachable, table CORESP present"), std::string::npos) << doctor.out;
        EXPECT_NE(doctor.out.find("reachable, table PERSONS present"), std::string::npos) << doctor.out;
        Output search = Run("search --sources 1 --id 8001015555");
        EXPECT_EQ(search.status, 0) << search.out;
    }
}

// What the reader passes over or takes otherwise than written gets a warning naming the key, the
// text and what is used; each case on top of the deployment of every source.
TEST_F(TavsearchDeployment, DoctorWarnsOfWhatTheReaderTakesOtherwiseThanWritten) {
    const int commonLines = Occurrences(Common(), "\n");  // the lines of Common(), before what a case adds
    auto line = [&](int n) { return std::to_string(commonLines + n); };
    const struct {
        std::string common, rest, warning;
    } cases[] = {
        {"DatabasesAtOnce=0\r\n", "", "WARNING [Common] DatabasesAtOnce=0 is less than 1: the library uses 16 (its default)\n"
                                      "        -> write a whole number from 1 to 64"},
        {"DatabasesAtOnce=abc\r\n", "", "WARNING [Common] DatabasesAtOnce=abc is not a whole number: the library uses 16 (its default)"},
        {"ConnectTimeout=0\r\n", "", "WARNING [Common] ConnectTimeout=0 is less than 1: the library uses 15 s (its default)"},
        {"ConnectTimeout=5s\r\n", "", "WARNING [Common] ConnectTimeout=5s is not a whole number: the library uses 15 s (its default)"},
        {"ConnectTimeout=500\r\n", "", "WARNING [Common] ConnectTimeout=500 is more than 180: the library uses 180 s (the most it takes)"},
        {"KeepAttachments=-1\r\n", "", "WARNING [Common] KeepAttachments=-1 is less than 0: the library uses 60 s (its default)"},
        {"KeepAttachments=no\r\n", "", "WARNING [Common] KeepAttachments=no is not a whole number: the library uses 60 s (its default)"},
        {"KeepAttachments=5\r\nkeepattachments=7\r\n", "",
         "WARNING [Common] keepattachments is given twice (lines " + line(1) + " and " + line(2) +
             "): the library reads the first, keepattachments=5\n        -> keep one of them"},
        {"KeepAttachments=5;seconds\r\n", "",
         "WARNING [Common] KeepAttachments holds \";seconds\" after its value: a ';' in a value is part of the value, not "
         "the start of a comment"},
        {"ConectTimeout=5\r\n", "", "WARNING [Common] ConectTimeout (line " + line(1) +
                                        ") is not read by the library: most likely ConnectTimeout misspelt\n        -> name it ConnectTimeout"},
        {"", "[Documents]\r\nConnectTimeout=5\r\n", "WARNING [Documents] is given twice (lines "},
        {"", "[Comon]\r\nConnectTimeout=5\r\n", ") is no section the library reads: most likely [Common] misspelt\n        -> name it [Common]"},
        {"", "[Propertis]\r\n", ") is no section the library reads: most likely [Properties] misspelt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.common + c.rest);
        dir_.Write("TavCfg.ini", Common() + c.common + DocumentsSection({db_.docs->Location()}) +
                                     DatabaseSection("Properties", {props_->Location()}) + c.rest);
        Output r = Run("doctor --sources 13");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    }
    // A key of [Common] in a database section.
    std::string docs = DocumentsSection({db_.docs->Location()});
    dir_.Write("TavCfg.ini", Common() + docs + "ConnectTimeout=5\r\n");
    Output r = Run("doctor --sources 1");
    EXPECT_NE(r.out.find("WARNING [Documents] ConnectTimeout (line " + std::to_string(commonLines + Occurrences(docs, "\n") + 1) +
                         ") is a key of [Common]: the library does not read it here\n        -> move it into [Common]"),
              std::string::npos)
        << r.out;
}

// Advice that leads the right way: the port after a '/', the register's permission, the
// current folder an empty DefDBDir leads to, the registry file read.
TEST_F(TavsearchDeployment, DoctorSaysWhatToMendWhereTheObviousAdviceWouldMislead) {
    dir_.Write("TavCfg.ini", Common() + "[Documents]\r\nNumber=1\r\nDBN1=DB1\r\nCaption1=db1\r\nServIP1=" + db_.server->host +
                                 ":" + db_.server->port + "\r\nBaseName1=/x.fdb\r\n");
    Output port = Run("doctor --sources 1");
    EXPECT_EQ(port.status, 1) << port.out;
    EXPECT_NE(port.out.find("ServIP1=" + db_.server->host + ":" + db_.server->port +
                            " gives the port after a ':', which the client takes as the start of the database's path\n"
                            "        -> write the port after a '/': ServIP1=" + db_.server->ServerPart() + "\n"),
              std::string::npos)
        << port.out;

    dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=\r\n");
    Output here = Run("doctor --sources 4", "", dir_.path().string());
    EXPECT_EQ(here.status, 1) << here.out;
    EXPECT_NE(here.out.find("WARNING [Common] DefDBDir is empty: RBR.DBF is looked for in the current folder of the host "
                            "process, whatever that is when it searches (for this doctor: " + dir_.dirWithSeparator() + ")\n"),
              std::string::npos)
        << here.out;
    EXPECT_NE(here.out.find("ok      taxes register RBR.DBF: dBASE, 1 records"), std::string::npos) << here.out;

    // Registered in the file of another user's environment than the one this process reads.
    const std::filesystem::path home = dir_.path() / "home";
    std::filesystem::create_directories(home / ".config" / "tavsearch");
    std::filesystem::copy_file(std::getenv("TAV_COM_REGISTRY"), home / ".config" / "tavsearch" / "com-registry.ini");
    Output elsewhere = Run("doctor --sources 2", "HOME='" + home.string() + "' TAV_COM_REGISTRY='" +
                                                      (dir_.path() / "none.ini").string() + "'");
    EXPECT_EQ(elsewhere.status, 1) << elsewhere.out;
    EXPECT_NE(elsewhere.out.find("; class registry file read: " + (dir_.path() / "none.ini").string() +
                                 "; PopReg.PersonInfo is registered in " +
                                 (home / ".config" / "tavsearch" / "com-registry.ini").string() + " (module " +
                                 TAV_POPREG_SERVER_PATH + ")\n"),
              std::string::npos)
        << elsewhere.out;

    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot run tavsearch as another user";
    dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
    std::filesystem::permissions(dir_.path() / "TavCfg.ini", std::filesystem::perms::owner_all | std::filesystem::perms::others_read);
    ASSERT_EQ(::chmod((dir_.path() / "RBR.DBF").c_str(), 0600), 0);
    Output denied = Run("doctor --sources 4", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(denied.status, 1) << denied.out;
    EXPECT_NE(denied.out.find("PROBLEM taxes register " + dir_.dirWithSeparator() + "RBR.DBF cannot be read: "), std::string::npos)
        << denied.out;
    EXPECT_NE(denied.out.find("Permission denied\n        -> let the user who runs the host read RBR.DBF"), std::string::npos)
        << denied.out;
    EXPECT_EQ(denied.out.find("copy the register's RBR.DBF again"), std::string::npos) << denied.out;
}

TEST_F(TavsearchDeployment, ChooseWithoutADisplaySaysSo) {
    Output r = Run("choose --sources 4 --id 121212120");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("tavsearch: choose: no display, the results window cannot be shown\n"), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace tavtest
