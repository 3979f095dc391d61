#include "sources/SearchAppDatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "config/Ucfgreader.h"
#include "db/pwdconsts.h"
#include "platform/data/TStringList.h"
#include "platform/os/Ini.h"
#include "sources/SourceFailure.h"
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

std::string NoDatabaseReason(const std::string& ConfigFile, const std::string& Section) {
    const std::string where = "[" + Section + "] of " + config::ConfigFileName;
    if (!os::ReadProfileKeys(ConfigFile, Section).empty())
        return where + " lists no database it can ask (Number, DBN<i>, Caption<i>)";
    std::string missing = config::MissingSection(ConfigFile, Section);
    if (missing.empty()) return where + " is empty: it lists no database";
    const std::size_t is = missing.find(" is missing") + 11;
    return missing.insert(is, ": the source is not set up");
}

std::optional<DatabaseQuery> AppDatabaseQuery(const std::string& ConfigFile, record::SourceCode SourceCode,
                                              const char* Number, record::MatchIndex MatchIndex, int* AtOnce,
                                              std::string* NoDatabase) {
    data::TStringList credentials;
    db::FillCredentials(credentials, ConfigFile);
    config::tcfgReader reader(ConfigFile);
    if (AtOnce != nullptr) *AtOnce = reader.DatabasesAtOnce();

    const char* sqlTemplate = nullptr;
    const char* section = nullptr;
    switch (SourceCode) {
        case 1:
            section = "Documents";
            sqlTemplate = DocumentsTemplate;
            break;
        case 3:
            section = "Properties";
            sqlTemplate = PropertiesTemplate;
            break;
        default:
            return std::nullopt;
    }
    reader.ReadSection(section);
    // No statement can be formed without an operator: nothing to ask any database.
    if (MatchIndex < 1 || MatchIndex > static_cast<int>(record::MatchOperators.size())) return std::nullopt;
    // A host that asks the source while the section gives no database has it set up wrong, and
    // the walk says so when it gets there.
    if (reader.Count() == 0 && NoDatabase != nullptr) *NoDatabase = NoDatabaseReason(ConfigFile, section);
    DatabaseQuery query;
    query.sql = FormatText(sqlTemplate, {record::MatchOperator(MatchIndex), record::QuoteNumber(Number ? Number : "")});
    query.user = credentials.Count() > 0 ? credentials.ValueFromIndex(0) : std::string();
    query.password = credentials.Count() > 1 ? credentials.ValueFromIndex(1) : std::string();
    query.connectTimeout = reader.ConnectTimeout();
    query.keepSeconds = reader.KeepAttachments();
    query.source = section;
    for (int i = 0; i < reader.Count(); ++i) {
        query.locations.push_back(reader.Items(i)->DBPath);
        query.captions.push_back(reader.Items(i)->DBCaption);
    }
    return query;
}

bool DeliverAppDatabase(DatabaseAsking& Asking, std::size_t Query, const std::vector<std::string>& Captions,
                        record::SourceCode SourceCode, record::BaseBuffers Buffers, record::ResultTable* Table,
                        record::FoundCallback Callback, const SearchContext& Context, const std::string& NoDatabase) {
    if (Captions.empty()) {
        LogSourceFailure(SourceCode, NoDatabase);
        return false;
    }
    return Asking.Walk(
        Query, [&](data::TDataSet& ds) { record::CopyRecordToBuffers(ds, Buffers, Table, SourceCode, Callback); },
        [&](std::size_t at, const std::string& message) {
            // The user is told which of the databases failed, by the caption it is known by.
            const std::string text = at < Captions.size() ? Captions[at] + ": " + message : message;
            LogSourceFailure(SourceCode, text);
            if (Context.showMessage) Context.showMessage(text);
        });
}

bool SearchAppDatabase(const std::string& ConfigFile, record::SourceCode SourceCode, const char* Number,
                       record::BaseBuffers Buffers, record::ResultTable* Table, record::MatchIndex MatchIndex,
                       record::FoundCallback Callback, const SearchContext& Context) {
    int atOnce = 1;
    std::string noDatabase;
    std::optional<DatabaseQuery> query =
        AppDatabaseQuery(ConfigFile, SourceCode, Number, MatchIndex, &atOnce, &noDatabase);
    if (!query) return false;
    const std::vector<std::string> captions = query->captions;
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
    return DeliverAppDatabase(*asking, q, captions, SourceCode, Buffers, Table, Callback, Context, noDatabase);
}

bool SearchAppDatabase(record::SourceCode SourceCode, const char* Number, record::BaseBuffers Buffers,
                       record::ResultTable* Table, record::MatchIndex MatchIndex, record::FoundCallback Callback,
                       const SearchContext& Context) {
    return SearchAppDatabase(config::ConfigFilePath(), SourceCode, Number, Buffers, Table, MatchIndex, Callback, Context);
}

}  // namespace tav::sources
