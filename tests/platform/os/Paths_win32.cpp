#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/Paths.h"

namespace {

TEST(Paths, ModuleDirectoryIsTheFolderOfTheModuleHoldingTheCode) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The core is linked into this program, so its module is the program here (the DLL in a host).
    EXPECT_EQ(tav::os::ModuleDirectory(), std::filesystem::path(exe).parent_path().string() + "\\");
}

}  // namespace
