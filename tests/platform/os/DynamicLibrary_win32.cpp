/*
 * Checks, by asking the Windows loader itself, that a DynamicLibrary object keeps its DLL loaded
 * while it lives and lets it go at its end, and that a failed load throws an error naming the
 * file.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"

namespace {

TEST(DynamicLibrary, LoadsResolvesAndFreesTheLibrary) {
    // The product's own DLL: no one else in this program loads it.
    const std::string path = TAV_LIBRARY_PATH;
    const std::string name = std::filesystem::path(path).filename().string();
    // A module already in the process would make the check after loading pass by itself and the
    // last one fail.
    ASSERT_EQ(GetModuleHandleA(name.c_str()), nullptr) << "loaded before the test";
    {
        tav::os::DynamicLibrary lib(path);
        EXPECT_NE(GetModuleHandleA(name.c_str()), nullptr);
        EXPECT_NE(lib.Symbol("InitSearchDLL"), nullptr);
        EXPECT_EQ(lib.Symbol("NoSuchFunction"), nullptr);
        // The move hands the library over: lib then gives null for a name it resolved before.
        tav::os::DynamicLibrary moved(std::move(lib));
        EXPECT_NE(moved.Symbol("InitSearchDLL"), nullptr);
        EXPECT_EQ(lib.Symbol("InitSearchDLL"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleA(name.c_str()), nullptr);
}

TEST(DynamicLibrary, MissingLibraryRaisesWithItsName) {
    try {
        tav::os::DynamicLibrary lib("tav-no-such-client.dll");
        FAIL() << "loaded";
    } catch (const tav::ClientLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("tav-no-such-client.dll"), std::string::npos) << e.what();
    }
}

}  // namespace
