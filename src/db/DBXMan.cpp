#include "db/DBXMan.h"

#include <charconv>
#include <utility>

#include "log/ODSLog.h"
#include "platform/Error.h"
#include "platform/data/Text.h"

namespace tav::db {

namespace {

// The handled operations: errors are recorded and logged, then passed on or turned into the
// operation's failure value.
template <class Result, class Body>
Result Handled(tDBXMan& man, Result failure, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        man.HandleError(e);
        return failure;
    }
}

}  // namespace

void tDBXMan::Create(const std::string& Database, const std::string& UserName, const std::string& Password,
                     int ConnectTimeout, std::shared_ptr<sqlclient::TInterruption> Interruption) {
    DataSets.clear();
    Connection = std::make_unique<TSQLConnection>();
    Connection->Interruption = std::move(Interruption);
    {
        std::unique_ptr<data::TStringList> L = GetConnectionParams();
        Connection->ConnectionName = L->Value("ConnectionName");
        Connection->DriverName = L->Value("DriverName");
        Connection->GetDriverFunc = L->Value("GetDriverFunc");
        Connection->LibraryName = L->Value("LibraryName");
        Connection->VendorLib = L->Value("VendorLib");
        Connection->LoginPrompt = false;
        Connection->Params = *L;
    }
    Connection->Params.SetValue("Database", Database);
    Connection->Params.SetValue("User_Name", UserName);
    Connection->Params.SetValue("Password", Password);
    if (ConnectTimeout > 0) Connection->Params.SetValue("ConnectTimeout", std::to_string(ConnectTimeout));
    Transactions.clear();
    TransactionCounter = 0;
    Connection->Open();
}

tDBXMan::~tDBXMan() {
    try {
        CloseAll();
    } catch (...) {
        // Freeing goes on whatever closing met: nothing may leave a destructor.
    }
    for (auto& entry : DataSets) {
        entry.ClientDataSet.reset();
        entry.Query.reset();
    }
    DataSets.clear();
    Transactions.clear();
    Connection.reset();
}

TSimpleDataSet* tDBXMan::FindClientDataSet(const std::string& Name, bool MustExist) {
    for (auto& entry : DataSets)
        if (entry.ClientDataSet && entry.Name == Name) return entry.ClientDataSet.get();
    if (MustExist) throw Error(Name + "dateset not found!");
    TDataSetEntry entry;
    entry.Name = Name;
    entry.ClientDataSet = std::make_unique<TSimpleDataSet>();
    entry.ClientDataSet->SetConnection(Connection.get());
    DataSets.push_back(std::move(entry));
    return DataSets.back().ClientDataSet.get();
}

TSQLQuery* tDBXMan::FindQuery(const std::string& Name) {
    for (auto& entry : DataSets)
        if (entry.Query && entry.Name == Name) return entry.Query.get();
    TDataSetEntry entry;
    entry.Name = Name;
    entry.Query = std::make_unique<TSQLQuery>();
    entry.Query->SetConnection(Connection.get());
    DataSets.push_back(std::move(entry));
    return DataSets.back().Query.get();
}

void tDBXMan::ReportError(const std::string& Place, const std::string& Message) {
    FLastError = Message;
    log::LogPair("Exception in : " + Place, Message);
}

void tDBXMan::HandleError(const std::exception& E) {
    ReportError(" ", E.what());
    if (RaiseErrors) throw;
}

TSimpleDataSet* tDBXMan::GetDataSet(const std::string& Name, const std::string& SQL, bool Open, bool FetchAll) {
    return Handled<TSimpleDataSet*>(*this, nullptr, [&] {
        TSimpleDataSet* ds = FindClientDataSet(Name, false);
        ds->Close();
        ds->SetCommandText(SQL);
        ds->SetCommandType(sqlclient::TCommandType::ctQuery);
        if (Open) ds->Open();
        ds->SetFetchOnDemand(!FetchAll);
        return ds;
    });
}

TSimpleDataSet* tDBXMan::PrepareDataSet(const std::string& Name, const std::string& SQL) {
    TSimpleDataSet* ds = GetDataSet(Name, SQL, false, false);
    if (ds == nullptr) return nullptr;
    return Handled<TSimpleDataSet*>(*this, nullptr, [&] {
        ds->Prepare();
        return ds;
    });
}

TSimpleDataSet* tDBXMan::ReopenDataSet(const std::string& Name) {
    return Handled<TSimpleDataSet*>(*this, nullptr, [&] {
        TSimpleDataSet* ds = FindClientDataSet(Name, false);
        ds->Close();
        ds->Open();
        return ds;
    });
}

TSimpleDataSet* tDBXMan::GetDataSetWithParams(const std::string& Name, const std::string& SQL, const TParams& Params,
                                              bool Open, bool FetchAll) {
    return Handled<TSimpleDataSet*>(*this, nullptr, [&] {
        TSimpleDataSet* ds = FindClientDataSet(Name, false);
        ds->Close();
        ds->SetCommandText(SQL);
        ds->SetCommandType(sqlclient::TCommandType::ctQuery);
        CopyParamDefs(Params, ds->Params());
        if (Open) ds->Open();
        ds->SetFetchOnDemand(!FetchAll);
        return ds;
    });
}

TSimpleDataSet* tDBXMan::RepositionDataSet(const std::string& Name) {
    return Handled<TSimpleDataSet*>(*this, nullptr, [&] {
        TSimpleDataSet* ds = FindClientDataSet(Name, false);
        const int n = ds->RecNo();
        ds->Open();
        ds->MoveBy(n);
        return ds;
    });
}

