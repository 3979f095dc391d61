/*
 * Runs one transaction through the client's function table. Ending it empties the handle, which is
 * what Ended() reads, while the retaining calls keep the handle live. So committed_ records
 * separately that a commit went through, and EndAndRenew clears it to let Commit run again.
 */
#include "platform/sqlclient/Transaction.h"

#include "platform/sqlclient/Session.h"

namespace tav::sqlclient::detail {

namespace {

// The layout the client expects for each database of isc_start_multiple.
struct TransactionBlock {
    FB_API_HANDLE* database;
    long tpbLength;
    const char* tpb;
};

const ClientApi& ApiOf(const Session& session) {
    session.RequireConnected();
    return session.Api();
}

}  // namespace

// api_ is declared before handle_, so it is already set when the handle is built from it.
Transaction::Transaction(Session& session, const std::string& parameters)
    : api_(&ApiOf(session)), retain_(session.commitRetain), handle_(api_) {
    TransactionBlock block{session.db.slot(), static_cast<long>(parameters.size()), parameters.data()};
    TAV_IB_CALL(*api_, std::string_view(), isc_start_multiple, handle_.put(), 1, &block);
}

void Transaction::Commit() {
    // Tested before Ended(): a plain commit empties the handle too, and would otherwise be
    // reported as a rollback.
    if (committed_) throw Error("The transaction has been committed already");
    if (Ended()) throw Error("The transaction has been rolled back");
    if (retain_) {
        TAV_IB_CALL(*api_, std::string_view(), isc_commit_retaining, handle_.slot());
    } else {
        TAV_IB_CALL(*api_, std::string_view(), isc_commit_transaction, handle_.slot());
    }
    committed_ = true;
}

void Transaction::CommitAndEnd() {
    // committed_ is not tested, because after a retaining commit the handle is still live and can
    // be ended here.
    if (Ended()) throw Error("The transaction has been rolled back");
    TAV_IB_CALL(*api_, std::string_view(), isc_commit_transaction, handle_.slot());
    committed_ = true;
}

void Transaction::EndAndRenew() {
    if (Ended()) throw Error("The transaction has been rolled back");
    TAV_IB_CALL(*api_, std::string_view(), isc_rollback_retaining, handle_.slot());
    committed_ = false;  // the new one is still to commit
}

void Transaction::Rollback() {
    if (Ended()) return;
    TAV_IB_CALL(*api_, std::string_view(), isc_rollback_transaction, handle_.slot());
}

}  // namespace tav::sqlclient::detail
