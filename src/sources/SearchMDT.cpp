#include "sources/SearchMDT.h"

namespace tav::sources {
bool SearchMDT(const char*, api::BaseBuffers, api::MatchIndex, api::FoundCallback, api::ResultTable*) { return false; }
}  // namespace tav::sources
