#pragma once

#include "ListedFile.h"

#include <functional>
#include <optional>

namespace korvalin {

// How a walk goes on after a failed file or a yield.
enum class RunDecision { GoOn, Stop };

// The list as a walk over it sees it: its entries, the progress and the yield after every entry.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    // The number of entries, checked or not; it holds still while a walk goes through them.
    virtual int entryCount() const = 0;
    // The entry at `row` (0 = the first) when it is checked; nothing otherwise.
    virtual std::optional<ListedFile> checkedEntry(int row) = 0;
    // The number of entries below the one being handled.
    virtual void progressChanged(int value) = 0;
    // Once per entry. Stop ends the walk at once.
    virtual RunDecision yieldToEvents() = 0;
};

enum class WalkEnd {
    Completed, // every entry was handled
    Stopped,   // the handler said Stop
    Ended,     // a yield said Stop
};

class ReadAhead;

// The walk of a replace run: from the source's last entry up to the first. Each checked entry
// goes to `handle` once the progress shows the entries below it; every entry, checked or not,
// is followed by a yield. With `ahead`, the next checked entries are asked for there before
// their turn, so that their files are read meanwhile.
WalkEnd walkEntries(EntrySource& source,
                    const std::function<RunDecision(const ListedFile& file)>& handle,
                    ReadAhead* ahead = nullptr);

} // namespace korvalin