bool tDBXMan::ExecSQLDirect(const std::string& Name, const std::string& SQL) {
    return Handled<bool>(*this, false, [&] {
        if (log::LogEnabled) log::LogMessage(SQL);
        TSQLQuery* q = FindQuery(Name);
        q->Close();
        q->SetSQL(SQL);
        q->ExecSQLDirect();
        return true;
    });
}

bool tDBXMan::ExecSQLParams(const std::string& Name, const std::string& SQL, TParams& Params) {
    return Handled<bool>(*this, false, [&] {
        TSQLQuery* q = FindQuery(Name);
        q->Close();
        q->SetSQL(SQL);
        CopyParamValues(Params, q->Params());
        q->ExecSQL();
        CopyParamValues(q->Params(), Params);
        return true;
    });
}

bool tDBXMan::ExecProc(const std::string& ProcName, TParams& Params) {
    return Handled<bool>(*this, false, [&] {
        sqlclient::TSQLStoredProc proc;
        proc.SetConnection(Connection.get());
        proc.SetStoredProcName(ProcName);
        proc.Prepare();
        CopyParamValues(Params, proc.Params());
        proc.ExecProc();
        CopyParamValues(proc.Params(), Params);
        return true;
    });
}

std::unique_ptr<TParams> tDBXMan::GetProcParams(const std::string& ProcName) {
    sqlclient::TSQLStoredProc proc;
    proc.SetConnection(Connection.get());
    proc.SetStoredProcName(ProcName);
    proc.Prepare();
    auto result = std::make_unique<TParams>();
    CopyParamDefs(proc.Params(), *result);
    return result;
}

std::unique_ptr<TParams> tDBXMan::GetQueryParams(const std::string& SQL) {
    TSQLQuery q;
    q.SetConnection(Connection.get());
    q.SetSQL(SQL);
    q.Prepare();
    return std::make_unique<TParams>(q.Params());
}

void tDBXMan::GetDataSetSQL(const std::string& Name, std::string& SQL) { SQL = FindClientDataSet(Name, false)->CommandText(); }

void tDBXMan::CloseDataSet(const data::TDataSet* DataSet) {
    for (auto& entry : DataSets)
        if (entry.ClientDataSet && entry.ClientDataSet.get() == DataSet) entry.ClientDataSet->Close();
}

void tDBXMan::CloseDataSetByName(const std::string& Name) { FindClientDataSet(Name, false)->Close(); }

void tDBXMan::FreeDataSet(const std::string& Name) {
    std::erase_if(DataSets, [&](const TDataSetEntry& e) { return e.ClientDataSet && text::SameTextAscii(e.Name, Name); });
}

bool tDBXMan::StartTransaction() {
    ++TransactionCounter;
    const std::int32_t n = TransactionCounter;
    return Handled<bool>(*this, false, [&] {
        auto desc = std::make_unique<TTransactionDesc>();
        desc->TransactionID = n;
        desc->GlobalID = 0;
        desc->IsolationLevel = 0;
        desc->CustomIsolation = 0;
        Connection->StartTransaction(*desc);
        Transactions.emplace_back(std::to_string(n), std::move(desc));
        return n > 0;
    });
}

// The ending path carries the number as a 16-bit signed value, as the descriptor interface did:
// numbers above 32767 are never found again.
void tDBXMan::Commit() { EndTransaction(static_cast<std::int16_t>(TransactionCounter & 0xFFFF), true); }
void tDBXMan::Rollback() { EndTransaction(static_cast<std::int16_t>(TransactionCounter & 0xFFFF), false); }

void tDBXMan::EndTransaction(std::int16_t N, bool DoCommit) {
    if (!Connection || !Connection->Connected() || !Connection->InTransaction()) return;
    const std::string key = std::to_string(N);
    for (auto it = Transactions.begin(); it != Transactions.end(); ++it) {
        if (it->first != key) continue;
        if (DoCommit) {
            Connection->Commit(*it->second);
        } else {
            Connection->Rollback(*it->second);
        }
        Transactions.erase(it);
        return;
    }
}

bool tDBXMan::Connect() {
    return Handled<bool>(*this, false, [&] {
        Connection->Open();
        return true;
    });
}

void tDBXMan::CloseAll() {
    std::vector<std::string> numbers;
    for (const auto& t : Transactions) numbers.push_back(t.first);
    for (const auto& text : numbers) {
        int value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) value = 0;
        EndTransaction(static_cast<std::int16_t>(value & 0xFFFF), true);
    }
    for (auto& entry : DataSets) {
        if (entry.ClientDataSet) entry.ClientDataSet->Close();
        if (entry.Query) entry.Query->Close();
    }
    if (Connection) Connection->Close();
}

TSQLConnection& tDBXMan::GetConnection() { return *Connection; }

bool tDBXMan::ExecQuery(const std::string& Name) {
    return Handled<bool>(*this, false, [&] {
        FindQuery(Name)->ExecSQL();
        return true;
    });
}

TParams* tDBXMan::GetParams(const std::string& Name) {
    return Handled<TParams*>(*this, nullptr, [&] { return &FindClientDataSet(Name, false)->Params(); });
}

bool tDBXMan::LinkDataSource(const std::string& Name, data::TDataSource& DataSource) {
    return Handled<bool>(*this, false, [&] {
        DataSource.DataSet = FindClientDataSet(Name, true);
        return true;
    });
}

bool tDBXMan::OpenDataSet(const std::string& Name) {
    return Handled<bool>(*this, false, [&] {
        FindClientDataSet(Name, false)->Open();
        return true;
    });
}

}  // namespace tav::db
