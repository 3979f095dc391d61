#include "sources/SearchAppDatabase.h"

#include <cstdio>
#include <memory>
#include <string>

#include "config/Ucfgreader.h"
#include "db/IBDBXMan.h"
#include "db/pwdconsts.h"
#include "log/ODSLog.h"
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

bool SearchAppDatabase(const std::string& ConfigFile, api::SourceCode SourceCode, const char* Number,
                       api::BaseBuffers Buffers, api::ResultTable* Table, api::MatchIndex MatchIndex,
                       api::FoundCallback Callback, const SearchContext& Context) {
    bool found = false;
    data::TStringList credentials;
    db::FillCredentials(credentials, ConfigFile);
    config::tcfgReader reader(ConfigFile);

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
            return false;
    }
    // No statement can be formed without an operator: nothing to ask any database.
    if (MatchIndex < 1 || MatchIndex > static_cast<int>(api::MatchOperators.size())) return false;
    const std::string sql =
        FormatText(sqlTemplate, {api::MatchOperator(MatchIndex), api::QuoteNumber(Number ? Number : "")});

    for (int i = 0; i < reader.Count() && !found; ++i) {
        try {
            const std::string user = credentials.Count() > 0 ? credentials.ValueFromIndex(0) : std::string();
            const std::string password = credentials.Count() > 1 ? credentials.ValueFromIndex(1) : std::string();
            auto dbMan = std::make_unique<db::TIBDBXMan>(reader.Items(i)->DBPath, user, password,
                                                         reader.ConnectTimeout());
            log::LogMessage("dbMan Created");
            dbMan->RaiseErrors = true;
            db::TSimpleDataSet* ds = dbMan->GetDataSet("wqCors", sql, true, false);
            log::LogMessage("getds executed");
            // RaiseErrors is on: a failure raises instead of answering no dataset.
            if (ds->IsEmpty()) continue;
            ds->First();
            api::CopyRecordToBuffers(*ds, Buffers, Table, SourceCode, Callback);
            found = true;
        } catch (const std::exception& e) {
            if (Context.showMessage) Context.showMessage(e.what());
        }
    }
    return found;
}

bool SearchAppDatabase(api::SourceCode SourceCode, const char* Number, api::BaseBuffers Buffers,
                       api::ResultTable* Table, api::MatchIndex MatchIndex, api::FoundCallback Callback,
                       const SearchContext& Context) {
    return SearchAppDatabase(config::ConfigFilePath(), SourceCode, Number, Buffers, Table, MatchIndex, Callback, Context);
}

}  // namespace tav::sources
