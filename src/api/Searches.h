#pragma once
// The direct search and the interactive choice: the walks over the source digits.
#include <exception>
#include <string_view>

#include "api/Library.h"
#include "log/ODSLog.h"
#include "record/CorrespondentRecord.h"
#include "sources/SearchContext.h"

namespace tav::api {

// The match operator the walks hand the database sources: " containing ".
inline constexpr record::MatchIndex DatabaseMatch = 2;

// The log line of a choice that cannot show its window; a host that reads the log tells its user.
inline constexpr std::string_view NoDisplayLine = "ChooseCorespondent: no display, the results window cannot be shown";

bool SearchCorespondent(const char* Sources, const char* IdNumber, record::AllBuffers buffers);
bool ChooseCorespondent(const char* Sources, const char* IdNumber, record::AllBuffers buffers);

// What the walks hand each source of the library's state: messages go through ShowMessage, the
// status text to the label of the results window bound at the time (none: it is dropped).
sources::SearchContext SourceContext();

// The one firewall at an export: an error ends the call with false; where the host's own error
// handler would have shown it, it is logged and shown. A call made while another export is still
// running on the thread (a host's timer or message handler run by one of the library's modal
// loops) does nothing and answers false.
template <class F>
bool Guard(F&& body, bool report) noexcept {
    const ExportCall call;
    if (call.Nested()) return false;
    try {
        return body();
    } catch (const std::exception& e) {
        if (report) {
            try {
                log::LogException("TavSearchCorresp", e);
                ShowMessage(e.what());
            } catch (...) {
            }
        }
    } catch (...) {
        if (report) {
            try {
                log::LogMessage("TavSearchCorresp unknown exception");
            } catch (...) {
            }
        }
    }
    return false;
}

}  // namespace tav::api
