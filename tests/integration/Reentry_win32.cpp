// A Windows host whose thread timer calls the exports while the DLL waits in one of its modal
// loops (a database's error in a real message box, the real results window): the nested calls
// do nothing, and the outer call ends as it would have without them.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/HostLibrary.h"
#include "integration/NestedCalls.h"
#include "integration/SampleRegisters.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using namespace tav::literals;
using namespace tav::record;
using tavtest::win32::ChildWindows;
using tavtest::win32::ThreadWindows;

namespace tavtest {
namespace {

std::vector<std::wstring> FirstColumn(HWND results) {
    std::vector<std::wstring> names;
    auto grids = ChildWindows(results, WC_LISTVIEWW);
    if (grids.empty()) return names;
    for (int r = 0; r < tavtest::win32::GridRows(grids.front()); ++r)
        names.push_back(tavtest::win32::GridCell(grids.front(), r, 0));
    return names;
}

// The host's timer: under a message box and under the results window it calls every export
// once, then answers what is shown. After about ten seconds it closes whatever is still up.
class HostTimer {
public:
    explicit HostTimer(HostLibrary& lib) : lib_(lib) {
        current_ = this;
        id_ = SetTimer(nullptr, 0, 40, &HostTimer::Tick);
    }
    ~HostTimer() {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    HostTimer(const HostTimer&) = delete;
    HostTimer& operator=(const HostTimer&) = delete;

    NestedCalls underMessage, underWindow;
    int messages = 0;
    std::vector<std::wstring> rowsBefore, rowsAfter;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HostTimer* self = current_;
        if (self == nullptr || self->busy_) return;
        self->busy_ = true;
        self->Step();
        self->busy_ = false;
    }

    void Step() {
        const bool giveUp = ++ticks_ > 250;
        for (HWND box : ThreadWindows(L"#32770")) {
            if (box == answeredBox_) continue;
            answeredBox_ = box;
            ++messages;
            if (!giveUp) CallEveryExport(lib_, underMessage);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return;
        }
        for (HWND results : ThreadWindows(L"TavSearchCorresp.TfrmRes")) {
            if (giveUp) {
                PostMessageW(results, WM_CLOSE, 0, 0);
                return;
            }
            if (windowDone_) return;
            windowDone_ = true;
            rowsBefore = FirstColumn(results);
            CallEveryExport(lib_, underWindow);
            rowsAfter = FirstColumn(results);
            auto grids = ChildWindows(results, WC_LISTVIEWW);
            PostMessageW(grids.empty() ? results : grids.front(), WM_KEYDOWN, VK_RETURN, 1);
        }
    }

    static inline HostTimer* current_ = nullptr;
    HostLibrary& lib_;
    UINT_PTR id_ = 0;
    bool busy_ = false;
    int ticks_ = 0;
    bool windowDone_ = false;
    HWND answeredBox_ = nullptr;
};

TEST(Reentry, ExportsCalledFromATimerUnderTheMessageBoxAndTheWindowAreRefused) {
    TempDir dir;
    dir.Write("TavCfg.ini", ConfigWithAnUnreachableDatabase(dir.dirWithSeparator(), "C:\\nowhere\\gone.fdb"));
    dir.Write("RBR.DBF", SampleTaxesRegister());
    HostLibrary lib(dir.path());
    ASSERT_EQ(lib.init(0, 0), 1);

    GuardedBuffers b;
    {
        HostTimer timer(lib);
        ASSERT_EQ(lib.Choose("14", Person, b), 1);
        EXPECT_EQ(timer.messages, 1);
        ExpectRefused(timer.underMessage, "under the message box");
        ExpectRefused(timer.underWindow, "under the results window");
        // The list the user chose from is the one the outer call gathered.
        ASSERT_EQ(timer.rowsBefore.size(), 1u);
        EXPECT_EQ(timer.rowsAfter, timer.rowsBefore);
    }
    ExpectThePickedRow(b);

    // Still bound, to a window that works, once the outer call is over.
    ExpectStillBound(lib);
    GuardedBuffers after;
    HostTimer again(lib);
    EXPECT_EQ(lib.Choose("4", Company, after), 1);
    lib.deinit();
}

}  // namespace
}  // namespace tavtest
