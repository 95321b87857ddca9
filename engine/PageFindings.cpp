#include "PageFindings.h"

#include "CaseFolding.h"
#include "CharacterReferences.h"
#include "MarkupRule.h"
#include "PageWindow.h"
#include "ReadingMatcher.h"
#include "RuleParts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace korvalin {

namespace {

enum class Finding { WrittenAsReferences, SplitByTags };

// The occurrences a matcher reports, each taken (the search goes on behind it) and counted where
// the finding asks for it. For the near misses the text parts are read one after another: a tag
// between two of them is a gap that an occurrence may take in; a protected sequence inside a
// text part ends the reading.
template <class Src> class CountingSearch {
public:
    // `tail`: occurrences of the text can never overlap and span at most so many units, so the
    // near misses split by a tag are found by reading only that much of each text part's end
    // (0: every part read whole).
    CountingSearch(const ReadingMatcher<Src>& matcher, Finding finding,
                   ReplacementListener* listener, std::size_t tail = 0)
        : matcher_(matcher), state_(matcher.newState()), finding_(finding), listener_(listener),
          tail_(finding == Finding::SplitByTags ? tail : 0) {}

    void open(bool tag) {
        if (finding_ != Finding::SplitByTags) {
            state_.reset();
        } else if (tag) {
            inTag_ = true;
        } else {
            if (inTag_)
                state_.markGap();
            else
                state_.reset();
            inTag_ = false;
        }
    }

    bool searchTo(const unsigned char* t, std::size_t& pos, std::size_t limit, std::size_t end,
                  bool ends) {
        // Nothing in progress and the part ends here: an occurrence that a tag splits runs to
        // its end, so it begins within its tail; one wholly before cannot overlap it.
        if (tail_ > 0 && ends && state_.matched == 0 && !state_.inRun && !state_.pending &&
            limit > pos + tail_) {
            std::size_t at = limit - tail_;
            if constexpr (Src::kMaxCharUnits > 1) {
                while (at > pos && (t[at] & 0xC0) == 0x80)
                    --at; // to a character's first byte
            }
            pos = at;
        }
        while (matcher_.next(t, pos, limit, end, ends, state_)) {
            const bool counts = finding_ == Finding::SplitByTags
                                    ? state_.lastSplit
                                    : holds(matcher_.form(state_), OccurrenceForm::References);
            if (counts) {
                ++occurrences_;
                if (listener_)
                    listener_->replaced(pos - state_.lastLength, state_.lastLength);
            }
            state_.reset();
        }
        return true;
    }

    std::size_t lookBack() const { return matcher_.maxUnits(); }
    std::size_t occurrences() const { return occurrences_; }

private:
    const ReadingMatcher<Src>& matcher_;
    typename ReadingMatcher<Src>::State state_;
    Finding finding_;
    ReplacementListener* listener_;
    bool inTag_ = true; // the text before the first "<" begins as a tag part
    std::size_t occurrences_ = 0;
    std::size_t tail_;
};

// Whether no two occurrences of `text` can overlap: no proper beginning of it is also its end.
bool cannotOverlap(const PageText& text) {
    for (std::size_t length = 1; length < text.size(); ++length) {
        if (text.compare(0, length, text, text.size() - length, length) == 0)
            return false;
    }
    return true;
}

// The markup rule's outputs let go of the window; nothing here holds on to it.
struct NoOutput {
    bool keep(std::size_t) { return true; }
};

// Whether the page has a reference to a character of the search text at all: a look for "&"
// through the page, which most pages pass at once.
bool namesACharacterOf(PageSource& source, const PageText& folded, bool fold,
                       std::optional<FileError>& error) {
    StreamedPage page(source, windowSize(source, {kMaxReferenceBytes, 0}));
    if (!page.slide(0)) {
        error = page.error();
        return false;
    }
    std::size_t pos = 0;
    while (true) {
        const void* found = std::memchr(page.t + pos, '&', page.end - pos);
        if (found) {
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const unsigned char*>(found) - page.t);
            const ReferenceRead read = readReference(page.t + at, page.end - at);
            if (!read.cut || page.last) {
                const char32_t c = fold ? foldCase(read.character) : read.character;
                if (read.length > 0 && folded.find(c) != PageText::npos)
                    return true;
                pos = at + 1;
                continue;
            }
            pos = at;
        } else if (page.last) {
            return false;
        } else {
            pos = page.end;
        }
        if (!page.slide(pos)) {
            error = page.error();
            return false;
        }
    }
}

