#pragma once
// The private Firebird server the tests run against (scripts/firebird-server start prints its
// environment) and databases the tests create on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlclient/SqlClient.h"
#include "support/ServerDatabase.h"

namespace fbtest {

struct Server {
    std::string host, port, user, password, dir;
    // "host/port" as a configuration entry's server part.
    std::string ServerPart() const { return host + "/" + port; }
    std::string Location(const std::string& file) const { return ServerPart() + ":" + dir + "/" + file; }
};

// Why the database tests cannot run here, or empty when they can.
inline std::string MissingServer() {
    const char* port = std::getenv("TAV_FB_PORT");
    if (port == nullptr || *port == '\0')
        return "TAV_FB_PORT is not set: start the test server with scripts/firebird-server start and eval its "
               "output (or set TAV_FB_OPTIONAL=1 to skip the database tests)";
    try {
        tav::sqlclient::RequireClientLibrary("gds32.dll");
    } catch (const std::exception& e) {
        return std::string("the database client library is missing (set TAV_FB_OPTIONAL=1 to skip the database "
                           "tests): ") + e.what();
    }
    return {};
}

inline std::optional<Server> FromEnv() {
    auto get = [](const char* n) { const char* v = std::getenv(n); return std::string(v ? v : ""); };
    if (get("TAV_FB_PORT").empty()) return std::nullopt;
    Server s{get("TAV_FB_HOST"), get("TAV_FB_PORT"), get("TAV_FB_USER"), get("TAV_FB_PASSWORD"), get("TAV_FB_DIR")};
    if (s.host.empty()) s.host = "127.0.0.1";
    return s;
}

inline bool ServerOptional() {
    const char* v = std::getenv("TAV_FB_OPTIONAL");
    return v != nullptr && std::string(v) == "1";
}

// A file name no other test program of this run uses.
inline std::string UniqueFile(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".fdb";
}

// The profile's settings, as the InterBase manager gives them.
inline void ProfileParams(tav::sqlclient::TSQLConnection& c, const std::string& location, const std::string& user,
                          const std::string& password) {
    c.VendorLib = "gds32.dll";
    c.Params.SetValue("Database", location);
    c.Params.SetValue("User_Name", user);
    c.Params.SetValue("Password", password);
    c.Params.SetValue("ServerCharSet", "win1251");
    c.Params.SetValue("SQLDialect", "1");
    c.Params.SetValue("Trim Char", "True");
    c.Params.SetValue("WaitOnLocks", "True");
    c.Params.SetValue("CommitRetain", "False");
    c.Params.SetValue("Interbase TransIsolation", "ReadCommited");
}

// A dialect 1, WIN1251 database created on the server for one test, dropped afterwards; the
// connection is attached to it.
class TestDatabase {
public:
    TestDatabase(const Server& server, const std::string& stem, const std::vector<std::string>& statements,
                 int dialect = 1)
        : file_(UniqueFile(stem)), location_(server.Location(file_)), login_{location_, server.user, server.password} {
        ProfileParams(conn_, location_, server.user, server.password);
        conn_.Params.SetValue("SQLDialect", std::to_string(dialect));
        tavtest::CreateDatabase(login_, dialect);
        try {
            conn_.Open();
            for (const auto& s : statements) conn_.ExecuteDirect(s);
        } catch (...) {
            conn_.Close();
            tavtest::DropDatabase(login_);
            throw;
        }
    }
    ~TestDatabase() {
        try {
            conn_.Close();
            tavtest::DropDatabase(login_);
        } catch (...) {
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Location() const { return location_; }
    tav::sqlclient::TSQLConnection& Connection() { return conn_; }
    void Exec(const std::string& sql) { conn_.ExecuteDirect(sql); }
    // The attachment this object holds to its database.
    const std::string& OwnAttachment() {
        if (ownAttachment_.empty()) {
            tav::sqlclient::TSimpleDataSet ds;
            ds.SetConnection(&conn_);
            ds.SetCommandText("select CURRENT_CONNECTION from RDB$DATABASE");
            ds.Open();
            ownAttachment_ = ds.FieldText(0);
        }
        return ownAttachment_;
    }

private:
    std::string file_, location_;
    tavtest::DatabaseLogin login_;
    tav::sqlclient::TSQLConnection conn_;
    std::string ownAttachment_;
};

// What the server's monitoring tables say of a test database: its user attachments other than the
// monitor's own and the TestDatabase's. Each question has an attachment and so a transaction of its
// own, since the tables are a snapshot per transaction. The test databases are the test program's
// own (their names carry its process id), so every attachment counted is the program's.
struct Monitor {
    const Server& server;

    std::vector<std::string> Column(TestDatabase& db, const std::string& sql) const {
        tav::sqlclient::TSQLConnection c;
        ProfileParams(c, db.Location(), server.user, server.password);
        tav::sqlclient::TSimpleDataSet ds;
        ds.SetConnection(&c);
        ds.SetCommandText(sql);
        ds.SetFetchOnDemand(false);
        ds.Open();
        std::vector<std::string> values;
        for (ds.First(); !ds.Eof(); ds.Next()) values.push_back(ds.FieldText(0));
        return values;
    }
    // The condition on MON$ATTACHMENTS a. The process id the server records is the client's idea
    // of it, which under wine is not the program's getpid(): the attachment ids tell them apart.
    static std::string Others(TestDatabase& db) {
        return " a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION and a.MON$SYSTEM_FLAG = 0 and a.MON$ATTACHMENT_ID <> " +
               db.OwnAttachment();
    }
    int Attachments(TestDatabase& db) const { return static_cast<int>(AttachmentIds(db).size()); }
    std::vector<std::string> AttachmentIds(TestDatabase& db) const {
        return Column(db, "select a.MON$ATTACHMENT_ID from MON$ATTACHMENTS a where" + Others(db));
    }
    // Their transactions and their statements the server still holds, prepared or running.
    int Transactions(TestDatabase& db) const {
        return std::stoi(Column(db, "select count(*) from MON$TRANSACTIONS t join MON$ATTACHMENTS a on "
                                    "a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID where" + Others(db)).at(0));
    }
    std::vector<std::string> Statements(TestDatabase& db) const {
        return Column(db, "select s.MON$SQL_TEXT from MON$STATEMENTS s join MON$ATTACHMENTS a on "
                          "a.MON$ATTACHMENT_ID = s.MON$ATTACHMENT_ID where s.MON$SQL_TEXT is not null and" + Others(db));
    }
    // Ends an attachment as an administrator does: the server drops it, and its client meets a
    // dropped connection at its next request.
    void Drop(TestDatabase& db, const std::string& attachment) const {
        tav::sqlclient::TSQLConnection c;
        ProfileParams(c, db.Location(), server.user, server.password);
        c.Open();
        c.ExecuteDirect("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + attachment);
    }
};

}  // namespace fbtest

// Fails (or, with TAV_FB_OPTIONAL=1, skips) the test when no server was started for it.
#define TAV_REQUIRE_SERVER(var)                                                  \
    if (const std::string why = fbtest::MissingServer(); !why.empty()) {         \
        if (fbtest::ServerOptional()) GTEST_SKIP() << why;                       \
        FAIL() << why;                                                           \
    }                                                                            \
    const auto var##Env = fbtest::FromEnv();                                     \
    const fbtest::Server& var = *var##Env
