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

private:
    std::string file_, location_;
    tavtest::DatabaseLogin login_;
    tav::sqlclient::TSQLConnection conn_;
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
