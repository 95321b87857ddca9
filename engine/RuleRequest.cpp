#include "RuleRequest.h"

#include "PageCodec.h"
#include "ReplaceRules.h"

namespace korvalin {

LineEnding detectLineEnding(std::string_view fileBytes) {
    const std::size_t i = fileBytes.find_first_of("\r\n");
    if (i == std::string_view::npos || fileBytes[i] == '\n')
        return LineEnding::Lf;
    if (i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n')
        return LineEnding::CrLf;
    return LineEnding::Cr;
}

PageText adaptLineBreaks(const PageText& typed, LineEnding ending) {
    const std::u32string_view lineBreak = ending == LineEnding::CrLf ? U"\r\n"
                                          : ending == LineEnding::Cr ? U"\r"
                                                                     : U"\n";
    PageText adapted;
    adapted.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char32_t c = typed[i];
        if (c == U'\r' || c == U'\n') {
            adapted.append(lineBreak);
            if (c == U'\r' && i + 1 < typed.size() && typed[i + 1] == U'\n')
                ++i;
        } else {
            adapted += c;
        }
    }
    return adapted;
}

RuleOutcome applyRule(std::string_view fileBytes, const RuleSettings& settings, OutputSink* sink,
                      ReplacementListener* /*listener*/) {
    const LineEnding ending = detectLineEnding(fileBytes);
    const PageText search = adaptLineBreaks(settings.search, ending);
    const PageText replacement = adaptLineBreaks(settings.replacement, ending);
    const DecodedPage page = decodePage(fileBytes);
    const int compareMode = settings.caseRule == CaseRule::IgnoreCase ? 1 : 0;

    std::optional<PageText> result;
    if (settings.mode == ReplaceMode::Text || settings.mode == ReplaceMode::Html) {
        result = replaceTagsOrTextCopy(page.text, search, replacement,
                                       static_cast<int>(settings.mode), compareMode);
    } else if (settings.mode == ReplaceMode::TextAndHtml) {
        result = replacePlainCopy(page.text, search, replacement, compareMode != 0, settings.radius,
                                  adaptLineBreaks(settings.nearText, ending));
    }

    RuleOutcome outcome;
    // A replacement of another length always changes the text; otherwise compare.
    const bool changed = result && (replacement.size() != search.size() || *result != page.text);
    if (!changed)
        return outcome;
    std::string bytes;
    if (auto error = encodePage(*result, page.encoding, bytes)) {
        outcome.error = std::move(error);
        return outcome;
    }
    if (sink) {
        constexpr std::size_t kChunk = 256 * 1024;
        for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
            if (!sink->write(std::string_view(bytes).substr(at, kChunk))) {
                outcome.error = sink->failure();
                return outcome;
            }
        }
    }
    outcome.changed = true;
    return outcome;
}

} // namespace korvalin
