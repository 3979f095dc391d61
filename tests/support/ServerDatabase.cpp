#include "support/ServerDatabase.h"

#include <ibase.h>

#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/os/DynamicLibrary.h"
#include "platform/sqlclient/ClientLibrary.h"

namespace tavtest {
namespace {

// The calls a database's creation and drop need, from the first candidate client that has them.
struct Client {
    std::unique_ptr<tav::os::DynamicLibrary> library;
    decltype(&::isc_attach_database) attach = nullptr;
    decltype(&::isc_detach_database) detach = nullptr;
    decltype(&::isc_drop_database) drop = nullptr;
    decltype(&::isc_dsql_execute_immediate) executeImmediate = nullptr;
    decltype(&::fb_interpret) interpret = nullptr;

    template <class F>
    void Resolve(F& f, const char* name) {
        f = reinterpret_cast<F>(library->Symbol(name));
        if (f == nullptr) throw std::runtime_error(library->Name() + " lacks " + name);
    }
};

const Client& TheClient() {
    static const Client client = [] {
        std::string reasons;
        for (const std::string& name : tav::sqlclient::ClientLibraryCandidates("gds32.dll")) {
            try {
                Client c;
                c.library = std::make_unique<tav::os::DynamicLibrary>(name);
                c.Resolve(c.attach, "isc_attach_database");
                c.Resolve(c.detach, "isc_detach_database");
                c.Resolve(c.drop, "isc_drop_database");
                c.Resolve(c.executeImmediate, "isc_dsql_execute_immediate");
                c.Resolve(c.interpret, "fb_interpret");
                return c;
            } catch (const std::exception& e) {
                reasons += std::string(reasons.empty() ? "" : "; ") + e.what();
            }
        }
        throw std::runtime_error("no database client for the test databases: " + reasons);
    }();
    return client;
}

void Check(const Client& client, const ISC_STATUS* status, const std::string& what) {
    if (status[0] != 1 || status[1] == 0) return;
    std::string text = what;
    char line[1024];
    const ISC_STATUS* p = status;
    while (client.interpret(line, sizeof line, &p) > 0) text += std::string("\n") + line;
    throw std::runtime_error(text);
}

// An empty server part names a file the embedded engine opens.
std::string FileOf(const std::string& location) {
    return !location.empty() && location[0] == ':' ? location.substr(1) : location;
}

std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

void AppendDpb(std::string& dpb, char tag, std::string_view value) {
    dpb += tag;
    dpb += static_cast<char>(value.size());
    dpb.append(value);
}

}  // namespace

void CreateDatabase(const DatabaseLogin& login, int dialect, const std::string& characterSet) {
    for (char c : characterSet)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            throw std::invalid_argument("not a character set name: " + characterSet);
    const Client& client = TheClient();
    const std::string sql = "CREATE DATABASE " + Quoted(FileOf(login.location)) + " USER " + Quoted(login.user) +
                            " PASSWORD " + Quoted(login.password) + " PAGE_SIZE 4096 DEFAULT CHARACTER SET " +
                            characterSet;
    ISC_STATUS_ARRAY status{};
    isc_db_handle db{};
    isc_tr_handle tr{};
    client.executeImmediate(status, &db, &tr, 0, sql.c_str(), static_cast<unsigned short>(dialect), nullptr);
    // The statement holds the password: the error names the database only.
    Check(client, status, "Cannot create " + login.location);
    client.detach(status, &db);
    Check(client, status, "Cannot detach from " + login.location);
}

void DropDatabase(const DatabaseLogin& login) {
    const Client& client = TheClient();
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    AppendDpb(dpb, isc_dpb_user_name, login.user);
    AppendDpb(dpb, isc_dpb_password, login.password);
    const std::string file = FileOf(login.location);
    ISC_STATUS_ARRAY status{};
    isc_db_handle db{};
    client.attach(status, 0, file.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    Check(client, status, "Cannot attach to " + login.location);
    client.drop(status, &db);
    Check(client, status, "Cannot drop " + login.location);
}

}  // namespace tavtest
