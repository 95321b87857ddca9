#pragma once

#include "engine/ApplyRule.h"
#include "engine/RuleTypes.h"
#include "engine/RunRefusal.h"

#include <QString>

#include <optional>

namespace korvalin {

// What a run or a preview starts with, taken as one value when it is asked for: the rule of the
// whole run, its texts converted once to the engine's characters. Nothing the window does while
// the run works changes it, so the run, its log header and its journal agree.
struct RunRequest {
    RuleSettings rule;
};

// The request for texts as the window holds them. The proximity condition counts only in the
// Text+HTML mode, with a radius above 0 (0: the condition is off) and a proximity text.
inline RunRequest makeRunRequest(const QString& search, const QString& replacement,
                                 CaseRule caseRule, ReplaceMode mode, int radius = 0,
                                 const QString& nearText = QString()) {
    RunRequest request;
    request.rule.mode = mode;
    request.rule.search = search.toStdU32String();
    request.rule.replacement = replacement.toStdU32String();
    request.rule.caseRule = caseRule;
    if (mode == ReplaceMode::TextAndHtml && radius > 0 && !nearText.isEmpty()) {
        request.rule.radius = radius;
        request.rule.nearText = nearText.toStdU32String();
    }
    return request;
}

// The input checks of a replace run, for a list of `entryCount` entries; nothing when the run
// may start.
inline std::optional<RunRefusal> checkRunInputs(int entryCount, const RunRequest& request) {
    return checkRunInputs(entryCount, request.rule.search, request.rule.replacement,
                          request.rule.mode);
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
    NotStarted, // another run was under way and the user did not wait for it: nothing was done
};

// What a run did.
struct RunResult {
    int changedFiles = 0;
    RunEnd end = RunEnd::Completed;
};

} // namespace korvalin
