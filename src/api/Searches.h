#pragma once
// The direct search and the interactive choice: the walks over the source digits.
#include <exception>

#include "api/CorrespondentRecord.h"
#include "api/Library.h"
#include "log/ODSLog.h"

namespace tav::api {

bool SearchCorespondent(const char* Sources, const char* IdNumber, AllBuffers buffers);
bool ChooseCorespondent(const char* Sources, const char* IdNumber, AllBuffers buffers);

// The one firewall at an export: an error ends the call with false; where the host's own error
// handler would have shown it, it is logged and shown.
template <class F>
bool Guard(F&& body, bool report) noexcept {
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
