#pragma once
// Sources 1 and 3: the documents and properties applications' InterBase databases.
#include <string>

#include "record/CorrespondentRecord.h"
#include "sources/SearchContext.h"

namespace tav::sources {

// Visits the databases of section Documents (code 1) or Properties (code 3) in order and delivers
// the first row found; any other code answers false. A missing configuration file raises; the
// error of one database is shown through the context and the next database is asked.
bool SearchAppDatabase(api::SourceCode code, const char* number, api::BaseBuffers buffers,
                       api::ResultTable* table, api::MatchIndex matchIndex, api::FoundCallback callback,
                       const SearchContext& context);
// The same with the configuration file named by the caller.
bool SearchAppDatabase(const std::string& configFile, api::SourceCode code, const char* number, api::BaseBuffers buffers,
                       api::ResultTable* table, api::MatchIndex matchIndex, api::FoundCallback callback,
                       const SearchContext& context);

}  // namespace tav::sources
