#pragma once
// The two searches end to end, one body of cases for both platforms (Searches.cpp): the built
// library loaded from a deployment folder with its TavCfg.ini, the taxes register written as a
// dBASE file, the real population register server. How each platform's host binds the library
// and how its user sees and answers the results window is the platform's (User.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "integration/User.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/CodePages.h"
#include "platform/os/Cp1251Literal.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

namespace tavtest::searches {

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
inline std::string Label(tav::record::SourceCode code) { return tav::os::Cp1251ToUtf8(tav::record::SourceLabel(code)); }

// TavCfg.ini of the deployment: the taxes register in `dir`, no database section.
inline std::string Deployment(TempDir& dir) {
    dir.Write("RBR.DBF", SampleTaxesRegister());
    return "[Common]\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n";
}

class Searches : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The two calls as the user meets them; none of these cases has anything to say in a
    // message box.
    int Search(const char* sources, const char* id, GuardedBuffers& b);
    Shown Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result);

    HostSide host_;
    TempDir dir_;
    PopRegServer popreg_;
    std::unique_ptr<HostLibrary> lib_;
    std::vector<std::string> messages_;
};

}  // namespace tavtest::searches
