// A host that binds and releases the DLL, or loads and frees it, again and again keeps its memory:
// what the DLL takes from the process's heaps it gives back. A DLL freed while bound and unloaded
// later by a thread of its own leaves no window or window class behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <sstream>
#include <vector>

#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/User.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using tavtest::GuardedBuffers;
using tavtest::HostLibrary;
using tavtest::TempDir;

namespace {

using tavtest::win32::Handle32;
using tavtest::win32::NewIcon;

struct Block {
    const void* data;
    std::size_t size;
};

// The blocks in use in every heap of the process of at least minSize bytes. The room for them is
// made before any walk, so that the lists themselves are no new block between two walks.
class HeapBlocks {
public:
    explicit HeapBlocks(std::size_t minSize) : minSize_(minSize) { blocks_.reserve(4096); }

    void Take() {
        blocks_.clear();
        count_ = 0;
        overflow_ = false;
        std::array<HANDLE, 256> heaps{};
        const DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
        for (DWORD i = 0; i < n && i < heaps.size(); ++i) {
            if (!HeapLock(heaps[i])) continue;
            PROCESS_HEAP_ENTRY entry{};
            while (HeapWalk(heaps[i], &entry)) {
                if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
                ++count_;
                if (entry.cbData < minSize_) continue;
                if (blocks_.size() == blocks_.capacity())
                    overflow_ = true;
                else
                    blocks_.push_back({entry.lpData, entry.cbData});
            }
            HeapUnlock(heaps[i]);
        }
    }

    std::size_t count() const { return count_; }
    bool overflow() const { return overflow_; }

    // The sizes of the blocks that are not in the earlier walk.
    std::string NewSince(const HeapBlocks& earlier) const {
        std::ostringstream out;
        for (const Block& b : blocks_) {
            bool known = false;
            for (const Block& e : earlier.blocks_) known = known || (e.data == b.data && e.size == b.size);
            if (!known) out << b.size << " ";
        }
        return out.str();
    }

private:
    std::size_t minSize_;
    std::vector<Block> blocks_;
    std::size_t count_ = 0;
    bool overflow_ = false;
};

// One binding as a host makes it: its icon handed over, a search, the release.
void BindSearchRelease(HostLibrary& lib) {
    ASSERT_EQ(lib.init(0, Handle32(NewIcon())), 1);
    GuardedBuffers b;
    EXPECT_EQ(lib.Search("", "8001010000", b), 0);
    lib.deinit();
}

TEST(Unload, FreeingTheLibraryGivesBackTheBlocksItsLoadTook) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    auto loadBindFree = [&] {
        HostLibrary lib(dir.path());
        BindSearchRelease(lib);
    };
    // What the process and the system make once, at the first loads.
    for (int i = 0; i < 3; ++i) loadBindFree();
    // A page or more: the C++ runtime's exception pool (18 kB) was one such block per load.
    HeapBlocks before(4096), after(4096);
    before.Take();
    for (int i = 0; i < 10; ++i) loadBindFree();
    after.Take();
    ASSERT_FALSE(before.overflow() || after.overflow());
    EXPECT_EQ(after.NewSince(before), "");
}

TEST(Unload, BindingCyclesLeaveNoHeapBlockBehind) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    for (int i = 0; i < 5; ++i) BindSearchRelease(lib);
    HeapBlocks before(SIZE_MAX), after(SIZE_MAX);
    before.Take();
    constexpr std::size_t Cycles = 50;
    for (std::size_t i = 0; i < Cycles; ++i) BindSearchRelease(lib);
    after.Take();
    // Fewer new blocks than cycles: a results window or its table kept per binding would show.
    EXPECT_LT(after.count(), before.count() + Cycles) << before.count() << " blocks before, " << after.count()
                                                      << " after";
}

}  // namespace

namespace tavtest {

// The DLL freed while bound after a choice, with a search's attempt still under way, is unloaded
// later by that thread: it leaves no results window and no window class, and a copy loaded again
// (at the same address, where a class left behind would stand in its way) shows its own window.
TEST_F(LeftRunning, ACopyLoadedAfterTheDllLeftWithItsThreadShowsItsResultsWindow) {
    Deploy();
    const Seen chosen = AsTheUserSees(
        [&] {
            GuardedBuffers b;
            return lib_->Choose("1", Person, b);
        },
        Answer::Close);
    EXPECT_TRUE(chosen.window.found);
    EXPECT_EQ(chosen.result, 0);
    const std::wstring path = lib_->path().wstring();
    lib_.reset();  // FreeLibrary while bound; the thread's own reference keeps the DLL loaded
    ASSERT_TRUE(Eventually([&] { return GetModuleHandleW(path.c_str()) == nullptr; }, std::chrono::seconds(20)));
    EXPECT_TRUE(win32::ThreadWindows(L"TavSearchCorresp.TfrmRes").empty());

    TempDir other;
    other.Write("RBR.DBF", SampleTaxesRegister());
    other.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + other.dirWithSeparator() + "\r\n");
    HostLibrary again(other.path());
    ASSERT_EQ(again.init(0, 0), 1);
    const Seen seen = AsTheUserSees([&] {
        GuardedBuffers b;
        return again.Choose("4", Person, b);
    });
    EXPECT_TRUE(seen.window.found);
    EXPECT_EQ(seen.result, 1);
    again.deinit();
}

}  // namespace tavtest
