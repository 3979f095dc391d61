#pragma once
// What a source may ask of the library that walks it. The walk in api/ fills it in from the
// library's state, so that no source knows that state itself.
#include <functional>
#include <string>

namespace tav::sources {

struct SearchContext {
    // Tells the user something and waits; none: the source stays silent.
    std::function<void(const std::string&)> showMessage;
    // Sets the status label of the results window; none: there is no label to set.
    std::function<void(const std::string&)> setStatus;
};

}  // namespace tav::sources
