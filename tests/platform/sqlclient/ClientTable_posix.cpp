#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/sqlclient/ClientLibrary.h"
#include "platform/sqlclient/ClientLibraryTesting.h"

using tav::sqlclient::testing::ResolveClient;

namespace {

// Two clumps of (isc_arg_gds, code), then the end.
const std::vector<std::intptr_t> TwoMessages = {1, 335544382, 1, 335544383, 0};

TEST(ClientTable, ALibraryLackingAFunctionGivesWayToTheNext) {
    const auto r = ResolveClient({TAV_FAKE_CLIENT_PARTIAL, TAV_FAKE_CLIENT_INTERPRETE}, TwoMessages);
    EXPECT_EQ(r.library, TAV_FAKE_CLIENT_INTERPRETE);
}

TEST(ClientTable, WithoutFbInterpretTheOlderCallGivesEveryMessage) {
    const auto r = ResolveClient({TAV_FAKE_CLIENT_INTERPRETE}, TwoMessages);
    EXPECT_TRUE(r.olderMessageCall);
    EXPECT_EQ(r.message, "fake message 335544382\nfake message 335544383");
    EXPECT_FALSE(r.utf8FileNames);  // an InterBase client gets a file name's bytes as they stand: it knows no UTF-8 names
}

// Creating and dropping a database is the tests' business, not the library's: a client that has
// neither call serves it.
TEST(ClientTable, AClientWithoutTheCallsThatCreateAndDropADatabaseLoads) {
    {
        const tav::os::DynamicLibrary fake(TAV_FAKE_CLIENT_INTERPRETE);
        ASSERT_EQ(fake.Symbol("isc_drop_database"), nullptr);
        ASSERT_EQ(fake.Symbol("isc_create_database"), nullptr);
        ASSERT_NE(fake.Symbol("isc_attach_database"), nullptr);
    }
    const auto r = ResolveClient({TAV_FAKE_CLIENT_INTERPRETE}, TwoMessages);
    EXPECT_EQ(r.library, TAV_FAKE_CLIENT_INTERPRETE);
    EXPECT_EQ(r.message, "fake message 335544382\nfake message 335544383");
}

TEST(ClientTable, TheRealClientKeepsFbInterpret) {
    try {
        const auto r = ResolveClient({"libfbclient.so.2"}, {1, 335544324, 0});  // isc_bad_db_handle
        EXPECT_FALSE(r.olderMessageCall);
        EXPECT_NE(r.message.find("invalid database handle"), std::string::npos) << r.message;
        EXPECT_TRUE(r.utf8FileNames);
    } catch (const tav::ClientLibraryError& e) {
        GTEST_SKIP() << e.what();
    }
}

TEST(ClientTable, NoCompleteLibraryNamesWhatEachLacks) {
    try {
        ResolveClient({TAV_FAKE_CLIENT_PARTIAL, TAV_FAKE_CLIENT_BARE, "libtav-no-such-client.so.9"}, TwoMessages);
        FAIL() << "resolved";
    } catch (const tav::ClientLibraryError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(std::string(TAV_FAKE_CLIENT_PARTIAL) + " lacks isc_dsql_prepare"), std::string::npos) << m;
        EXPECT_NE(m.find(std::string(TAV_FAKE_CLIENT_BARE) + " lacks fb_interpret and isc_interprete"), std::string::npos)
            << m;
        EXPECT_NE(m.find("libtav-no-such-client.so.9"), std::string::npos) << m;
        // The files looked for lead the message, not the profile's name for the client.
        EXPECT_EQ(m.rfind("The database client library " + std::string(TAV_FAKE_CLIENT_PARTIAL) + " or " +
                              TAV_FAKE_CLIENT_BARE + " or libtav-no-such-client.so.9 could not be loaded (",
                          0),
                  0u)
            << m;
    }
}

// What a deployment without the client is told on Linux: the file looked for in place of gds32.dll.
TEST(ClientTable, TheProfilesClientNameStandsForTheFirebirdClientOnLinux) {
    EXPECT_EQ(tav::sqlclient::ClientLibraryCandidates("gds32.dll"), (std::vector<std::string>{"libfbclient.so.2"}));
}

}  // namespace
