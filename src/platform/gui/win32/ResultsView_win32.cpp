#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/ResultsView.h"
#include "platform/os/CodePages.h"
#include "platform/os/win32/Win32Handles.h"

namespace tav::gui {
namespace {

constexpr wchar_t FormClass[] = L"TavSearchCorresp.TfrmRes";
constexpr wchar_t PanelClass[] = L"TavSearchCorresp.TPanel";
constexpr int GridId = 101;
constexpr int PanelId = 102;
constexpr int LabelId = 103;
constexpr int ButtonId = 104;  // neither IDOK nor IDCANCEL: the button is no default or cancel button
// The grid's width for a column whose design sets none.
constexpr int DefaultColumnWidth = 64;
constexpr COLORREF LabelColour = RGB(255, 0, 0);

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

std::wstring Wide(const std::string& cp1251) {
    const std::u16string text = os::Cp1251ToUtf16(cp1251);
    return std::wstring(text.begin(), text.end());
}

template <class T>
T* Self(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// A window's device context, given back on every way out, with the font it was lent put back.
class ClientDC {
public:
    ClientDC(HWND hwnd, HGDIOBJ font) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
        if (dc_ != nullptr && font != nullptr) previous_ = SelectObject(dc_, font);
    }
    ~ClientDC() {
        if (dc_ == nullptr) return;
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        ReleaseDC(hwnd_, dc_);
    }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { BeginPaint(hwnd_, &ps_); }
    ~PaintScope() { EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return ps_.hdc; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
};

// The window classes live while any results window does: a class left registered after the
// library is unloaded would point at code that is gone.
class WindowClasses {
public:
    WindowClasses(WNDPROC formProc, WNDPROC panelProc) {
        if (count_++ == 0 || !registered_) registered_ = Register(formProc, panelProc);
    }
    ~WindowClasses() {
        if (--count_ == 0 && registered_) {
            UnregisterClassW(FormClass, ThisModule());
            UnregisterClassW(PanelClass, ThisModule());
            registered_ = false;
        }
    }
    WindowClasses(const WindowClasses&) = delete;
    WindowClasses& operator=(const WindowClasses&) = delete;
    bool ok() const { return registered_; }

private:
    static bool RegisterOne(const wchar_t* name, WNDPROC proc) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = name;
        if (RegisterClassExW(&wc) != 0) return true;
        // Left behind by an earlier copy of the library at the same address: take it over.
        if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || !UnregisterClassW(name, ThisModule())) return false;
        return RegisterClassExW(&wc) != 0;
    }
    static bool Register(WNDPROC formProc, WNDPROC panelProc) {
        if (!RegisterOne(FormClass, formProc)) return false;
        if (RegisterOne(PanelClass, panelProc)) return true;
        UnregisterClassW(FormClass, ThisModule());
        return false;
    }

    static inline int count_ = 0;
    static inline bool registered_ = false;
};

// While a window is modal, the owner and every other window of the thread that takes input are
// disabled; they are enabled again on every way out.
class DisabledWindows {
public:
    DisabledWindows(HWND self, HWND owner) : self_(self) {
        if (owner != nullptr) Disable(owner);
        EnumThreadWindows(GetCurrentThreadId(), &DisabledWindows::Visit, reinterpret_cast<LPARAM>(this));
    }
    ~DisabledWindows() { Restore(); }
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

    void Restore() {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (IsWindow(*it)) EnableWindow(*it, TRUE);
        windows_.clear();
    }

private:
    void Disable(HWND hwnd) {
        if (hwnd == self_ || !IsWindowEnabled(hwnd)) return;
        EnableWindow(hwnd, FALSE);
        windows_.push_back(hwnd);
    }
    static BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
        auto* self = reinterpret_cast<DisabledWindows*>(param);
        if (IsWindowVisible(hwnd)) self->Disable(hwnd);
        return TRUE;
    }

    HWND self_;
    std::vector<HWND> windows_;
};

