#include "db/DBXMan.h"

#include <gtest/gtest.h>

#include "db/IBDBXMan.h"
#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::sqlclient;
using tav::db::TDBBaseMan;
using tav::db::TIBDBXMan;

namespace {

const std::vector<std::string> ProfileLines = {
    "ConnectionName=IBConnection", "DriverName=Interbase", "GetDriverFunc=getSQLDriverINTERBASE",
    "LibraryName=dbexpint.dll", "VendorLib=gds32.dll", "ServerCharSet=win1251", "SQLDialect=1",
    "ErrorResourceFile=", "LocaleCode=0000", "BlobSize=-1", "CommitRetain=False", "WaitOnLocks=True",
    "Interbase TransIsolation=ReadCommited", "Trim Char=True",
};

// The profile with hooks a test needs: a client library of its choosing and the counter.
class TestMan : public TIBDBXMan {
public:
    using TIBDBXMan::TIBDBXMan;
    void SetCounter(std::int32_t n) { TransactionCounter = n; }
};

class NoClientMan : public tav::db::tDBXMan {
public:
    explicit NoClientMan(const std::string& db) { Create(db, "u", "secret-password"); }
    void SetDialectTexts() override {}
    std::string BetweenCondition(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::unique_ptr<tav::data::TStringList> GetConnectionParams() override {
        auto l = std::make_unique<tav::data::TStringList>();
        l->SetValue("VendorLib", "libtav-no-such-client.so.9");
        return l;
    }
};

std::vector<std::string> Bodies(const tavtest::LogCapture& log) { return log.bodies(); }

TEST(TIBDBXMan, ProfileHasFourteenLinesInOrder) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "profile", {});
    TIBDBXMan m(db.Location(), server.user, server.password);
    EXPECT_EQ(m.GetConnectionParams()->Lines(), ProfileLines);
    EXPECT_EQ(m.GetConnectionParams()->Lines()[7], "ErrorResourceFile=");
    std::vector<std::string> expected = ProfileLines;
    expected.push_back("Database=" + db.Location());
    expected.push_back("User_Name=" + server.user);
    expected.push_back("Password=" + server.password);
    // Unless told otherwise the attachment waits no longer than the configuration's default.
    expected.push_back("ConnectTimeout=15");
    EXPECT_EQ(m.GetConnection().Params.Lines(), expected);
    TIBDBXMan quick(db.Location(), server.user, server.password, 3);
    EXPECT_EQ(quick.GetConnection().Params.Lines().back(), "ConnectTimeout=3");
    EXPECT_TRUE(quick.GetConnection().Connected());
    EXPECT_EQ(m.GetConnection().ConnectionName, "IBConnection");
    EXPECT_EQ(m.GetConnection().DriverName, "Interbase");
    EXPECT_EQ(m.GetConnection().GetDriverFunc, "getSQLDriverINTERBASE");
    EXPECT_EQ(m.GetConnection().LibraryName, "dbexpint.dll");
    EXPECT_EQ(m.GetConnection().VendorLib, "gds32.dll");
    EXPECT_FALSE(m.GetConnection().LoginPrompt);
    EXPECT_TRUE(m.GetConnection().Connected());
    EXPECT_EQ(m.LastError(), "");
    EXPECT_FALSE(m.RaiseErrors);
}

TEST(TIBDBXMan, DialectTextsAndBetweenCondition) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "between", {});
    TIBDBXMan m(db.Location(), server.user, server.password);
    EXPECT_EQ(m.BetweenCondition("F", "1", "'x'"), " F between 1 and 'x' ");
    EXPECT_EQ(m.SysDateText(), "");
    m.SetDialectTexts();
    EXPECT_EQ(m.SysDateText(), "now");
    EXPECT_EQ(m.ParamPrefix(), ":");
}

TEST(tDBXMan, MissingClientLibraryEndsConstruction) {
    tavtest::LogCapture log;
    try {
        NoClientMan m("127.0.0.1:/x.fdb");
        FAIL() << "constructed";
    } catch (const tav::ClientLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("libtav-no-such-client.so.9"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("secret-password"), std::string::npos);
    }
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-password"), std::string::npos) << line;
}

