#include "sources/SearchAppDatabase.h"

#include "platform/Error.h"

namespace tav::sources {
bool SearchAppDatabase(api::SourceCode, const char*, api::BaseBuffers, api::ResultTable*, api::MatchIndex,
                       api::FoundCallback) {
    throw Error("the databases source is not built yet");
}
}  // namespace tav::sources
