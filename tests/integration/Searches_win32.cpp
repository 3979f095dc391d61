// The searches' cases (Searches.cpp) as a Windows host runs them: the DLL loaded with
// LoadLibrary, COM initialised on the calling thread, the population register server registered
// with regsvr32, and the real results window driven by posted key messages.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "integration/HostLibrary.h"
#include "integration/ResultsWindow_win32.h"
#include "integration/Searches.h"
#include "lbd/PopRegTestServer.h"
#include "platform/com/Com.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/DebugOutputCapture.h"
#include "support/TestSupport.h"
#include "support/Win32Driver.h"

using tavtest::win32::MessageBoxWatcher;
using namespace tav::literals;

namespace tavtest::searches {

struct Searches::Host {
    void SetUp() {
        ASSERT_TRUE(com_.Initialized());
        dir_.Write("TavCfg.ini", Deployment(dir_));
        popreg_ = std::make_unique<PopRegServer>();
        popreg_->WriteData(PeopleUtf8);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() {
        if (lib_) lib_->deinit();
        lib_.reset();
        popreg_.reset();
        EXPECT_TRUE(boxes_.seen().empty());  // none of these cases has anything to say in a message box
    }

    HostLibrary& lib() { return *lib_; }

    Shown Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result) {
        Shown shown;
        ResultsWindowReader reader(shown, answer);
        result = lib_->Choose(sources, id, b);
        EXPECT_FALSE(reader.fellBack());
        return shown;
    }

    tav::com::ComApartment com_;  // the host's duty, not the library's
    TempDir dir_;
    std::unique_ptr<PopRegServer> popreg_;
    std::unique_ptr<HostLibrary> lib_;
    MessageBoxWatcher boxes_;
};

Searches::Searches() : host_(std::make_unique<Host>()) {}
Searches::~Searches() = default;
void Searches::SetUp() { host_->SetUp(); }
void Searches::TearDown() { host_->TearDown(); }
HostLibrary& Searches::lib() { return host_->lib(); }
PopRegServer& Searches::popreg() { return *host_->popreg_; }
Shown Searches::Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result) {
    return host_->Choose(sources, id, b, answer, result);
}

// A host thread that never initialised COM: the register cannot be asked and the log says why;
// the walk goes on to the taxes register.
TEST_F(Searches, TheRegisterAskedFromAThreadWithoutComSaysWhyInTheLog) {
    tav::os::DebugOutputCapture capture;
    std::atomic<int> result{-1};
    GuardedBuffers b;
    std::thread host([&] { result = lib().Search("24", Person, b); });
    // The status label belongs to this thread's window: its messages are handled meanwhile.
    while (result == -1) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    host.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(b.text(tav::api::COR_NAME), std::string(u8"Мария Петрова"_cp));
    const std::string why = "no connection to the population register, CoCreateInstance "
                            "{B8B2B5D9-D4BB-458D-861F-1136D00291A7}: COM is not initialised on the calling thread "
                            "(CO_E_NOTINITIALIZED, 0x800401F0)";
    const std::vector<std::string> lines = capture.Finish();
    int said = 0;
    for (const std::string& line : lines) said += line.ends_with(" - : SearchLBD : " + why) ? 1 : 0;
    EXPECT_EQ(said, 1);
}

}  // namespace tavtest::searches
