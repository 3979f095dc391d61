// Paths in the library's text (Windows-1251) through every file call of the platform layer, in a
// folder named in Bulgarian: the same on both systems, whatever the system's own code page.
#include "platform/os/NativePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/localsql/TableFile.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/FileContent.h"
#include "platform/os/Ini.h"
#include "support/Cp1251Path.h"
#include "support/TestSupport.h"

using namespace tav::literals;
namespace fs = std::filesystem;

namespace {

TEST(NativePath, ConvertsToTheSystemsNamesAndBack) {
    const struct {
        std::string text;       // Windows-1251
        fs::path native;        // what the file system calls it
    } cases[] = {
        {"C:\\Data\\RBR.DBF", fs::path(u8"C:\\Data\\RBR.DBF")},
        {"/srv/tax/", fs::path(u8"/srv/tax/")},
        {std::string(u8"/tmp/Общ/Данни РБР/"_cp), fs::path(u8"/tmp/Общ/Данни РБР/")},
        {std::string(u8"D:\\Програма\\ЁёЯя №1"_cp), fs::path(u8"D:\\Програма\\ЁёЯя №1")},
        {"", fs::path()},
    };
    // Both directions are checked on each row, so the conversion must lose nothing. The comparison
    // is on native(), the string type the system itself uses: wide on Windows, bytes on POSIX.
    for (const auto& c : cases) {
        EXPECT_EQ(tav::os::ToNativePath(c.text), c.native.native()) << c.text;
        EXPECT_EQ(tav::os::FromNativePath(c.native.native()), c.text) << c.text;
    }
}

// Keeps one folder under two names. The tests prepare files through folder_ with the standard
// library and pass text_ to the calls under test, so a wrong conversion shows as a file not found.
class CyrillicFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() / u8"Общ" / u8"Данни РБР";
        // Two levels are new here, the second with a space in its name, so the plural call is
        // needed.
        fs::create_directories(folder_);
        text_ = tavtest::Cp1251Folder(folder_);
    }
    void Write(const char* name, const std::string& bytes) const {
        // Binary mode keeps the bytes as given; in text mode Windows would turn each LF into CR
        // LF.
        std::ofstream out(folder_ / name, std::ios::binary);
        out << bytes;
    }

    tavtest::TempDir dir_;
    fs::path folder_;
    std::string text_;  // the folder in Windows-1251, with its separator
};

TEST_F(CyrillicFolder, ProfileFilesAreFoundAndRead) {
    Write("TavCfg.ini", "[Common]\r\nDefDBDir=x\r\n");
    EXPECT_TRUE(tav::os::FileExists(text_ + "TavCfg.ini"));
    EXPECT_FALSE(tav::os::FileExists(text_ + "Other.ini"));
    EXPECT_EQ(tav::os::ReadProfileString(text_ + "TavCfg.ini", "Common", "DefDBDir", "none"), "x");
    EXPECT_EQ(tav::os::ReadProfileKeys(text_ + "TavCfg.ini", "Common"), std::vector<std::string>{"DefDBDir"});
}

TEST_F(CyrillicFolder, WholeFilesAreReadAndAFolderIsToldFromAMissingFile) {
    Write("TavCfg.ini", "[Common]\r\n");
    const tav::os::FileContent read = tav::os::ReadWholeFile(text_ + "TavCfg.ini");
    // Stops the test before the dereference below if nothing was read.
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(*read.bytes, "[Common]\r\n");
    // A folder that bears a settings file's name cannot be read, yet it is not missing: the caller
    // gets no bytes, missing stays false and the reason speaks of a directory.
    fs::create_directory(folder_ / "Other.ini");
    const tav::os::FileContent folder = tav::os::ReadWholeFile(text_ + "Other.ini");
    EXPECT_FALSE(folder.bytes);
    EXPECT_FALSE(folder.missing);
    EXPECT_NE(folder.reason.find("directory"), std::string::npos) << folder.reason;
    EXPECT_TRUE(tav::os::ReadWholeFile(text_ + "None.ini").missing);
}

TEST_F(CyrillicFolder, TableFilesAreFoundAndOpened) {
    Write("RBR.DBF", "12345");
    // The file is stored in capitals and asked for in small letters. On a file system that tells
    // case apart only the path found opens it, so the calls below use file.path and not the name
    // asked for.
    const tav::localsql::FoundEntry file = tav::localsql::FindEntryIgnoringCase(text_ + "rbr.dbf");
    ASSERT_EQ(file.kind, tav::localsql::EntryKind::File);
    EXPECT_TRUE(tav::os::FileExists(file.path)) << file.path;
    EXPECT_EQ(tav::localsql::OpenTableFile(file.path)->Size(), 5u);
    EXPECT_EQ(tav::localsql::FindEntryIgnoringCase(tavtest::Cp1251Path(folder_)).kind,
              tav::localsql::EntryKind::Directory);
    try {
        // The call must throw; if it returns, the next line records the failure and the test goes
        // on past the handler.
        tav::localsql::OpenTableFile(text_ + "MISSING.DBF");
        ADD_FAILURE() << "opened a missing table";
    } catch (const std::exception& e) {
        // The error names the file as the library's text does, to be shown and logged.
        EXPECT_NE(std::string(e.what()).find(text_ + "MISSING.DBF"), std::string::npos) << e.what();
    }
}

TEST_F(CyrillicFolder, LinesAreAppendedToAFile) {
    ASSERT_TRUE(tav::os::AppendLine(text_ + "ZQ.log", "one"));
    ASSERT_TRUE(tav::os::AppendLine(text_ + "ZQ.log", "two"));
    // Each line ends with CR LF on both systems, and the first call creates the file. Reading back
    // through folder_ shows that it landed in the right folder.
    EXPECT_EQ(tavtest::ReadFile(folder_ / "ZQ.log"), "one\r\ntwo\r\n");
}

TEST_F(CyrillicFolder, LibrariesAreLoaded) {
    const fs::path built = TAV_LIBRARY_PATH;
    // The built library is copied so that it has to be loaded through the Cyrillic path.
    fs::copy_file(built, folder_ / built.filename());
    const tav::os::DynamicLibrary lib(text_ + built.filename().string());
    EXPECT_NE(lib.Symbol("InitSearchDLL"), nullptr);
    // The name stays in the library's own text, as it was given. lib is local to the test body, so
    // it is destroyed before the fixture's folder.
    EXPECT_EQ(lib.Name(), text_ + built.filename().string());
}

}  // namespace
