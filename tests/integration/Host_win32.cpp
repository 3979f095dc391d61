// The DLL as a Windows host sees it: copied into a folder of its own, loaded with LoadLibrary,
// bound by name and by ordinal, and called with the host's own windows and icons.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <commctrl.h>

#include "integration/HostLibrary.h"
#include "tools/common/DbfTables.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using tavtest::GuardedBuffers;
using tavtest::TempDir;
using tavtest::HostLibrary;
using tavtest::win32::DebugOutputCapture;
using tavtest::win32::TimerScript;

namespace {

std::filesystem::path ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

// A configuration file beside the test program, which the library must not read.
class DecoyConfiguration {
public:
    DecoyConfiguration() : path_(ProgramFolder() / "TavCfg.ini") {
        std::filesystem::path dir = ProgramFolder() / "decoy-tax";
        std::ofstream(path_, std::ios::binary) << "[Common]\r\nDefDBDir=" << dir.string() << "\\\r\n";
    }
    ~DecoyConfiguration() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::filesystem::path path_;
};

HICON NewIcon() { return CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))); }

bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
}

std::uint32_t Handle32(const void* h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

// A top-level window standing for the host's application window.
class HostWindow {
public:
    HostWindow() {
        hwnd_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~HostWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

TEST(Host, FindsTheExportsByNameAndByOrdinal) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    DebugOutputCapture output;
    HostLibrary lib(dir.path());
    // Loading does nothing visible: no window, no log line.
    EXPECT_EQ(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);
    EXPECT_TRUE(output.lines().empty());
    const struct {
        const char* name;
        WORD ordinal;
    } exports[] = {{"DeinitSearchDLL", 1}, {"InitSearchDLL", 2}, {"ChooseCorespondent", 3}, {"SearchCorespondent", 4}};
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(static_cast<HMODULE>(lib.handle()), e.name);
        FARPROC byOrdinal = GetProcAddress(static_cast<HMODULE>(lib.handle()), MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name;
    }
    EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(lib.handle()), MAKEINTRESOURCEA(5)), nullptr);
    char loaded[MAX_PATH] = {};
    GetModuleFileNameA(static_cast<HMODULE>(lib.handle()), loaded, MAX_PATH);
    EXPECT_TRUE(std::filesystem::equivalent(loaded, lib.path())) << loaded;
}

TEST(Host, BindsWithZeroHandlesAndReleasesAgain) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    tavtest::win32::MessageBoxWatcher boxes;
    GuardedBuffers before;
    EXPECT_EQ(lib.Search("9", "123", before), 0);  // not bound yet
    EXPECT_TRUE(before.untouched(0));
    lib.deinit();  // nothing bound: nothing fails
    EXPECT_EQ(lib.init(0, 0), 1);
    GuardedBuffers bound;
    EXPECT_EQ(lib.Search("9", "123", bound), 0);  // a digit of no source is skipped
    EXPECT_TRUE(bound.untouched(0));
    EXPECT_TRUE(bound.guardsIntact());
    lib.deinit();
    lib.deinit();
    EXPECT_TRUE(boxes.seen().empty());
}

TEST(Host, ReadsTheConfigurationBesideTheLibraryNotBesideTheProgram) {
    DecoyConfiguration decoy;
    TempDir dir;
    const std::string taxDir = dir.dirWithSeparator() + "tax\\";
    dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + taxDir + "\r\n");
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    tavtest::win32::MessageBoxWatcher boxes;
    DebugOutputCapture output;
    GuardedBuffers b;
    EXPECT_EQ(lib.Search("4", "8001010000", b), 0);
    lib.deinit();
    EXPECT_TRUE(boxes.seen().empty());
    // The taxes register looks for its table where the library's own configuration says.
    EXPECT_TRUE(output.Contains("File " + taxDir + "RBR.DBF not found")) << output.lines().size();
    EXPECT_FALSE(output.Contains("decoy-tax"));
}