TEST(tDBXMan, RegistryByExactNameAndFreeWithoutCase) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "registry", {"create table T (N integer)", "insert into T values (5)"});
    TIBDBXMan m(db.Location(), server.user, server.password);
    TSimpleDataSet* a = m.GetDataSet("wqCors", "select N from T", true, false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(a->FieldText(0), "5");
    TSimpleDataSet* again = m.GetDataSet("wqCors", "select N + 1 from T", false, false);
    EXPECT_EQ(again, a);
    EXPECT_FALSE(again->Active());
    EXPECT_EQ(again->CommandText(), "select N + 1 from T");
    TSimpleDataSet* other = m.GetDataSet("wqcors", "select N from T", true, true);
    EXPECT_NE(other, a);
    EXPECT_FALSE(other->FetchOnDemand());
    ASSERT_TRUE(m.ExecSQLDirect("wqCors", "update T set N = 6"));
    ASSERT_EQ(m.Registry().size(), 3u);

    std::string sql;
    m.GetDataSetSQL("wqCors", sql);
    EXPECT_EQ(sql, "select N + 1 from T");
    EXPECT_TRUE(m.OpenDataSet("wqCors"));
    EXPECT_EQ(a->FieldText(0), "7");
    m.CloseDataSet(a);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(m.ReopenDataSet("wqCors"), a);
    EXPECT_TRUE(a->Active());
    m.CloseDataSetByName("wqCors");
    EXPECT_FALSE(a->Active());

    // Reposition moves forward by the record number it read.
    TSimpleDataSet* rows = m.GetDataSet("rows", "select N from T union all select N + 1 from T union all "
                                                "select N + 2 from T", true, false);
    ASSERT_NE(rows, nullptr);
    rows->Next();
    ASSERT_EQ(rows->RecNo(), 2);
    EXPECT_EQ(m.RepositionDataSet("rows"), rows);
    EXPECT_EQ(rows->RecNo(), 3);
    m.FreeDataSet("rows");

    m.FreeDataSet("WQCORS");
    ASSERT_EQ(m.Registry().size(), 1u);
    EXPECT_EQ(m.Registry()[0].Name, "wqCors");
    EXPECT_NE(m.Registry()[0].Query, nullptr);
}

TEST(tDBXMan, LinkDataSourceNeedsARegisteredName) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "link", {"create table T (N integer)"});
    TIBDBXMan m(db.Location(), server.user, server.password);
    tav::data::TDataSource source;
    {
        tavtest::LogCapture log;
        EXPECT_FALSE(m.LinkDataSource("wqCors", source));
        EXPECT_EQ(m.LastError(), "wqCorsdateset not found!");
        ASSERT_EQ(Bodies(log).size(), 1u);
        EXPECT_EQ(Bodies(log)[0], "Exception in :   : wqCorsdateset not found!");
    }
    EXPECT_EQ(source.DataSet, nullptr);
    m.GetDataSet("wqCors", "select N from T", false, false);
    EXPECT_TRUE(m.LinkDataSource("wqCors", source));
    EXPECT_EQ(source.DataSet, m.Registry()[0].ClientDataSet.get());
    m.RaiseErrors = true;
    try {
        m.LinkDataSource("other", source);
        FAIL() << "no error";
    } catch (const tav::Error& e) {
        EXPECT_STREQ(e.what(), "otherdateset not found!");
    }
    EXPECT_EQ(m.LastError(), "otherdateset not found!");
}

TEST(tDBXMan, FailingOperationsRecordTheirError) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "errors", {});
    TIBDBXMan m(db.Location(), server.user, server.password);
    tavtest::LogCapture log;
    EXPECT_EQ(m.GetDataSet("wqCors", "select * from NOSUCHTABLE", true, false), nullptr);
    EXPECT_NE(m.LastError().find("NOSUCHTABLE"), std::string::npos) << m.LastError();
    ASSERT_EQ(Bodies(log).size(), 1u);
    EXPECT_EQ(Bodies(log)[0].rfind("Exception in :   : ", 0), 0u) << Bodies(log)[0];
    const std::string first = m.LastError();
    EXPECT_FALSE(m.ExecQuery("neverUsed"));  // an empty query fails on execution
    EXPECT_NE(m.LastError(), first);
    // A later success does not clear it.
    EXPECT_TRUE(m.ExecSQLDirect("q", "create table T (N integer)"));
    EXPECT_FALSE(m.LastError().empty());
    m.RaiseErrors = true;
    EXPECT_THROW(m.GetDataSet("wqCors", "select * from NOSUCHTABLE", true, false), tav::ServerError);
}

