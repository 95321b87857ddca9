#pragma once

#include "FileError.h"
#include "PageText.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// One rule as the replace run applies it to one file.
struct RuleSettings {
    int mode = 2; // 0 Text, 1 HTML, 2 Text+HTML
    PageText search, replacement, nearText;
    bool ignoreCase = true;
    int radius = 0; // mode 2 only; 0 when the proximity condition is off
};

// bytes: the new file content, only when changed; empty otherwise (the file stays as it is).
// error: the rule's result cannot be written in the file's encoding; then changed is false.
struct RuleOutcome {
    std::string bytes;
    bool changed = false;
    std::optional<FileError> error;
};

// The line ending a file uses: that of its first line, LF when it has none.
enum class LineEnding { Lf, CrLf, Cr };

LineEnding detectLineEnding(std::string_view fileBytes);

// Turns every line break typed in a text (CR LF, a lone LF or a lone CR) into `ending`.
PageText adaptLineBreaks(const PageText& typed, LineEnding ending);

// Decodes the file, applies the rule of settings.mode with the typed texts' line breaks
// adapted to the file, and encodes the result back when it differs from the text as read.
RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings);

} // namespace korvalin
