#pragma once
// The database manager over one SQL connection; a profile subclass supplies the settings.
#include <cstdint>
#include <exception>

#include "db/DBBaseMan.h"

namespace tav::db {

using sqlclient::TTransactionDesc;

class tDBXMan : public TDBBaseMan {
public:
    ~tDBXMan() override;

    TSimpleDataSet* GetDataSet(const std::string& Name, const std::string& SQL, bool Open, bool FetchAll) override;
    TSimpleDataSet* ReopenDataSet(const std::string& Name) override;
    TSimpleDataSet* GetDataSetWithParams(const std::string& Name, const std::string& SQL, const TParams& Params,
                                         bool Open, bool FetchAll) override;
    TSimpleDataSet* RepositionDataSet(const std::string& Name) override;
    bool ExecSQLDirect(const std::string& Name, const std::string& SQL) override;
    bool ExecSQLParams(const std::string& Name, const std::string& SQL, TParams& Params) override;
    bool ExecProc(const std::string& ProcName, TParams& Params) override;
    std::unique_ptr<TParams> GetProcParams(const std::string& ProcName) override;
    std::unique_ptr<TParams> GetQueryParams(const std::string& SQL) override;
    void GetDataSetSQL(const std::string& Name, std::string& SQL) override;
    void CloseDataSet(const data::TDataSet* DataSet) override;
    void CloseDataSetByName(const std::string& Name) override;
    void FreeDataSet(const std::string& Name) override;
    bool StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool Connect() override;
    void CloseAll() override;
    TSQLConnection& GetConnection() override;
    bool ExecQuery(const std::string& Name) override;
    TParams* GetParams(const std::string& Name) override;
    bool LinkDataSource(const std::string& Name, data::TDataSource& DataSource) override;
    bool OpenDataSet(const std::string& Name) override;
    // The profile's connection settings, one name=value line each; the caller owns the list.
    virtual std::unique_ptr<data::TStringList> GetConnectionParams() = 0;

    // GetDataSet without opening it, the statement prepared on the server: OpenDataSet then only
    // runs it.
    TSimpleDataSet* PrepareDataSet(const std::string& Name, const std::string& SQL);

    TSimpleDataSet* FindClientDataSet(const std::string& Name, bool MustExist);
    TSQLQuery* FindQuery(const std::string& Name);
    void EndTransaction(std::int16_t N, bool DoCommit);
    void ReportError(const std::string& Place, const std::string& Message);
    // Records and logs the error being handled; rethrows it when RaiseErrors is on.
    void HandleError(const std::exception& E);

    std::int32_t TransactionCount() const { return static_cast<std::int32_t>(Transactions.size()); }
    const std::vector<TDataSetEntry>& Registry() const { return DataSets; }

protected:
    // Builds and opens the connection; a failure to connect leaves the constructor.
    // Call from the profile's constructor, where GetConnectionParams has its body.
    // ConnectTimeout, in seconds, bounds the wait for the server's answer to the attachment;
    // 0 leaves it to the client.
    tDBXMan() = default;
    void Create(const std::string& Database, const std::string& UserName, const std::string& Password,
                int ConnectTimeout = 0, std::shared_ptr<sqlclient::TInterruption> Interruption = nullptr);

    std::unique_ptr<TSQLConnection> Connection;
    std::int32_t TransactionCounter = 0;
    std::vector<std::pair<std::string, std::unique_ptr<TTransactionDesc>>> Transactions;
};

}  // namespace tav::db
