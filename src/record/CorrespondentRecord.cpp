#include "record/CorrespondentRecord.h"

#include <cstring>
#include <string>

#include "platform/Error.h"
#include "platform/os/Cp1251Literal.h"

using namespace tav::literals;

namespace tav::record {

const std::array<std::string_view, 3> MatchOperators = {" starting ", " containing ", " = "};

const std::array<std::string_view, 5> SourceLabels = {
    u8"Деловодство"_cp,  // the documents application
    u8"ЛБД"_cp,          // the population register
    u8"Каса"_cp,         // the cash-desk application (its Properties databases)
    u8"Данъци"_cp,       // the taxes application
    u8"Търговия"_cp,     // the trade application
};

SourceCode ToSourceCode(char c) { return (c >= '0' && c <= '9') ? static_cast<SourceCode>(c - '0') : 0; }

std::string_view MatchOperator(MatchIndex index) {
    if (index < 1 || index > 3) throw Error("Match index out of range: " + std::to_string(index));
    return MatchOperators[static_cast<std::size_t>(index - 1)];
}

std::string_view SourceLabel(SourceCode code) {
    if (code < 1 || code > 5) throw Error("Source code out of range: " + std::to_string(code));
    return SourceLabels[static_cast<std::size_t>(code - 1)];
}

void CopyToBuffer(char* buffer, std::string_view text, std::size_t field) {
    if (buffer == nullptr) return;
    const std::size_t width = CorrespondentFields.at(field).width;
    const std::size_t n = text.size() < width ? text.size() : width;
    if (n > 0) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void CopyRecordToBuffers(FoundSet& found, BaseBuffers buffers, ResultTable* table, SourceCode code,
                         FoundCallback callback) {
    if (callback != nullptr) {
        if (table == nullptr) throw Error("No result table");
        callback(*table, found, code);
        return;
    }
    for (std::size_t f = 0; f < BaseFieldCount; ++f)
        CopyToBuffer(buffers[f], found.FieldByName(CorrespondentFields[f].name), f);
}

void AppendToResult(ResultTable& table, FoundSet& found, SourceCode code) {
    table.Append();
    for (int i = 0; i < found.FieldCount(); ++i) table.SetFieldText(found.FieldName(i), found.FieldText(i));
    table.SetFieldText("APPID", SourceLabel(code));
    table.Post();
}

std::string QuoteNumber(std::string_view number) {
    std::string out = "\"";
    for (char c : number) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

}  // namespace tav::record
