#pragma once
// The attachments kept open between lookups, for the process: at most one per database, lent to
// one visit at a time, closed once idle for the configured time, when the configuration no longer
// names them with that log-in, and at DeinitSearchDLL. A kept attachment holds no transaction and
// no statement: each lookup starts and commits its own. Only one handed from a lookup straight to
// the next that waits for it comes with that one's transaction begun, in the round trip that
// ended the first one's.
//
// Closing runs on a thread of the pool's own (the sweeper) or on a visit's thread, never on the
// calling thread of a search. The sweeper runs while anything is kept and, as every thread of the
// library, keeps the library's module loaded: a host that unloads the library without
// DeinitSearchDLL sees it leave once the kept attachments have been idle their time and are
// closed. What a process still keeps when it ends is dropped with it, never detached from a
// static destructor (the database client may be gone by then).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/IBDBXMan.h"

namespace tav::sources {

// A database as the configuration names it, and the log-in it is attached with.
struct AttachmentKey {
    std::string location, user, password;
};

class KeptAttachments {
public:
    // What a visit of a database gets.
    struct Lease {
        // Non-zero: the visit holds the database's place and gives back what it ends with (Give);
        // zero: another visit holds it, and what this one attaches is closed after its lookup.
        std::uint64_t serial = 0;
        std::unique_ptr<db::TIBDBXMan> man;  // the kept attachment, when there was one
        std::chrono::milliseconds made{0};   // how long it took to make
        std::chrono::milliseconds roundTrip{0};  // how long its latest request took
        // Handed on by the lookup before: its transaction is begun already (WorkBegun).
        bool begun = false;
    };

    // How what a visit gives back is to be kept.
    struct Keeping {
        std::chrono::milliseconds made{0}, roundTrip{0};
        int keepSeconds = 0;  // 0: nothing is kept
        int connectTimeout = 0;
        std::string source;
    };

    KeptAttachments();
    KeptAttachments(const KeptAttachments&) = delete;
    KeptAttachments& operator=(const KeptAttachments&) = delete;

    // The place of `key`'s database, with its kept attachment if there is one for that log-in.
    // One on its way back from a lookup just done is waited for, at most as long as it took to
    // make and never beyond `limit`. With `claim` the place is taken from a visit that holds it
    // (which then closes what it gives back) and nothing kept is reused.
    Lease Take(const AttachmentKey& key, std::chrono::milliseconds limit, bool claim);
    // The holder `serial` of `location` has its answer: its attachment comes back within a round
    // trip, worth waiting for.
    void Returning(const std::string& location, std::uint64_t serial);
    // The holder gives the place back, with the attachment to keep idle for `keeping.keepSeconds`
    // (none, or 0 seconds: nothing is kept). What is not kept is closed here.
    void Give(const AttachmentKey& key, std::uint64_t serial, std::unique_ptr<db::TIBDBXMan> man, const Keeping& keeping);
    // The holder's attachment, its next transaction begun, goes to a visit that waits for it (Take)
    // and is taken from `man`; false, and `man` untouched, when none waits: what would idle holds
    // no transaction.
    bool HandOn(const AttachmentKey& key, std::uint64_t serial, std::unique_ptr<db::TIBDBXMan>& man,
                const Keeping& keeping);
    // A search has read the databases of `source` (a section of the configuration): what that
    // source gave back for a location it no longer names or with another log-in, or everything
    // when it keeps nothing, is closed by the sweeper; a shorter time applies to the rest at once.
    void Configured(const std::string& source, const std::vector<std::string>& locations, const std::string& user,
                    const std::string& password, int keepSeconds);
    // Closes everything kept and waits for it and for the sweeper's thread, at most the longest
    // connect timeout of what is closed + 5 seconds; what a visit holds now is closed when it
    // comes back. True when nothing is left.
    bool CloseAll();

    // Shared with the sweeper's thread, which may outlive this object at the end of the process.
    struct State;

private:
    // Starts the thread that closes what has been idle its time (State::Sweep).
    void StartSweeper();

    std::shared_ptr<State> state_;
};

// The process's pool (of this copy of the library), shared with the threads that use it.
std::shared_ptr<KeptAttachments> Kept();

}  // namespace tav::sources
