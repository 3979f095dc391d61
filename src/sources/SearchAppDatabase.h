#pragma once
// Sources 1 and 3: the documents and properties applications' InterBase databases.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "record/CorrespondentRecord.h"
#include "sources/DatabaseAsking.h"
#include "sources/SearchContext.h"

namespace tav::sources {

// Visits the databases of section Documents (code 1) or Properties (code 3) in order and delivers
// the first row found; any other code answers false. A missing configuration file raises; the
// error of one database is shown through the context after that database's caption, and the next
// database is asked. The databases are asked at once, as many as DatabasesAtOnce of the
// configuration allows; their answers, messages and log lines come in the configured order.
bool SearchAppDatabase(record::SourceCode code, const char* number, record::BaseBuffers buffers,
                       record::ResultTable* table, record::MatchIndex matchIndex, record::FoundCallback callback,
                       const SearchContext& context);
// The same with the configuration file named by the caller.
bool SearchAppDatabase(const std::string& configFile, record::SourceCode code, const char* number,
                       record::BaseBuffers buffers, record::ResultTable* table, record::MatchIndex matchIndex,
                       record::FoundCallback callback, const SearchContext& context);

// The two halves of SearchAppDatabase, for a walk that asks the databases of several sources at
// once. What source `code` asks of its databases, read from the configuration file (a missing
// file raises); none when the code names no database source, the match index none of the
// operators. `atOnce` receives the configuration's DatabasesAtOnce. A source whose section gives
// no database (missing, misspelt, without entries) gets a query without one, and `noDatabase`
// why, for the walk to say when it gets there: the host asks the source, so it is set up wrong.
std::optional<DatabaseQuery> AppDatabaseQuery(const std::string& configFile, record::SourceCode code, const char* number,
                                              record::MatchIndex matchIndex, int* atOnce = nullptr,
                                              std::string* noDatabase = nullptr);
// Why the section of source `code` gives no database: it is not in the file (naming a section
// there that is likely it misspelt), or it lists none the reader takes.
std::string NoDatabaseReason(const std::string& configFile, const std::string& section);
// Takes the answers of a queued query as SearchAppDatabase does; `captions` are the query's own,
// which name a failing database in its message. A query without a database logs that the source
// could not be asked, and `noDatabase` (from AppDatabaseQuery) why.
bool DeliverAppDatabase(DatabaseAsking& asking, std::size_t query, const std::vector<std::string>& captions,
                        record::SourceCode code, record::BaseBuffers buffers, record::ResultTable* table,
                        record::FoundCallback callback, const SearchContext& context,
                        const std::string& noDatabase);

}  // namespace tav::sources
