// The command line of korvalin-replace, read the same way by the page tool and by the run over
// files and folders that it hands --in-place and --undo to. Free of Qt, so that the page tool
// starts without loading it.
#pragma once

#include "engine/ApplyRule.h"

#include <optional>
#include <string>
#include <vector>

namespace korvalin::tools {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What the command line asks for.
enum class ReplaceTask {
    Page,    // one file, the new page to standard output
    InPlace, // files and folders rewritten in place, as the window's run does it
    Undo,    // the newest run taken back
};

struct ReplaceOptions {
    ReplaceTask task = ReplaceTask::Page;
    bool dryRun = false;
    bool discard = false; // --undo --discard: the newest run's journal goes, nothing is restored
    std::optional<int> mode;
    std::optional<std::string> search, replacement, nearText, radius, log;
    bool ignoreCase = false;
    MatchOptions match;             // --references, --whitespace
    std::vector<std::string> paths; // as given: the file system's bytes
};

// The task the arguments ask for, found without reading them whole: the place of --in-place and
// --undo among the options (a value that happens to read "--in-place" does not count).
ReplaceTask requestedTask(int argc, char** argv);

// Reads the arguments for `task`; the message of a usage error, or nothing.
std::optional<std::string> parseOptions(int argc, char** argv, ReplaceTask task,
                                        ReplaceOptions& options);

// The rule the options describe, with the texts decoded and the run's own input checks made
// (one entry stands for the list); the message of a usage error, or nothing.
std::optional<std::string> ruleSettingsOf(const ReplaceOptions& options, RuleSettings& settings);

// What --help prints.
const char* usageText();

// Prints the message and the usage to standard error; the exit status of a usage error.
int usageError(const std::string& message);

} // namespace korvalin::tools
