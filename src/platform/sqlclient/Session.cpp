#include "platform/sqlclient/Session.h"

#include <algorithm>

namespace tav::sqlclient::detail {

Session::TransactionRef Session::Current() {
    if (InExplicit()) {
        Explicit& latest = explicitTransactions.back();
        return {latest.transaction.slot(), latest.serial};
    }
    if (!own) {
        own.emplace(*this, readTpb);
        ownSerial = ++lastSerial;
    }
    return {own->slot(), ownSerial};
}

FB_API_HANDLE* Session::Find(std::uint64_t serial) {
    if (serial == 0) return nullptr;
    if (own && serial == ownSerial) return own->Ended() ? nullptr : own->slot();
    for (auto& t : explicitTransactions)
        if (t.serial == serial) return t.transaction.Ended() ? nullptr : t.transaction.slot();
    return nullptr;
}

ConnectionClient::~ConnectionClient() { Attach(nullptr); }

void ConnectionClient::Attach(TSQLConnection* connection) {
    if (connection_ == connection) return;
    if (connection_ != nullptr) {
        auto& list = connection_->s_->clients;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    connection_ = connection;
    if (connection_ != nullptr) connection_->s_->clients.push_back(this);
}

}  // namespace tav::sqlclient::detail
