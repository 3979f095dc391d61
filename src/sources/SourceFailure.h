#pragma once
// A source that could not be asked (its configuration, its server, its register) leaves one line
// of its own in the event log, after what it logs itself: "Source 4 could not be asked : why".
// A host that reads the log, as tavsearch does, can tell its user which source that was; a
// number that is nowhere leaves no such line.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "record/CorrespondentRecord.h"

namespace tav::sources {

// The reason is written on one line.
void LogSourceFailure(record::SourceCode code, std::string_view reason);
// The error's message, with the system's reason when a configuration file could not be read.
void LogSourceFailure(record::SourceCode code, const std::exception& error);

struct SourceFailure {
    record::SourceCode code;
    std::string reason;
};
// The source and the reason of such a line as the log hands it on (time stamp first); none for
// any other line.
std::optional<SourceFailure> SourceFailureOf(std::string_view line);

}  // namespace tav::sources
