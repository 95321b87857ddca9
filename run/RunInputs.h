#pragma once

#include "RunRefusal.h"

#include <QString>

namespace korvalin {

// The input checks of a replace run on the texts as the window holds them.
inline std::optional<RunRefusal> checkRunInputs(int entryCount, const QString& search,
                                                const QString& replacement, ReplaceMode mode) {
    return checkRunInputs(entryCount, search.toStdU32String(), replacement.toStdU32String(), mode);
}

// The message the window shows for a refusal.
inline QString refusalMessage(RunRefusal refusal) {
    const std::string_view text = refusalText(refusal);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace korvalin
