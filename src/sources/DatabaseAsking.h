#pragma once
// The databases of a host call, asked at once: the runner of the walk's state machine
// (WalkMachine). It holds the only lock, makes the client calls the machine decides on threads of
// the library's own, feeds their outcomes back, and does everything a host can see (log lines,
// messages, the delivery of a row) on the calling thread, in the order the one-at-a-time walk
// gives.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/TDataSet.h"
#include "sources/WalkMachine.h"

namespace tav::sources {

// What one source asks of each of its databases.
struct DatabaseQuery {
    std::vector<std::string> locations;  // "server:path", in the configured order
    std::vector<std::string> captions;   // each location's caption, for its messages
    std::string sql;
    std::string user, password;
    int connectTimeout = 0;
    // Seconds an attachment is kept for the next lookup once this one is done, and the most it
    // lives however busy; 0 closes it. `source` names the configuration's section the locations
    // come from.
    int keepSeconds = 0;
    std::string source;
};

class DatabaseAsking {
public:
    // At most `atOnce` databases are asked at the same time (attached, asked and let go); with 1
    // a database is asked only when the walk reaches it.
    explicit DatabaseAsking(int atOnce);
    // What is still asked is let go: interrupted where the client allows, kept or closed.
    ~DatabaseAsking();
    DatabaseAsking(const DatabaseAsking&) = delete;
    DatabaseAsking& operator=(const DatabaseAsking&) = delete;

    // Queues the databases of one source, which are asked from now on; the number to walk them by.
    std::size_t Queue(DatabaseQuery query);
    void Start() {}

    // Takes the answers of the queued source `query` in order: each database's log lines are
    // written, a failure goes to `failed` with the database's position and its message, and the
    // walk goes on; the first row found goes to `deliver` (a delivery that raises counts as that
    // database's failure). True when a row was delivered.
    bool Walk(std::size_t query, const std::function<void(data::TDataSet&)>& deliver,
              const std::function<void(std::size_t, const std::string&)>& failed);

private:
    walk::CallId call_;
};

// The message of a database that gave no answer within its connect timeout.
std::string NoAnswerMessage(const std::string& location, int connectTimeout);

// DeinitSearchDLL: closes the kept attachments and waits for everything still under way, at most
// the longest connect timeout + 5 seconds in all; true when nothing is left.
bool WaitForDatabaseWork();

}  // namespace tav::sources
