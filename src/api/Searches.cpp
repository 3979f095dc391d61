#include "api/Searches.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Ucfgreader.h"

#include "platform/os/Cp1251Literal.h"
#include "sources/SearchAppDatabase.h"
#include "sources/SearchLBD.h"
#include "sources/SearchMDT.h"
#include "sources/SourceFailure.h"

using namespace tav::literals;

namespace tav::api {
namespace {

constexpr record::MatchIndex TaxesMatch = 3;     // " = "

// An error that leaves a source ends the call; the log first says which source it left.
[[noreturn]] void SourceFailed(record::SourceCode code, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        sources::LogSourceFailure(code, e);
    } catch (...) {
    }
    std::rethrow_exception(error);
}

bool AskSource(record::SourceCode code, const char* id, record::AllBuffers buffers, record::ResultTable* table, record::FoundCallback callback,
               const sources::SearchContext& context) {
    record::BaseBuffers base = buffers.first<record::BaseFieldCount>();
    try {
        switch (code) {
            case 1:
            case 3:
            case 5: return sources::SearchAppDatabase(code, id, base, table, DatabaseMatch, callback, context);
            case 2: return sources::SearchLBD(id, buffers, table, context);
            case 4: return sources::SearchMDT(id, base, TaxesMatch, callback, table);
            default: return false;
        }
    } catch (...) {
        SourceFailed(code, std::current_exception());
    }
}

}  // namespace

// The status text is kept by the window's state, which any thread may set; only a window of the
// calling thread shows it at once.
sources::SearchContext SourceContext() {
    sources::SearchContext context;
    context.showMessage = ShowMessage;
    context.setStatus = [](const std::string& text) {
        if (const auto form = frmRes()) form->SetLabel1(text);
    };
    return context;
}

bool SearchCorespondent(const char* Sources, const char* IdNumber, record::AllBuffers buffers) {
    const std::shared_ptr<ui::TfrmRes> form = frmRes();
    if (form == nullptr || Sources == nullptr || IdNumber == nullptr) return false;
    sources::SearchContext context = SourceContext();
    std::unique_ptr<sources::DatabaseAsking> databases;
    context.databases = [&databases](int atOnce) -> sources::DatabaseAsking& {
        if (!databases) databases = std::make_unique<sources::DatabaseAsking>(atOnce);
        return *databases;
    };
    // No table: a row a direct search would add is never shown (the next choice empties the
    // table first), and the table belongs to the thread that shows the window, not to the host's
    // other threads that search at once.
    bool result = false;
    for (const char* p = Sources; *p != '\0' && !result; ++p)
        result = AskSource(record::ToSourceCode(*p), IdNumber, buffers, nullptr, nullptr, context);
    return result;
}

namespace {

// The databases of every database source named, queued in the order of the digits; a digit's
// configuration error is kept for the moment the walk reaches that digit.
struct DatabasePlan {
    struct Digit {
        std::optional<std::size_t> query;
        std::vector<std::string> captions;
        std::string noDatabase;
        std::exception_ptr error;
    };
    std::vector<Digit> digits;
    std::unique_ptr<sources::DatabaseAsking> asking;

    DatabasePlan(const char* sources, const char* id) {
        std::vector<std::optional<sources::DatabaseQuery>> queries;
        int atOnce = config::DefaultDatabasesAtOnce;
        for (const char* p = sources; *p != '\0'; ++p) {
            const record::SourceCode code = record::ToSourceCode(*p);
            digits.emplace_back();
            queries.emplace_back();
            if (code != 1 && code != 3) continue;
            try {
                queries.back() = sources::AppDatabaseQuery(config::ConfigFilePath(), code, id, DatabaseMatch, &atOnce,
                                                           &digits.back().noDatabase);
            } catch (...) {
                digits.back().error = std::current_exception();
            }
        }
        asking = std::make_unique<sources::DatabaseAsking>(atOnce);
        for (std::size_t i = 0; i < queries.size(); ++i) {
            if (!queries[i]) continue;
            digits[i].captions = queries[i]->captions;
            digits[i].query = asking->Queue(std::move(*queries[i]));
        }
        asking->Start();
    }
};

}  // namespace

bool ChooseCorespondent(const char* Sources, const char* IdNumber, record::AllBuffers buffers) {
    const std::shared_ptr<ui::TfrmRes> form = frmRes();
    if (form == nullptr || Sources == nullptr || IdNumber == nullptr) return false;
    // Nothing is asked for a list nobody can see.
    if (!form->HasWindow()) {
        log::LogMessage(NoDisplayLine);
        return false;
    }
    record::ResultTable& table = form->rxResult;
    table.EmptyTable();
    table.Open();
    const sources::SearchContext context = SourceContext();
    {
        // The databases are asked at once while the walk asks the other sources here, and their
        // rows and messages come at their digits' places.
        DatabasePlan plan(Sources, IdNumber);
        for (std::size_t k = 0; Sources[k] != '\0'; ++k) {
            const record::SourceCode code = record::ToSourceCode(Sources[k]);
            const DatabasePlan::Digit& digit = plan.digits[k];
            if (digit.error) SourceFailed(code, digit.error);
            if (code == 1 || code == 3) {
                if (digit.query)
                    sources::DeliverAppDatabase(*plan.asking, *digit.query, digit.captions, code,
                                                buffers.first<record::BaseFieldCount>(), &table, record::AppendToResult,
                                                context, digit.noDatabase);
                continue;
            }
            AskSource(code, IdNumber, buffers, &table, record::AppendToResult, context);
        }
    }
    form->SetCaption(std::string(u8"Намерени обекти съдържащи ЕГН/EИК "_cp) + IdNumber);
    const bool chosen = form->ShowModal() == gui::mrOk && table.RecordCount() > 0;
    if (chosen)
        for (std::size_t f = 0; f < record::BufferCount; ++f)
            record::CopyToBuffer(buffers[f], table.FieldByName(record::CorrespondentFields[f].name), f);
    return chosen;
}

}  // namespace tav::api
