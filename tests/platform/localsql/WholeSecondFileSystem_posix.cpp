// The remembered taxes register on a real file system whose times are whole seconds (ext4 with
// 128-byte inodes, in a file mounted on a loop device): a record rewritten within the second of
// the last change, its modification time put back, leaves every time stamp as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/localsql/TQuery.h"
#include "platform/localsql/TableFile.h"
#include "platform/localsql/TableMemory.h"
#include "support/TableMemoryClock.h"
#include "support/TestSupport.h"
#include "tools/common/DbfTables.h"

using namespace tav::localsql;
namespace dbf = tavtools::dbf;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t Second = 1'000'000'000;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A small file system of whole-second times, mounted while alive; none where the machine lets
// the test make none (not root, no loop devices, no mkfs.ext4).
class WholeSecondMount {
public:
    WholeSecondMount() {
        const fs::path image = dir_.path() / "fs.img";
        mount_ = dir_.path() / "mnt";
        fs::create_directory(mount_);
        if (geteuid() != 0) {
            why_ = "mounting needs root";
            return;
        }
        if (!Run("truncate -s 8M '" + image.string() + "'") ||
            !Run("mkfs.ext4 -q -F -I 128 '" + image.string() + "'")) {
            why_ = "mkfs.ext4 could not make an image";
            return;
        }
        if (!Run("mount -o loop '" + image.string() + "' '" + mount_.string() + "'")) {
            why_ = "the image could not be mounted on a loop device";
            return;
        }
        mounted_ = true;
    }
    ~WholeSecondMount() {
        if (mounted_) Run("umount '" + mount_.string() + "'");
    }
    WholeSecondMount(const WholeSecondMount&) = delete;
    WholeSecondMount& operator=(const WholeSecondMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& path() const { return mount_; }

private:
    tavtest::TempDir dir_;
    fs::path mount_;
    bool mounted_ = false;
    std::string why_;
};

dbf::Layout Keys() {
    dbf::Layout l;
    l.fields = {{"EKP", 'C', 13}, {"EGNP", 'C', 10}, {"PRF", 'C', 40}};
    return l;
}

std::vector<dbf::Row> Rows() {
    std::vector<dbf::Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({{std::to_string(100000000 + i), std::to_string(7000000000LL + i), "P" + std::to_string(i)}});
    return rows;
}

FileStamp StampOf(const fs::path& p) { return OpenTableFile(p.string())->Stamp().value(); }

bool Found(const fs::path& folder, const std::string& number) {
    TQuery q;
    q.DatabaseName = folder.string() + "/";
    q.KeyColumns = {"EKP", "EGNP"};
    q.SQL.SetText("select PRF from RBR where EKP = \"" + number + "\"");
    q.Open();
    return !q.IsEmpty();
}

TEST(WholeSecondFileSystem, ARecordRewrittenInTheSameSecondWithItsTimePutBackIsFound) {
    WholeSecondMount fsys;
    if (!fsys.mounted()) GTEST_SKIP() << fsys.why();
    const fs::path table = fsys.path() / "RBR.DBF";
    const std::string number = "555555555";
    const std::uint64_t offset = dbf::HeaderLength(Keys()) + 50 * dbf::RecordLength(Keys()) + 1;
    TableMemory::Instance().Forget();
    // The two writes must fall into one second of the wall clock; a try that crosses one is
    // made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            std::ofstream(table, std::ios::binary | std::ios::trunc) << dbf::Table(Keys(), Rows());
        }
        // Its modification time an hour back: by that time alone the table would be remembered.
        fs::last_write_time(table, fs::last_write_time(table) - std::chrono::hours(1));
        const FileStamp written = StampOf(table);
        ASSERT_EQ(written.changed % Second, 0) << "the file system keeps times finer than seconds";
        // The library's clock in the same second as the writes, whose status change it shows.
        tavtest::TableMemoryClock clock(written.changed + Second / 2);
        EXPECT_FALSE(Found(fsys.path(), number));
        EXPECT_FALSE(Found(fsys.path(), number));
        {
            std::fstream f(table, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(offset));
            f << number;
        }
        struct timespec times[2] = {{0, UTIME_OMIT}, {written.modified / Second, written.modified % Second}};
        ASSERT_EQ(utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
        if (!(StampOf(table) == written)) continue;  // the rewrite fell into the next second
        // Nothing of the file's stamp tells the change; the library must read it anyway.
        EXPECT_TRUE(Found(fsys.path(), number));
        // Once that second lies far enough back the table is remembered, and still answers so.
        tavtest::TableMemoryClock::Set(written.changed + 4 * Second);
        EXPECT_TRUE(Found(fsys.path(), number));
        EXPECT_TRUE(Found(fsys.path(), number));
        EXPECT_GT(TableMemory::Instance().Bytes(), 0u);
        EXPECT_TRUE(Found(fsys.path(), number));
        TableMemory::Instance().Forget();
        return;
    }
    FAIL() << "no rewrite fell into the second of its write in five tries";
}

}  // namespace
