// Deployments in Cyrillic folders on Linux: the file system names them in UTF-8, TavCfg.ini in
// Windows-1251.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>

#include "integration/Child.h"
#include "integration/CyrillicPaths.h"
#include "platform/os/CodePages.h"

namespace tavtest {
namespace {

using namespace cyrillic;

class CyrillicPaths : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_.Start("cyrdocs", {DocumentsRow()}); }
    static void TearDownTestSuite() { db_.Stop(); }

    // tavsearch run from `folder` without a display, its standard output and error together.
    static std::string RunTavsearch(const fs::path& folder, const std::string& args) {
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL LANG=C.UTF-8 QT_QPA_PLATFORM=xcb '" +
                                (folder / "tavsearch").string() + "' " + args + " 2>&1";
        return RunCommand(cmd).out;
    }

    static inline DocumentsOnServer db_;
    TempDir dir_;
};

TEST_F(CyrillicPaths, TaxesRegisterIsFoundThroughACyrillicDefDBDir) {
    ExpectTheRegisterFoundThroughACyrillicDefDBDir(dir_.path());
}

// Through tavsearch, a host program of its own: the Firebird client reads a file name beyond
// ASCII with the code set of the locale the process chose before its first use of the client,
// as a host chooses it at its start.
TEST_F(CyrillicPaths, DatabaseIsFoundThroughACyrillicBaseName) {
    TAV_REQUIRE_SUITE_SERVER(db_.server);
    DatabaseInCyrillicFolder moved(*db_.docs, *db_.server, db_.server->dir);
    fs::copy_file(TAV_LIBRARY_PATH, dir_.path() / "libTavSearchCorresp.so");
    fs::copy_file(TAV_TAVSEARCH_PATH, dir_.path() / "tavsearch");
    WriteFile(dir_.path() / "TavCfg.ini",
              Common(RegisterFolder(dir_.path()), db_.server.get()) + DocumentsSection({moved.Location()}));
    const std::string found = RunTavsearch(dir_.path(), std::string("search --sources 1 --id ") + Person);
    EXPECT_NE(found.find(reinterpret_cast<const char*>(u8"М. Петрова (деловодство)")), std::string::npos) << found;
}

TEST_F(CyrillicPaths, LibraryInACyrillicFolderReadsItsConfigurationAndLogsTheFolder) {
    const fs::path folder = ProgramFolder(dir_.path());
    {
        HostLibrary lib(folder);
        ASSERT_EQ(lib.init(0, 0), 1);
        ExpectTheCompanyFound(lib);
        lib.deinit();
    }

    fs::remove(folder / "TavCfg.ini");
    auto [status, err] = InChild([&] {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        HostLibrary lib(folder);
        if (lib.init(0, 0) != 1) return 3;
        GuardedBuffers b;
        if (lib.Search("1", Person, b) != 0) return 4;
        lib.deinit();
        return 0;
    });
    EXPECT_EQ(status, 0) << err;
    // Without a display the message goes to the log: the folder in the log's own text, which
    // standard error carries in the terminal's encoding once the process has a locale naming one.
    const std::string message = MissingConfigurationMessage(folder);
    EXPECT_TRUE(err.find(message) != std::string::npos || err.find(tav::os::Cp1251ToUtf8(message)) != std::string::npos)
        << err;
}

TEST_F(CyrillicPaths, TavsearchInACyrillicFolderLoadsTheLibraryAndDoctorShowsTheFolder) {
    const fs::path folder = ProgramFolder(dir_.path(), "libTavSearchCorresp.so", "tavsearch");
    ExpectDoctorNamesTheFolder(RunTavsearch(folder, "doctor"), folder, "libTavSearchCorresp.so");
    const std::string found = RunTavsearch(folder, std::string("search --sources 4 --id ") + Company);
    EXPECT_NE(found.find(reinterpret_cast<const char*>(u8"Тракия ООД")), std::string::npos) << found;
}

}  // namespace
}  // namespace tavtest
