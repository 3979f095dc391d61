/*
 * Checks that a search of the register gives its table file back to the system on a hit, a miss, a
 * failed delivery and a missing column, and that a lock held by another descriptor ends the search
 * with a logged reason. The fixture writes a one-row table and an ini file that points at its
 * folder, and Search runs against both. OpenCount reads the process's own descriptor list under
 * /proc, so these tests need Linux.
 */
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tools/common/DbfTables.h"
#include "sources/SearchMDT.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

using namespace tav::record;
namespace dbf = tavtools::dbf;

namespace {

// Descriptors of this process open on the file.
int OpenCount(const std::filesystem::path& file) {
    // Link targets are compared as plain paths, so the file must be given absolute and without
    // symlinks to be counted. A link that cannot be read sets ec and yields an empty path, which
    // matches nothing, instead of throwing.
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == file) ++n;
    }
    return n;
}

class SearchMDTPosix : public ::testing::Test {
protected:
    void SetUp() override {
        // EKP is 1 and EGNP is 2, so number 1 hits the first statement, 2 hits the second and 3
        // misses both.
        table = dir.Write("RBR.DBF", dbf::Table(dbf::Register(), {{{"1", "2", "Name", "", "", "", "P", "", "", "", "", ""}}}));
        config = dir.Write("TavCfg.ini", "[Common]\nDefDBDir=" + dir.dirWithSeparator() + "\n").string();
    }
    bool Search(const char* number, MatchIndex m = 3) {
        auto p = buffers.pointers();
        return tav::sources::SearchMDT(config, number, BaseBuffers(p.data(), BaseFieldCount), m, nullptr, nullptr);
    }
    tavtest::TempDir dir;
    std::filesystem::path table;
    std::string config;
    tavtest::GuardedBuffers buffers;
    tavtest::LogCapture log;
};

TEST_F(SearchMDTPosix, TheTableIsClosedOnEveryWayOut) {
    EXPECT_TRUE(Search("1"));
    EXPECT_EQ(OpenCount(table), 0);
    EXPECT_TRUE(Search("2"));
    EXPECT_EQ(OpenCount(table), 0);
    EXPECT_FALSE(Search("3"));
    EXPECT_EQ(OpenCount(table), 0);
}

// Counts the table's descriptors while the row is being delivered, then fails the delivery.
struct FailingDelivery {
    static inline std::filesystem::path table;
    // -1 stands for a callback that never ran, which a count of 0 could not tell apart.
    static inline int openWhileDelivering = -1;
    static void Callback(ResultTable&, FoundSet&, SourceCode) {
        openWhileDelivering = OpenCount(table);
        throw tav::Error("delivery failed");
    }
};

TEST_F(SearchMDTPosix, AnErrorWhileTheTableIsOpenClosesIt) {
    FailingDelivery::table = table;
    tav::data::TRxMemoryData result({{"COR_NAME", 200}});
    result.Open();
    auto p = buffers.pointers();
    EXPECT_FALSE(tav::sources::SearchMDT(config, "1", BaseBuffers(p.data(), BaseFieldCount), 3,
                                                  FailingDelivery::Callback, &result));
    EXPECT_EQ(FailingDelivery::openWhileDelivering, 1);
    EXPECT_EQ(OpenCount(table), 0);
    EXPECT_NE(log.bodies().back().find("delivery failed"), std::string::npos) << log.bodies().back();

    // A column the statement names is missing: the table was opened to find that out.
    dbf::Layout noPk = dbf::Register();
    // Index 7 is PK, so the row below has eleven values instead of twelve.
    noPk.fields.erase(noPk.fields.begin() + 7);
    dir.Write("RBR.DBF", dbf::Table(noPk, {{{"1", "2", "Name", "", "", "", "P", "", "", "", ""}}}));
    EXPECT_FALSE(Search("1"));
    EXPECT_NE(log.bodies().back().find("Invalid field name PK"), std::string::npos) << log.bodies().back();
    EXPECT_EQ(OpenCount(table), 0);
}

TEST_F(SearchMDTPosix, ALockedTableIsLoggedAndAnsweredFalse) {
    const int writer = ::open(table.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    // An open file description lock conflicts with other opens in the same process too, which a
    // classic F_SETLK lock would not. The zeroed start and length cover the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);
    // The result is kept and the lock released by the close before anything is checked, so the
    // last search of the test finds the table free.
    const bool found = Search("1");
    ::close(writer);
    EXPECT_FALSE(found);
    const auto lines = log.bodies();
    ASSERT_GE(lines.size(), 2u);
    const std::string& error = lines[lines.size() - 2];
    EXPECT_NE(error.find("SearchOldMDT exception : Table file " + table.string() + " is locked"), std::string::npos)
        << error;
    EXPECT_EQ(lines.back(), "Source 4 could not be asked : " + error.substr(error.find("Table file")));
    EXPECT_TRUE(Search("1"));
}

}  // namespace
