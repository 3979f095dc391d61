#include "platform/localsql/TableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "support/TestSupport.h"

using tav::localsql::FindFileIgnoringCase;
using tav::localsql::OpenTableFile;

namespace {

std::string ErrorOf(const std::string& path) {
    try {
        OpenTableFile(path);
    } catch (const tav::Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(TableFile, FindsTheNameWithoutRegardToCase) {
    tavtest::TempDir dir;
    dir.Write("Rbr.Dbf", "x");
    const std::string d = dir.dirWithSeparator();
    EXPECT_EQ(FindFileIgnoringCase(d + "RBR.DBF"), d + "Rbr.Dbf");
    EXPECT_EQ(FindFileIgnoringCase(d + "rbr.dbf"), d + "Rbr.Dbf");
    EXPECT_EQ(FindFileIgnoringCase(d + "RBR.DB"), std::nullopt);
    dir.Write("RBR.DBF", "y");
    EXPECT_EQ(FindFileIgnoringCase(d + "RBR.DBF"), d + "RBR.DBF");  // the exact name wins
    EXPECT_EQ(FindFileIgnoringCase(d + "rBr.dBf"), d + "RBR.DBF");  // then the same one every time
    EXPECT_EQ(FindFileIgnoringCase(d), std::nullopt);
    EXPECT_EQ(FindFileIgnoringCase(""), std::nullopt);
}

TEST(TableFile, RelativeNamesAreLookedUpInTheCurrentDirectory) {
    tavtest::TempDir dir;
    dir.Write("rbr.dbf", "x");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto found = FindFileIgnoringCase("RBR.DBF");
    std::filesystem::current_path(old);
    EXPECT_EQ(found, "rbr.dbf");
}

TEST(TableFile, AFolderIsNoTable) {
    tavtest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "rbr.dbf");
    EXPECT_EQ(FindFileIgnoringCase(dir.dirWithSeparator() + "RBR.DBF"), std::nullopt);
    EXPECT_NE(ErrorOf(dir.dirWithSeparator() + "rbr.dbf").find("is not a regular file"), std::string::npos);
    // Told apart from nothing there, and a file of another spelling still wins.
    const auto folder = tav::localsql::FindEntryIgnoringCase(dir.dirWithSeparator() + "RBR.DBF");
    EXPECT_EQ(folder.kind, tav::localsql::EntryKind::Directory);
    EXPECT_EQ(folder.path, dir.dirWithSeparator() + "rbr.dbf");
    EXPECT_EQ(tav::localsql::FindEntryIgnoringCase(dir.dirWithSeparator() + "NONE.DBF").kind,
              tav::localsql::EntryKind::Missing);
    dir.Write("Rbr.Dbf", "x");
    const auto file = tav::localsql::FindEntryIgnoringCase(dir.dirWithSeparator() + "rbr.dbf");
    EXPECT_EQ(file.kind, tav::localsql::EntryKind::File);
    EXPECT_EQ(file.path, dir.dirWithSeparator() + "Rbr.Dbf");
}

TEST(TableFile, MissingFifoAndLockedFilesAreErrors) {
    tavtest::TempDir dir;
    EXPECT_NE(ErrorOf(dir.dirWithSeparator() + "NONE.DBF").find("Cannot open table file"), std::string::npos);

    const std::string fifo = dir.dirWithSeparator() + "FIFO.DBF";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(ErrorOf(fifo).find("is not a regular file"), std::string::npos);

    const std::string table = dir.Write("RBR.DBF", std::string(100, 'x')).string();
    const int writer = ::open(table.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);
    EXPECT_NE(ErrorOf(table).find("is locked by another program"), std::string::npos) << ErrorOf(table);
    ::close(writer);
    EXPECT_EQ(ErrorOf(table), "no error");
}

TEST(TableFile, ReadsAtAnOffsetUpToTheEnd) {
    tavtest::TempDir dir;
    auto f = OpenTableFile(dir.Write("T.DBF", "0123456789").string());
    EXPECT_EQ(f->Size(), 10u);
    char b[8] = {};
    EXPECT_EQ(f->ReadAt(6, b, 8), 4u);
    EXPECT_EQ(std::string(b, 4), "6789");
    EXPECT_EQ(f->ReadAt(10, b, 8), 0u);
}

}  // namespace
