#include "platform/sqlclient/SqlClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "support/SilentServer.h"
#include "support/TestSupport.h"

using namespace tav::literals;
using namespace tav::sqlclient;

namespace {

TEST(ParseParams, MarkersOutsideQuotesAndComments) {
    const ParsedSql p = ParseParams("select :A, ':B', \":C\", x from t -- :D\n where y = :Nm_2 /* :E */ and z=:a");
    EXPECT_EQ(p.text, "select ?, ':B', \":C\", x from t -- :D\n where y = ? /* :E */ and z=?");
    EXPECT_EQ(p.names, (std::vector<std::string>{"A", "Nm_2", "a"}));
}

TEST(TParams, FindsByNameWithoutCaseAndKeepsPositions) {
    TParams ps;
    ps.CreateParam(TFieldType::ftInteger, "First", TParamType::ptInput).SetValue(std::int64_t{42});
    ps.CreateParam(TFieldType::ftFloat, "second", TParamType::ptOutput).SetValue(2.5);
    ps.CreateParam(TFieldType::ftBlob, "Third", TParamType::ptInputOutput);
    ASSERT_NE(ps.FindParam("SECOND"), nullptr);
    EXPECT_EQ(ps.FindParam("SECOND")->Index(), 1);
    EXPECT_EQ(ps.FindParam("missing"), nullptr);
    EXPECT_EQ(ps[0].AsString(), "42");
    EXPECT_EQ(ps[1].AsString(), "2.5");
    EXPECT_EQ(ps[2].AsString(), "");
    EXPECT_TRUE(ps[2].IsNull());
    TParams copy(ps);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy[0].AsString(), "42");
    EXPECT_EQ(copy[2].DataType(), TFieldType::ftBlob);
    EXPECT_EQ(copy[1].ParamType(), TParamType::ptOutput);
    EXPECT_EQ(copy[2].Index(), 2);
}

TEST(TSQLConnection, MissingClientLibraryFailsWhenOpened) {
    TSQLConnection c;
    c.VendorLib = "libtav-no-such-client.so.9";
    c.Params.SetValue("Database", "127.0.0.1:/nowhere.fdb");
    try {
        c.Open();
        FAIL() << "opened";
    } catch (const tav::ClientLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("libtav-no-such-client.so.9"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.Connected());
}

TEST(TSQLConnection, LibraryWithoutTheClientFunctionsFailsWhenOpened) {
    TSQLConnection c;
#ifdef _WIN32
    c.VendorLib = "kernel32.dll";
#else
    c.VendorLib = "libm.so.6";
#endif
    try {
        c.Open();
        FAIL() << "opened";
    } catch (const tav::ClientLibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("lacks isc_attach_database"), std::string::npos) << e.what();
    }
}

