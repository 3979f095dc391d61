#pragma once
// The results window as a Windows user meets it: looked for at every tick of a thread timer
// until it is up, read whole, then answered with Enter or closed. A window that never shows, or
// stays up after its answer, is closed after about ten seconds so that no test hangs.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "integration/User.h"
#include "support/Win32Driver.h"

namespace tavtest {

class ResultsWindowReader {
public:
    ResultsWindowReader(Shown& shown, Answer answer) : shown_(shown), answer_(answer) {
        current_ = this;
        id_ = SetTimer(nullptr, 0, 40, &ResultsWindowReader::Tick);
    }
    ~ResultsWindowReader() {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    ResultsWindowReader(const ResultsWindowReader&) = delete;
    ResultsWindowReader& operator=(const ResultsWindowReader&) = delete;

    // The window had to be closed: it never showed, or its answer did not end it.
    bool fellBack() const { return fellBack_; }

private:
    static constexpr int GraceTicks = 250;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ResultsWindowReader* self = current_;
        if (self == nullptr || self->fellBack_) return;
        const auto found = win32::ThreadWindows(L"TavSearchCorresp.TfrmRes");
        if (++self->ticks_ > GraceTicks) {
            self->fellBack_ = true;
            for (HWND w : found) PostMessageW(w, WM_CLOSE, 0, 0);
            return;
        }
        if (self->answered_ || found.empty()) return;
        self->answered_ = true;
        HWND grid = self->Read(found.front());
        if (self->answer_ == Answer::Enter && grid != nullptr)
            PostMessageW(grid, WM_KEYDOWN, VK_RETURN, 1);
        else
            PostMessageW(found.front(), WM_CLOSE, 0, 0);
    }

    HWND Read(HWND results) {
        shown_.found = true;
        shown_.caption = win32::Utf8(win32::WindowText(results));
        const auto grids = win32::ChildWindows(results, WC_LISTVIEWW);
        if (grids.empty()) return nullptr;
        HWND grid = grids.front();
        HWND header = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < win32::GridRows(grid); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < columns; ++c) row.push_back(win32::Utf8(win32::GridCell(grid, r, c)));
            shown_.rows.push_back(std::move(row));
        }
        shown_.currentRow =
            static_cast<int>(SendMessageW(grid, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        return grid;
    }

    static inline ResultsWindowReader* current_ = nullptr;
    Shown& shown_;
    Answer answer_;
    UINT_PTR id_ = 0;
    int ticks_ = 0;
    bool answered_ = false;
    bool fellBack_ = false;
};

}  // namespace tavtest
