#pragma once

#include "CaseFolding.h"
#include "CharSource.h"
#include "CharacterReferences.h"
#include "RuleSettings.h"
#include "RuleTypes.h"
#include "UnitSearch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

// Finds the search text in a page's bytes as a visitor reads them (MatchOptions): a reference
// reads as its character, a run of white space as one symbol. The page's characters and the
// pattern's are compared after case folding where case is ignored, with the prefix function over
// these symbols, so every search is linear. A symbol's bytes are never needed again once read:
// only where each of the last few began is kept. The interface is TextMatcher's, with `ends`
// (the text ends at limit: a run of white space that reaches it ends there).
template <class Src> class ReadingMatcher {
public:
    using Unit = typename Src::Unit;

    // `pattern` with the page's line breaks.
    ReadingMatcher(const PageText& pattern, CaseRule caseRule, MatchOptions options);

    // The most units an occurrence can take, and the units beyond a position a read may need.
    std::size_t maxUnits() const { return maxUnits_; }
    std::size_t lookAhead() const { return references_ ? kMaxReferenceBytes : Src::kMaxCharUnits; }

    struct State {
        struct Read {
            std::size_t start = 0;
            bool reference = false; // written as a reference, or a run that holds one
            bool afterGap = false;  // a gap (a tag, to the near misses) lies before it
        };
        std::size_t matched = 0;
        std::size_t lastLength = 0;
        OccurrenceForm lastForm = OccurrenceForm::Plain;
        bool lastSplit = false;   // the occurrence reported last takes in a gap
        std::vector<Read> recent; // where the last symbols began, a ring
        std::size_t next = 0;
        bool inRun = false; // the last symbol is a run of white space that may go on
        std::size_t runBytes = 0;
        bool pending = false; // matched up to that run: reported where it ends
        bool gap = false;     // before the next symbol

        void reset() {
            matched = 0;
            inRun = pending = gap = false;
        }
        // A gap lies before the next symbol (the text before it ended, ends at limit).
        void markGap() { gap = true; }
    };
    State newState() const {
        State state;
        state.recent.resize(symbols_.size());
        return state;
    }

    // As TextMatcher::next. Stops short of limit, and returns false, where a reference may go on
    // beyond `end` and the text does not end at limit, so that it is read whole from the next
    // window.
    bool next(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end, bool ends,
              State& st) const {
        while (pos < limit) {
            // Nothing matched: on to the next byte that can begin the first symbol.
            if (st.matched == 0 && !st.inRun && firstSize_ > 0) {
                pos = findAnyOf(t, pos, limit, first_.data(), firstSize_);
                if (pos >= limit)
                    break;
            }
            const std::size_t at = pos;
            char32_t c;
            bool reference = false;
            if (references_ && t[at] == '&') {
                const ReferenceRead read = readReference(t + at, end - at);
                if (read.cut && !ends)
                    return false;
                if (read.length > 0) {
                    c = fold_ ? foldCase(read.character) : read.character;
                    pos += read.length;
                    reference = true;
                }
            }
            if (!reference)
                c = fold_ ? Src::readFolded(t, pos, end) : Src::readChar(t, pos, end);
            if (whiteSpace_ && isSpace(c)) {
                if (!st.inRun) {
                    st.inRun = true;
                    st.runBytes = pos - at;
                    st.pending = feed(kRun, at, reference, st);
                } else if ((st.runBytes += pos - at) > kLongestWhiteSpaceRun) {
                    st.matched = 0; // too long for any occurrence
                    st.pending = false;
                } else if (reference) {
                    st.recent[last(st)].reference = true;
                }
                continue;
            }
            if (st.inRun) {
                st.inRun = false;
                if (st.pending) {
                    pos = at; // the run ends here; what follows is read anew
                    return report(t, at, st);
                }
            }
            if (feed(c, at, reference, st))
                return report(t, pos, st);
        }
        if (ends && st.inRun) {
            st.inRun = false;
            if (st.pending)
                return report(t, pos, st);
        }
        return false;
    }

    // How the occurrence reported last is written.
    OccurrenceForm form(const State& state) const { return state.lastForm; }

private:
    static constexpr char32_t kRun = 0x110000; // a run of white space: no character

    static bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

    std::size_t last(const State& st) const {
        return (st.next + symbols_.size() - 1) % symbols_.size();
    }

    // Feeds one symbol; true when it completes an occurrence.
    bool feed(char32_t c, std::size_t at, bool reference, State& st) const {
        st.recent[st.next] = {at, reference, st.gap};
        st.gap = false;
        if (++st.next == symbols_.size())
            st.next = 0;
        std::size_t s = st.matched;
        while (s > 0 && symbols_[s] != c)
            s = fail_[s];
        if (symbols_[s] == c)
            ++s;
        if (s < symbols_.size()) {
            st.matched = s;
            return false;
        }
        st.matched = fail_[s];
        return true;
    }

    // The occurrence that ends at `end`: the last symbols fed, the first of them at st.next.
    bool report(const Unit* t, std::size_t end, State& st) const {
        st.pending = false;
        const std::size_t m = symbols_.size();
        const std::size_t start = st.recent[st.next].start;
        st.lastLength = end - start;
        st.lastForm = OccurrenceForm::Plain;
        st.lastSplit = false;
        for (std::size_t k = 1; k < m; ++k)
            st.lastSplit = st.lastSplit || st.recent[(st.next + k) % m].afterGap;
        // The bytes of an occurrence that a gap splits need not lie in the window any more.
        for (std::size_t k = 0; k < m && !st.lastSplit; ++k) {
            const auto& read = st.recent[(st.next + k) % m];
            if (read.reference)
                st.lastForm = st.lastForm | OccurrenceForm::References;
            if (symbols_[k] != kRun)
                continue;
            const std::size_t runEnd = k + 1 < m ? st.recent[(st.next + k + 1) % m].start : end;
            const std::basic_string<Unit>& typed = runs_[k];
            if (runEnd - read.start != typed.size() ||
                !std::equal(typed.begin(), typed.end(), t + read.start))
                st.lastForm = st.lastForm | OccurrenceForm::WhiteSpace;
        }
        return true;
    }

    std::u32string symbols_; // folded where case is ignored; kRun for a run of white space
    std::vector<std::size_t> fail_;
    std::vector<std::basic_string<Unit>> runs_; // per symbol: a run as typed, in the page's units
    std::size_t maxUnits_ = 0;
    std::array<Unit, 4> first_{}; // the bytes the first symbol can begin with (none: any)
    std::size_t firstSize_ = 0;
    bool fold_;
    bool references_;
    bool whiteSpace_;
};

} // namespace korvalin