TEST(TSQLConnection, RefusedConnectionsCarryTheServersText) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "refused", {});
    const struct {
        const char* what;
        std::string location, password, expected;
    } cases[] = {
        {"closed port", server.host + "/1:" + server.dir + "/x.fdb", server.password, "Unable to complete network request"},
        {"missing file", server.Location("no_such_database.fdb"), server.password, "No such file"},
        {"wrong password", db.Location(), server.password + "x", "user name and password are not defined"},
    };
    for (const auto& c : cases) {
        TSQLConnection conn;
        fbtest::ProfileParams(conn, c.location, server.user, c.password);
        try {
            conn.Open();
            ADD_FAILURE() << c.what << ": opened";
        } catch (const tav::ServerError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
            EXPECT_EQ(text.find(server.password), std::string::npos) << c.what;
            EXPECT_STREQ(e.call(), "isc_attach_database") << c.what;
        }
        EXPECT_FALSE(conn.Connected()) << c.what;
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(TSQLConnection, ConnectTimeoutEndsTheWaitForAServerThatNeverAnswers) {
    TAV_REQUIRE_SERVER(server);
    tavtest::SilentServer silent;
    TSQLConnection conn;
    fbtest::ProfileParams(conn, silent.ServerPart() + ":/silent.fdb", server.user, server.password);
    conn.Params.SetValue("ConnectTimeout", "2");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(conn.Open(), tav::ServerError);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(silent.Accepted(), 1);
    // It waited for the answer (nothing refused it), and not the client's three minutes.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 2 + 30.0);
    EXPECT_FALSE(conn.Connected());
}

TEST(TSQLConnection, ConnectTimeoutOtherThanPositiveSecondsIsRefusedBeforeConnecting) {
    TAV_REQUIRE_SERVER(server);
    tavtest::SilentServer silent;
    for (const char* value : {"0", "-1", "ten", "2.5", " 2", "4294967296", "2147483648"}) {
        TSQLConnection conn;
        fbtest::ProfileParams(conn, silent.ServerPart() + ":/silent.fdb", server.user, server.password);
        conn.Params.SetValue("ConnectTimeout", value);
        try {
            conn.Open();
            ADD_FAILURE() << value << ": opened";
        } catch (const tav::ServerError& e) {
            ADD_FAILURE() << value << ": reached the server: " << e.what();
        } catch (const tav::Error& e) {
            EXPECT_NE(std::string(e.what()).find("connect timeout"), std::string::npos) << value << ": " << e.what();
        }
    }
    EXPECT_EQ(silent.Accepted(), 0);
}

// A procedure that keeps the server busy for MS milliseconds, then answers DONE = 1.
const std::string SlowProcedure =
    "create procedure SLOW (MS integer) returns (DONE integer) as "
    "declare variable T timestamp; "
    "begin T = dateadd(:MS millisecond to cast('now' as timestamp)); DONE = 0; "
    "while (cast('now' as timestamp) < T) do DONE = 0; DONE = 1; suspend; end";

TEST(TSQLConnection, ConnectTimeoutDoesNotCutOffASlowStatement) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "slow", {SlowProcedure});
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Params.SetValue("ConnectTimeout", "1");
    conn.Open();
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select DONE from SLOW(2500)");
    const auto start = std::chrono::steady_clock::now();
    ds.Open();
    EXPECT_GE(SecondsSince(start), 2.0);
    EXPECT_EQ(ds.FieldText(0), "1");
    EXPECT_TRUE(conn.Connected());
}

TEST(TSQLConnection, InterruptionStopsARunningStatementAndWhatIsNotBegunYet) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "interrupted", {SlowProcedure});
    auto interruption = std::make_shared<tav::sqlclient::TInterruption>();
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Interruption = interruption;
    conn.Open();
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select DONE from SLOW(60000)");
    // Asked again until the statement has stopped: on a loaded machine the first request may
    // come before the statement has started, when there is nothing to cancel yet.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        while (!stopped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            interruption->Interrupt();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        ds.Open();
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const tav::ServerError& e) {
        EXPECT_TRUE(e.cancelled()) << e.what();  // the cancel it met, so none is left for the next
        EXPECT_FALSE(e.connectionLost()) << e.what();
    }
    stopped = true;
    stopper.join();
    EXPECT_LT(SecondsSince(start), 30.0);  // a bound against waiting the minute out
    EXPECT_TRUE(interruption->CancelTaken());
    conn.Close();

    // Interrupted before it attaches: nothing is begun.
    TSQLConnection later;
    fbtest::ProfileParams(later, db.Location(), server.user, server.password);
    later.Interruption = interruption;
    EXPECT_THROW(later.Open(), tav::Error);
    EXPECT_FALSE(later.Connected());
}

// Not allowed to cancel, an interruption lets the running statement end, asks the server for
// nothing, and still stops what has not begun.
TEST(TSQLConnection, InterruptionWithoutCancelLetsTheRunningStatementEnd) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "notcancelled", {SlowProcedure});
    auto interruption = std::make_shared<tav::sqlclient::TInterruption>();
    interruption->AllowCancel(false);
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Interruption = interruption;
    conn.Open();
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select DONE from SLOW(1500)");
    ds.Prepare();
    std::atomic<bool> stopped{false};
    const fbtest::Monitor monitor{server};
    std::thread stopper([&] {
        // Only once the server runs the statement: then it must run to its end.
        const std::string running = "select count(*) from MON$STATEMENTS s where s.MON$STATE = 1 and "
                                    "s.MON$SQL_TEXT containing 'SLOW'";
        while (!stopped && monitor.Column(db, running).at(0) == "0")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!stopped) {
            interruption->Interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "1");
    EXPECT_TRUE(interruption->Interrupted());  // it came while the statement ran
    stopped = true;
    stopper.join();
    EXPECT_FALSE(interruption->CancelTaken());
    ds.Close();
    ds.SetCommandText("select 1 from RDB$DATABASE");
    EXPECT_THROW(ds.Open(), tav::Error);
}

