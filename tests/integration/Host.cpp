// The built library loaded from disk and called the way a host calls it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TavSearchCorresp.h"
#include "integration/Child.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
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

TEST(Host, LifecycleThroughTheExports) {
    tavtest::TempDir dir;
    dir.Write("TavCfg.ini", "[Common]\r\n");
    HostLibrary lib(dir.path());
    tavtest::GuardedBuffers b;
    // Loaded state: the searches answer false and touch nothing.
    EXPECT_EQ(lib.Search("1245", "8001010000", b), 0);
    EXPECT_EQ(lib.Choose("1245", "8001010000", b), 0);
    for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    lib.deinit();
    lib.deinit();
    EXPECT_EQ(lib.init(0, 0), 1);
    EXPECT_EQ(lib.init(0, 0), 1);  // again, without Deinit: a fresh window
    EXPECT_EQ(lib.Search("", "8001010000", b), 0);
    lib.deinit();
    EXPECT_EQ(lib.Search("4", "8001010000", b), 0);
    for (std::size_t f = 0; f < 11; ++f) EXPECT_TRUE(b.untouched(f));
    EXPECT_TRUE(b.guardsIntact());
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

TEST(Host, ConfigurationIsReadBesideTheLibrary) {
    tavtest::TempDir dir;  // no TavCfg.ini here: the databases source lets the error out
    auto [status, err] = tavtest::InChild([&] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DISPLAY");
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        HostLibrary lib(dir.path());
        if (lib.init(0, 0) != 1) return 3;
        tavtest::GuardedBuffers b;
        if (lib.Search("1", "1", b) != 0) return 4;
        lib.deinit();
        return 0;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find((dir.path() / "TavCfg.ini").string() + " - \xcd\xe5 \xe5 \xed\xe0\xec\xe5\xf0\xe5\xed !"),
              std::string::npos)
        << err;
}

}  // namespace