TEST(Host, MissingConfigurationIsNamedInTheLibraryFolder) {
    DecoyConfiguration decoy;
    TempDir dir;
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    tavtest::win32::MessageBoxWatcher boxes;
    DebugOutputCapture output;
    GuardedBuffers b;
    EXPECT_EQ(lib.Search("4", "8001010000", b), 0);
    lib.deinit();
    EXPECT_TRUE(boxes.seen().empty());  // the taxes register only logs its errors
    EXPECT_TRUE(output.Contains(dir.dirWithSeparator() + "TavCfg.ini" + std::string(u8" - Не е намерен !"_cp)))
        << output.lines().size();
    EXPECT_FALSE(output.Contains("decoy-tax"));
}

TEST(Host, TakesTheIconIntoItsKeeping) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    HICON first = NewIcon(), second = NewIcon();
    ASSERT_TRUE(IconAlive(first));
    ASSERT_EQ(lib.init(0, Handle32(first)), 1);
    EXPECT_TRUE(IconAlive(first));
    // A second binding replaces the icon: the one held before is destroyed.
    ASSERT_EQ(lib.init(0, Handle32(second)), 1);
    EXPECT_FALSE(IconAlive(first));
    EXPECT_TRUE(IconAlive(second));
    lib.deinit();
    EXPECT_FALSE(IconAlive(second));
}

TEST(Host, ChoiceIsModalOverTheHostWindow) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    HostWindow host;
    ASSERT_NE(host.get(), nullptr);
    HICON icon = NewIcon();
    ASSERT_EQ(lib.init(Handle32(host.get()), Handle32(icon)), 1);

    HWND results = nullptr;
    bool hostDisabled = false;
    HWND owner = nullptr;
    HICON shownIcon = nullptr;
    std::wstring caption;
    bool openAfterEscape = false;
    auto find = [&] {
        auto found = tavtest::win32::ThreadWindows(L"TavSearchCorresp.TfrmRes");
        results = found.empty() ? nullptr : found.front();
    };
    TimerScript script(
        {find,
         [&] {
             ASSERT_NE(results, nullptr);
             hostDisabled = !IsWindowEnabled(host.get());
             owner = GetWindow(results, GW_OWNER);
             shownIcon = reinterpret_cast<HICON>(SendMessageW(results, WM_GETICON, ICON_BIG, 0));
             caption = tavtest::win32::WindowText(results);
             PostMessageW(results, WM_KEYDOWN, VK_ESCAPE, 1);
         },
         [&] {
             openAfterEscape = results != nullptr && IsWindowVisible(results);
             if (results) PostMessageW(results, WM_KEYDOWN, VK_RETURN, 1);
         }},
        [&] {
            if (results) PostMessageW(results, WM_CLOSE, 0, 0);
        });
    tavtest::win32::MessageBoxWatcher boxes;
    GuardedBuffers b;
    // Enter ends the showing with OK, but the list is empty: nothing is chosen.
    EXPECT_EQ(lib.Choose("9", "7501011234", b), 0);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_TRUE(script.allStepsRan());
    EXPECT_FALSE(script.fellBack());
    EXPECT_TRUE(hostDisabled);
    EXPECT_TRUE(IsWindowEnabled(host.get()));
    EXPECT_EQ(owner, host.get());
    EXPECT_EQ(shownIcon, icon);
    EXPECT_EQ(caption, tavtest::win32::Utf16(u8"Намерени обекти съдържащи ЕГН/EИК 7501011234"));
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(IsWindowVisible(results));
    EXPECT_TRUE(b.untouched(0));
    lib.deinit();
    EXPECT_FALSE(IsWindow(results));
}

// A deployment folder as the installer leaves it: the DLL, its configuration and the taxes
// register's table.
class Deployment : public ::testing::Test {
protected:
    static constexpr const char* Company = "121212120";