// An attachment kept between pieces of work holds no transaction in between (whatever
// CommitRetain says), stays attached, and finds out at its next piece of work that the server
// dropped it meanwhile; a statement the server refuses is no lost attachment.
TEST(TSQLConnection, EndWorkLeavesOnlyTheAttachmentAndBeginWorkFindsItDropped) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "endwork", {"create table T (N integer)"});
    const fbtest::Monitor monitor{server};
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Params.SetValue("CommitRetain", "True");
    conn.Open();
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select count(*) from T");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "0");
    EXPECT_EQ(monitor.Transactions(db), 1);
    conn.EndWork();
    EXPECT_TRUE(conn.Connected());
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(monitor.Transactions(db), 0);
    EXPECT_EQ(monitor.Statements(db), std::vector<std::string>{});
    db.Exec("insert into T values (1)");
    conn.BeginWork();
    EXPECT_EQ(monitor.Transactions(db), 1);
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "1");
    conn.EndWork();

    ds.SetCommandText("select nothing from nowhere");
    try {
        ds.Open();
        ADD_FAILURE() << "opened";
    } catch (const tav::ServerError& e) {
        EXPECT_FALSE(e.connectionLost()) << e.what();
        EXPECT_FALSE(e.cancelled()) << e.what();
    }
    conn.EndWork();

    const std::vector<std::string> ids = monitor.AttachmentIds(db);
    ASSERT_EQ(ids.size(), 1u);
    monitor.Drop(db, ids[0]);
    try {
        conn.BeginWork();
        ADD_FAILURE() << "began on a dropped attachment";
    } catch (const tav::ServerError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.what();
    }
}

// Renewed, the work's transaction is committed and the next piece of work has a new one at once:
// it sees what was committed meanwhile, and a plain EndWork then leaves the attachment bare.
TEST(TSQLConnection, EndWorkRenewedCommitsAndBeginsTheNextWorksTransactionAtOnce) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "renew", {"create table T (N integer)"});
    const fbtest::Monitor monitor{server};
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Open();
    conn.EndWork(true);  // nothing begun, nothing to renew
    EXPECT_FALSE(conn.WorkBegun());
    EXPECT_EQ(monitor.Transactions(db), 0);
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select count(*), CURRENT_TRANSACTION from T");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "0");
    const std::string first = ds.FieldText(1);
    conn.EndWork(true);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(conn.WorkBegun());
    EXPECT_EQ(monitor.Transactions(db), 1);
    EXPECT_EQ(monitor.Statements(db), std::vector<std::string>{});
    db.Exec("insert into T values (1)");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "1");
    EXPECT_NE(ds.FieldText(1), first);
    conn.EndWork();
    EXPECT_FALSE(conn.WorkBegun());
    EXPECT_EQ(monitor.Transactions(db), 0);
    EXPECT_TRUE(conn.Connected());
}

#if !defined(_WIN32)
// Linux only: under wine the test bridge hands these attaches to the same Linux client, and its
// barriered rounds once held a run there for minutes.
// The Firebird 3 client, attaching from several threads of one process at the same moment, now
// and then fails an attach with "Invalid clumplet buffer structure" before it reaches the server
// (one to three of these 1,500 when made only once); every one must succeed and read its row.
TEST(TSQLConnection, ConcurrentAttachesFromManyThreadsAllSucceed) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase first(server, "attaches_a", {"create table T (N integer)", "insert into T values (1)"});
    fbtest::TestDatabase second(server, "attaches_b", {"create table T (N integer)", "insert into T values (2)"});
    constexpr int Threads = 10;
    constexpr int Each = 150;
    std::atomic<int> failed{0}, wrong{0};
    std::string firstError;
    std::mutex errorLock;
    std::barrier together(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                const bool a = (t + i) % 2 == 0;
                together.arrive_and_wait();  // the attaches of a round begin at the same moment
                try {
                    TSQLConnection conn;
                    fbtest::ProfileParams(conn, (a ? first : second).Location(), server.user, server.password);
                    conn.Open();
                    TSimpleDataSet ds;
                    ds.SetConnection(&conn);
                    ds.SetCommandText("select N from T");
                    ds.Open();
                    if (ds.FieldText(0) != (a ? "1" : "2")) ++wrong;
                } catch (const std::exception& e) {
                    if (failed++ == 0) {
                        const std::lock_guard<std::mutex> hold(errorLock);
                        firstError = e.what();
                    }
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0) << firstError;
    EXPECT_EQ(wrong, 0);
}
#endif

