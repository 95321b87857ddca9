#pragma once

#include "engine/RuleTypes.h"

#include <optional>
#include <string_view>

// Free of Qt, so that korvalin-replace makes the run's own checks without loading it.
namespace korvalin {

// Why a replace run does not start. The checks run in this order; the first that fails wins.
enum class RunRefusal {
    NoEntries,             // the list holds no entry at all
    NoSearchText,          // the search text is empty
    TagCharacterInTextMode // mode Text, and "<" or ">" in the search text or the replacement
};

// The input checks of a replace run; nothing when the run may start.
std::optional<RunRefusal> checkRunInputs(int entryCount, std::u32string_view search,
                                         std::u32string_view replacement, ReplaceMode mode);

// The message shown for a refusal, in UTF-8.
std::string_view refusalText(RunRefusal refusal);

} // namespace korvalin
