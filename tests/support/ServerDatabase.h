#pragma once
// Databases the tests and the benchmarks create on the test server (or as a local file of the
// embedded engine) and drop again. The library never creates or drops a database, so this is
// done here, on the client API itself, through the client the library loads for gds32.dll.
#include <string>

namespace tavtest {

struct DatabaseLogin {
    std::string location;  // "server:path" or "server/port:path"; ":path" for a local file
    std::string user;
    std::string password;
};

// Creates the database in that dialect with page size 4096 and the default character set.
// Raises std::runtime_error with the server's text.
void CreateDatabase(const DatabaseLogin& login, int dialect, const std::string& characterSet = "WIN1251");

// Attaches to the database and drops it. Raises std::runtime_error with the server's text.
void DropDatabase(const DatabaseLogin& login);

}  // namespace tavtest
