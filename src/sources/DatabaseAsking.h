#pragma once
// The databases of one search, asked at once: each on its own attachment, on threads of the
// library's own (a JobScheduler), while the calling thread takes their answers in the configured
// order. Only database client calls run on those threads; the log lines, messages and deliveries
// of a database happen on the calling thread when the walk reaches it, as if the databases had
// been asked one after the other.
//
// What a stuck database may cost: the caller waits for an attachment no longer than the connect
// timeout (then the database counts as failed, with a message saying it gave no answer); a
// process never has more than one attachment to a database under way, so a search meeting one
// still stuck from an earlier search waits for it, within its own timeout, rather than opening
// another; a thread left waiting on a server keeps only the library's code loaded, and ends on
// its own once the client call returns.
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
    // Seconds an attachment is kept for the next lookup once this one is done (KeptAttachments);
    // 0 closes it. `source` names the configuration's section the locations come from.
    int keepSeconds = 0;
    std::string source;
};

class JobScheduler;

class DatabaseAsking {
public:
    // At most `atOnce` databases are asked at the same time (attached, asked and let go); with 1
    // a database is asked only when the walk reaches it.
    explicit DatabaseAsking(int atOnce);
    // What is still running is interrupted where the client allows and let go: it ends on its
    // own, and DeinitSearchDLL waits for it (WaitForDatabaseWork).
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

    class Visit;

private:
    std::unique_ptr<JobScheduler> scheduler_;
    struct Queued {
        std::shared_ptr<const DatabaseQuery> query;
        std::vector<std::pair<std::size_t, std::shared_ptr<Visit>>> visits;  // job number, job
    };
    std::vector<Queued> queued_;
    int longestTimeout_ = 0;
};

// The message of a database that gave no answer within its connect timeout.
std::string NoAnswerMessage(const std::string& location, int connectTimeout);

// Closes the kept attachments and waits for the threads that earlier searches let go, each at
// most a little longer than the longest connect timeout it was started with; true when none is
// left.
bool WaitForDatabaseWork();

}  // namespace tav::sources
