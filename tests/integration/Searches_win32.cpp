// The searches' cases only Windows has: COM belongs to the calling thread there.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "integration/Searches.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/DebugOutputCapture.h"

using namespace tav::literals;

namespace tavtest::searches {

// A host thread that never initialised COM: the register cannot be asked and the log says why;
// the walk goes on to the taxes register.
TEST_F(Searches, TheRegisterAskedFromAThreadWithoutComSaysWhyInTheLog) {
    tav::os::DebugOutputCapture capture;
    std::atomic<int> result{-1};
    GuardedBuffers b;
    std::thread host([&] { result = lib_->Search("24", Person, b); });
    // The status label belongs to this thread's window: its messages are handled meanwhile.
    while (result == -1) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    host.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Мария Петрова"_cp));
    const std::string why = "no connection to the population register, CoCreateInstance "
                            "{B8B2B5D9-D4BB-458D-861F-1136D00291A7}: COM is not initialised on the calling thread "
                            "(CO_E_NOTINITIALIZED, 0x800401F0)";
    const std::vector<std::string> lines = capture.Finish();
    int said = 0;
    for (const std::string& line : lines) said += line.ends_with(" - : SearchLBD : " + why) ? 1 : 0;
    EXPECT_EQ(said, 1);
}

}  // namespace tavtest::searches
