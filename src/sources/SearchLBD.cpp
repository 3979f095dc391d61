#include "sources/SearchLBD.h"

namespace tav::sources {
bool SearchLBD(const char*, api::AllBuffers, api::ResultTable*) { return false; }
}  // namespace tav::sources