TEST(TSQLConnection, ReadsRunReadOnlyAndChangesStillCommit) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "readonly", {"create table T (N integer)"});
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Open();
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select MON$READ_ONLY from MON$TRANSACTIONS where MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "1");
    TSQLQuery insert;
    insert.SetConnection(&conn);
    insert.SetSQL("insert into T values (7)");
    insert.ExecSQL();
    TSimpleDataSet count;
    count.SetConnection(&db.Connection());
    count.SetCommandText("select count(*) from T");
    count.Open();
    EXPECT_EQ(count.FieldText(0), "1");
}

TEST(TSQLConnection, RefusedStatementRaisesWithTheStatement) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "refusedsql", {});
    TSimpleDataSet ds;
    ds.SetConnection(&db.Connection());
    ds.SetCommandText("select nothing from nowhere");
    try {
        ds.Open();
        FAIL() << "opened";
    } catch (const tav::ServerError& e) {
        EXPECT_NE(std::string(e.what()).find("NOWHERE"), std::string::npos) << e.what();
        EXPECT_EQ(e.sql(), "select nothing from nowhere");
        EXPECT_NE(e.code(), 0);
        EXPECT_STREQ(e.call(), "isc_dsql_prepare");  // the function that failed is named
    }
    EXPECT_FALSE(ds.Active());
    // The connection is still usable.
    ds.SetCommandText("select 1 from rdb$database");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "1");
}

TEST(TSimpleDataSet, TextFormOfEveryColumnType) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "types",
                            {"create table T (C char(10), V varchar(20), S smallint, I integer, B bigint, "
                             "N numeric(9,2), NB numeric(18,4), F float, D double precision, DT date, TM time, "
                             "TS timestamp, TB blob sub_type 1, BB blob sub_type 0, NUL varchar(5))",
                             std::string(u8"insert into T values ('ab', 'Иван Петров', -12, 2147483647, "
                                         "9007199254740993, -1.05, 12.5, 1.5, 0.1, '29.02.2024', '13:05:09', "
                                         "'31.12.1999 23:59:58', 'Дълъг текст', 'bin', null)"_cp)},
                            3);
    // Dialect 3 has every type; dialect 1 lacks TIME and BIGINT and calls a timestamp DATE.
    db.Connection().Close();
    db.Connection().Params.SetValue("SQLDialect", "3");
    TSimpleDataSet ds;
    ds.SetConnection(&db.Connection());
    ds.SetCommandText("select C, V, S, I, B, N, NB, F, D, DT, TM, TS, TB, BB, NUL from T");
    ds.Open();
    ASSERT_FALSE(ds.IsEmpty());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"C", "ab"}, {"V", std::string(u8"Иван Петров"_cp)}, {"S", "-12"}, {"I", "2147483647"},
        {"B", "9007199254740993"}, {"N", "-1.05"}, {"NB", "12.5000"}, {"F", "1.5"}, {"D", "0.1"},
        {"DT", "29.02.2024"}, {"TM", "13:05:09"}, {"TS", "31.12.1999 23:59:58"},
        {"TB", std::string(u8"Дълъг текст"_cp)}, {"BB", "bin"}, {"NUL", ""},
    };
    ASSERT_EQ(ds.FieldCount(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ds.FieldName(static_cast<int>(i)), expected[i].first);
        EXPECT_EQ(ds.FieldByName(expected[i].first), expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(ds.FieldIsNull(ds.FieldIndex("NUL")));
    EXPECT_FALSE(ds.FieldIsNull(ds.FieldIndex("C")));
    EXPECT_EQ(ds.FieldType(ds.FieldIndex("TB")), TFieldType::ftMemo);
    EXPECT_EQ(ds.FieldType(ds.FieldIndex("BB")), TFieldType::ftBlob);
    EXPECT_EQ(ds.FieldType(ds.FieldIndex("N")), TFieldType::ftBCD);
}

TEST(TSimpleDataSet, CharKeepsItsBlanksWithoutTrimChar) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "chars", {"create table T (C char(5))", "insert into T values ('ab')"});
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    conn.Params.SetValue("Trim Char", "False");
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select C from T");
    ds.Open();
    EXPECT_EQ(ds.FieldText(0), "ab   ");
}

