#pragma once

#include "engine/RunRefusal.h"
#include "engine/PageText.h"
#include "engine/RuleTypes.h"

#include <QString>

#include <optional>

namespace korvalin {

// What a run or a preview starts with: the texts as the engine takes them, converted once
// when the request is made, and the settings that hold for the whole run.
struct RunRequest {
    PageText search;
    PageText replacement;
    CaseRule caseRule = CaseRule::IgnoreCase;
    ReplaceMode mode = ReplaceMode::TextAndHtml; // at the start, for the log header
};

// The request for texts as the window holds them.
inline RunRequest makeRunRequest(const QString& search, const QString& replacement,
                                 CaseRule caseRule, ReplaceMode mode) {
    return {search.toStdU32String(), replacement.toStdU32String(), caseRule, mode};
}

// The input checks of a replace run, for a list of `entryCount` entries; nothing when the run
// may start.
inline std::optional<RunRefusal> checkRunInputs(int entryCount, const RunRequest& request) {
    return checkRunInputs(entryCount, request.search, request.replacement, request.mode);
}

// The message the window shows for a refusal.
inline QString refusalMessage(RunRefusal refusal) {
    const std::string_view text = refusalText(refusal);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum class RunEnd {
    Completed,  // every entry was handled
    Stopped,    // the user stopped it after a failed file; the end report was given
    Ended,      // told to end at a yield; no end report
    Terminated, // a signal or the window's close ends the program: stopped after the file at
                // hand, the pending files put in place and the end report given
};

// What a run did.
struct RunResult {
    int changedFiles = 0;
    RunEnd end = RunEnd::Completed;
};

} // namespace korvalin
