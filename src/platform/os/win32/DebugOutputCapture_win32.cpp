#include <windows.h>

#include <mutex>

#include "platform/Error.h"
#include "platform/os/DebugOutputCapture.h"

namespace tav::os {

struct DebugOutputCapture::State {
    std::function<void(const std::string&)> echo;
    void* handler = nullptr;
    std::mutex m;
    std::vector<std::string> lines;

    static inline State* current = nullptr;

    // OutputDebugStringA raises this exception with the text's length (its zero included) and
    // address; the search goes on to a debugger as before.
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* r = info->ExceptionRecord;
        State* s = current;
        if (s != nullptr && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
            const auto length = static_cast<std::size_t>(r->ExceptionInformation[0]);
            const auto* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
            if (text != nullptr) {
                try {
                    std::string line(text, length > 0 ? length - 1 : 0);
                    {
                        const std::lock_guard<std::mutex> hold(s->m);
                        s->lines.push_back(line);
                    }
                    if (s->echo) s->echo(line);
                } catch (...) {
                }
            }
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
};

DebugOutputCapture::DebugOutputCapture(std::function<void(const std::string&)> echo)
    : state_(std::make_unique<State>()) {
    state_->echo = std::move(echo);
    State::current = state_.get();
    state_->handler = AddVectoredExceptionHandler(1, &State::Handler);
    if (state_->handler == nullptr) {
        State::current = nullptr;
        throw Error("the event log cannot be read: no exception handler");
    }
}

std::vector<std::string> DebugOutputCapture::Finish() {
    State& s = *state_;
    if (s.handler != nullptr) {
        RemoveVectoredExceptionHandler(s.handler);
        s.handler = nullptr;
        State::current = nullptr;
    }
    const std::lock_guard<std::mutex> hold(s.m);
    return s.lines;
}

DebugOutputCapture::~DebugOutputCapture() { (void)Finish(); }

}  // namespace tav::os
