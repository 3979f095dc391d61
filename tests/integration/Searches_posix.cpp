// The searches' cases (Searches.cpp) as a Linux host runs them: the library loaded with dlopen,
// the results window and its message boxes read and answered with real key events on Qt's
// offscreen platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "integration/HostLibrary.h"
#include "integration/Screen.h"
#include "integration/Searches.h"
#include "lbd/PopRegTestServer.h"
#include "support/TestSupport.h"

namespace tavtest::searches {

struct Searches::Host {
    void SetUp() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("TavCfg.ini", Deployment(dir_));
        popreg_.WriteData(PeopleUtf8);
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() {
        lib_->deinit();
        lib_.reset();
        EXPECT_EQ(messages_, 0);  // none of these cases has anything to say in a message box
    }

    HostLibrary& lib() { return *lib_; }

    Shown Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result) {
        Screen screen;
        Watch(screen, answer == Answer::Enter ? PressEnter : CloseFrame);
        result = lib_->Choose(sources, id, b);
        messages_ += static_cast<int>(screen.messages.size());
        Shown shown;
        shown.found = screen.windowShown;
        shown.caption = screen.caption.toStdString();
        for (const auto& row : screen.rows) {
            std::vector<std::string> cells;
            for (const QString& cell : row) cells.push_back(cell.toStdString());
            shown.rows.push_back(std::move(cells));
        }
        shown.currentRow = screen.currentRow;
        return shown;
    }

    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
    int messages_ = 0;
};

Searches::Searches() : host_(std::make_unique<Host>()) {}
Searches::~Searches() = default;
void Searches::SetUp() { host_->SetUp(); }
void Searches::TearDown() { host_->TearDown(); }
HostLibrary& Searches::lib() { return host_->lib(); }
PopRegServer& Searches::popreg() { return host_->popreg_; }
Shown Searches::Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result) {
    return host_->Choose(sources, id, b, answer, result);
}

}  // namespace tavtest::searches
