// A Windows deployment where neither gds32.dll nor fbclient.dll can be loaded. This program runs
// without the test client on its path (its own CTest entry), so the client is missing for real:
// every configured database says so in its own message, and the walk goes on to the next source.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "record/CorrespondentRecord.h"
#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/Program_win32.h"
#include "integration/SampleRegisters.h"
#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/DynamicLibrary.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

class WithoutAClient : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"gds32.dll", "fbclient.dll"})
            ASSERT_THROW(tav::os::DynamicLibrary{name}, tav::ClientLibraryError)
                << name << " loads here: this program must run without a database client";
        // Never contacted: the client is missing before any server is asked.
        const fbtest::Server nowhere{"127.0.0.1", "1", "user", "password", "/nowhere"};
        dir_.Write("RBR.DBF", SampleTaxesRegister());
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), nowhere) +
                                     DatabaseSection("Documents", {nowhere.Location("d1.fdb"), nowhere.Location("d2.fdb")}) +
                                     DatabaseSection("Properties", {nowhere.Location("p1.fdb")}));
    }

    TempDir dir_;
};

TEST_F(WithoutAClient, EveryDatabaseShowsTheMissingClientAndTheWalkGoesOn) {
    HostLibrary lib(dir_.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    {
        win32::MessageBoxWatcher boxes;
        GuardedBuffers b;
        ASSERT_EQ(lib.Search("134", Company, b), 1);
        ASSERT_EQ(boxes.seen().size(), 3u);  // two documents databases, one properties database
        for (const auto& box : boxes.seen()) {
            EXPECT_NE(box.text.find(L"gds32.dll"), std::wstring::npos) << box.text;
            EXPECT_NE(box.text.find(L"fbclient.dll"), std::wstring::npos) << box.text;
        }
        EXPECT_EQ(b.text(COR_NAME), std::string(u8"Тракия ООД"_cp));  // the taxes register's
        EXPECT_TRUE(b.guardsIntact());
    }
    {
        win32::MessageBoxWatcher boxes;
        GuardedBuffers b;
        EXPECT_EQ(lib.Search("13", Company, b), 0);
        EXPECT_EQ(boxes.seen().size(), 3u);
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f)) << f;
    }
    lib.deinit();
}

TEST_F(WithoutAClient, DoctorNamesTheMissingClient) {
    HostLibrary lib(dir_.path());  // the library beside tavsearch, as deployed
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch.exe");
    const auto doctor = [&](const std::wstring& args) {
        return win32::RunProgram(L"\"" + (dir_.path() / "tavsearch.exe").wstring() + L"\" doctor" + args,
                                 dir_.path().wstring());
    };
    const auto run = doctor(L"");
    EXPECT_EQ(run.status, 1u) << run.output;
    EXPECT_NE(run.output.find("PROBLEM database client: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("fbclient.dll"), std::string::npos) << run.output;
    // Each database says it was not asked, and points at the client, not at its server or path.
    EXPECT_EQ(Occurrences(run.output, ": not asked, there is no database client\r\n        -> install the database "
                                      "client (above)"),
              3)
        << run.output;
    EXPECT_EQ(run.output.find("ServIP"), std::string::npos) << run.output;
    EXPECT_EQ(Occurrences(run.output, "database client: "), 1) << run.output;

    // Neither database source asked: the client is not even looked for.
    const auto taxes = doctor(L" --sources 4");
    EXPECT_EQ(taxes.status, 0u) << taxes.output;
    EXPECT_EQ(Occurrences(taxes.output, "database client"), 0) << taxes.output;
    EXPECT_NE(taxes.output.find("[Documents]: 2 database(s), not asked"), std::string::npos) << taxes.output;
    EXPECT_EQ(taxes.output.find("ServIP"), std::string::npos) << taxes.output;
}

// tavsearch reads the library's event log through the debugger output: the source that could
// not be asked is named on standard error, and nothing found exits with 3.
TEST_F(WithoutAClient, SearchNamesTheSourceThatCouldNotBeAsked) {
    HostLibrary lib(dir_.path());
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch.exe");
    dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=C:\\nowhere\\\r\n");
    const auto run = win32::RunProgram(L"\"" + (dir_.path() / "tavsearch.exe").wstring() +
                                           L"\" search --sources 4 --id " + std::wstring(Company, Company + 9),
                                       dir_.path().wstring());
    EXPECT_EQ(run.status, 3u) << run.output;
    EXPECT_NE(run.output.find("tavsearch: source 4 (taxes register) could not be asked: File C:\\nowhere\\RBR.DBF "
                              "not found (DefDBDir of [Common])"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("not found\r\n"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tavtest
