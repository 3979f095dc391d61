#pragma once
// The correspondent record that every source reduces its hit to, the host's buffers, and the two
// ways a found row travels: into the buffers or into the result table. It lies below the sources
// and the results window, which share it, and the exports above them.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/data/TDataSet.h"
#include "platform/data/TRxMemoryData.h"

namespace tav::record {

struct FieldInfo {
    std::string_view name;
    std::size_t width;
};

// Record order; the first eleven are the buffer order.
inline constexpr std::array<FieldInfo, 12> CorrespondentFields = {{
    {"COR_NAME", 200},
    {"COR_CITY", 200},
    {"COR_ADDR", 250},
    {"COR_PHONE", 50},
    {"COR_MOBPHONE", 50},
    {"COR_EMAIL", 50},
    {"COR_PASPDATA", 20},
    {"COR_MOLNAME", 250},
    {"COR_PCODE", 10},
    {"CORLKDATE", 20},
    {"CORLKOBL", 20},
    {"APPID", 20},
}};

enum FieldIndex : std::size_t {
    COR_NAME, COR_CITY, COR_ADDR, COR_PHONE, COR_MOBPHONE, COR_EMAIL, COR_PASPDATA,
    COR_MOLNAME, COR_PCODE, CORLKDATE, CORLKOBL, APPID
};

inline constexpr std::size_t BaseFieldCount = 9;
inline constexpr std::size_t BufferCount = 11;

using SourceCode = std::int16_t;
using MatchIndex = std::int16_t;

// A digit gives its value, any other character 0.
SourceCode ToSourceCode(char c);

// Indexed from 1 by MatchIndex; raises for an index outside 1 to 3.
std::string_view MatchOperator(MatchIndex index);
extern const std::array<std::string_view, 3> MatchOperators;

// Indexed by SourceCode 1 to 5; raises for another code.
std::string_view SourceLabel(SourceCode code);
extern const std::array<std::string_view, 5> SourceLabels;

using FoundSet = data::TDataSet;
using ResultTable = data::TRxMemoryData;
using FoundCallback = void (*)(ResultTable& table, FoundSet& found, SourceCode code);

using BaseBuffers = std::span<char* const, BaseFieldCount>;
using AllBuffers = std::span<char* const, BufferCount>;

// The one bounded copy into a host buffer: at most the field's width, then the zero byte.
void CopyToBuffer(char* buffer, std::string_view text, std::size_t field);

void CopyRecordToBuffers(FoundSet& found, BaseBuffers buffers, ResultTable* table, SourceCode code,
                         FoundCallback callback);
void AppendToResult(ResultTable& table, FoundSet& found, SourceCode code);

// The number between double quotes, every double quote inside it doubled.
std::string QuoteNumber(std::string_view number);

}  // namespace tav::record
