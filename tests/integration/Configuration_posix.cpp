// TavCfg.ini that the host's user may not read (Configuration.h): the library, loaded from the
// deployment folder, searches in a child process run as a user without the permission.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "integration/Child.h"
#include "integration/Configuration.h"
#include "integration/SampleRegisters.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Terminal.h"
#include "record/CorrespondentRecord.h"

using namespace tav::literals;
using namespace tav::record;

namespace tavtest {
namespace {

constexpr uid_t Nobody = 65534;

TEST_F(Configuration, AFileWithoutReadPermissionLeavesThePopulationRegisterAnswering) {
    dir_.Write("TavCfg.ini", Settings());
    ASSERT_EQ(::chmod(ConfigPath().c_str(), 0), 0);
    auto [status, err] = InChild([&] {
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) return 3;
        if (access(ConfigPath().c_str(), R_OK) == 0) return 9;
        GuardedBuffers taxes, people;
        if (lib_->Search("4", Person, taxes) != 0) return 4;
        if (lib_->Search("2", Person, people) != 1) return 5;
        return people.text(COR_NAME) == std::string(u8"Мария Георгиева Петрова"_cp) ? 0 : 6;
    });
    if (status == 9) GTEST_SKIP() << "this user reads any file: the permission is not there to see";
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find(" - : " + ConfigPath() + " : Permission denied\n"), std::string::npos) << err;
    // The log's standard error speaks the terminal's encoding.
    EXPECT_NE(err.find("SearchOldMDT exception : " + tav::os::ToTerminalText(NotFound())), std::string::npos) << err;
}

}  // namespace
}  // namespace tavtest
