// The DLL as a Windows host sees it (Host.h): copied into a folder of its own, loaded with
// LoadLibrary, bound by name and by ordinal, and called with the host's own windows and icons.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <commctrl.h>

#include "integration/Host.h"
#include "integration/HostLibrary.h"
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

using tavtest::win32::Handle32;
using tavtest::win32::NewIcon;
using tavtest::win32::IconAlive;

// Passing a null module gives the path of the running test program, so this is the folder of the
// .exe and not that of the DLL or the current directory.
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
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before a library is loaded. Binary mode keeps each \r\n as written
        // instead of turning it into \r\r\n.
        std::ofstream(path_, std::ios::binary) << "[Common]\r\nDefDBDir=" << dir.string() << "\\\r\n";
    }
    ~DecoyConfiguration() {
        // The overload taking an error code reports failure through ec and does not throw, as a
        // destructor must not.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::filesystem::path path_;
};

// A top-level window standing for the host's application window.
class HostWindow {
public:
    HostWindow() {
        // STATIC is a class Windows predefines, so no class needs registering. The window starts
        // visible and enabled, which lets a test tell when a modal window has disabled it.
        hwnd_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~HostWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    // A copy would hold the same HWND and destroy it a second time.
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

TEST(Host, FindsTheExportsByNameAndByOrdinal) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    // Capturing starts before the library is loaded, so a line written during loading would be
    // seen.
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
        // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which
        // GetProcAddress takes as a lookup by number.
        FARPROC byOrdinal = GetProcAddress(static_cast<HMODULE>(lib.handle()), MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name;
    }
    // The ordinals 1 to 4 are taken, so a null for 5 shows that no export follows them.
    EXPECT_EQ(GetProcAddress(static_cast<HMODULE>(lib.handle()), MAKEINTRESOURCEA(5)), nullptr);
    char loaded[MAX_PATH] = {};
    GetModuleFileNameA(static_cast<HMODULE>(lib.handle()), loaded, MAX_PATH);
    // Compares the files themselves, since the two paths may spell one file differently, for
    // example with short folder names.
    EXPECT_TRUE(std::filesystem::equivalent(loaded, lib.path())) << loaded;
}

TEST(Host, ReadsTheConfigurationBesideTheLibraryNotBesideTheProgram) {
    // Declared first, so the decoy is in place before the library loads and is removed only after
    // it is unloaded.
    DecoyConfiguration decoy;
    TempDir dir;
    const std::string taxDir = dir.dirWithSeparator() + "tax\\";
    dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + taxDir + "\r\n");
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);
    tavtest::win32::MessageBoxWatcher boxes;
    // Created after init, so the lines checked below come from the search or from deinit.
    DebugOutputCapture output;
    GuardedBuffers b;
    EXPECT_EQ(lib.Search("4", "8001010000", b), 0);
    lib.deinit();
    EXPECT_TRUE(boxes.seen().empty());
    // The taxes register looks for its table where the library's own configuration says.
    EXPECT_TRUE(output.Contains("File " + taxDir + "RBR.DBF not found")) << output.lines().size();
    // The decoy's folder name would turn up in the logged path if the program's own configuration
    // had been used.
    EXPECT_FALSE(output.Contains("decoy-tax"));
}

TEST(Host, TakesTheIconIntoItsKeeping) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    HICON first = NewIcon(), second = NewIcon();
    ASSERT_TRUE(IconAlive(first));
    ASSERT_EQ(lib.init(0, Handle32(first)), 1);
    // Binding keeps the handle itself alive; the test never destroys either icon, as that is left
    // to the library.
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

    // The steps below fill these while Choose is still running its modal loop, and the checks read
    // them once it has returned.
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
    // Escape is posted in one step and its effect read in the next, so that the modal loop can
    // handle the key in between. The last function is the fallback, which closes the window so
    // that Choose cannot hang.
    TimerScript script(
        {find,
         [&] {
             // A failed ASSERT leaves only this lambda, not the test, so the later steps check
             // results for null again.
             ASSERT_NE(results, nullptr);
             // This has to be read while the choice is open, because the host window is enabled
             // again by the time Choose returns.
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
    // The host window, which owns this one, still exists here, so the results window cannot have
    // gone merely because its owner was destroyed.
    EXPECT_FALSE(IsWindow(results));
}

}  // namespace

namespace tavtest::hosting {

TEST_F(Deployment, TheHostWindowIsEnabledAgainAfterAChoiceConfirmedOrClosed) {
    HostWindow host;
    ASSERT_EQ(lib_->init(Handle32(host.get()), 0), 1);
    // Both answers run under one binding, so the second choice also shows that the first left the
    // library usable. Enter takes the single row and gives 1; closing gives 0.
    for (const Answer answer : {Answer::Enter, Answer::Close}) {
        GuardedBuffers b;
        const Seen seen = AsTheUserSees([&] { return lib_->Choose("4", Company, b); }, answer);
        EXPECT_EQ(seen.result, answer == Answer::Enter ? 1 : 0);
        EXPECT_EQ(seen.window.rows.size(), 1u);
        EXPECT_TRUE(IsWindowEnabled(host.get()));
    }
    lib_->deinit();
}

TEST_F(Deployment, UnloadingWithoutDeinitLeavesNoWindowBehind) {
    // A choice the user confirms with Enter; its window shown, and gone once it has returned.
    auto choose = [this] {
        TimerScript script({[] {
                               auto found = tavtest::win32::ThreadWindows(L"TavSearchCorresp.TfrmRes");
                               if (!found.empty()) PostMessageW(found[0], WM_KEYDOWN, VK_RETURN, 1);
                           }},
                           [] {
                               HWND w = FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr);
                               // Closing the window makes Choose return without a pick, so a
                               // missed Enter fails the checks below instead of blocking the test.
                               if (w) PostMessageW(w, WM_CLOSE, 0, 0);
                           });
        GuardedBuffers b;
        EXPECT_EQ(lib_->Choose("4", Company, b), 1);
        EXPECT_FALSE(script.fellBack());
        // FindWindowW finds hidden windows too, so null means the window was destroyed and not
        // just hidden.
        EXPECT_EQ(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);
    };
    ASSERT_EQ(lib_->init(0, 0), 1);
    EXPECT_EQ(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);  // made only by a choice
    choose();
    lib_.reset();  // FreeLibrary while still bound
    EXPECT_EQ(FindWindowW(L"TavSearchCorresp.TfrmRes", nullptr), nullptr);
    // Loaded again, it binds and shows as before.
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
    // Windows does not unregister a DLL's window classes when it is unloaded, so showing the
    // window again also covers a class left over from the first load.
    choose();
    lib_->deinit();
}

}  // namespace tavtest::hosting
