// The transaction under every statement of the connection, on the test server: it begins when it
// is made, rolls back when it goes unless it was committed, and refuses a second commit.
#include "platform/sqlclient/Transaction.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "platform/sqlclient/FbTestEnv.h"
#include "platform/sqlclient/Session.h"

namespace {

using tav::sqlclient::TSimpleDataSet;
using tav::sqlclient::detail::Session;
using tav::sqlclient::detail::Transaction;

int Rows(fbtest::TestDatabase& db) {
    TSimpleDataSet ds;
    ds.SetConnection(&db.Connection());
    ds.SetCommandText("select count(*) from T");
    ds.Open();
    return std::stoi(ds.FieldText(0));
}

void Insert(Session& s, Transaction& t, int n) {
    const std::string sql = "insert into T values (" + std::to_string(n) + ")";
    TAV_IB_CALL(s.Api(), sql, isc_dsql_execute_immediate, s.db.slot(), t.slot(), 0, sql.c_str(),
                static_cast<unsigned short>(s.dialect), nullptr);
}

TEST(Transaction, WhatWasNotCommittedIsRolledBackWhenItGoes) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "transaction", {"create table T (N integer)"});
    Session& s = db.Connection().session();
    {
        Transaction t(s, s.tpb);
        EXPECT_FALSE(t.Ended());
        Insert(s, t, 1);
    }
    EXPECT_EQ(Rows(db), 0);
    Transaction rolledBack(s, s.tpb);
    Insert(s, rolledBack, 2);
    rolledBack.Rollback();
    EXPECT_TRUE(rolledBack.Ended());
    EXPECT_THROW(rolledBack.Commit(), tav::Error);
    EXPECT_EQ(Rows(db), 0);
}

TEST(Transaction, CommitsOnceAndRefusesASecondCommit) {
    TAV_REQUIRE_SERVER(server);
    fbtest::TestDatabase db(server, "transaction", {"create table T (N integer)"});
    Session& s = db.Connection().session();
    for (const bool retain : {false, true}) {
        s.commitRetain = retain;
        Transaction t(s, s.tpb);
        Insert(s, t, 1);
        t.Commit();
        // Committed retaining, the transaction goes on: what it does after is not committed.
        EXPECT_EQ(t.Ended(), !retain) << retain;
        EXPECT_THROW(t.Commit(), tav::Error) << retain;
        if (retain) Insert(s, t, 2);
    }
    EXPECT_EQ(Rows(db), 2);
}

}  // namespace
