#pragma once

#include "engine/RuleTypes.h"

#include <QString>

#include <optional>

namespace korvalin {

// Why a replace run does not start. The checks run in this order; the first that fails wins.
enum class RunRefusal {
    NoEntries,             // the list holds no entry at all
    NoSearchText,          // the search text is empty
    TagCharacterInTextMode // mode Text, and "<" or ">" in the search text or the replacement
};

// The input checks of a replace run; nothing when the run may start.
std::optional<RunRefusal> checkRunInputs(int entryCount, const QString& search,
                                         const QString& replacement, ReplaceMode mode);

// The message the window shows for a refusal.
QString refusalMessage(RunRefusal refusal);

} // namespace korvalin
