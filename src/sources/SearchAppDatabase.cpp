#include "sources/SearchAppDatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "config/Ucfgreader.h"
#include "db/pwdconsts.h"
#include "platform/data/TStringList.h"
#include "sources/strAndcode.h"

namespace tav::sources {

namespace {

// The statements as the applications store them; the runs of blanks are theirs.
constexpr const char* DocumentsTemplate =
    "Select COR_NAME, COR_CITY,COR_ADDR,COR_PHONE,COR_MOBPHONE,COR_EMAIL,       "
    "COR_PASPDATA,COR_MOLNAME,COR_PCODE from CORESP where COR_EGN %s %s  ";
constexpr const char* PropertiesTemplate =
    "Select p.PER_NAME COR_NAME , p.PER_NM COR_CITY, p.PER_ADDR COR_ADDR, p.PER_TELEFON COR_PHONE,  "
    "\" \" as COR_MOBPHONE,p.PER_EMAIL COR_EMAIL, p.PER_PDATA COR_PASPDATA, mol.per_name  COR_MOLNAME,"
    "p.PER_PK  COR_PCODE from PERSONS p left join persons mol on mol.per_id = p.per_mol where p.PER_EGN  %s %s";

}  // namespace

std::optional<DatabaseQuery> AppDatabaseQuery(const std::string& ConfigFile, record::SourceCode SourceCode,
                                              const char* Number, record::MatchIndex MatchIndex, int* AtOnce) {
    data::TStringList credentials;
    db::FillCredentials(credentials, ConfigFile);
    config::tcfgReader reader(ConfigFile);
    if (AtOnce != nullptr) *AtOnce = reader.DatabasesAtOnce();

    const char* sqlTemplate = nullptr;
    switch (SourceCode) {
        case 1:
            reader.ReadSection("Documents");
            sqlTemplate = DocumentsTemplate;
            break;
        case 3:
            reader.ReadSection("Properties");
            sqlTemplate = PropertiesTemplate;
            break;
        default:
            return std::nullopt;
    }
    // No statement can be formed without an operator: nothing to ask any database.
    if (MatchIndex < 1 || MatchIndex > static_cast<int>(record::MatchOperators.size())) return std::nullopt;
    DatabaseQuery query;
    query.sql = FormatText(sqlTemplate, {record::MatchOperator(MatchIndex), record::QuoteNumber(Number ? Number : "")});
    query.user = credentials.Count() > 0 ? credentials.ValueFromIndex(0) : std::string();
    query.password = credentials.Count() > 1 ? credentials.ValueFromIndex(1) : std::string();
    query.connectTimeout = reader.ConnectTimeout();
    for (int i = 0; i < reader.Count(); ++i) query.locations.push_back(reader.Items(i)->DBPath);
    return query;
}

bool DeliverAppDatabase(DatabaseAsking& Asking, std::size_t Query, record::SourceCode SourceCode,
                        record::BaseBuffers Buffers, record::ResultTable* Table, record::FoundCallback Callback,
                        const SearchContext& Context) {
    return Asking.Walk(
        Query, [&](data::TDataSet& ds) { record::CopyRecordToBuffers(ds, Buffers, Table, SourceCode, Callback); },
        [&](const std::string& message) {
            if (Context.showMessage) Context.showMessage(message);
        });
}

bool SearchAppDatabase(const std::string& ConfigFile, record::SourceCode SourceCode, const char* Number,
                       record::BaseBuffers Buffers, record::ResultTable* Table, record::MatchIndex MatchIndex,
                       record::FoundCallback Callback, const SearchContext& Context) {
    int atOnce = 1;
    std::optional<DatabaseQuery> query = AppDatabaseQuery(ConfigFile, SourceCode, Number, MatchIndex, &atOnce);
    if (!query || query->locations.empty()) return false;
    std::unique_ptr<DatabaseAsking> own;
    DatabaseAsking* asking = nullptr;
    if (Context.databases) {
        asking = &Context.databases(atOnce);
    } else {
        own = std::make_unique<DatabaseAsking>(atOnce);
        asking = own.get();
    }
    const std::size_t q = asking->Queue(std::move(*query));
    asking->Start();
    return DeliverAppDatabase(*asking, q, SourceCode, Buffers, Table, Callback, Context);
}

bool SearchAppDatabase(record::SourceCode SourceCode, const char* Number, record::BaseBuffers Buffers,
                       record::ResultTable* Table, record::MatchIndex MatchIndex, record::FoundCallback Callback,
                       const SearchContext& Context) {
    return SearchAppDatabase(config::ConfigFilePath(), SourceCode, Number, Buffers, Table, MatchIndex, Callback, Context);
}

}  // namespace tav::sources
