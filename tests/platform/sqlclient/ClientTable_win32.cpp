// The Windows client as the library meets it: found as fbclient.dll when there is no gds32.dll,
// every function taking the __stdcall convention the table declares, and the dates decoded into
// the Windows C runtime's struct tm. A client that breaks either corrupts the caller's stack
// quietly, so both are measured here rather than left to show as a crash somewhere else.
#include <ibase.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/sqlclient/ClientLibrary.h"
#include "platform/sqlclient/ClientLibraryTesting.h"

// Calls fn with count 32-bit arguments and answers how many bytes of them the callee left on the
// stack: 0 for __stdcall, 4 * count for cdecl.
extern "C" int tav_call_leftover(const void* fn, const std::uint32_t* args, int count);
asm(R"(
    .text
    .globl _tav_call_leftover
_tav_call_leftover:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %edi, %eax
    subl %esp, %eax
    movl %edi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

namespace {

using tav::sqlclient::ClientLibraryCandidates;
using tav::sqlclient::testing::ResolveClient;

// The first candidate for the profile's gds32.dll that loads, as the library picks it.
tav::os::DynamicLibrary LoadClient() {
    std::string reasons;
    for (const std::string& name : ClientLibraryCandidates("gds32.dll")) {
        try {
            return tav::os::DynamicLibrary(name);
        } catch (const tav::ClientLibraryError& e) {
            reasons += std::string(e.what()) + "; ";
        }
    }
    throw tav::ClientLibraryError("no database client loads: " + reasons);
}

std::uint32_t Arg(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

TEST(ClientTable, FbclientDllStandsInWhenGds32DllIsMissing) {
    EXPECT_THROW(tav::os::DynamicLibrary("gds32.dll"), tav::ClientLibraryError);
    const auto r = ResolveClient(ClientLibraryCandidates("gds32.dll"), {1, 335544324, 0});  // isc_bad_db_handle
    EXPECT_EQ(r.library, "fbclient.dll");
    EXPECT_FALSE(r.olderMessageCall);
    EXPECT_NE(r.message.find("invalid database handle"), std::string::npos) << r.message;
    EXPECT_TRUE(r.utf8FileNames);
}

// Every function of the table, called with its own number of arguments on handles that are not
// open (so each answers an error and changes nothing), must take its arguments off the stack.
TEST(ClientTable, EveryFunctionTakesTheStdcallConvention) {
    const tav::os::DynamicLibrary client = LoadClient();
    ISC_STATUS_ARRAY status{};
    const ISC_STATUS* statusPos = status;
    FB_API_HANDLE db{}, tr{}, stmt{}, blob{};
    ISC_QUAD quad{};
    std::array<char, XSQLDA_LENGTH(1)> daBytes{};
    auto* da = reinterpret_cast<XSQLDA*>(daBytes.data());
    da->version = SQLDA_VERSION1;
    da->sqln = 1;
    char buffer[512] = {};
    unsigned short got = 0;
    const char infoItems[] = {isc_info_sql_stmt_type};
    const ISC_DATE date = 57174;
    const ISC_TIME time = 0;
    const ISC_TIMESTAMP stamp{date, time};
    std::tm decoded{};
    const char* const closedPort = "127.0.0.1/1:none.fdb";
    const char* const sql = "select 1 from RDB$DATABASE";
    const struct {
        const char* name;
        std::vector<std::uint32_t> args;
    } calls[] = {
        {"isc_attach_database", {Arg(status), 0, Arg(closedPort), Arg(&db), 0, 0}},
        {"isc_detach_database", {Arg(status), Arg(&db)}},
        {"isc_drop_database", {Arg(status), Arg(&db)}},
        {"isc_start_multiple", {Arg(status), Arg(&tr), 0, 0}},
        {"isc_commit_transaction", {Arg(status), Arg(&tr)}},
        {"isc_commit_retaining", {Arg(status), Arg(&tr)}},
        {"isc_rollback_transaction", {Arg(status), Arg(&tr)}},
        {"isc_rollback_retaining", {Arg(status), Arg(&tr)}},
        {"isc_dsql_allocate_statement", {Arg(status), Arg(&db), Arg(&stmt)}},
        {"isc_dsql_prepare", {Arg(status), Arg(&tr), Arg(&stmt), 0, Arg(sql), 1, Arg(da)}},
        {"isc_dsql_describe", {Arg(status), Arg(&stmt), 1, Arg(da)}},
        {"isc_dsql_describe_bind", {Arg(status), Arg(&stmt), 1, Arg(da)}},
        {"isc_dsql_execute", {Arg(status), Arg(&tr), Arg(&stmt), 1, 0}},
        {"isc_dsql_execute2", {Arg(status), Arg(&tr), Arg(&stmt), 1, 0, 0}},
        {"isc_dsql_fetch", {Arg(status), Arg(&stmt), 1, Arg(da)}},
        {"isc_dsql_free_statement", {Arg(status), Arg(&stmt), DSQL_drop}},
        {"isc_dsql_execute_immediate", {Arg(status), Arg(&db), Arg(&tr), 0, Arg(sql), 1, 0}},
        {"isc_dsql_sql_info", {Arg(status), Arg(&stmt), sizeof infoItems, Arg(infoItems), sizeof buffer, Arg(buffer)}},
        {"isc_open_blob2", {Arg(status), Arg(&db), Arg(&tr), Arg(&blob), Arg(&quad), 0, 0}},
        {"isc_create_blob2", {Arg(status), Arg(&db), Arg(&tr), Arg(&blob), Arg(&quad), 0, 0}},
        {"isc_get_segment", {Arg(status), Arg(&blob), Arg(&got), sizeof buffer, Arg(buffer)}},
        {"isc_put_segment", {Arg(status), Arg(&blob), 1, Arg("x")}},
        {"isc_close_blob", {Arg(status), Arg(&blob)}},
        {"isc_cancel_blob", {Arg(status), Arg(&blob)}},
        {"isc_sqlcode", {Arg(status)}},
        {"isc_vax_integer", {Arg("\x01\x02"), 2}},
        {"isc_decode_sql_date", {Arg(&date), Arg(&decoded)}},
        {"isc_decode_sql_time", {Arg(&time), Arg(&decoded)}},
        {"isc_decode_timestamp", {Arg(&stamp), Arg(&decoded)}},
        {"fb_interpret", {Arg(buffer), sizeof buffer, Arg(&statusPos)}},
        {"isc_get_client_major_version", {}},
        {"isc_get_client_minor_version", {}},
        {"fb_cancel_operation", {Arg(status), Arg(&db), fb_cancel_raise}},
    };
    for (const auto& c : calls) {
        const void* fn = client.Symbol(c.name);
        ASSERT_NE(fn, nullptr) << c.name;
        std::memset(status, 0, sizeof status);
        statusPos = status;
        EXPECT_EQ(tav_call_leftover(fn, c.args.data(), static_cast<int>(c.args.size())), 0)
            << client.Name() << " " << c.name << " left its arguments on the stack";
        EXPECT_EQ(db, FB_API_HANDLE{}) << c.name;  // nothing was opened
    }
}

// The Windows struct tm is nine ints; a client writing more overwrites what lies after it.
TEST(ClientTable, DatesDecodeIntoTheNineFieldsOfTheWindowsTm) {
    static_assert(sizeof(std::tm) == 9 * sizeof(int));
    const tav::os::DynamicLibrary client = LoadClient();
    auto decodeDate = reinterpret_cast<decltype(&::isc_decode_sql_date)>(client.Symbol("isc_decode_sql_date"));
    auto decodeTime = reinterpret_cast<decltype(&::isc_decode_sql_time)>(client.Symbol("isc_decode_sql_time"));
    auto decodeStamp = reinterpret_cast<decltype(&::isc_decode_timestamp)>(client.Symbol("isc_decode_timestamp"));
    ASSERT_TRUE(decodeDate && decodeTime && decodeStamp);
    struct Guarded {
        std::tm t;
        unsigned char after[16];
    };
    const ISC_DATE date = 57174;                            // 1 June 2015, a Monday
    const ISC_TIME time = ((13 * 60 + 45) * 60 + 30) * 10000;  // 13:45:30
    const ISC_TIMESTAMP stamp{date, time};
    for (int which = 0; which < 3; ++which) {
        Guarded g;
        std::memset(&g, 0xA5, sizeof g);
        if (which == 0) decodeDate(&date, &g.t);
        if (which == 1) decodeTime(&time, &g.t);
        if (which == 2) decodeStamp(&stamp, &g.t);
        for (unsigned char b : g.after) ASSERT_EQ(b, 0xA5) << "decode " << which << " wrote past the struct tm";
        if (which != 1) {
            EXPECT_EQ(g.t.tm_year, 115) << which;
            EXPECT_EQ(g.t.tm_mon, 5) << which;
            EXPECT_EQ(g.t.tm_mday, 1) << which;
            EXPECT_EQ(g.t.tm_wday, 1) << which;
            EXPECT_EQ(g.t.tm_yday, 151) << which;
        }
        if (which != 0) {
            EXPECT_EQ(g.t.tm_hour, 13) << which;
            EXPECT_EQ(g.t.tm_min, 45) << which;
            EXPECT_EQ(g.t.tm_sec, 30) << which;
        }
    }
}

}  // namespace
