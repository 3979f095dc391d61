#pragma once
// Deployment folders for the end-to-end tests: TavCfg.ini sections and the documents database.
#include <memory>
#include <string>
#include <vector>

#include "db/pwdconsts.h"
#include "platform/sqlclient/FbTestEnv.h"

namespace tavtest {

inline const std::string CorespTable =
    "create table CORESP (COR_EGN varchar(13), COR_NAME varchar(200), COR_CITY varchar(200), "
    "COR_ADDR varchar(250), COR_PHONE varchar(50), COR_MOBPHONE varchar(50), COR_EMAIL varchar(50), "
    "COR_PASPDATA varchar(20), COR_MOLNAME varchar(250), COR_PCODE varchar(10))";

inline const std::string PersonsTable =
    "create table PERSONS (PER_ID integer, PER_EGN varchar(13), PER_NAME varchar(200), PER_NM varchar(200), "
    "PER_ADDR varchar(250), PER_TELEFON varchar(50), PER_EMAIL varchar(50), PER_PDATA varchar(20), "
    "PER_PK varchar(10), PER_MOL integer)";

// The suite's server and a documents database on it holding the CORESP rows; both stay empty
// when no server was started, which the tests report through TAV_REQUIRE_SUITE_SERVER.
struct DocumentsOnServer {
    std::unique_ptr<fbtest::Server> server;
    std::unique_ptr<fbtest::TestDatabase> docs;

    void Start(const std::string& stem, const std::vector<std::string>& inserts) {
        auto env = fbtest::FromEnv();
        if (!env) return;
        server = std::make_unique<fbtest::Server>(*env);
        std::vector<std::string> statements{CorespTable};
        statements.insert(statements.end(), inserts.begin(), inserts.end());
        docs = std::make_unique<fbtest::TestDatabase>(*server, stem, statements);
    }
    void Stop() {
        docs.reset();
        server.reset();
    }
};

// [Common] with the taxes register's folder and the server's log-in, enciphered.
inline std::string CommonSection(const std::string& taxesDir, const fbtest::Server& server) {
    const std::string key = "e2e-key";
    return "[Common]\r\nDefDBDir=" + taxesDir + "\r\nCredentialKey=" + key +
           "\r\nEncodedUserName=" + tav::db::EncodeCredential(key, server.user) +
           "\r\nEncodedPassword=" + tav::db::EncodeCredential(key, server.password) + "\r\n";
}

// A database section ([Documents] or [Properties]) listing the locations ("server:path") in order.
inline std::string DatabaseSection(const std::string& section, const std::vector<std::string>& locations) {
    std::string s = "[" + section + "]\r\nNumber=" + std::to_string(locations.size()) + "\r\n";
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::size_t colon = locations[i].find(':');
        s += "DBN" + n + "=DB" + n + "\r\nCaption" + n + "=db" + n + "\r\nServIP" + n + "=" +
             locations[i].substr(0, colon) + "\r\nBaseName" + n + "=" + locations[i].substr(colon + 1) + "\r\n";
    }
    return s;
}

inline std::string DocumentsSection(const std::vector<std::string>& locations) {
    return DatabaseSection("Documents", locations);
}

// Fails (or skips with TAV_FB_OPTIONAL=1) a test whose suite found no server.
#define TAV_REQUIRE_SUITE_SERVER(ptr)                                                                \
    if (!(ptr)) {                                                                                    \
        if (fbtest::ServerOptional()) GTEST_SKIP() << "TAV_FB_PORT is not set and TAV_FB_OPTIONAL=1"; \
        FAIL() << "TAV_FB_PORT is not set: start the test server with scripts/firebird-server start"; \
    }

}  // namespace tavtest