    void SetUp() override {
        dir_.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir_.dirWithSeparator() + "\r\n");
        dir_.Write("RBR.DBF", tavtools::dbf::Table(tavtools::dbf::Register(),
                                                  {{{Company, "7501010010", std::string(u8"Тракия ООД"_cp),
                                                     std::string(u8"Пловдив"_cp), std::string(u8"ул. Марица 12"_cp),
                                                     "032 600 100", std::string(u8"Иван Петров Иванов"_cp), "4000"}}}));
        lib_ = std::make_unique<HostLibrary>(dir_.path());
    }

    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(Deployment, DirectSearchWritesTheHitIntoTheHostsBuffers) {
    ASSERT_EQ(lib_->init(0, 0), 1);
    GuardedBuffers b;
    ASSERT_EQ(lib_->Search("4", Company, b), 1);
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Тракия ООД"_cp));
    EXPECT_EQ(b.text(tav::record::COR_CITY), std::string(u8"Пловдив"_cp));
    EXPECT_EQ(b.text(tav::record::COR_MOLNAME), std::string(u8"Иван Петров Иванов"_cp));
    EXPECT_TRUE(b.untouched(tav::record::CORLKDATE));
    EXPECT_TRUE(b.guardsIntact());
    GuardedBuffers none;
    EXPECT_EQ(lib_->Search("4", "999999999", none), 0);
    EXPECT_TRUE(none.untouched(tav::record::COR_NAME));
    lib_->deinit();
}

TEST_F(Deployment, ChoiceReturnsTheRowConfirmedWithEnterAndNothingWhenClosed) {
    HostWindow host;
    ASSERT_EQ(lib_->init(Handle32(host.get()), 0), 1);
    for (bool confirm : {true, false}) {
        int rows = -1;
        std::wstring firstCell;
        HWND results = nullptr;
        TimerScript script({[&] {
                                auto found = tavtest::win32::ThreadWindows(L"TavSearchCorresp.TfrmRes");
                                ASSERT_EQ(found.size(), 1u);
                                results = found[0];
                                HWND grid = tavtest::win32::ChildWindows(results, WC_LISTVIEWW).at(0);
                                rows = tavtest::win32::GridRows(grid);
                                firstCell = tavtest::win32::GridCell(grid, 0, 0);
                                if (confirm)
                                    PostMessageW(grid, WM_KEYDOWN, VK_RETURN, 1);
                                else
                                    PostMessageW(results, WM_SYSCOMMAND, SC_CLOSE, 0);
                            }},
                           [&] {
                               if (results) PostMessageW(results, WM_CLOSE, 0, 0);
                           });
        GuardedBuffers b;
        EXPECT_EQ(lib_->Choose("4", Company, b), confirm ? 1 : 0);
        EXPECT_FALSE(script.fellBack());
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(firstCell, tavtest::win32::Utf16(u8"Тракия ООД"));
        if (confirm) {
            EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Тракия ООД"_cp));
            EXPECT_EQ(b.text(tav::record::COR_ADDR), std::string(u8"ул. Марица 12"_cp));
        } else {
            EXPECT_TRUE(b.untouched(tav::record::COR_NAME));
        }
        EXPECT_TRUE(b.guardsIntact());
        EXPECT_TRUE(IsWindowEnabled(host.get()));
    }
    lib_->deinit();
}

TEST_F(Deployment, UnloadingWithoutDeinitLeavesNoWindowBehind) {
    ASSERT_EQ(lib_->init(0, 0), 1);
    ASSERT_NE(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);
    lib_.reset();  // FreeLibrary while still bound
    EXPECT_EQ(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);
    // Loaded again, it binds and shows as before.
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
    TimerScript script({[] {
                           auto found = tavtest::win32::ThreadWindows(L"TavSearchCorresp.TfrmRes");
                           if (!found.empty()) PostMessageW(found[0], WM_KEYDOWN, VK_RETURN, 1);
                       }},
                       [] {
                           HWND w = FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr);
                           if (w) PostMessageW(w, WM_CLOSE, 0, 0);
                       });
    GuardedBuffers b;
    EXPECT_EQ(lib_->Choose("4", Company, b), 1);
    EXPECT_FALSE(script.fellBack());
    lib_->deinit();
}

}  // namespace
