#pragma once
// For the Windows tests: steps run from a thread timer inside whatever modal loop is running,
// the debugger output of the process caught as it is raised, and message boxes read and closed.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tavtest::win32 {

inline std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

inline std::wstring ClassName(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

struct WindowSearch {
    std::wstring name;
    std::vector<HWND> found;
};

inline BOOL CALLBACK ChildWindowsCollect(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    if (s->name.empty() || ClassName(hwnd) == s->name) s->found.push_back(hwnd);
    return TRUE;
}

inline BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    if (IsWindowVisible(hwnd) && (s->name.empty() || ClassName(hwnd) == s->name)) s->found.push_back(hwnd);
    return TRUE;
}

// The visible top-level windows of the calling thread with that class (any class when empty).
inline std::vector<HWND> ThreadWindows(const std::wstring& className) {
    WindowSearch search{className, {}};
    EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The child windows of a window with that class, at any depth, visible or not.
inline std::vector<HWND> ChildWindows(HWND parent, const std::wstring& className) {
    WindowSearch search{className, {}};
    EnumChildWindows(parent, &ChildWindowsCollect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A cell of a list view in report mode, as it shows it.
inline std::wstring GridCell(HWND grid, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

inline int GridRows(HWND grid) { return static_cast<int>(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0)); }

// Runs one step per tick of a thread timer; once all have run and the loop still goes on after
// `graceTicks` more ticks, `fallback` runs once so that a failing test ends instead of hanging.
class TimerScript {
public:
    TimerScript(std::vector<std::function<void()>> steps, std::function<void()> fallback, UINT intervalMs = 40,
                int graceTicks = 75)
        : steps_(std::move(steps)), fallback_(std::move(fallback)), grace_(graceTicks) {
        current_ = this;
        id_ = SetTimer(nullptr, 0, intervalMs, &TimerScript::Tick);
    }
    ~TimerScript() {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    TimerScript(const TimerScript&) = delete;
    TimerScript& operator=(const TimerScript&) = delete;

    bool allStepsRan() const { return next_ >= steps_.size(); }
    bool fellBack() const { return fellBack_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        TimerScript* self = current_;
        if (self == nullptr || self->inStep_) return;  // a step's own modal loop ticks too
        self->inStep_ = true;
        if (self->next_ < self->steps_.size()) {
            auto step = self->steps_[self->next_++];
            step();
        } else if (!self->fellBack_ && --self->grace_ <= 0) {
            self->fellBack_ = true;
            if (self->fallback_) self->fallback_();
        }
        self->inStep_ = false;
    }

    static inline TimerScript* current_ = nullptr;
    std::vector<std::function<void()>> steps_;
    std::function<void()> fallback_;
    std::size_t next_ = 0;
    int grace_;
    bool fellBack_ = false;
    bool inStep_ = false;
    UINT_PTR id_ = 0;
};

// Every text the process hands to OutputDebugStringA while alive, caught as the exception the
// system raises for a debugger.
class DebugOutputCapture {
public:
    DebugOutputCapture() {
        current_ = this;
        handler_ = AddVectoredExceptionHandler(1, &DebugOutputCapture::Handler);
    }
    ~DebugOutputCapture() {
        RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    bool Contains(const std::string& part) const {
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* r = info->ExceptionRecord;
        if (current_ != nullptr && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
            const auto length = static_cast<std::size_t>(r->ExceptionInformation[0]);
            const auto* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
            if (text != nullptr) current_->lines_.emplace_back(text, length > 0 ? length - 1 : 0);
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }

    static inline DebugOutputCapture* current_ = nullptr;
    void* handler_ = nullptr;
    std::vector<std::string> lines_;
};

// Message boxes of the calling thread, read and answered with OK as soon as they are up.
struct SeenMessageBox {
    std::wstring caption;
    std::wstring text;
    HWND owner;
};

class MessageBoxWatcher {
public:
    MessageBoxWatcher() {
        current_ = this;
        id_ = SetTimer(nullptr, 0, 40, &MessageBoxWatcher::Tick);
    }
    ~MessageBoxWatcher() {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    const std::vector<SeenMessageBox>& seen() const { return seen_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (current_ == nullptr) return;
        for (HWND box : ThreadWindows(L"#32770")) {
            bool answered = false;
            for (HWND h : current_->answered_) answered = answered || h == box;
            if (answered) continue;
            current_->answered_.push_back(box);
            SeenMessageBox seen{WindowText(box), L"", GetWindow(box, GW_OWNER)};
            for (HWND child : ChildWindows(box, L"Static")) seen.text += WindowText(child);
            current_->seen_.push_back(std::move(seen));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }

    static inline MessageBoxWatcher* current_ = nullptr;
    UINT_PTR id_ = 0;
    std::vector<SeenMessageBox> seen_;
    std::vector<HWND> answered_;
};

// A window or icon handle as the exports take it: 32 bits.
inline std::uint32_t Handle32(const void* h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

// A copy of the standard application icon, the host's own to hand over.
inline HICON NewIcon() { return CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))); }

// A destroyed icon has no icon information any more.
inline bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return true;
}

inline std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::wstring Utf16(const char8_t* utf8) {
    const char* s = reinterpret_cast<const char*>(utf8);
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

}  // namespace tavtest::win32
