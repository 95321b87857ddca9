#pragma once

#include "JournalStore.h"
#include "disk/UniqueFd.h"

namespace korvalin {

// One run or undo at a time per user: runs, undos and the command line take this lock in the data
// folder before they touch a file or a journal, so that their journals follow one another in the
// order their changes did. A process that ends lets it go, however it ends.
class RunLock {
public:
    enum class Try {
        Taken,
        Busy,       // another run holds it
        Unavailable // the data folder cannot hold a lock: the run goes on without one
    };
    // Tries once, without waiting.
    Try tryTake(const JournalStore& store);
    bool held() const { return fd_.valid(); }
    void release() { fd_.reset(); }

private:
    UniqueFd fd_;
};

} // namespace korvalin
