#pragma once
// Inside the SQL client only: one transaction of a session's attachment. It begins when it is
// made and rolls back when it goes unless it was committed; a second commit is refused.
#include <string>

#include "platform/sqlclient/Handles.h"

namespace tav::sqlclient::detail {

struct Session;

class Transaction {
public:
    // Starts the transaction with the parameter block on the session's attachment.
    Transaction(Session& session, const std::string& parameters);
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&&) noexcept = default;

    // Commits, keeping the transaction's context where the session says CommitRetain. Raises
    // tav::Error when it was committed already, ServerError when the server refuses.
    void Commit();
    // Commits and ends it, whatever the session says of CommitRetain.
    void CommitAndEnd();
    // For a transaction that only read: ends it and goes on as a new one of the same kind, in
    // one round trip. (The server skips a retaining commit of a transaction that changed
    // nothing, which would go on as the same transaction; the retaining rollback does not.)
    void EndAndRenew();
    // Ends it without its changes now rather than when it goes.
    void Rollback();

    // The client's handle, by address, for the calls that run in the transaction.
    FB_API_HANDLE* slot() { return handle_.slot(); }
    // Ended: committed without retaining, or rolled back.
    bool Ended() const { return !handle_; }

private:
    const ClientApi* api_;
    bool retain_;
    TransactionHandle handle_;
    bool committed_ = false;
};

}  // namespace tav::sqlclient::detail
