// The library as a Linux host loads it (Host.h): only the four names visible, and no display.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "integration/Child.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

namespace {

using tavtest::HostLibrary;

TEST(Host, ExportsOnlyTheFourNames) {
    tavtest::TempDir dir;
    HostLibrary lib(dir.path());
    EXPECT_NE(lib.init, nullptr);
    EXPECT_NE(lib.deinit, nullptr);
    EXPECT_NE(lib.search, nullptr);
    EXPECT_NE(lib.choose, nullptr);
    for (const char* hidden : {"_ZN3tav3api10InitSearchEjj", "_ZN3tav3log10LogMessageESt17basic_string_viewIcSt11char_traitsIcEE"})
        EXPECT_EQ(dlsym(lib.handle(), hidden), nullptr) << hidden;
}

TEST(Host, WithoutADisplayInitSucceedsAndAChoiceAsksNothingAndLogsWhyItAnswersFalse) {
    tavtest::TempDir dir;
    tavtest::SilentServer server;  // a database the choice would contact
    dir.Write("RBR.DBF", tavtest::SampleTaxesRegister());
    dir.Write("TavCfg.ini", "[Common]\r\nDefDBDir=" + dir.dirWithSeparator() +
                                "\r\n[Documents]\r\nNumber=1\r\nDBN1=D\r\nCaption1=D\r\nServIP1=" +
                                server.ServerPart() + "\r\nBaseName1=/x.fdb\r\n");
    auto [status, err] = tavtest::InChild([&] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        HostLibrary lib(dir.path());
        if (lib.init(0, 0) != 1) return 3;
        tavtest::GuardedBuffers b;
        if (lib.Choose("14", tavtest::Company, b) != 0) return 4;
        for (std::size_t f = 0; f < 11; ++f)
            if (!b.untouched(f)) return 5;
        lib.deinit();
        return 0;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    // Neither the database nor the taxes register was asked: no statement in the log.
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_EQ(err.find("RBR"), std::string::npos) << err;
}

}  // namespace