TEST(tDBXMan, StatementTextsAreLoggedOnlyWhileTheLogIsOn) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "logsql", {"create table T (N integer)"});
    TIBDBXMan m(db.Location(), server.user, server.password);
    tavtest::LogCapture log;
    ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (1)"));
    tav::log::LogEnabled = false;
    ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (2)"));
    ASSERT_EQ(Bodies(log).size(), 1u);
    EXPECT_EQ(Bodies(log)[0], "insert into T values (1)");
}

TEST(tDBXMan, CommitAndRollbackReachTheLatestTransactionOnly) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "tx", {"create table T (N integer)"});
    auto count = [&](const std::string& where) {
        TIBDBXMan reader(db.Location(), server.user, server.password);
        TSimpleDataSet* ds = reader.GetDataSet("c", "select count(*) from T where " + where, true, false);
        return ds ? ds->FieldText(0) : std::string("error");
    };
    {
        TIBDBXMan m(db.Location(), server.user, server.password);
        m.Commit();  // nothing started: nothing happens
        ASSERT_TRUE(m.StartTransaction());
        ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (1)"));
        ASSERT_TRUE(m.StartTransaction());
        ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (2)"));
        m.Commit();
        EXPECT_EQ(m.TransactionCount(), 1);
        EXPECT_EQ(count("N = 2"), "1");
        EXPECT_EQ(count("N = 1"), "0");
        m.Commit();
        m.Rollback();
        EXPECT_EQ(m.TransactionCount(), 1);
        m.CloseAll();
        EXPECT_EQ(m.TransactionCount(), 0);
        EXPECT_EQ(count("N = 1"), "1");
        EXPECT_FALSE(m.GetConnection().Connected());
        EXPECT_TRUE(m.Connect());

        ASSERT_TRUE(m.StartTransaction());
        ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (3)"));
        m.Rollback();
        EXPECT_EQ(count("N = 3"), "0");
        ASSERT_TRUE(m.StartTransaction());
        ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (4)"));
    }  // destruction commits
    EXPECT_EQ(count("N = 4"), "1");
}

TEST(tDBXMan, DestructionThatFailsToCommitLogsNothingAndFrees) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "lost", {"create table T (N integer)"});
    auto m = std::make_unique<TIBDBXMan>(db.Location(), server.user, server.password);
    ASSERT_TRUE(m->StartTransaction());
    ASSERT_TRUE(m->ExecSQLDirect("q", "insert into T values (1)"));
    TSimpleDataSet* own = m->GetDataSet("id", "select CURRENT_CONNECTION from RDB$DATABASE", true, false);
    ASSERT_NE(own, nullptr);
    // The server ends the manager's attachment, so the commit of the destruction fails.
    db.Exec("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + own->FieldText(0));
    tavtest::LogCapture log;
    m.reset();
    EXPECT_EQ(Bodies(log), std::vector<std::string>{});
    TIBDBXMan reader(db.Location(), server.user, server.password);
    TSimpleDataSet* ds = reader.GetDataSet("c", "select count(*) from T", true, false);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->FieldText(0), "0");
}

TEST(tDBXMan, TransactionNumbersAbove32767AreNeverEnded) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "tx16", {"create table T (N integer)"});
    TestMan m(db.Location(), server.user, server.password);
    m.SetCounter(32767);
    ASSERT_TRUE(m.StartTransaction());  // number 32768
    ASSERT_TRUE(m.ExecSQLDirect("q", "insert into T values (1)"));
    m.Commit();
    EXPECT_EQ(m.TransactionCount(), 1);
    m.CloseAll();
    EXPECT_EQ(m.TransactionCount(), 1);
    // What was never committed is dropped when the connection closes.
    TIBDBXMan reader(db.Location(), server.user, server.password);
    EXPECT_EQ(reader.GetDataSet("c", "select count(*) from T", true, false)->FieldText(0), "0");
}

