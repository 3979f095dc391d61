/*
 * Checks that registration writes the server's class and program id under the machine's classes
 * and that unregistering removes both, asking the registry and COM's own lookup each time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lbd/PersInfoLib_TLB.h"
#include "lbd/PopRegTestServer.h"

namespace {

// Gives the exit status of reg query, which is 0 when the key exists.
int RegQuery(const std::string& key) {
    const std::string cmd = "reg query \"" + key + "\" >NUL 2>&1";
    return std::system(cmd.c_str());
}

const std::string ClassKey =
    "HKLM\\Software\\Classes\\CLSID\\" + tav::com::GuidToString(tav::lbd::CLASS_PersonInfo) + "\\InprocServer32";
const std::string ProgIdKey = "HKLM\\Software\\Classes\\PopReg.PersonInfo\\CLSID";

TEST(Regsvr32, WritesTheMachineClassesAndRemovesThemAgain) {
    tavtest::PopRegServer server;
    EXPECT_EQ(RegQuery(ClassKey), 0);
    EXPECT_EQ(RegQuery(ProgIdKey), 0);
    tav::com::CLSID found{};
    ASSERT_EQ(tav::com::CLSIDFromProgID(tav::lbd::PersonInfoProgId, &found), tav::com::S_OK);
    EXPECT_TRUE(found == tav::lbd::CLASS_PersonInfo);
    // Also clears the fixture's registered flag, so a later fixture in this program registers
    // again.
    server.Unregister();
    EXPECT_NE(RegQuery(ClassKey), 0);
    EXPECT_NE(RegQuery(ProgIdKey), 0);
    EXPECT_TRUE(tav::com::Failed(tav::com::CLSIDFromProgID(tav::lbd::PersonInfoProgId, &found)));
}

}  // namespace
