#pragma once
// What a source may ask of the library that walks it. The walk in api/ fills it in from the
// library's state, so that no source knows that state itself.
#include <functional>
#include <string>

namespace tav::sources {

class DatabaseAsking;

struct SearchContext {
    // Tells the user something and waits; none: the source stays silent.
    std::function<void(const std::string&)> showMessage;
    // Sets the status label of the results window; none: there is no label to set.
    std::function<void(const std::string&)> setStatus;
    // The asking of the databases for the whole call, made at its first use with the given
    // DatabasesAtOnce, so that one source's attachments going away and the next one's being made
    // never hold more than that many together; none: each source asks its own.
    std::function<DatabaseAsking&(int atOnce)> databases;
};

}  // namespace tav::sources