TEST(TSimpleDataSet, OpeningFetchesTheFirstRowOnly) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "fetch", {"create table T (N integer)"});
    for (int i = 1; i <= 5; ++i) db.Exec("insert into T values (" + std::to_string(i) + ")");
    TSimpleDataSet ds;
    ds.SetConnection(&db.Connection());
    ds.SetCommandText("select N from T order by N");
    ds.Open();
    EXPECT_EQ(ds.FetchedCount(), 1);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.MoveBy(2), 2);
    EXPECT_EQ(ds.FieldText(0), "3");
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FetchedCount(), 3);
    EXPECT_EQ(ds.MoveBy(10), 2);
    EXPECT_EQ(ds.FieldText(0), "5");
    EXPECT_EQ(ds.MoveBy(-4), -4);
    EXPECT_EQ(ds.FieldText(0), "1");
    ds.Close();
    ds.SetFetchOnDemand(false);
    ds.Open();
    EXPECT_EQ(ds.FetchedCount(), 5);

    TSimpleDataSet empty;
    empty.SetConnection(&db.Connection());
    empty.SetCommandText("select N from T where N > 100");
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecNo(), 0);
}

TEST(TSQLQuery, NamedParametersAndDirectExecution) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "query", {"create table T (ID integer, NAME varchar(40), DATA blob sub_type 0)"});
    TSQLQuery q;
    q.SetConnection(&db.Connection());
    q.SetSQL("insert into T (ID, NAME, DATA) values (:ID, :Name, :Data)");
    ASSERT_EQ(q.Params().Count(), 3);
    q.Params().ParamByName("id").SetValue(std::int64_t{7});
    q.Params().ParamByName("NAME").SetAsString(std::string(u8"Мария; drop table T"_cp));
    // Longer than one segment each way.
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    q.Params().ParamByName("data").SetAsBlob(bytes);
    q.ExecSQL();
    q.SetSQL("update T set NAME = NAME || '!'");
    q.ExecSQLDirect();

    TSimpleDataSet ds;
    ds.SetConnection(&db.Connection());
    ds.SetCommandText("select ID, NAME, DATA from T where ID = :ID");
    ds.Params().CreateParam(TFieldType::ftInteger, "ID", TParamType::ptInput).SetValue(std::int64_t{7});
    ds.Open();
    ASSERT_FALSE(ds.IsEmpty());
    EXPECT_EQ(ds.FieldText(1), std::string(u8"Мария; drop table T!"_cp));
    EXPECT_EQ(ds.FieldText(2), bytes);
}

TEST(TSQLStoredProc, ParametersFromTheServerAndOutputValues) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "proc",
                            {"create procedure ADDUP (A integer, B varchar(10)) returns (S integer, T varchar(20)) as "
                             "begin S = A + 1; T = B || 'x'; end"});
    TSQLStoredProc p;
    p.SetConnection(&db.Connection());
    p.SetStoredProcName("addup");
    p.Prepare();
    ASSERT_EQ(p.Params().Count(), 4);
    EXPECT_EQ(p.Params()[0].Name(), "A");
    EXPECT_EQ(p.Params()[0].ParamType(), TParamType::ptInput);
    EXPECT_EQ(p.Params()[0].DataType(), TFieldType::ftInteger);
    EXPECT_EQ(p.Params()[3].Name(), "T");
    EXPECT_EQ(p.Params()[3].ParamType(), TParamType::ptOutput);
    EXPECT_EQ(p.Params()[3].DataType(), TFieldType::ftString);
    p.Params()[0].SetValue(std::int64_t{41});
    p.Params()[1].SetAsString("ab");
    p.ExecProc();
    EXPECT_EQ(p.Params()[2].AsString(), "42");
    EXPECT_EQ(p.Params()[3].AsString(), "abx");

    TSQLStoredProc bad;
    bad.SetConnection(&db.Connection());
    bad.SetStoredProcName("ADDUP; drop table X");
    EXPECT_THROW(bad.Prepare(), tav::Error);
    bad.SetStoredProcName("NOSUCHPROC");
    EXPECT_THROW(bad.Prepare(), tav::Error);
}

