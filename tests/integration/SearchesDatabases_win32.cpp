// The database sources end to end as a Windows host meets them: the DLL loaded with LoadLibrary
// from a deployment whose TavCfg.ini lists documents and properties databases on the private
// server, read through the client the DLL loads itself (gds32.dll, else fbclient.dll), message
// boxes read as the user sees them; and tavsearch.exe doctor on the same deployment.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "record/CorrespondentRecord.h"
#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/Program_win32.h"
#include "integration/SampleRegisters.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/Cp1251Literal.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using namespace tav::api;
using tavtest::win32::MessageBoxWatcher;
using tavtest::win32::TimerScript;

namespace tavtest {
namespace {

const wchar_t* const ResultsClass = L"TavSearchCorresp.TfrmRes";
const char* const Unreachable = "127.0.0.1/1:/nowhere/gone.fdb";

class DatabasesOnWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto env = fbtest::FromEnv();
        if (!env) return;
        server_ = std::make_unique<fbtest::Server>(*env);
        docs_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "windocs",
            std::vector<std::string>{CorespTable,
                                     std::string(u8"insert into CORESP values ('8001015555', 'М. Петрова (деловодство)', "
                                                 "'София', 'ул. Шипка 3', '02 111', '0888 111', null, '', '', '1000')"_cp)});
        props_ = std::make_unique<fbtest::TestDatabase>(
            *server_, "winprops",
            std::vector<std::string>{
                PersonsTable,
                std::string(u8"insert into PERSONS values (1, '121212120', 'Тракия (имоти)', 'Пловдив', "
                            "'ул. Марица 12', '032 600 100', 'trakia@example.bg', '', '4000', 2)"_cp),
                std::string(u8"insert into PERSONS values (2, '7501010010', 'Иван Иванов', 'Пловдив', '', '', null, "
                            "'', '4000', null)"_cp),
                std::string(u8"insert into PERSONS values (3, '8001015555', 'Мария (имоти)', 'София', '', '', null, "
                            "'', '1000', null)"_cp)});
    }
    static void TearDownTestSuite() {
        props_.reset();
        docs_.reset();
        server_.reset();
    }

    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(server_);
        dir_.Write("RBR.DBF", SampleTaxesRegister());
    }
    void TearDown() override {
        if (lib_) lib_->deinit();
        lib_.reset();
    }

    void Configure(const std::vector<std::string>& documents, const std::vector<std::string>& properties) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *server_) +
                                     DatabaseSection("Documents", documents) + DatabaseSection("Properties", properties));
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }

    static inline std::unique_ptr<fbtest::Server> server_;
    static inline std::unique_ptr<fbtest::TestDatabase> docs_, props_;
    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(DatabasesOnWindows, DirectSearchFindsInEachDatabaseSource) {
    Configure({docs_->Location()}, {props_->Location()});
    MessageBoxWatcher boxes;
    GuardedBuffers docs;
    ASSERT_EQ(lib_->Search("1", Person, docs), 1);
    EXPECT_EQ(docs.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(docs.text(COR_MOBPHONE), "0888 111");
    EXPECT_EQ(docs.text(COR_EMAIL), "");  // null
    EXPECT_EQ(docs.text(COR_PCODE), "1000");
    EXPECT_TRUE(docs.untouched(CORLKDATE));
    EXPECT_TRUE(docs.guardsIntact());

    // Not in the documents database: the walk goes on to the properties one.
    GuardedBuffers props;
    ASSERT_EQ(lib_->Search("13", Company, props), 1);
    EXPECT_EQ(props.text(COR_NAME), std::string(u8"Тракия (имоти)"_cp));
    EXPECT_EQ(props.text(COR_ADDR), std::string(u8"ул. Марица 12"_cp));
    EXPECT_EQ(props.text(COR_EMAIL), "trakia@example.bg");
    EXPECT_EQ(props.text(COR_MOBPHONE), "");  // the statement's one-blank constant, trimmed
    EXPECT_EQ(props.text(COR_MOLNAME), std::string(u8"Иван Иванов"_cp));
    EXPECT_TRUE(props.guardsIntact());
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(DatabasesOnWindows, UnreachableDatabaseIsShownAndTheNextOneFinds) {
    Configure({Unreachable, docs_->Location()}, {});
    MessageBoxWatcher boxes;
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("1", Person, b), 1);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_NE(boxes.seen()[0].text.find(L"127.0.0.1"), std::wstring::npos) << boxes.seen()[0].text;
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
}

TEST_F(DatabasesOnWindows, ChooseListsTheDatabaseRowsInSourceOrder) {
    Configure({docs_->Location()}, {props_->Location()});
    MessageBoxWatcher boxes;
    std::vector<std::wstring> labels;
    HWND results = nullptr;
    TimerScript script({[&] {
                           auto found = tavtest::win32::ThreadWindows(ResultsClass);
                           if (found.empty()) return;
                           results = found[0];
                           HWND grid = tavtest::win32::ChildWindows(results, WC_LISTVIEWW).at(0);
                           HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
                           const int last = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) - 1;
                           for (int r = 0; r < tavtest::win32::GridRows(grid); ++r)
                               labels.push_back(tavtest::win32::GridCell(grid, r, last));
                           PostMessageW(grid, WM_KEYDOWN, VK_RETURN, 1);
                       }},
                       [&] {
                           if (results) PostMessageW(results, WM_CLOSE, 0, 0);
                       });
    GuardedBuffers b;
    ASSERT_EQ(lib_->Choose("314", Person, b), 1);
    EXPECT_FALSE(script.fellBack());
    auto wide = [](SourceCode code) {
        const std::string_view l = SourceLabel(code);
        std::wstring w(l.size(), L'\0');
        w.resize(static_cast<std::size_t>(
            MultiByteToWideChar(1251, 0, l.data(), static_cast<int>(l.size()), w.data(), static_cast<int>(w.size()))));
        return w;
    };
    EXPECT_EQ(labels, (std::vector<std::wstring>{wide(3), wide(1), wide(4)}));
    // Enter takes the current row, the last one: the taxes register's.
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_TRUE(boxes.seen().empty());
}

TEST_F(DatabasesOnWindows, DoctorReportsTheClientAndEachDatabaseReachable) {
    Configure({docs_->Location()}, {props_->Location()});
    PopRegServer popreg;
    std::filesystem::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch.exe");
    const auto run = win32::RunProgram(L"\"" + (dir_.path() / "tavsearch.exe").wstring() + L"\" doctor",
                                       dir_.path().wstring());
    const std::string& out = run.output;
    EXPECT_NE(out.find("ok      database client fbclient.dll (for gds32.dll)"), std::string::npos) << out;
    EXPECT_NE(out.find("[Documents] DB1 at " + docs_->Location() + ": reachable, table CORESP present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("[Properties] DB1 at " + props_->Location() + ": reachable, table PERSONS present"),
              std::string::npos) << out;
    EXPECT_NE(out.find("dBASE, 2 records"), std::string::npos) << out;
    EXPECT_EQ(out.find(server_->password), std::string::npos);
    EXPECT_NE(out.find("deployment ok"), std::string::npos) << out;
    EXPECT_EQ(run.status, 0u) << out;
}

}  // namespace
}  // namespace tavtest