// The search through a page whose characters Src reads.
template <class Src>
bool search(PageSource& source, const PreparedRule& rule, LineEnding ending, Finding finding,
            ReplacementListener* listener, FindingOutcome& outcome) {
    const RuleSettings& settings = rule.settings();
    const RuleParts<Src>& parts = rule.parts<Src>(ending);
    const ReadingMatcher<Src>& matcher =
        finding == Finding::WrittenAsReferences ? *parts.withReferences : *parts.asOptionsRead;
    // Read as it is written, in whole characters: then where the reading starts cannot change
    // what it reads. References and runs of white space are read only from their start.
    // With case respected every character has one form, as long as the text encoded; else one
    // of its forms may be longer.
    const MatchOptions options = optionsIn(settings.mode, rule.options());
    const bool exact = settings.caseRule == CaseRule::Exact;
    std::size_t tail = 0;
    if (!options.references && !options.whiteSpace && !std::is_same_v<Src, source::Utf8WithStrays> &&
        cannotOverlap(exact ? parts.searchText : foldText(parts.searchText))) {
        std::basic_string<typename Src::Unit> encoded;
        for (const char32_t c : parts.searchText)
            Src::encode(c, encoded);
        tail = exact ? std::max<std::size_t>(encoded.size(), 1) : matcher.maxUnits();
    }
    CountingSearch<Src> scan(matcher, finding, listener, tail);
    const rules::Reach reach{matcher.lookAhead() + 8, matcher.maxUnits() + 8};
    StreamedPage page(source, windowSize(source, reach));
    bool through = page.slide(0);
    if (through && finding == Finding::WrittenAsReferences &&
        settings.mode == ReplaceMode::TextAndHtml) {
        std::size_t pos = 0;
        while (through) {
            scan.searchTo(page.t, pos, page.last ? page.end : rules::below(page, reach.ahead),
                          page.end, page.last);
            if (page.last)
                break;
            through = page.slide(std::max(pos > reach.behind ? pos - reach.behind : 0, page.begin));
        }
    } else if (through) {
        NoOutput none;
        through =
            rules::markupParts<unsigned char>(page, settings.mode == ReplaceMode::Html, scan, none);
    }
    if (!through) {
        outcome.error = page.error();
        return false;
    }
    outcome.occurrences = scan.occurrences();
    return true;
}

FindingOutcome find(PageSource& source, const PreparedRule& rule, Finding finding,
                    ReplacementListener* listener, std::optional<EncodingFinding> told) {
    FindingOutcome outcome;
    const PageStart start = startOn(source, rule);
    const RuleSettings& settings = rule.settings();
    if ((outcome.error = start.error) || !start.searched ||
        (finding == Finding::SplitByTags && settings.mode == ReplaceMode::Html))
        return outcome;
    const LineEnding ending = start.ending;
    if (finding == Finding::WrittenAsReferences) {
        const PageText& text = rule.parts<source::Utf8>(ending).searchText;
        const bool fold = settings.caseRule == CaseRule::IgnoreCase;
        if (!namesACharacterOf(source, fold ? foldText(text) : text, fold, outcome.error))
            return outcome;
    }

    EncodingFinding found;
    if (told) {
        found = *told;
    } else {
        const rules::Reach reach{kMaxReferenceBytes + 8, kLongestWhiteSpaceRun + 8};
        if ((outcome.error = findEncoding(source, found, windowSize(source, reach))))
            return outcome;
    }
    outcome.encoding = found.encoding;
    outcome.strayBytes = found.strayBytes;
    if (found.encoding == PageEncoding::Windows1252)
        search<source::Windows1252>(source, rule, ending, finding, listener, outcome);
    else if (found.strayBytes == 0)
        search<source::Utf8>(source, rule, ending, finding, listener, outcome);
    else
        search<source::Utf8WithStrays>(source, rule, ending, finding, listener, outcome);
    return outcome;
}

FindingOutcome guarded(PageSource& source, const PreparedRule& rule, Finding finding,
                       ReplacementListener* listener, std::optional<EncodingFinding> told) {
    try {
        return find(source, rule, finding, listener, told);
    } catch (const std::bad_alloc&) {
        FindingOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

} // namespace

FindingOutcome findWrittenAsReferences(PageSource& page, const PreparedRule& rule,
                                       ReplacementListener* listener,
                                       std::optional<EncodingFinding> told) {
    return guarded(page, rule, Finding::WrittenAsReferences, listener, told);
}

FindingOutcome findWrittenAsReferences(PageSource& page, const RuleSettings& settings,
                                       ReplacementListener* listener) {
    try {
        return findWrittenAsReferences(page, PreparedRule(settings), listener);
    } catch (const std::bad_alloc&) {
        FindingOutcome outcome;
        outcome.error = outOfMemory();
        return outcome;
    }
}

FindingOutcome findWrittenAsReferences(std::string_view bytes, const RuleSettings& settings,
                                       ReplacementListener* listener) {
    MemoryPageSource source(bytes);
    return findWrittenAsReferences(source, settings, listener);
}

FindingOutcome findSplitByTags(PageSource& page, const PreparedRule& rule,
                               ReplacementListener* listener, std::optional<EncodingFinding> told) {
    return guarded(page, rule, Finding::SplitByTags, listener, told);
}

FindingOutcome findSplitByTags(std::string_view bytes, const PreparedRule& rule,
                               ReplacementListener* listener) {
    MemoryPageSource source(bytes);
    return findSplitByTags(source, rule, listener);
}

} // namespace korvalin