TEST(TSQLConnection, ExplicitTransactionsEachTheirOwn) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "trans", {"create table T (N integer)"});
    TSQLConnection& c = db.Connection();
    TTransactionDesc first{1, 0, 0, 0}, second{2, 0, 0, 0};
    c.StartTransaction(first);
    c.ExecuteDirect("insert into T values (1)");
    c.StartTransaction(second);
    c.ExecuteDirect("insert into T values (2)");
    EXPECT_TRUE(c.InTransaction());
    c.Rollback(second);
    c.Commit(first);
    EXPECT_FALSE(c.InTransaction());
    c.Commit(first);  // no longer active: nothing happens

    TSQLConnection other;
    fbtest::ProfileParams(other, db.Location(), server.user, server.password);
    TSimpleDataSet ds;
    ds.SetConnection(&other);
    ds.SetCommandText("select N from T");
    ds.SetFetchOnDemand(false);
    ds.Open();
    ASSERT_EQ(ds.FetchedCount(), 1);
    EXPECT_EQ(ds.FieldText(0), "1");
}

// Rows whose blob is read as each row is fetched, in the transaction the dataset was opened in.
fbtest::TestDatabase BlobRows(const fbtest::Server& server) {
    return fbtest::TestDatabase(server, "blobs",
                                {"create table B (N integer, X blob sub_type 1)", "insert into B values (1, 'blob-1')",
                                 "insert into B values (2, 'blob-2')", "insert into B values (3, 'blob-3')"});
}

TEST(TSimpleDataSet, BlobRowsReadInTheirTransactionWhileOthersStartAndEnd) {
    TAV_REQUIRE_SERVER(server);
    auto db = BlobRows(server);
    TSQLConnection& c = db.Connection();
    c.StartTransaction({1, 0, 0, 0});
    c.StartTransaction({2, 0, 0, 0});
    TSimpleDataSet ds;
    ds.SetConnection(&c);
    ds.SetCommandText("select N, X from B order by N");
    ds.Open();  // in transaction 2
    EXPECT_EQ(ds.FieldText(1), "blob-1");
    // Ending an earlier transaction and starting many later ones leave the dataset's own in place.
    c.Commit({1, 0, 0, 0});
    ds.Next();
    EXPECT_EQ(ds.FieldText(1), "blob-2");
    for (int i = 0; i < 20; ++i) c.StartTransaction({100 + i, 0, 0, 0});
    ds.Next();
    EXPECT_EQ(ds.FieldText(1), "blob-3");
}

TEST(TSimpleDataSet, RowsAfterItsTransactionEndedAreRefusedClearly) {
    TAV_REQUIRE_SERVER(server);
    auto db = BlobRows(server);
    TSQLConnection& c = db.Connection();
    c.StartTransaction({1, 0, 0, 0});
    TSimpleDataSet ds;
    ds.SetConnection(&c);
    ds.SetCommandText("select N, X from B order by N");
    ds.Open();
    c.Commit({1, 0, 0, 0});
    for (int i = 0; i < 3; ++i) c.StartTransaction({10 + i, 0, 0, 0});
    try {
        ds.Next();
        FAIL() << "read a row of an ended transaction";
    } catch (const tav::Error& e) {
        EXPECT_NE(std::string(e.what()).find("transaction the statement ran in has ended"), std::string::npos) << e.what();
    }
    // What was fetched before stays readable.
    EXPECT_EQ(ds.FieldText(1), "blob-1");
}

TEST(TSQLConnection, ClosingReleasesTheDatasetsStatements) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "closing", {"create table T (N integer)", "insert into T values (1)",
                                                "insert into T values (2)"});
    TSQLConnection conn;
    fbtest::ProfileParams(conn, db.Location(), server.user, server.password);
    TSimpleDataSet ds;
    ds.SetConnection(&conn);
    ds.SetCommandText("select N from T");
    ds.Open();
    conn.Close();
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(conn.Connected());
    ds.Open();  // reopens the connection
    EXPECT_TRUE(conn.Connected());
    EXPECT_FALSE(ds.IsEmpty());
}

}  // namespace
