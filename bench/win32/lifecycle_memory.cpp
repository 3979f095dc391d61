// How the process's memory moves over many InitSearchDLL / search / DeinitSearchDLL cycles, and
// over the same window calls made without the library, to tell the library's growth from the
// system's (under wine the system's user32, comctl32 and X11 driver run in the same process).
// Run by hand; see the README.
//
//   lifecycle_memory [--library PATH] [--cycles N] [--pump] MODE...   (no mode: the list of modes)
//
// Each mode runs N cycles (3,000) after a warm-up of 50 and prints, per 1,000 cycles and for
// all, what grew per cycle: private bytes, working set and page-file bytes (GetProcessMemoryInfo;
// wine reports no private bytes and takes the other two from the Linux process), the address
// space in use, the committed private memory of the virtual memory map (VirtualQuery), the bytes
// and blocks in use in every heap of the process (HeapWalk), handles, GDI and USER objects.
// --pump empties the thread's message queue after every cycle, as a host's message loop does.
// The library is TavSearchCorresp.dll beside this program unless --library names another.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TavSearchCorresp.h"

namespace {

struct Figures {
    double privateBytes = 0, workingSet = 0, committed = 0, heapBytes = 0, heapEntries = 0;
    double handles = 0, gdi = 0, user = 0;
    double pagefile = 0, virtualSize = 0;
};

// The address space in use, which GetProcessMemoryInfo does not give.
double VirtualSize() {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                                                            "NtQueryInformationProcess")));
    VM_COUNTERS counters{};
    constexpr int ProcessVmCounters = 3;
    if (query == nullptr || query(GetCurrentProcess(), ProcessVmCounters, &counters, sizeof counters, nullptr) != 0)
        return 0;
    return static_cast<double>(counters.VirtualSize);
}

double CommittedPrivate() {
    double total = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (auto* p = static_cast<char*>(nullptr); VirtualQuery(p, &info, sizeof info) == sizeof info;
         p = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += static_cast<double>(info.RegionSize);
        if (static_cast<char*>(info.BaseAddress) + info.RegionSize < p) break;
    }
    return total;
}

void HeapsInUse(double& bytes, double& entries) {
    bytes = entries = 0;
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                bytes += entry.cbData;
                entries += 1;
            }
        HeapUnlock(heap);
    }
}

Figures Measure() {
    Figures f;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        f.privateBytes = static_cast<double>(counters.PrivateUsage);
        f.workingSet = static_cast<double>(counters.WorkingSetSize);
        f.pagefile = static_cast<double>(counters.PagefileUsage);
    }
    f.virtualSize = VirtualSize();
    f.committed = CommittedPrivate();
    HeapsInUse(f.heapBytes, f.heapEntries);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    f.handles = handles;
    f.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    f.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    return f;
}

// Messages the emptying of the queue found, and of which kinds (the first five).
double g_pumped = 0;
std::map<UINT, int> g_kinds;

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        g_pumped += 1;
        ++g_kinds[msg.message];
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HWND g_owner = nullptr;

HICON NewIcon() { return CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))); }

// The library, loaded once.
struct Library {
    HMODULE module = nullptr;
    decltype(&::InitSearchDLL) init = nullptr;
    decltype(&::DeinitSearchDLL) deinit = nullptr;
    decltype(&::SearchCorespondent) search = nullptr;
    decltype(&::ChooseCorespondent) choose = nullptr;
    std::string path;

    void Unload() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }

    // Through a function type without arguments, which any function pointer may pass.
    template <class F>
    F Proc(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }

    bool Load() {
        if (module) return true;
        module = LoadLibraryA(path.c_str());
        if (!module) {
            std::fprintf(stderr, "cannot load %s (%lu)\n", path.c_str(), GetLastError());
            return false;
        }
        init = Proc<decltype(init)>("InitSearchDLL");
        deinit = Proc<decltype(deinit)>("DeinitSearchDLL");
        search = Proc<decltype(search)>("SearchCorespondent");
        choose = Proc<decltype(choose)>("ChooseCorespondent");
        return init && deinit && search && choose;
    }
} g_library;

