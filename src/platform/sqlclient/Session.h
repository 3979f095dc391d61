#pragma once
// Inside the SQL client only: a connection's attachment, its own transaction and the numbered
// explicit ones, and the settings its statements run with.
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sqlclient/Handles.h"
#include "platform/sqlclient/SqlClient.h"
#include "platform/sqlclient/Transaction.h"

namespace tav::sqlclient::detail {

struct Session {
    std::shared_ptr<const ClientApi> api;
    AttachmentHandle db;
    // The connection's own transaction for statements outside an explicit one.
    std::optional<Transaction> own;
    std::uint64_t ownSerial = 0;
    // A list: cursors find their transaction by serial, and starting or ending another one
    // must not move a handle under a call that is using it.
    struct Explicit {
        std::int32_t id;
        std::uint64_t serial;
        Transaction transaction;
    };
    std::list<Explicit> explicitTransactions;
    std::uint64_t lastSerial = 0;
    std::vector<ConnectionClient*> clients;
    int dialect = 3;
    bool commitRetain = false;
    bool trimChar = false;
    std::string tpb;      // explicit and short transactions
    std::string readTpb;  // the connection's own one, which only reads

    const ClientApi& Api() const { return *api; }
    bool Connected() const { return api && static_cast<bool>(db); }
    void RequireConnected() const {
        if (!Connected()) throw Error("The database connection is not open");
    }

    bool InExplicit() const { return !explicitTransactions.empty(); }
    struct TransactionRef {
        FB_API_HANDLE* handle;
        std::uint64_t serial;  // never reused, so an ended transaction is never found again
    };
    // The latest explicit transaction, or the connection's own one, started when needed.
    TransactionRef Current();
    // The transaction of that serial while it is still active, otherwise nullptr.
    FB_API_HANDLE* Find(std::uint64_t serial);
};

}  // namespace tav::sqlclient::detail
