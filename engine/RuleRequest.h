#pragma once

#include "FileError.h"
#include "OutputSink.h"
#include "PageText.h"
#include "RuleTypes.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvalin {

// One rule as the replace run applies it to one file. The texts are as typed; their line
// breaks are adapted to each file.
struct RuleSettings {
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    PageText search, replacement, nearText;
    CaseRule caseRule = CaseRule::IgnoreCase;
    int radius = 0; // Text+HTML only; 0 when the proximity condition is off
};

// changed: the new content differs from the file's bytes, and the sink (if any) received all
// of it. replacements: the occurrences replaced. error: the file's failure; then changed is
// false and whatever the sink received must be thrown away.
struct RuleOutcome {
    bool changed = false;
    std::size_t replacements = 0;
    std::optional<FileError> error;
};

// Told of every replacement: where the replaced occurrence stands in the file's bytes.
class ReplacementListener {
public:
    virtual ~ReplacementListener() = default;
    virtual void replaced(std::size_t byteOffset, std::size_t byteLength) = 0;
};

// The line ending a file uses: that of its first line, LF when it has none.
enum class LineEnding { Lf, CrLf, Cr };

LineEnding detectLineEnding(std::string_view fileBytes);

// Turns every line break typed in a text (CR LF, a lone LF or a lone CR) into `ending`.
PageText adaptLineBreaks(const PageText& typed, LineEnding ending);

// Applies the rule of settings.mode to a file's bytes, with the typed texts' line breaks
// adapted to the file. The new content goes to `sink` in order; nothing is written before the
// first replacement that changes bytes, so a file that stays as it is costs no output. With
// no sink, only the outcome is worked out (a preview).
RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings,
                      OutputSink* sink = nullptr, ReplacementListener* listener = nullptr);

} // namespace korvalin
