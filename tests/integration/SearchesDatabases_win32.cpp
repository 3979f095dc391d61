// tavsearch.exe doctor on the deployment of the searches with the databases
// (SearchesDatabases.cpp): the client the DLL loads itself (gds32.dll, else fbclient.dll) and
// each database reached.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "integration/Program_win32.h"
#include "integration/SearchesDatabases.h"

namespace tavtest::searches {

TEST_F(SearchesWithDatabases, DoctorReportsTheClientAndEachDatabaseReachable) {
    Configure({docs_->Location()}, {props_->Location()});
    // The copy puts the program in the folder where Configure wrote TavCfg.ini. copy_file without
    // options throws if the target exists, so this relies on dir_ being a fresh member for each
    // test.
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir().path() / "tavsearch.exe");
    // The quotes keep a folder path with spaces together as one program name, apart from the
    // doctor argument.
    const auto run = win32::RunProgram(L"\"" + (dir().path() / "tavsearch.exe").wstring() + L"\" doctor",
                                       dir().path().wstring());
    const std::string& out = run.output;
    EXPECT_NE(out.find("ok      database client fbclient.dll (for gds32.dll)"), std::string::npos) << out;
    EXPECT_NE(out.find("[Documents] DB1 at " + docs_->Location() + ": reachable, table CORESP present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("[Properties] DB1 at " + props_->Location() + ": reachable, table PERSONS present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("dBASE, 2 records"), std::string::npos) << out;
    // One documents and one properties database are configured, which gives 2; this test passes no
    // KeepAttachments of its own, so 60 s must hold without one.
    EXPECT_NE(out.find("ok      attachments are kept 60 s after a lookup (KeepAttachments): each host process holds "
                       "up to 2 attachment(s)"),
              std::string::npos)
        << out;
    // Configure writes the server's log-in to TavCfg.ini, and the report must not repeat its
    // password. On failure this check leaves the output out, since it would then contain the
    // password.
    EXPECT_EQ(out.find(server_->password), std::string::npos);
    EXPECT_NE(out.find("deployment ok"), std::string::npos) << out;
    EXPECT_EQ(run.status, 0u) << out;
}

}  // namespace tavtest::searches
