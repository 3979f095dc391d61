#pragma once
// The searches end to end with the documents and properties databases on the private Firebird
// server beside the taxes register and the population register, one body of cases for both
// platforms (SearchesDatabases.cpp): the rows as the user sees them, message boxes included
// (User.h). SearchesDatabases_win32.cpp adds tavsearch.exe doctor on the same deployment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/Searches.h"
#include "integration/User.h"
#include "lbd/PopRegTestServer.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/TestSupport.h"

namespace tavtest::searches {

class SearchesWithDatabases : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Writes TavCfg.ini ([Common] with the server's log-in and `common`, then the two database
    // sections) and binds the library loaded from the deployment folder.
    void Configure(const std::vector<std::string>& documents, const std::vector<std::string>& properties,
                   const std::string& common = "");
    HostLibrary& lib() { return *lib_; }
    TempDir& dir() { return dir_; }
    // The call, with what its user sees read and answered.
    Seen Search(const char* sources, const char* id, GuardedBuffers& b);
    Seen Choose(const char* sources, const char* id, GuardedBuffers& b);

    static inline std::unique_ptr<fbtest::Server> server_;
    static inline std::unique_ptr<fbtest::TestDatabase> docs_, props_;

    HostSide host_;
    PopRegServer popreg_;
    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

}  // namespace tavtest::searches
