#include "EntryWalk.h"

#include "ReadAhead.h"

namespace korvalin {

namespace {

// Lets the read-ahead's thread go however the walk ends.
class FinishedAhead {
public:
    explicit FinishedAhead(ReadAhead* ahead) : ahead_(ahead) {}
    ~FinishedAhead() {
        if (ahead_)
            ahead_->finish();
    }
    FinishedAhead(const FinishedAhead&) = delete;
    FinishedAhead& operator=(const FinishedAhead&) = delete;

private:
    ReadAhead* ahead_;
};

} // namespace

WalkEnd walkEntries(EntrySource& source,
                    const std::function<RunDecision(const ListedFile& file)>& handle,
                    ReadAhead* ahead) {
    const int entryCount = source.entryCount();
    const FinishedAhead finished(ahead && ahead->depth() > 0 ? ahead : nullptr);
    int nextAsked = entryCount - 1; // the next row to look at for the read-ahead
    for (int position = entryCount; position >= 1; --position) {
        const int row = position - 1;
        if (ahead && ahead->depth() > 0) {
            ahead->turn(row);
            // The entry at hand and up to `depth` after it; what a yield unchecks meanwhile is
            // dropped at its turn, and what it checks is read then.
            while (nextAsked >= 0 && ahead->waiting() <= ahead->depth()) {
                if (const std::optional<ListedFile> next = source.checkedEntry(nextAsked))
                    ahead->ask(nextAsked, *next);
                --nextAsked;
            }
        }
        if (const std::optional<ListedFile> file = source.checkedEntry(row)) {
            source.progressChanged(entryCount - position);
            if (handle(*file) == RunDecision::Stop)
                return WalkEnd::Stopped;
        }
        if (source.yieldToEvents() == RunDecision::Stop)
            return WalkEnd::Ended;
    }
    return WalkEnd::Completed;
}

} // namespace korvalin
