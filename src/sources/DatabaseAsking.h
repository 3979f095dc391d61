#pragma once
// The databases of one search, asked at once: each on its own attachment, on threads of the
// library's own, while the calling thread takes their answers in the configured order. Only
// database client calls run on those threads; the log lines, messages and deliveries of a
// database happen on the calling thread when the walk reaches it, as if the databases had been
// asked one after the other.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/TDataSet.h"

namespace tav::sources {

// What one source asks of each of its databases.
struct DatabaseQuery {
    std::vector<std::string> locations;  // "server:path", in the configured order
    std::vector<std::string> captions;   // each location's caption, for its messages
    std::string sql;
    std::string user, password;
    int connectTimeout = 0;
};

class DatabaseAsking {
public:
    // At most `atOnce` databases are asked at the same time; 1 asks each one on the calling
    // thread when the walk reaches it.
    explicit DatabaseAsking(int atOnce);
    // What is still running is interrupted where the client allows and let go: it ends on its
    // own, before DeinitSearchDLL returns (WaitForDatabaseWork).
    ~DatabaseAsking();
    DatabaseAsking(const DatabaseAsking&) = delete;
    DatabaseAsking& operator=(const DatabaseAsking&) = delete;

    // Queues the databases of one source; the number to walk them by.
    std::size_t Queue(DatabaseQuery query);
    // Starts asking what has been queued.
    void Start();

    // Takes the answers of the queued source `query` in order: each database's log lines are
    // written, a failure goes to `failed` with the database's position in the query's locations
    // and its message, and the walk goes on, and the first row found goes to `deliver` (a
    // delivery that raises counts as that database's failure). The databases after the one
    // delivered are let go. True when a row was delivered.
    bool Walk(std::size_t query, const std::function<void(data::TDataSet&)>& deliver,
              const std::function<void(std::size_t, const std::string&)>& failed);

    struct Work;

private:
    std::shared_ptr<Work> work_;
    int atOnce_;
};

// Waits for the threads that earlier searches let go, at most a little longer than the longest
// connect timeout they were started with (an attachment under way cannot be cut short);
// true when none is left.
bool WaitForDatabaseWork();

}  // namespace tav::sources
