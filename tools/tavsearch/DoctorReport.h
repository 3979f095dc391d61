#pragma once
// What doctor's checks share: the report they write their lines to, and which sources the host
// asks.
#include <optional>
#include <string>

namespace tavsearch::doctor {

// A problem keeps a source from working; a warning marks one that works but misses rows or
// takes another value than written. Both need mending. A source the host does not ask (not in
// --sources) is only shown: what fails there is not set up, not a problem.
struct Report {
    int problems = 0;
    int warnings = 0;
    std::string notAsked;  // the source now checked, when the host does not ask it
    // A check that sources 1 and 3 share (the database client, the log-in) is made before the
    // first database that needs it, and counted once.
    struct Shared {
        bool counted = false;
    };
    bool Due(Shared& check) {
        if (check.counted) return false;
        check.counted = true;
        return true;
    }
    void Ok(const std::string& what);
    void Problem(const std::string& what, const std::string& mend);
    void Warning(const std::string& what, const std::string& mend);
    void NotSetUp(const std::string& what);
    std::string Summary() const;
};

// Which sources the host asks: all of them unless --sources names some.
struct AskedSources {
    std::optional<std::string> digits;
    bool Asks(char digit) const { return !digits || digits->find(digit) != std::string::npos; }
    bool AsksAnyOf(const char* set) const {
        for (const char* d = set; *d != '\0'; ++d)
            if (Asks(*d)) return true;
        return false;
    }
    // Names the sources of set that are not asked, for a check they share; empty when one is.
    std::string NotAsked(const char* set) const {
        if (AsksAnyOf(set)) return {};
        std::string names;
        for (const char* d = set; *d != '\0'; ++d) names += std::string(names.empty() ? "source " : " or ") + *d;
        return names;
    }
};

// Sets which source the next checks belong to, for the time it lives.
class CheckingFor {
public:
    CheckingFor(Report& r, const AskedSources& asked, const char* set) : r_(r) { r_.notAsked = asked.NotAsked(set); }
    ~CheckingFor() { r_.notAsked.clear(); }
    CheckingFor(const CheckingFor&) = delete;
    CheckingFor& operator=(const CheckingFor&) = delete;

private:
    Report& r_;
};

// The checks of TavCfg.ini itself, before any source is asked: how it was read, what its lines
// say that the reader passes over or takes otherwise than written.
void CheckFileLines(Report& r, const AskedSources& asked, const std::string& cfgPath);
void CheckCommonValues(Report& r, const AskedSources& asked, const std::string& cfgPath);

}  // namespace tavsearch::doctor
