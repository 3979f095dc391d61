#pragma once
// TavCfg.ini as administrators leave it: written by an editor in UTF-8, kept in Windows-1251, or
// there but unreadable for the host's user; the built library loaded from the deployment folder.
// The cases both platforms share are in Configuration.cpp; each platform adds the way of being
// unreadable that only it has (a file without read permission on Linux, a file another program
// holds locked on Windows).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/User.h"
#include "lbd/PopRegTestServer.h"
#include "support/TestSupport.h"

namespace tavtest {

class Configuration : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() { db_.Stop(); }
    void SetUp() override;
    void TearDown() override;

    // The settings in Windows-1251, with a Cyrillic credential key.
    std::string Settings() const;
    std::string ConfigPath() const { return dir_.dirWithSeparator() + "TavCfg.ini"; }
    Seen Search(const char* sources, const char* id, GuardedBuffers& b);
    // What the message of a missing or unreadable file says.
    std::string NotFound() const;
    // With the configuration unreadable: the population register still answers, the taxes
    // register fails and its log line names the file and the system's reason; the database
    // source shows the file as not found.
    void ExpectUnreadable(const std::string& reason);

    static inline DocumentsOnServer db_;
    HostSide host_;
    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
};

}  // namespace tavtest
