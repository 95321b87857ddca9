#include "EntryWalk.h"

namespace korvalin {

WalkEnd walkEntries(EntrySource& source,
                    const std::function<RunDecision(const ListedFile& file)>& handle) {
    const int entryCount = source.entryCount();
    for (int position = entryCount; position >= 1; --position) {
        if (const std::optional<ListedFile> file = source.checkedEntry(position - 1)) {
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
