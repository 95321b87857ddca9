/*
 * Applies the plain and markup rules to a page held as characters, with a UTF-32 matcher over the
 * whole page. TextBuilder is the output the rules call: the first replace starts the new text,
 * each replace copies the page up to the occurrence and then the replacement, and finish appends
 * the rest. An output never started means nothing was replaced, so the copy functions give nullopt
 * and the other two leave the page as it was.
 */
#include "ReplaceRules.h"

#include "MarkupRule.h"
#include "PlainRule.h"

namespace korvalin {

namespace {

using Matcher = TextMatcher<source::Utf32>;

// Builds the new text from the first replacement on.
class TextBuilder {
public:
    TextBuilder(const PageText& page, const PageText& replacement)
        : page_(page), replacement_(replacement) {}

    // Occurrences must come in order and must not overlap, since `at - copied_` assumes `at` is
    // not before the end of the last one. For example, on "abcabc", replacing "b" with "XY" at 1
    // and then at 4 builds "aXY" and then "aXYcaXY", and finish adds the last "c".
    bool replace(std::size_t at, std::size_t length, OccurrenceForm) {
        if (!out_) {
            out_.emplace();
            // A longer replacement gets an eighth more room, so that a big page is not copied
            // again halfway through when the output outgrows the page's size.
            const std::size_t n = page_.size();
            // For example, a page of 800 characters with a longer replacement reserves 900.
            out_->reserve(replacement_.size() > length ? n + n / 8 : n);
        }
        out_->append(page_, copied_, at - copied_);
        out_->append(replacement_);
        copied_ = at + length;
        return true;
    }
    bool keep(std::size_t) { return true; }

    std::optional<PageText> finish() {
        if (out_)
            out_->append(page_, copied_);
        return std::move(out_);
    }

private:
    const PageText& page_;
    const PageText& replacement_;
    std::optional<PageText> out_;
    std::size_t copied_ = 0;
};

} // namespace

std::optional<PageText> replacePlainCopy(const PageText& text, const PageText& search,
                                         const PageText& replacement, CaseRule caseRule, int radius,
                                         const PageText& nearText) {
    // A page shorter than the search text cannot hold it, so no matcher is built.
    if (search.empty() || text.size() < search.size())
        return std::nullopt;
    const Matcher searchMatcher(search, caseRule);
    std::optional<Matcher> near;
    if (radius > 0 && !nearText.empty())
        near.emplace(nearText, caseRule);
    // The replacement's units and characters are both given its size, since in UTF-32 each
    // character is one unit.
    const rules::PlainTexts<source::Utf32> texts{
        searchMatcher,           replacement.data(),
        replacement.size(),      replacement.size(),
        near ? &*near : nullptr, radius > 0 ? static_cast<std::size_t>(radius) : 0};
    TextBuilder out(text, replacement);
    rules::WholePage<char32_t> page(text.data(), text.size());
    rules::plainRule(page, texts, out);
    return out.finish();
}

void ReplacePlain(PageText& text, const PageText& search, const PageText& replacement,
                  CaseRule caseRule, int radius, const PageText& nearText) {
    if (auto result = replacePlainCopy(text, search, replacement, caseRule, radius, nearText))
        text = std::move(*result);
}

std::optional<PageText> replaceTagsOrTextCopy(const PageText& page, const PageText& search,
                                              const PageText& replacement, ReplaceMode mode,
                                              CaseRule compareMode) {
    if (page.empty() || search.empty() || (mode != ReplaceMode::Text && mode != ReplaceMode::Html))
        return std::nullopt;
    const Matcher matcher(search, compareMode);
    TextBuilder out(page, replacement);
    rules::WholePage<char32_t> whole(page.data(), page.size());
    // When the page does not hold the search text, the markup scan is skipped and no output is
    // started.
    if (rules::occurs(whole, matcher))
        rules::markupRule(whole, matcher, mode == ReplaceMode::Html, out);
    return out.finish();
}

PageText ReplaceTagsOrText(const PageText& page, const PageText& search,
                           const PageText& replacement, ReplaceMode mode, CaseRule compareMode) {
    if (auto result = replaceTagsOrTextCopy(page, search, replacement, mode, compareMode))
        return std::move(*result);
    return page;
}

} // namespace korvalin