class Win32ResultsView final : public ResultsView {
public:
    Win32ResultsView(const ResultsDesign& design, data::TRxMemoryData& table, ResultsViewEvents& events)
        : design_(design), table_(table), events_(events) {
        for (const auto& c : design_.columns) fields_.push_back(table_.FieldIndex(c.field));
        if (!classes_.ok()) return;
        font_.reset(CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif"));
        HINSTANCE module = ThisModule();
        form_.reset(CreateWindowExW(WS_EX_CONTROLPARENT, FormClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                    CW_USEDEFAULT, CW_USEDEFAULT, design_.width, design_.height, nullptr, nullptr,
                                    module, this));
        if (!form_) return;
        // Created first, so it comes first in the tab order.
        grid_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                                0, 0, 0, 0, form_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(GridId)),
                                module, nullptr);
        panel_ = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 0, 0, form_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(PanelId)), module,
                                 this);
        if (grid_ == nullptr || panel_ == nullptr) {
            DropWindows();
            return;
        }
        button_ = CreateWindowExW(0, WC_BUTTONW, Wide(design_.buttonCaption).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, design_.buttonLeft,
                                  design_.buttonTop, design_.buttonWidth, design_.buttonHeight, panel_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(ButtonId)), module, nullptr);
        label_ = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, design_.labelLeft,
                                 design_.labelTop, 0, 0, panel_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(LabelId)),
                                 module, nullptr);
        if (button_ == nullptr || label_ == nullptr) {
            DropWindows();
            return;
        }
        for (HWND control : {grid_, button_, label_})
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

        SendMessageW(grid_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        for (std::size_t i = 0; i < design_.columns.size(); ++i) {
            std::wstring header = Wide(design_.columns[i].header);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
            column.fmt = LVCFMT_LEFT;
            column.cx = design_.columns[i].width > 0 ? design_.columns[i].width : DefaultColumnWidth;
            column.pszText = header.data();
            column.iSubItem = static_cast<int>(i);
            SendMessageW(grid_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        ApplyIcon();
        Layout();
    }

    ~Win32ResultsView() override {
        // Messages that still arrive while the windows go must not reach a half-destroyed view.
        if (form_) SetWindowLongPtrW(form_.get(), GWLP_USERDATA, 0);
        if (panel_ != nullptr) SetWindowLongPtrW(panel_, GWLP_USERDATA, 0);
    }

    bool Created() const { return static_cast<bool>(form_); }

    void SetCaption(const std::string& text) override {
        if (form_) SetWindowTextW(form_.get(), Wide(text).c_str());
    }

    void SetStatusText(const std::string& text) override {
        if (label_ == nullptr) return;
        const std::wstring wide = Wide(text);
        SetWindowTextW(label_, wide.c_str());
        // The label takes the size of its text.
        SIZE size{0, 0};
        {
            ClientDC dc(label_, font_.get());
            if (dc.get() != nullptr)
                GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
        }
        TEXTMETRICW metrics{};
        {
            ClientDC dc(label_, font_.get());
            if (dc.get() != nullptr) GetTextMetricsW(dc.get(), &metrics);
        }
        SetWindowPos(label_, nullptr, 0, 0, size.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(panel_, nullptr, TRUE);
    }

    int ShowModal() override {
        if (!form_ || showing_) return mrCancel;
        HWND form = form_.get();
        Fill();
        HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(OwnerWindow()));
        if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
        SetWindowLongPtrW(form, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        ApplyIcon();
        Centre();

        struct Showing {
            bool& flag;
            explicit Showing(bool& f) : flag(f) { flag = true; }
            ~Showing() { flag = false; }
        } showing(showing_);
        modalResult_ = mrNone;
        DisabledWindows disabled(form, owner);
        ShowWindow(form, SW_SHOW);
        SetForegroundWindow(form);
        SetActiveWindow(form);
        SetFocus(grid_);

        MSG msg{};
        while (modalResult_ == mrNone) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0) {
                // The host is quitting: leave the quit message for its own loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                modalResult_ = mrCancel;
                break;
            }
            if (got == -1) {
                modalResult_ = mrCancel;
                break;
            }
            if (PreviewKey(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (!IsWindow(form)) modalResult_ = mrCancel;
        }
        // Enabled again before hiding, so that activation goes back to the host.
        disabled.Restore();
        if (IsWindow(form))
            SetWindowPos(form, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return modalResult_;
    }

    void EndModal(int result) override {
        if (!showing_ || result == mrNone) return;
        modalResult_ = result;
        PostMessageW(form_.get(), WM_NULL, 0, 0);  // wakes the loop when nothing else is queued
    }

    bool Visible() const override { return form_ && IsWindowVisible(form_.get()); }
    void* NativeWindow() override { return form_.get(); }

    // One window procedure for the form and the panel: the view rides in the window's user data
    // from WM_NCCREATE on, and no exception may unwind into the system's code that called us.
    template <bool (Win32ResultsView::*Handle)(HWND, UINT, WPARAM, LPARAM, LRESULT&)>
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        if (auto* self = Self<Win32ResultsView>(hwnd)) {
            try {
                LRESULT result = 0;
                if ((self->*Handle)(hwnd, message, wp, lp, result)) return result;
            } catch (...) {
            }
        }
        return DefWindowProcW(hwnd, message, wp, lp);
    }

private:
    void DropWindows() {
        form_.reset();
        grid_ = panel_ = label_ = button_ = nullptr;
    }

    bool HandleForm(HWND, UINT message, WPARAM wp, LPARAM lp, LRESULT& result) {
        switch (message) {
            case WM_SIZE:
                Layout();
                return true;
            case WM_CLOSE:
                // Closing through the frame ends the showing with Cancel; the window stays, hidden.
                if (showing_)
                    EndModal(mrCancel);
                else
                    ShowWindow(form_.get(), SW_HIDE);
                return true;
            case WM_ACTIVATE:
                if (LOWORD(wp) == WA_INACTIVE) {
                    HWND focus = GetFocus();
                    if (focus != nullptr && IsChild(form_.get(), focus)) lastFocus_ = focus;
                } else {
                    SetFocus(lastFocus_ != nullptr && IsWindow(lastFocus_) ? lastFocus_ : grid_);
                }
                return true;
            case WM_NOTIFY: {
                const auto* header = reinterpret_cast<const NMHDR*>(lp);
                if (header->hwndFrom == grid_ && header->code == LVN_ITEMCHANGED) {
                    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
                    const bool selected = (change->uNewState & LVIS_SELECTED) != 0 &&
                                          (change->uOldState & LVIS_SELECTED) == 0;
                    if (!filling_ && (change->uChanged & LVIF_STATE) != 0 && selected && change->iItem >= 0 &&
                        table_.Active() && change->iItem < table_.RecordCount())
                        table_.MoveTo(change->iItem);
                    result = 0;
                    return true;
                }
                return false;
            }
            default:
                return false;
        }
    }

    bool HandlePanel(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, LRESULT& result) {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wp) == ButtonId && HIWORD(wp) == BN_CLICKED) {
                    events_.OnButtonClick();
                    return true;
                }
                return false;
            case WM_CTLCOLORSTATIC:
                if (reinterpret_cast<HWND>(lp) != label_) return false;
                SetTextColor(reinterpret_cast<HDC>(wp), LabelColour);
                SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_BTNFACE));
                result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));  // a system brush, never freed
                return true;
            case WM_PAINT: {
                PaintScope paint(hwnd);
                RECT r{};
                GetClientRect(hwnd, &r);
                DrawEdge(paint.dc(), &r, BDR_RAISEDINNER, BF_RECT);
                return true;
            }
            case WM_SIZE:
                InvalidateRect(hwnd, nullptr, TRUE);
                return false;
            default:
                return false;
        }
    }

    // Key preview: the form sees every key of its windows before the focused control, which
    // still receives it. Tab moves between the grid and the button.
    bool PreviewKey(MSG& msg) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        if (msg.hwnd != form_.get() && !IsChild(form_.get(), msg.hwnd)) return false;
        ShiftState shift;
        shift.shift = GetKeyState(VK_SHIFT) < 0;
        shift.ctrl = GetKeyState(VK_CONTROL) < 0;
        shift.alt = (HIWORD(msg.lParam) & KF_ALTDOWN) != 0;
        events_.OnKeyDown(static_cast<int>(msg.wParam), shift);
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) return IsDialogMessageW(form_.get(), &msg) != FALSE;
        return false;
    }

    void Layout() {
        if (!form_ || grid_ == nullptr || panel_ == nullptr) return;
        RECT client{};
        GetClientRect(form_.get(), &client);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        const int gridHeight = height > design_.panelHeight ? height - design_.panelHeight : 0;
        MoveWindow(grid_, 0, 0, width, gridHeight, TRUE);
        MoveWindow(panel_, 0, gridHeight, width, design_.panelHeight, TRUE);
    }

    void Centre() {
        RECT r{};
        GetWindowRect(form_.get(), &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        SetWindowPos(form_.get(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The host's icon while the library holds one, the system's standard application icon otherwise.
    void ApplyIcon() {
        HICON icon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(Icon()));
        if (icon == nullptr) icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        SendMessageW(form_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(form_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }

    // The grid shows the table's rows, on the table's current row.
    void Fill() {
        struct Filling {
            bool& flag;
            explicit Filling(bool& f) : flag(f) { flag = true; }
            ~Filling() { flag = false; }
        } filling(filling_);
        SendMessageW(grid_, WM_SETREDRAW, FALSE, 0);
        SendMessageW(grid_, LVM_DELETEALLITEMS, 0, 0);
        const int rows = table_.Active() ? table_.RecordCount() : 0;
        for (int row = 0; row < rows; ++row) {
            for (std::size_t c = 0; c < fields_.size(); ++c) {
                std::wstring text = Wide(table_.CellText(row, fields_[c]));
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = row;
                item.iSubItem = static_cast<int>(c);
                item.pszText = text.data();
                if (c == 0)
                    SendMessageW(grid_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
                else
                    SendMessageW(grid_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            }
        }
        const int current = rows > 0 ? table_.RecNo() : -1;
        if (current >= 0 && current < rows) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(grid_, LVM_SETITEMSTATE, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&state));
            SendMessageW(grid_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(current), FALSE);
        }
        SendMessageW(grid_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(grid_, nullptr, TRUE);
    }

    ResultsDesign design_;
    data::TRxMemoryData& table_;
    ResultsViewEvents& events_;
    std::vector<int> fields_;

    // Destroyed in reverse order: the windows first, then the font they used, then the classes.
    WindowClasses classes_{&Win32ResultsView::WindowProc<&Win32ResultsView::HandleForm>,
                           &Win32ResultsView::WindowProc<&Win32ResultsView::HandlePanel>};
    win32::UniqueFont font_;
    win32::UniqueWindow form_;  // its child windows go with it
    HWND grid_ = nullptr;
    HWND panel_ = nullptr;
    HWND label_ = nullptr;
    HWND button_ = nullptr;
    HWND lastFocus_ = nullptr;

    bool showing_ = false;
    bool filling_ = false;
    int modalResult_ = mrNone;
};

}  // namespace

std::unique_ptr<ResultsView> ResultsView::Create(const ResultsDesign& design, data::TRxMemoryData& table,
                                                 ResultsViewEvents& events) {
    if (!EnsureToolkit()) return nullptr;
    auto view = std::make_unique<Win32ResultsView>(design, table, events);
    if (!view->Created()) return nullptr;  // no window station to show windows on
    return view;
}

}  // namespace tav::gui
