// The embedded engine behind a location without a server part. Linux only: Debian's 32-bit
// engine cannot be installed beside the 64-bit one, so the client the Windows suite runs on under
// wine has no engine of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "platform/sqlclient/SqlClient.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::sqlclient;

namespace {

// ":path" opens the file through the embedded engine, with no server in between.
TEST(TSQLConnection, LocalLocationUsesTheEmbeddedEngine) {
    TAV_REQUIRE_SERVER(server);
    (void)server;  // the engine needs no server, only the test machine's Firebird
    tavtest::TempDir dir;
    const std::string file = (dir.path() / "local.fdb").string();
    TSQLConnection c;
    fbtest::ProfileParams(c, ":" + file, "SYSDBA", "");
    // The engine takes the attachment's connect timeout too, though no network lies between.
    c.Params.SetValue("ConnectTimeout", "15");
    const tavtest::DatabaseLogin login{":" + file, "SYSDBA", ""};
    tavtest::CreateDatabase(login, 1);
    c.Open();
    c.ExecuteDirect("create table T (S varchar(20))");
    c.ExecuteDirect(std::string(u8"insert into T values (\"Кирил\")"_cp));
    TSimpleDataSet ds;
    ds.SetConnection(&c);
    ds.SetCommandText("select S from T");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), std::string(u8"Кирил"_cp));
    ds.Close();
    c.Close();
    tavtest::DropDatabase(login);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
