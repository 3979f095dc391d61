#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "platform/os/FileContent.h"
#include "support/TestSupport.h"

namespace {

constexpr uid_t Nobody = 65534;

// A file of mode 0, read by a user other than root: the system refuses, and says so.
TEST(ReadWholeFile, AFileWithoutReadPermissionGivesTheSystemsReason) {
    tavtest::TempDir dir;
    const auto file = dir.Write("TavCfg.ini", "[Common]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(3);
        if (access(file.c_str(), R_OK) == 0) _exit(4);  // this user passes any permission: nothing to show
        const tav::os::FileContent read = tav::os::ReadWholeFile(file.string());
        _exit(!read.bytes && !read.missing && read.reason == "Permission denied" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "the test's user may read a file of mode 0";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The others' read bit decides, through a link as the packaged library's TavCfg.ini is one;
// what is not there cannot be read.
TEST(ReadableByEveryUser, TheOthersReadBitOfTheFileALinkLeadsTo) {
    tavtest::TempDir dir;
    const auto file = dir.Write("TavCfg.ini", "[Common]\n");
    const auto link = dir.path() / "link.ini";
    std::filesystem::create_symlink(file, link);
    for (const auto& [mode, readable] : {std::pair{0644, true}, {0640, false}, {0604, true}, {0600, false}}) {
        ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
        EXPECT_EQ(tav::os::ReadableByEveryUser(file.string()), readable) << std::oct << mode;
        EXPECT_EQ(tav::os::ReadableByEveryUser(link.string()), readable) << std::oct << mode;
    }
    EXPECT_FALSE(tav::os::ReadableByEveryUser((dir.path() / "missing.ini").string()));
}

}  // namespace
