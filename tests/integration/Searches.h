#pragma once
// The two searches end to end, one body of cases for both platforms (Searches.cpp): the built
// library loaded from a deployment folder with its TavCfg.ini, the taxes register written as a
// dBASE file, the real population register server. Each platform says how its hosts load the
// library and how its users see and answer the results window (Searches_posix.cpp,
// Searches_win32.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "lbd/PopRegTestServer.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/os/Os.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

namespace tavtest::searches {

// What the results window showed while it was up, every text as UTF-8.
struct Shown {
    bool found = false;
    std::string caption;
    std::vector<std::vector<std::string>> rows;  // every cell, in the grid's column order
    int currentRow = -1;
};

enum class Answer { Enter, Close };

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
inline std::string Label(tav::api::SourceCode code) { return tav::os::Cp1251ToUtf8(tav::api::SourceLabel(code)); }

// TavCfg.ini of the deployment: the taxes register in `dir`, no database section.
inline std::string Deployment(TempDir& dir) {
    dir.Write("RBR.DBF", SampleTaxesRegister());
    return "[Common]\r\nDefDBDir=" + dir.dirWithSeparator() + "\r\n";
}

class Searches : public ::testing::Test {
protected:
    Searches();
    ~Searches() override;
    void SetUp() override;
    void TearDown() override;

    HostLibrary& lib();
    // The population register server the deployment's searches reach.
    PopRegServer& popreg();
    // Calls ChooseCorespondent while reading the results window and answering it.
    Shown Choose(const char* sources, const char* id, GuardedBuffers& b, Answer answer, int& result);

    struct Host;  // the platform's host: the library loaded, what the user sees
    std::unique_ptr<Host> host_;
};

}  // namespace tavtest::searches
