/*
 * Writes the log line that marks a source as failed and parses it back; both directions share the
 * constants below, so rewording them also stops older lines from being recognised.
 */
#include "sources/SourceFailure.h"

#include "config/Ucfgreader.h"
#include "log/ODSLog.h"
#include "platform/data/Text.h"

namespace tav::sources {
namespace {
constexpr std::string_view Lead = "Source ";
constexpr std::string_view Tail = " could not be asked";
constexpr std::string_view PrefixEnd = " - : ";  // the end of every line's time stamp
}  // namespace

void LogSourceFailure(record::SourceCode code, std::string_view reason) {
    log::LogPair(std::string(Lead) + std::to_string(code) + std::string(Tail), text::OneLine(reason));
}

void LogSourceFailure(record::SourceCode code, const std::exception& error) {
    std::string reason = error.what();
    if (const auto* file = dynamic_cast<const config::ConfigFileError*>(&error); file && !file->reason().empty()) {
        const std::string why = " (" + file->reason() + ")";
        // An error text that already ends with this reason is left as it is, so the reason never
        // appears twice.
        if (!reason.ends_with(why)) reason += why;
    }
    LogSourceFailure(code, reason);
}

std::optional<SourceFailure> SourceFailureOf(std::string_view line) {
    const std::size_t stamp = line.find(PrefixEnd);
    if (stamp == std::string_view::npos) return std::nullopt;
    std::string_view body = line.substr(stamp + PrefixEnd.size());
    if (!body.starts_with(Lead)) return std::nullopt;
    body.remove_prefix(Lead.size());
    int code = 0;
    std::size_t digits = 0;
    // Stopping at four digits keeps the int from overflowing: of 12345 the 5 is left over, the
    // separator test fails and the result is none.
    while (digits < body.size() && digits < 4 && body[digits] >= '0' && body[digits] <= '9')
        code = code * 10 + (body[digits++] - '0');
    if (digits == 0) return std::nullopt;
    body.remove_prefix(digits);
    // The " : " must match what log::LogPair puts between its two texts.
    const std::string separator = std::string(Tail) + " : ";
    if (!body.starts_with(separator)) return std::nullopt;
    return SourceFailure{static_cast<record::SourceCode>(code), std::string(body.substr(separator.size()))};
}

}  // namespace tav::sources
