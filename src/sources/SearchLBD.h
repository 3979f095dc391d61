#pragma once
// Source 2: the municipal population register.
#include "record/CorrespondentRecord.h"
#include "sources/SearchContext.h"

namespace tav::sources {

// Writes all eleven buffers on a hit, and appends the row itself when the table is open. Without
// a connection to the register it sets the status label through the context. Its errors are
// logged, never shown.
bool SearchLBD(const char* number, record::AllBuffers buffers, record::ResultTable* table, const SearchContext& context);

}  // namespace tav::sources
