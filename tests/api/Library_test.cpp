#include "api/Library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "log/ODSLog.h"
#include "log/ODSLogTesting.h"
#include "platform/gui/Application.h"
#include "platform/localsql/TableFile.h"
#include "platform/localsql/TableMemory.h"
#include "sources/SearchMDT.h"
#include "support/TableMemoryClock.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

namespace {

using tav::api::DeinitSearch;
using tav::api::frmRes;
using tav::api::InitSearch;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { tav::log::testing::Reset(); }
    void TearDown() override {
        DeinitSearch();
        tav::log::testing::Reset();
    }
};

TEST_F(Lifecycle, DeinitWithoutInitAndTwiceFindsNothingAndFailsNothing) {
    DeinitSearch();
    DeinitSearch();
    EXPECT_EQ(frmRes(), nullptr);
    EXPECT_EQ(tav::gui::OwnerWindow(), 0u);
    EXPECT_EQ(tav::gui::Icon(), 0u);
    EXPECT_FALSE(tav::log::LogEnabled);
}

TEST_F(Lifecycle, InitWithZeroHandlesMakesAHiddenEmptyWindowAndSwitchesTheLogOn) {
    ASSERT_TRUE(InitSearch(0, 0));
    ASSERT_NE(frmRes(), nullptr);
    EXPECT_FALSE(frmRes()->rxResult.Active());
    EXPECT_EQ(frmRes()->rxResult.RecordCount(), 0);
    EXPECT_EQ(frmRes()->Label1(), "");
    if (frmRes()->HasWindow()) {
        EXPECT_FALSE(frmRes()->View()->Visible());
    }
    EXPECT_TRUE(tav::log::LogEnabled);
    EXPECT_EQ(tav::log::CurrentSink(), tav::log::Sink::Debugger);
}

TEST_F(Lifecycle, EveryInitGivesAFreshWindow) {
    for (bool deinitBetween : {true, false}) {
        ASSERT_TRUE(InitSearch(0, 0));
        frmRes()->rxResult.Open();
        frmRes()->rxResult.Append();
        frmRes()->rxResult.Post();
        frmRes()->SetLabel1("old");
        frmRes()->SetCaption("old caption");
        if (deinitBetween) DeinitSearch();
        ASSERT_TRUE(InitSearch(0, 0));
        EXPECT_FALSE(frmRes()->rxResult.Active()) << deinitBetween;
        EXPECT_EQ(frmRes()->rxResult.RecordCount(), 0);
        EXPECT_EQ(frmRes()->Label1(), "");
        EXPECT_NE(frmRes()->Caption(), "old caption");
        DeinitSearch();
    }
}

// Unbound, the library keeps nothing of the taxes register: the next binding's search reads it again.
TEST_F(Lifecycle, DeinitLetsGoOfTheRememberedTaxesRegister) {
    namespace dbf = tavtools::dbf;
    tavtest::TableMemoryClock clock;
    tavtest::TempDir dir, cfgDir;
    const auto table = dir.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{"121212127", "7501011234", "Name", "City",
                                                                           "Addr", "", "Rep", "1000", "", "", "", ""}}}));
    std::filesystem::last_write_time(table, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string config =
        cfgDir.Write("TavCfg.ini", "[Common]\r\nDefServerIP=srv\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n").string();
    // Bytes read by a search of a number found nowhere.
    auto miss = [&](const char* number) {
        tavtest::GuardedBuffers out;
        auto p = out.pointers();
        const std::uint64_t before = tav::localsql::TableBytesRead();
        EXPECT_FALSE(tav::sources::SearchMDT(config, number, tav::record::BaseBuffers(p.data(), tav::record::BaseFieldCount),
                                             3, nullptr, nullptr));
        return tav::localsql::TableBytesRead() - before;
    };
    const std::uint64_t statement = dbf::HeaderLength(dbf::Register()) + 32;  // the header, its start twice
    const std::uint64_t records = dbf::RecordLength(dbf::Register());        // the one record
    ASSERT_TRUE(InitSearch(0, 0));
    EXPECT_EQ(miss("999999999"), 2 * statement + records);
    EXPECT_EQ(miss("999999998"), 2 * statement + records);
    EXPECT_EQ(miss("999999997"), 2 * statement);  // remembered
    DeinitSearch();
    EXPECT_EQ(tav::localsql::TableMemory::Instance().Bytes(), 0u);
    ASSERT_TRUE(InitSearch(0, 0));
    EXPECT_EQ(miss("999999997"), 2 * statement + records);
}

}  // namespace