TEST(TDBBaseMan, CopyParamValuesByPositionThenByName) {
    TParams src, dst;
    src.CreateParam(TFieldType::ftInteger, "A", TParamType::ptInput).SetValue(std::int64_t{1});
    src.CreateParam(TFieldType::ftString, "b", TParamType::ptInput).SetAsString("two");
    src.CreateParam(TFieldType::ftBlob, "C", TParamType::ptInput).SetAsBlob("bytes");
    src.CreateParam(TFieldType::ftString, "Z", TParamType::ptInput).SetAsString("skipped");
    dst.CreateParam(TFieldType::ftUnknown, "C", TParamType::ptInput);
    dst.CreateParam(TFieldType::ftUnknown, "A", TParamType::ptInput);
    dst.CreateParam(TFieldType::ftUnknown, "B", TParamType::ptInput);
    dst.CreateParam(TFieldType::ftUnknown, "KEEP", TParamType::ptInput).SetAsString("kept");
    TDBBaseMan::CopyParamValues(src, dst);
    EXPECT_EQ(dst[1].AsString(), "1");
    EXPECT_EQ(dst[2].AsString(), "two");
    EXPECT_EQ(dst[0].AsString(), "bytes");
    EXPECT_EQ(dst[0].DataType(), TFieldType::ftBlob);
    EXPECT_EQ(dst[3].AsString(), "kept");

    TParams empty;
    TDBBaseMan::CopyParamValues(src, empty);
    EXPECT_EQ(empty.Count(), 0);

    TParams defs;
    TDBBaseMan::CopyParamDefs(src, defs);
    TDBBaseMan::CopyParamDefs(src, defs);
    ASSERT_EQ(defs.Count(), 8);
    EXPECT_EQ(defs[1].Name(), "b");
    EXPECT_EQ(defs[2].DataType(), TFieldType::ftBlob);
    EXPECT_TRUE(defs[0].IsNull());
}

TEST(tDBXMan, ParametersInStatementsAndStoredProcedures) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "params",
                            {"create table T (N integer, S varchar(20))",
                             "create procedure TWICE (A integer, S varchar(10)) returns (R integer, U varchar(20)) "
                             "as begin R = A * 2; U = S || S; end"});
    TIBDBXMan m(db.Location(), server.user, server.password);
    TParams values;
    values.CreateParam(TFieldType::ftString, "s", TParamType::ptInput).SetAsString(std::string(u8"Юлия"_cp));
    values.CreateParam(TFieldType::ftInteger, "N", TParamType::ptInput).SetValue(std::int64_t{9});
    ASSERT_TRUE(m.ExecSQLParams("ins", "insert into T (N, S) values (:N, :S)", values)) << m.LastError();

    auto qp = m.GetQueryParams("select * from T where N = :N and S = :S");
    ASSERT_EQ(qp->Count(), 2);
    EXPECT_EQ((*qp)[1].Name(), "S");

    TParams defs;
    defs.CreateParam(TFieldType::ftInteger, "N", TParamType::ptInput);
    TSimpleDataSet* ds = m.GetDataSetWithParams("sel", "select S from T where N = :N", defs, false, false);
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(m.GetParams("sel"), &ds->Params());
    ds->Params()[0].SetValue(std::int64_t{9});
    ds->Open();
    EXPECT_EQ(ds->FieldText(0), std::string(u8"Юлия"_cp));

    // A second call appends the definitions again.
    EXPECT_EQ(m.GetDataSetWithParams("sel", "select S from T where N = :N", defs, false, false), ds);
    EXPECT_EQ(ds->Params().Count(), 2);

    // Output values of a statement come back into the caller's collection by name.
    TParams io;
    io.CreateParam(TFieldType::ftInteger, "A", TParamType::ptInput).SetValue(std::int64_t{5});
    io.CreateParam(TFieldType::ftString, "S", TParamType::ptInput).SetAsString("q");
    io.CreateParam(TFieldType::ftInteger, "r", TParamType::ptOutput);
    io.CreateParam(TFieldType::ftString, "U", TParamType::ptInputOutput).SetAsString("old");
    ASSERT_TRUE(m.ExecSQLParams("call", "execute procedure TWICE (:A, :S)", io)) << m.LastError();
    EXPECT_EQ(io[2].AsString(), "10");
    EXPECT_EQ(io[3].AsString(), "qq");

    auto pp = m.GetProcParams("TWICE");
    ASSERT_EQ(pp->Count(), 4);
    EXPECT_EQ((*pp)[2].Name(), "R");
    EXPECT_EQ((*pp)[2].ParamType(), TParamType::ptOutput);
    (*pp)[0].SetValue(std::int64_t{21});
    (*pp)[1].SetAsString("ab");
    ASSERT_TRUE(m.ExecProc("TWICE", *pp)) << m.LastError();
    EXPECT_EQ((*pp)[2].AsString(), "42");
    EXPECT_EQ((*pp)[3].AsString(), "abab");
    EXPECT_FALSE(m.ExecProc("NOSUCH", *pp));
}

}  // namespace
