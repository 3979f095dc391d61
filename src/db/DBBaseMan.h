#pragma once
// The database manager's interface: named datasets over one connection, statements with
// parameters, stored procedures and numbered transactions.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/TDataSource.h"
#include "platform/data/TStringList.h"
#include "platform/sqlclient/SqlClient.h"

namespace tav::db {

using sqlclient::TParams;
using sqlclient::TSimpleDataSet;
using sqlclient::TSQLConnection;
using sqlclient::TSQLQuery;

// One registered dataset: a client dataset or an SQL query, owned by the manager.
struct TDataSetEntry {
    std::string Name;
    std::unique_ptr<TSimpleDataSet> ClientDataSet;
    std::unique_ptr<TSQLQuery> Query;
};

class TDBBaseMan {
public:
    virtual ~TDBBaseMan();

    // In slot order.
    virtual void SetDialectTexts() = 0;
    virtual TSimpleDataSet* GetDataSet(const std::string& Name, const std::string& SQL, bool Open, bool FetchAll) = 0;
    virtual TSimpleDataSet* ReopenDataSet(const std::string& Name) = 0;
    virtual TSimpleDataSet* GetDataSetWithParams(const std::string& Name, const std::string& SQL, const TParams& Params,
                                                 bool Open, bool FetchAll) = 0;
    virtual TSimpleDataSet* RepositionDataSet(const std::string& Name) = 0;
    virtual bool ExecSQLDirect(const std::string& Name, const std::string& SQL) = 0;
    virtual bool ExecSQLParams(const std::string& Name, const std::string& SQL, TParams& Params) = 0;
    virtual bool ExecProc(const std::string& ProcName, TParams& Params) = 0;
    virtual std::unique_ptr<TParams> GetProcParams(const std::string& ProcName) = 0;
    virtual std::unique_ptr<TParams> GetQueryParams(const std::string& SQL) = 0;
    virtual void GetDataSetSQL(const std::string& Name, std::string& SQL) = 0;
    virtual void CloseDataSet(const data::TDataSet* DataSet) = 0;
    virtual void CloseDataSetByName(const std::string& Name) = 0;
    virtual void FreeDataSet(const std::string& Name) = 0;
    virtual bool StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool Connect() = 0;
    virtual void CloseAll() = 0;
    virtual TSQLConnection& GetConnection() = 0;
    virtual std::string BetweenCondition(const std::string& Field, const std::string& Low, const std::string& High) = 0;
    virtual bool ExecQuery(const std::string& Name) = 0;
    virtual TParams* GetParams(const std::string& Name) = 0;
    virtual bool LinkDataSource(const std::string& Name, data::TDataSource& DataSource) = 0;
    virtual bool OpenDataSet(const std::string& Name) = 0;

    // Appends a parameter of each Source parameter's data type, name and parameter type.
    static void CopyParamDefs(const TParams& Source, TParams& Destination);
    // Values by name: the parameter at the expected position when its name matches exactly,
    // otherwise the one of that name without regard to case; unmatched ones are skipped.
    static void CopyParamValues(const TParams& Source, TParams& Destination);

    const std::string& LastError() const { return FLastError; }
    bool RaiseErrors = false;

protected:
    TDBBaseMan() = default;

    // Written by SetDialectTexts only.
    std::string FSysDateText;
    std::string FParamPrefix;
    std::vector<TDataSetEntry> DataSets;
    std::string FLastError;
};

}  // namespace tav::db
