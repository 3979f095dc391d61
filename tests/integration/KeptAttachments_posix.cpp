// Kept attachments met by a Linux host: a lookup after the server dropped them writes the log
// lines of a fresh attachment, and a host that unloads the library without DeinitSearchDLL sees
// the kept attachments close at their idle time and the library leave the process then.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "integration/Child.h"
#include "integration/DatabaseDeployments.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::literals;
using namespace tav::api;

namespace tavtest {
namespace {

const std::string Name(u8"М. Петрова (деловодство)"_cp);
constexpr const char* Marker = "=== lookup";

// The log's lines of each lookup (the text after each line's time), from standard error where the
// lookups are marked.
std::vector<std::vector<std::string>> Lookups(const std::string& err) {
    std::vector<std::vector<std::string>> lookups;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == Marker) {
            lookups.emplace_back();
            continue;
        }
        const auto body = line.find(" - : ");
        if (!lookups.empty() && body != std::string::npos) lookups.back().push_back(line.substr(body + 5));
    }
    return lookups;
}

class KeptAttachmentsOnLinux : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dbs_.Start(); }
    static void TearDownTestSuite() { dbs_.Stop(); }
    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(dbs_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {}));
    }
    void Configure(int keep) {
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *dbs_.server) + "KeepAttachments=" +
                                     std::to_string(keep) + "\r\n" +
                                     DocumentsSection({dbs_.miss->Location(), dbs_.hit->Location()}));
    }

    static inline DeploymentDatabases dbs_;
    TempDir dir_;
};

TEST_F(KeptAttachmentsOnLinux, ALookupAfterTheServerDroppedThemLogsWhatAFreshAttachmentLogs) {
    Configure(60);
    auto [status, err] = InChild([&] {
        setenv("TAV_DEBUG_OUTPUT", "stderr", 1);
        const fbtest::Monitor monitor{*dbs_.server};
        HostLibrary lib(dir_.path());
        if (lib.init(0, 0) != 1) return 3;
        auto lookup = [&] {
            std::fprintf(stderr, "%s\n", Marker);
            GuardedBuffers b;
            return lib.Search("1", Person, b) == 1 && b.text(COR_NAME) == Name;
        };
        auto settled = [&] {
            return Eventually([&] { return monitor.Transactions(*dbs_.hit) + monitor.Transactions(*dbs_.miss) == 0; },
                              std::chrono::seconds(5));
        };
        if (!lookup() || !settled()) return 4;  // attached afresh
        if (!lookup() || !settled()) return 5;  // on the kept attachments
        for (fbtest::TestDatabase* db : {dbs_.hit.get(), dbs_.miss.get()})
            for (const std::string& id : monitor.AttachmentIds(*db)) monitor.Drop(*db, id);
        if (!lookup() || !settled()) return 6;  // dropped meanwhile
        lib.deinit();
        return 0;
    });
    ASSERT_EQ(status, 0) << err;
    const auto lookups = Lookups(err);
    ASSERT_EQ(lookups.size(), 3u) << err;
    EXPECT_FALSE(lookups[0].empty());
    EXPECT_EQ(lookups[1], lookups[0]);
    EXPECT_EQ(lookups[2], lookups[0]);
}

TEST_F(KeptAttachmentsOnLinux, UnloadedWithoutDeinitTheLibraryLeavesOnceItsKeptAttachmentsClosed) {
    Configure(1);
    const fbtest::Monitor monitor{*dbs_.server};
    std::string path;
    {
        HostLibrary lib(dir_.path());
        path = Cp1251Path(lib.path());
        ASSERT_EQ(lib.init(0, 0), 1);
        GuardedBuffers b;
        ASSERT_EQ(lib.Search("1", Person, b), 1);
        EXPECT_EQ(monitor.Attachments(*dbs_.hit), 1);
    }  // dlclose, with the attachments kept
    auto loaded = [&] {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h != nullptr) dlclose(h);
        return h != nullptr;
    };
    EXPECT_TRUE(loaded());  // the sweeper's thread holds it
    EXPECT_TRUE(Eventually([&] { return monitor.Attachments(*dbs_.hit) + monitor.Attachments(*dbs_.miss) == 0; },
                           std::chrono::seconds(5)));
    EXPECT_TRUE(Eventually([&] { return !loaded(); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace tavtest
