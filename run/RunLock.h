#pragma once

#include "JournalStore.h"

#include <functional>

namespace korvalin {

// One run or undo at a time per user: runs, undos and the command line take this lock in the data
// folder before they touch a file or a journal, so that their journals follow one another in the
// order their changes did. A process that ends lets it go, however it ends. Within one process
// it is taken once: a run started while the process holds it (the command line takes it before
// it walks the folders) has it already.
class RunLock {
public:
    RunLock() = default;
    ~RunLock() { release(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    enum class Try {
        Taken,
        Busy,       // another process holds it
        Unavailable // the data folder cannot hold a lock: the run goes on without one
    };
    // Tries once, without waiting.
    Try tryTake(const JournalStore& store);
    // Takes it, waiting while another process holds it: `keepWaiting` is asked right away and
    // about every 50 ms; false gives up (then false). A lock that cannot be had counts as taken.
    bool take(const JournalStore& store, const std::function<bool()>& keepWaiting);
    void release();

private:
    bool held_ = false;
};

} // namespace korvalin
