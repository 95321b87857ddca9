#pragma once

#include "engine/ApplyRule.h"
#include "engine/RuleTypes.h"
#include "engine/RunRefusal.h"

#include "ListedFile.h"

#include <QString>

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace korvalin {

// What a run or a preview starts with, taken as one value when it is asked for: the rule of the
// whole run, its texts converted once to the engine's characters. Nothing the window does while
// the run works changes it, so the run, its log header and its journal agree.
struct RunRequest {
    RuleSettings rule;
    // How else an occurrence may be written: the preview's and the command line's options; the
    // window's "Er&setzen" takes the text as typed.
    MatchOptions options;
};

// The occurrences of a file that the user ticked in the preview, and the file as the preview read
// it: a run replaces exactly those, and refuses a file that has changed since (the occurrences
// shown no longer hold).
struct TickedFile {
    ListedFile file;
    struct stat asPreviewed {};
    std::vector<bool> ticked; // by the occurrence's number in the file, as far as they were listed
    bool rest = true;         // the occurrences beyond them

    bool replaces(std::size_t occurrence) const {
        return occurrence < ticked.size() ? bool(ticked[occurrence]) : rest;
    }
};

// The request for texts as the window holds them; the proximity condition as chosen, whatever
// the mode (ruleSettingsFor decides where it counts).
inline RunRequest makeRunRequest(const QString& search, const QString& replacement,
                                 CaseRule caseRule, ReplaceMode mode,
                                 const QString& nearText = QString(), int radius = 0,
                                 MatchOptions options = {}) {
    return {ruleSettingsFor(mode, search.toStdU32String(), replacement.toStdU32String(), caseRule,
                            {radius > 0, radius, nearText.toStdU32String()}),
            options};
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
    Terminated, // a signal, the window's close or "&Ende" ends the program: stopped after the
                // file at hand, the pending files put in place and the end report given
    Halted,     // the user stopped it and goes on with the window: stopped after the file at
                // hand, the pending files put in place and the end report given
    NotStarted, // another run was under way and the user did not wait for it: nothing was done
};

// What a run did.
struct RunResult {
    int changedFiles = 0;
    RunEnd end = RunEnd::Completed;
    int failedFiles = 0;
};

} // namespace korvalin
