// The searches end to end with the documents databases on the private Firebird server beside the
// taxes register and the population register: the list as the user sees it, message boxes included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>

#include <chrono>

#include "integration/Deployment.h"
#include "integration/HostLibrary.h"
#include "integration/Screen.h"
#include "lbd/PopRegTestServer.h"
#include "tools/common/DbfTables.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "record/CorrespondentRecord.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::api;

namespace tavtest {
namespace {

constexpr const char* Person = "8001015555";

class SearchesWithDatabases : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_.Start("e2edocs", {
            std::string(u8"insert into CORESP values ('8001015555', 'М. Петрова (деловодство)', 'София', "
                            "'ул. Шипка 3', '02 111', '0888 111', null, '', '', '1000')"_cp),
        });
    }
    static void TearDownTestSuite() { db_.Stop(); }

    void SetUp() override {
        TAV_REQUIRE_SUITE_SERVER(db_.server);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        dir_.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{Person, "", std::string(u8"Мария Петрова"_cp),
                                                              std::string(u8"София"_cp), "", "", "", "1000"}}}));
        popreg_.WriteData("[8001015555]\nFirstName=Мария\nMiddleName=Георгиева\nLastName=Петрова\n");
    }

    // Documents lists the unreachable database first when asked to, then the real one.
    void Configure(bool unreachableFirst) {
        std::vector<std::string> docs;
        if (unreachableFirst) docs.push_back("127.0.0.1/1:/nowhere/gone.fdb");
        docs.push_back(db_.docs->Location());
        dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *db_.server) + DocumentsSection(docs));
        lib_ = std::make_unique<HostLibrary>(dir_.path());
        ASSERT_EQ(lib_->init(0, 0), 1);
    }
    void TearDown() override {
        if (lib_) lib_->deinit();
        lib_.reset();
    }

    static inline DocumentsOnServer db_;
    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
};

TEST_F(SearchesWithDatabases, ChooseWithAHitInEverySourceListsThreeRowsInOrder) {
    Configure(false);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    ASSERT_EQ(lib_->Choose("124", Person, b), 1);
    ASSERT_TRUE(screen.windowShown);
    ASSERT_EQ(screen.names.size(), 3u);
    EXPECT_EQ(screen.names[0], Q(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(screen.labels[0], Q(SourceLabel(1)));
    EXPECT_EQ(screen.labels[1], Q(SourceLabel(2)));
    EXPECT_EQ(screen.labels[2], Q(SourceLabel(4)));
    EXPECT_EQ(screen.currentRow, 2);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(CORLKOBL), "");
}

TEST_F(SearchesWithDatabases, DirectSearchShowsTheUnreachableDatabaseAndFindsInTheNext) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    ASSERT_EQ(lib_->Search("1,4", Person, b), 1);
    EXPECT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(b.text(COR_EMAIL), "");  // null
    EXPECT_TRUE(b.untouched(CORLKDATE));
}

TEST_F(SearchesWithDatabases, ServerThatNeverAnswersIsShownAfterTheConnectTimeoutAndTheWalkGoesOn) {
    SilentServer silent;
    dir_.Write("TavCfg.ini", CommonSection(dir_.dirWithSeparator(), *db_.server) + "ConnectTimeout=2\r\n" +
                                 DocumentsSection({silent.ServerPart() + ":/hung.fdb", db_.docs->Location()}));
    lib_ = std::make_unique<HostLibrary>(dir_.path());
    ASSERT_EQ(lib_->init(0, 0), 1);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lib_->Choose("14", Person, b), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2 + 30.0);  // a bound against a hang: the client alone would wait three minutes
    EXPECT_EQ(silent.Accepted(), 1);
    ASSERT_EQ(screen.messages.size(), 1u);
    // The next database of the walk, then the next source.
    ASSERT_EQ(screen.labels.size(), 2u);
    EXPECT_EQ(screen.names[0], Q(u8"М. Петрова (деловодство)"_cp));
    EXPECT_EQ(screen.labels[0], Q(SourceLabel(1)));
    EXPECT_EQ(screen.labels[1], Q(SourceLabel(4)));
}

TEST_F(SearchesWithDatabases, TaxesFirstStopsBeforeTheDatabasesAreContacted) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    ASSERT_EQ(lib_->Search("41", Person, b), 1);
    QTest::qWait(60);  // a message box of source 1 would have shown by now
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(b.text(COR_NAME), std::string(u8"Мария Петрова"_cp));
}

TEST_F(SearchesWithDatabases, TradeApplicationAloneNeverFinds) {
    Configure(true);
    GuardedBuffers b;
    Screen screen;
    Watch(screen, PressEnter);
    EXPECT_EQ(lib_->Search("5", Person, b), 0);
    EXPECT_TRUE(screen.messages.empty());
    for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
}

TEST_F(SearchesWithDatabases, MissingConfigurationEndsTheCallShownAndFalse) {
    Configure(false);
    std::filesystem::remove(dir_.path() / "TavCfg.ini");
    for (bool choose : {false, true}) {
        GuardedBuffers b;
        Screen screen;
        Watch(screen, PressEnter);
        EXPECT_EQ(choose ? lib_->Choose("41", Person, b) : lib_->Search("14", Person, b), 0);
        ASSERT_EQ(screen.messages.size(), 1u) << choose;
        EXPECT_TRUE(screen.messages[0].endsWith(Q(u8" - Не е намерен !"_cp)));
        EXPECT_FALSE(screen.windowShown);  // the choice ends before its window
        for (std::size_t f = 0; f < BufferCount; ++f) EXPECT_TRUE(b.untouched(f));
    }
}

}  // namespace
}  // namespace tavtest
