#pragma once
// Source 4: the taxes register, dBASE table RBR.DBF in the directory DefDBDir.
#include <string>

#include "record/CorrespondentRecord.h"

namespace tav::sources {

// Looks the number up as a taxpayer's number, then as the representative's personal number.
// Handles and logs its own errors.
bool SearchMDT(const char* number, record::BaseBuffers buffers, record::MatchIndex matchIndex,
               record::FoundCallback callback, record::ResultTable* table);
// The same with the configuration file given instead of the one beside the library module.
bool SearchMDT(const std::string& configFile, const char* number, record::BaseBuffers buffers,
               record::MatchIndex matchIndex, record::FoundCallback callback, record::ResultTable* table);
// Lets go of what searches remembered of the register; the next search reads it afresh.
void ForgetTaxesRegister();

}  // namespace tav::sources
