// A host that unloads the library, or ends, without DeinitSearchDLL is not brought down by it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QWidget>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "integration/Child.h"
#include "integration/HostLibrary.h"
#include "support/TestSupport.h"

namespace tavtest {
namespace {

TEST(Unload, WithoutDeinitTheHostGoesOnAndEndsCleanly) {
    TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    for (bool hostHasQt : {false, true}) {
        for (bool unloadFirst : {false, true}) {
            auto [status, err] = InChild([&] {
#if defined(__SANITIZE_ADDRESS__)
                // This host leaves the library (and the toolkit its fonts) to the end of the
                // process on purpose; what that leaves is not a leak of the library's.
                __lsan_disable();
#endif
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                int argc = 1;
                char arg0[] = "host";
                char* argv[] = {arg0, nullptr};
                std::unique_ptr<QApplication> app;
                if (hostHasQt) app = std::make_unique<QApplication>(argc, argv);
                {
                    auto lib = std::make_unique<HostLibrary>(dir.path());
                    if (lib->init(0, 0) != 1) return 3;
                    if (unloadFirst) lib.reset();  // dlclose while bound
                    else (void)lib.release();      // stays loaded until the process ends
                }
                if (app) {
                    {
                        QWidget w;
                        w.show();
                        QApplication::processEvents();
                    }
                    app.reset();  // a host's application ends before the process does
                }
                std::exit(0);  // with the static destructors a real host's exit runs
                return 0;
            });
            EXPECT_EQ(status, 0) << "host with Qt " << hostHasQt << ", unloaded " << unloadFirst << "\n" << err;
            // Qt's complaints of widgets used after their application had gone.
            EXPECT_EQ(err.find("QBasicTimer"), std::string::npos) << err;
            EXPECT_EQ(err.find("QWidget"), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace tavtest
