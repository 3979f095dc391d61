#pragma once
// The built library loaded from disk and called the way a host calls it, the cases both
// platforms share in Host.cpp; each platform's loader and windows in Host_posix.cpp and
// Host_win32.cpp.
#include <gtest/gtest.h>

#include <memory>

#include "integration/HostLibrary.h"
#include "integration/User.h"
#include "support/TestSupport.h"

namespace tavtest::hosting {

// A deployment folder as the installer leaves it: the library, its configuration and the taxes
// register's table.
class Deployment : public ::testing::Test {
protected:
    static constexpr const char* Company = "121212120";
    void SetUp() override;

    HostSide host_;
    TempDir dir_;
    std::unique_ptr<HostLibrary> lib_;
};

}  // namespace tavtest::hosting
