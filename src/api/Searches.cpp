#include "api/Searches.h"

#include <string>

#include "platform/os/Cp1251Literal.h"
#include "sources/SearchAppDatabase.h"
#include "sources/SearchLBD.h"
#include "sources/SearchMDT.h"

using namespace tav::literals;

namespace tav::api {
namespace {

constexpr MatchIndex DatabaseMatch = 2;  // " containing "
constexpr MatchIndex TaxesMatch = 3;     // " = "

bool AskSource(SourceCode code, const char* id, AllBuffers buffers, ResultTable& table, FoundCallback callback,
               const sources::SearchContext& context) {
    BaseBuffers base = buffers.first<BaseFieldCount>();
    switch (code) {
        case 1:
        case 3:
        case 5: return sources::SearchAppDatabase(code, id, base, &table, DatabaseMatch, callback, context);
        case 2: return sources::SearchLBD(id, buffers, &table, context);
        case 4: return sources::SearchMDT(id, base, TaxesMatch, callback, &table);
        default: return false;
    }
}

}  // namespace

sources::SearchContext SourceContext() {
    sources::SearchContext context;
    context.showMessage = ShowMessage;
    context.setStatus = [](const std::string& text) {
        if (ui::TfrmRes* form = frmRes()) form->SetLabel1(text);
    };
    return context;
}

bool SearchCorespondent(const char* Sources, const char* IdNumber, AllBuffers buffers) {
    ui::TfrmRes* form = frmRes();
    if (form == nullptr || Sources == nullptr || IdNumber == nullptr) return false;
    const sources::SearchContext context = SourceContext();
    bool result = false;
    for (const char* p = Sources; *p != '\0' && !result; ++p)
        result = AskSource(ToSourceCode(*p), IdNumber, buffers, form->rxResult, nullptr, context);
    return result;
}

bool ChooseCorespondent(const char* Sources, const char* IdNumber, AllBuffers buffers) {
    ui::TfrmRes* form = frmRes();
    if (form == nullptr || Sources == nullptr || IdNumber == nullptr) return false;
    ResultTable& table = form->rxResult;
    table.EmptyTable();
    table.Open();
    const sources::SearchContext context = SourceContext();
    for (const char* p = Sources; *p != '\0'; ++p)
        AskSource(ToSourceCode(*p), IdNumber, buffers, table, AppendToResult, context);
    form->SetCaption(std::string(u8"Намерени обекти съдържащи ЕГН/EИК "_cp) + IdNumber);
    if (!form->HasWindow()) {
        log::LogMessage("ChooseCorespondent: no display, the results window cannot be shown");
        return false;
    }
    const bool chosen = form->ShowModal() == gui::mrOk && table.RecordCount() > 0;
    if (chosen)
        for (std::size_t f = 0; f < BufferCount; ++f)
            CopyToBuffer(buffers[f], table.FieldByName(CorrespondentFields[f].name), f);
    return chosen;
}

}  // namespace tav::api
