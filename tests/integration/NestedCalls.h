#pragma once
// The four exports called from inside a modal loop of the library, as a host's timer or message
// handler calls them, and what they must answer there: nothing done, no buffer written.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/Cp1251Literal.h"

#include "db/pwdconsts.h"
#include "integration/HostLibrary.h"
#include "integration/SampleRegisters.h"
#include "record/CorrespondentRecord.h"
#include "support/TestSupport.h"

namespace tavtest {

// TavCfg.ini of a deployment whose one documents database cannot be reached (port 1 of the
// loopback), so that its error is shown in a message box, and whose taxes register lies in
// taxesDir.
inline std::string ConfigWithAnUnreachableDatabase(const std::string& taxesDir, const std::string& databasePath) {
    const std::string key = "reentry-key";
    return "[Common]\r\nDefDBDir=" + taxesDir + "\r\nCredentialKey=" + key +
           "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, "SYSDBA") +
           "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, "none") +
           "\r\n[Documents]\r\nNumber=1\r\nDBN1=DB1\r\nCaption1=db1\r\nServIP1=127.0.0.1/1\r\nBaseName1=" +
           databasePath + "\r\n";
}

struct NestedCalls {
    int rounds = 0;
    uint8_t init = 9, search = 9, choose = 9;
    bool buffersUntouched = true;
};

inline void CallEveryExport(HostLibrary& lib, NestedCalls& n) {
    ++n.rounds;
    n.init = lib.init(0, 0);
    lib.deinit();
    GuardedBuffers b;
    n.search = lib.Search("4", Company, b);
    n.choose = lib.Choose("4", Company, b);
    for (std::size_t f = 0; f < tav::record::BufferCount; ++f) n.buffersUntouched = n.buffersUntouched && b.untouched(f);
    n.buffersUntouched = n.buffersUntouched && b.guardsIntact();
}

inline void ExpectRefused(const NestedCalls& n, const char* where) {
    EXPECT_EQ(n.rounds, 1) << where;
    EXPECT_EQ(n.init, 0) << where;
    EXPECT_EQ(n.search, 0) << where;
    EXPECT_EQ(n.choose, 0) << where;
    EXPECT_TRUE(n.buffersUntouched) << where;
}

// The outer call's row: the taxes register's person, whom the user picked.
inline void ExpectThePickedRow(const GuardedBuffers& b) {
    using namespace tav::literals;
    EXPECT_EQ(b.text(tav::record::COR_NAME), std::string(u8"Мария Петрова"_cp));
    EXPECT_EQ(b.text(tav::record::COR_PCODE), "1000");
    EXPECT_TRUE(b.guardsIntact());
}

// Still bound once the outer call is over: a direct search finds the company.
inline void ExpectStillBound(HostLibrary& lib) {
    using namespace tav::literals;
    GuardedBuffers after;
    EXPECT_EQ(lib.Search("4", Company, after), 1);
    EXPECT_EQ(after.text(tav::record::COR_NAME), std::string(u8"Тракия ООД"_cp));
}

}  // namespace tavtest
