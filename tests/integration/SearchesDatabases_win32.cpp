// The searches' cases with the databases (SearchesDatabases.cpp) as a Windows host meets them:
// the DLL loaded with LoadLibrary, read through the client it loads itself (gds32.dll, else
// fbclient.dll), COM initialised on the calling thread, message boxes and the results window read
// as the user sees them; and tavsearch.exe doctor on the same deployment.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "integration/Program_win32.h"
#include "integration/ResultsWindow_win32.h"
#include "integration/SampleRegisters.h"
#include "integration/SearchesDatabases.h"
#include "lbd/PopRegTestServer.h"
#include "platform/com/Com.h"
#include "support/Win32Driver.h"

namespace tavtest::searches {

namespace {

std::vector<std::string> Texts(const std::vector<win32::SeenMessageBox>& boxes) {
    std::vector<std::string> out;
    for (const auto& box : boxes) out.push_back(win32::Utf8(box.text));
    return out;
}

}  // namespace

struct SearchesWithDatabases::Host {
    tav::com::ComApartment com;  // the host's duty, not the library's
    std::unique_ptr<PopRegServer> popreg;
};

SearchesWithDatabases::SearchesWithDatabases() : host_(std::make_unique<Host>()) {}
SearchesWithDatabases::~SearchesWithDatabases() = default;

void SearchesWithDatabases::SetUp() {
    TAV_REQUIRE_SUITE_SERVER(server_);
    ASSERT_TRUE(host_->com.Initialized());
    dir_.Write("RBR.DBF", SampleTaxesRegister());
    host_->popreg = std::make_unique<PopRegServer>();
    host_->popreg->WriteData(PeopleUtf8);
}

void SearchesWithDatabases::TearDown() {
    if (lib_) lib_->deinit();
    lib_.reset();
    host_->popreg.reset();
}


Seen SearchesWithDatabases::Search(const char* sources, const char* id, GuardedBuffers& b) {
    win32::MessageBoxWatcher boxes;
    Seen seen;
    seen.result = lib_->Search(sources, id, b);
    seen.messages = Texts(boxes.seen());
    return seen;
}

Seen SearchesWithDatabases::Choose(const char* sources, const char* id, GuardedBuffers& b) {
    win32::MessageBoxWatcher boxes;
    Seen seen;
    {
        ResultsWindowReader reader(seen.window, Answer::Enter);
        seen.result = lib_->Choose(sources, id, b);
        EXPECT_FALSE(reader.fellBack());
    }
    seen.messages = Texts(boxes.seen());
    return seen;
}

TEST_F(SearchesWithDatabases, DoctorReportsTheClientAndEachDatabaseReachable) {
    Configure({docs_->Location()}, {props_->Location()});
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir().path() / "tavsearch.exe");
    const auto run = win32::RunProgram(L"\"" + (dir().path() / "tavsearch.exe").wstring() + L"\" doctor",
                                       dir().path().wstring());
    const std::string& out = run.output;
    EXPECT_NE(out.find("ok      database client fbclient.dll (for gds32.dll)"), std::string::npos) << out;
    EXPECT_NE(out.find("[Documents] DB1 at " + docs_->Location() + ": reachable, table CORESP present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("[Properties] DB1 at " + props_->Location() + ": reachable, table PERSONS present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("dBASE, 2 records"), std::string::npos) << out;
    EXPECT_NE(out.find("ok      attachments are kept 60 s after a lookup (KeepAttachments): each host process holds "
                       "up to 2 attachment(s)"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(server_->password), std::string::npos);
    EXPECT_NE(out.find("deployment ok"), std::string::npos) << out;
    EXPECT_EQ(run.status, 0u) << out;
}

}  // namespace tavtest::searches