struct Buffers {
    std::vector<std::vector<char>> fields;
    Buffers() {
        for (int width : {200, 200, 250, 50, 50, 50, 20, 250, 10, 20, 20}) fields.emplace_back(width + 1, '\0');
    }
    uint8_t Search(const char* sources, const char* id) {
        auto& f = fields;
        return g_library.search(sources, id, f[0].data(), f[1].data(), f[2].data(), f[3].data(), f[4].data(),
                                f[5].data(), f[6].data(), f[7].data(), f[8].data(), f[9].data(), f[10].data());
    }
} g_buffers;

std::uint32_t Handle32(const void* h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }

// The window calls of the results window, made by this program with its own classes.
constexpr wchar_t FormClass[] = L"Measure.Form";
constexpr wchar_t PanelClass[] = L"Measure.Panel";

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, message, wp, lp);
}

bool RegisterOne(const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    return RegisterClassExW(&wc) != 0;
}

void RegisterClasses() {
    RegisterOne(FormClass);
    RegisterOne(PanelClass);
}

void UnregisterClasses() {
    UnregisterClassW(FormClass, GetModuleHandleW(nullptr));
    UnregisterClassW(PanelClass, GetModuleHandleW(nullptr));
}

HFONT NewFont() {
    return CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

HWND NewForm(const wchar_t* cls) {
    return CreateWindowExW(WS_EX_CONTROLPARENT, cls, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, 761, 288, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The whole window as the library builds it: form, list view with twelve columns, panel, button,
// label, font, icon.
void BuildAndDestroyWindow(bool withIcon, bool withListView, bool withChildren) {
    HFONT font = NewFont();
    HWND form = NewForm(FormClass);
    HWND grid = nullptr;
    if (withListView) {
        grid = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0,
                               0, 753, 218, form, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(grid, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                     LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        for (int i = 0; i < 12; ++i) {
            wchar_t header[] = L"Column";
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
            column.cx = 100;
            column.pszText = header;
            column.iSubItem = i;
            SendMessageW(grid, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
    }
    if (withChildren) {
        HWND panel = CreateWindowExW(WS_EX_CONTROLPARENT, PanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                     218, 753, 36, form, nullptr, GetModuleHandleW(nullptr), nullptr);
        HWND button = CreateWindowExW(0, WC_BUTTONW, L"Choose", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                      663, 6, 86, 25, panel, nullptr, GetModuleHandleW(nullptr), nullptr);
        HWND label = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 13, 0, 0,
                                     panel, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HICON icon = nullptr;
    if (withIcon) {
        icon = NewIcon();
        SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    SetWindowTextW(form, L"Found %s");
    DestroyWindow(form);
    if (icon) DestroyIcon(icon);
    DeleteObject(font);
}

using Cycle = std::function<void()>;

std::map<std::string, std::pair<std::string, Cycle>> Modes() {
    std::map<std::string, std::pair<std::string, Cycle>> m;
    // The library, as a host calls it.
    m["dll-full"] = {"Init(owner, icon copy) / search with source 4 / Deinit", [] {
                         g_library.init(Handle32(g_owner), Handle32(NewIcon()));
                         g_buffers.Search("4", "1234567890");
                         g_library.deinit();
                     }};
    m["dll-empty"] = {"Init(owner, icon copy) / search with no source / Deinit", [] {
                          g_library.init(Handle32(g_owner), Handle32(NewIcon()));
                          g_buffers.Search("", "1234567890");
                          g_library.deinit();
                      }};
    m["dll-load"] = {"LoadLibrary / Init(owner, icon copy) / search with no source / Deinit / FreeLibrary", [] {
                         g_library.Load();
                         g_library.init(Handle32(g_owner), Handle32(NewIcon()));
                         g_buffers.Search("", "1234567890");
                         g_library.deinit();
                         g_library.Unload();
                     }};
    m["dll-load-only"] = {"LoadLibrary / FreeLibrary", [] {
                              g_library.Load();
                              g_library.Unload();
                          }};
    m["dll-com"] = {"Init(owner, icon copy) / search with source 2 (the register server, COM set up once) / Deinit",
                    [] {
                        g_library.init(Handle32(g_owner), Handle32(NewIcon()));
                        g_buffers.Search("2", "7501020018");
                        g_library.deinit();
                    }};
    m["dll-init"] = {"Init(0, 0) / Deinit", [] {
                         g_library.init(0, 0);
                         g_library.deinit();
                     }};
    m["dll-reinit"] = {"Init(0, 0) again without Deinit (the window replaced)", [] { g_library.init(0, 0); }};
    m["dll-search"] = {"search with no source, bound once", [] { g_buffers.Search("", "1234567890"); }};
    m["dll-deinit"] = {"Deinit alone (nothing bound)", [] { g_library.deinit(); }};
    // The same window calls without the library.
    m["bare-window"] = {"classes registered, the whole window built and destroyed, classes unregistered", [] {
                            RegisterClasses();
                            BuildAndDestroyWindow(true, true, true);
                            UnregisterClasses();
                        }};
    m["bare-window-kept-classes"] = {"the whole window built and destroyed, classes registered once", [] {
                                         static bool once = (RegisterClasses(), true);
                                         (void)once;
                                         BuildAndDestroyWindow(true, true, true);
                                     }};
    m["bare-form"] = {"classes registered, the bare form created and destroyed, classes unregistered", [] {
                          RegisterClasses();
                          BuildAndDestroyWindow(false, false, false);
                          UnregisterClasses();
                      }};
    m["bare-form-kept-classes"] = {"the bare form created and destroyed, classes registered once", [] {
                                       static bool once = (RegisterClasses(), true);
                                       (void)once;
                                       BuildAndDestroyWindow(false, false, false);
                                   }};
    m["bare-static-form"] = {"a top-level STATIC window created and destroyed (no class of ours)", [] {
                                 DestroyWindow(NewForm(L"STATIC"));
                             }};
    m["bare-form-listview"] = {"bare-form-kept-classes plus the list view", [] {
                                   static bool once = (RegisterClasses(), true);
                                   (void)once;
                                   BuildAndDestroyWindow(false, true, false);
                               }};
    m["bare-form-children"] = {"bare-form-kept-classes plus panel, button, label", [] {
                                   static bool once = (RegisterClasses(), true);
                                   (void)once;
                                   BuildAndDestroyWindow(false, false, true);
                               }};
    m["bare-form-icon"] = {"bare-form-kept-classes plus the icon", [] {
                               static bool once = (RegisterClasses(), true);
                               (void)once;
                               BuildAndDestroyWindow(true, false, false);
                           }};
    m["bare-classes"] = {"the two classes registered and unregistered", [] {
                             RegisterClasses();
                             UnregisterClasses();
                         }};
    m["bare-font"] = {"the font created and deleted", [] { DeleteObject(NewFont()); }};
    m["bare-icon"] = {"an icon copied and destroyed", [] { DestroyIcon(NewIcon()); }};
    m["bare-controls"] = {"InitCommonControlsEx", [] {
                              INITCOMMONCONTROLSEX c{sizeof c, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
                              InitCommonControlsEx(&c);
                          }};
    m["nothing"] = {"no call: what measuring costs", [] {}};
    return m;
}

void PrintHeader() {
    std::printf("  %8s %9s %9s %9s %9s %9s %9s %8s %7s %5s %5s\n", "cycles", "private", "working", "committed",
                "heap", "pagefile", "virtual", "blocks", "handles", "gdi", "user");
}

// What grew per cycle between two measurements.
void PrintGrowth(const char* label, const Figures& from, const Figures& to, int n) {
    auto d = [n](double a, double b) { return (b - a) / n; };
    std::printf("  %8s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %8.3f %7.3f %5.2f %5.2f\n", label,
                d(from.privateBytes, to.privateBytes), d(from.workingSet, to.workingSet),
                d(from.committed, to.committed), d(from.heapBytes, to.heapBytes), d(from.pagefile, to.pagefile),
                d(from.virtualSize, to.virtualSize), d(from.heapEntries, to.heapEntries), d(from.handles, to.handles),
                d(from.gdi, to.gdi), d(from.user, to.user));
}

void Run(const std::string& name, const std::string& what, const Cycle& bare, int cycles, bool pump) {
    constexpr int WarmUp = 50, Step = 1000;
    // As a host's message loop would between two calls.
    const Cycle cycle = pump ? Cycle([&bare] {
        bare();
        Pump();
    })
                             : bare;
    for (int i = 0; i < WarmUp; ++i) cycle();
    const Figures start = Measure();
    Figures last = start;
    std::printf("%s: %s%s\n  bytes (blocks, objects) per cycle\n", name.c_str(), what.c_str(),
                pump ? "; the message queue emptied after each" : "");
    PrintHeader();
    for (int done = 0; done < cycles;) {
        const int n = std::min(Step, cycles - done);
        for (int i = 0; i < n; ++i) cycle();
        done += n;
        const Figures now = Measure();
        PrintGrowth(std::to_string(done).c_str(), last, now, n);
        last = now;
    }
    PrintGrowth("all", start, last, cycles);
    if (g_pumped > 0) {
        std::printf("  messages taken from the queue per cycle: %.2f (", g_pumped / (cycles + WarmUp));
        int shown = 0;
        for (const auto& [message, count] : g_kinds)
            if (shown++ < 5) std::printf("%s0x%04x x%d", shown > 1 ? ", " : "", message, count);
        std::printf(")\n");
    }
    std::printf("\n");
    std::fflush(stdout);
}

std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of("\\/") + 1) + file;
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = 3000;
    bool pump = false;
    std::vector<std::string> modes;
    g_library.path = BesideThisProgram("TavSearchCorresp.dll");
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc)
            cycles = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--pump"))
            pump = true;
        else if (!std::strcmp(argv[i], "--library") && i + 1 < argc)
            g_library.path = argv[++i];
        else
            modes.emplace_back(argv[i]);
    }
    const auto all = Modes();
    if (modes.empty() || cycles <= 0) {
        std::printf("usage: lifecycle_memory [--library PATH] [--cycles N] [--pump] MODE...\nmodes:\n");
        for (const auto& [name, mode] : all) std::printf("  %-26s %s\n", name.c_str(), mode.first.c_str());
        return 2;
    }
    // The host's main window, as a host has one.
    g_owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    for (const auto& name : modes) {
        auto it = all.find(name);
        if (it == all.end()) {
            std::fprintf(stderr, "unknown mode %s\n", name.c_str());
            return 2;
        }
        if (name.rfind("dll-", 0) == 0) {
            if (!g_library.Load()) return 1;
            if (name == "dll-search" || name == "dll-reinit") g_library.init(0, 0);
            // The host's part: COM on its thread, for as long as the program runs.
            if (name == "dll-com") {
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                g_library.init(0, 0);
                const bool found = g_buffers.Search("2", "7501020018") == 1;
                g_library.deinit();
                if (!found) std::printf("dll-com: the register server did not answer (regsvr32 popreg-server.dll)\n");
            }
        }
        g_pumped = 0;
        g_kinds.clear();
        Run(name, it->second.first, it->second.second, cycles, pump);
        if (name == "dll-search" || name == "dll-reinit") g_library.deinit();
    }
    DestroyWindow(g_owner);
    return 0;
}
