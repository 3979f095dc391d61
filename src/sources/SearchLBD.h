#pragma once
// Source 2: the municipal population register.
#include "api/CorrespondentRecord.h"

namespace tav::sources {

// Writes all eleven buffers on a hit, and appends the row itself when the table is open.
// Drops its errors silently.
bool SearchLBD(const char* number, api::AllBuffers buffers, api::ResultTable* table);

}  // namespace tav::sources
