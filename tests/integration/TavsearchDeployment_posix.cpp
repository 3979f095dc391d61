// tavsearch on a deployment like the demo's: every command's output and exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "TavVersion.h"
#include "integration/Deployment.h"
#include "lbd/PopRegTestServer.h"
#include "tools/common/DbfTables.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Os.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/TestSupport.h"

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
    }
    static void TearDownTestSuite() { db_.Stop(); }

    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(db_.server);
        namespace fs = std::filesystem;
        fs::copy_file(TAV_LIBRARY_PATH, dir_.path() / "libTavSearchCorresp.so");
        fs::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch");
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{"121212120", "", std::string(u8"Тракия ООД"_cp),
                                                              std::string(u8"Пловдив"_cp), "", "", "", "4000"}}}));
        popreg_.WriteData("[6905055050]\nFirstName=Стоян\nMiddleName=Колев\nLastName=Стоянов\nIdDocDate=20190228\n");
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *db_.server) + DocumentsSection({db_.docs->Location()}));
    }

    // before: settings of the environment, or a program that runs tavsearch (setpriv).
    Output Run(const std::string& args, const std::string& before = "") {
        // No display: a choice answers at once instead of waiting for a user.
        std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + before + " '" +
                          (dir_.path() / "tavsearch").string() + "' " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        std::size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = p ? pclose(p) : -1;
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    }

    static inline DocumentsOnServer db_;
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

TEST_F(TavsearchDeployment, DoctorCountsOnlyTheSourcesTheHostAsks) {
    popreg_.Unregister();
    Output all = Run("doctor");
    EXPECT_EQ(all.status, 1) << all.out;
    EXPECT_NE(all.out.find("PROBLEM population register"), std::string::npos) << all.out;

    Output asked = Run("doctor --sources 14");
    EXPECT_EQ(asked.status, 0) << asked.out;
    EXPECT_NE(asked.out.find("-       population register server PopReg.PersonInfo cannot be created\n"
                             "        (not set up; source 2 is not in --sources)\n"),
              std::string::npos)
        << asked.out;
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
}

}  // namespace
}  // namespace tavtest
