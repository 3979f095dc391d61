#pragma once
// For tests and benchmarks: SearchMDT with the configuration file given instead of the one
// beside the library module.
#include <string>

#include "sources/SearchMDT.h"

namespace tav::sources::testing {

bool SearchMDT(const std::string& configFile, const char* number, api::BaseBuffers buffers,
               api::MatchIndex matchIndex, api::FoundCallback callback, api::ResultTable* table);

}  // namespace tav::sources::testing
