#pragma once

#include "CharSource.h"
#include "RuleTypes.h"
#include "UnitSearch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// The prefix function of a pattern: entry i is the length of the longest proper border of its
// first i symbols (Knuth-Morris-Pratt's failure links), for i from 0 to its length.
std::vector<std::size_t> failureLinks(std::u32string_view symbols);

// Finds a non-empty pattern with the prefix function (Knuth-Morris-Pratt) over a page read
// through the character source Src, so every search is linear in the text it scans. The failure
// links also report occurrences that overlap an earlier one, and while nothing is matched it
// jumps ahead to the next place where an occurrence can begin. With case respected the pattern
// is matched as the source's units (a byte match of valid UTF-8 is a character match); with case
// ignored the page is decoded and folded as it is read, so no folded copy is made.
template <class Src> class TextMatcher {
public:
    using Unit = typename Src::Unit;

    TextMatcher(std::u32string_view pattern, CaseRule caseRule);

    // The pattern's length in characters.
    std::size_t chars() const { return chars_; }

    // The most units an occurrence can take, and the units beyond a position a read may need.
    std::size_t maxUnits() const { return maxLength_; }
    std::size_t lookAhead() const { return Src::kMaxCharUnits; }

    // Where a search stands between calls.
    struct State {
        std::size_t matched = 0;    // length of the matched prefix (in symbols)
        std::size_t lastLength = 0; // units of the occurrence reported last
        // UTF-8 with case ignored, where case partners differ in length: the unit lengths of
        // the last characters read, so that an occurrence's start is known without looking back.
        std::vector<std::uint8_t> lengths;
        std::size_t lengthAt = 0;
        std::size_t lengthSum = 0;
        // Whole occurrences found a batch at a time (findApart), kept here rather than on the
        // stack of every search.
        std::array<std::size_t, 16> found;

        void reset() { matched = 0; }
    };
    State newState() const;

    // Feeds t[pos], ... below limit (pos on a character's start) into the search; the units
    // below `end` may be read, limit <= end. Stops just after the last unit of an occurrence,
    // whose length is then state.lastLength, and returns true; or returns false at limit.
    // Occurrences come in order, overlapping ones too.
    bool next(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end,
              State& state) const {
        if (impossible_) {
            pos = pos < limit ? limit : pos;
            return false;
        }
        if (!fold_)
            return nextImpl<false, false>(t, pos, limit, end, state);
        if (variableLength_) {
            if (state.lengths.size() != symbols_.size())
                state = newState();
            return nextImpl<true, true>(t, pos, limit, end, state);
        }
        return nextImpl<true, false>(t, pos, limit, end, state);
    }

    // The same where the rules tell whether the text ends at limit (ReadingMatcher.h): an
    // occurrence as typed is found the same either way.
    bool next(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end, bool,
              State& state) const {
        return next(t, pos, limit, end, state);
    }

    // How the occurrence reported last is written: as typed.
    OccurrenceForm form(const State&) const { return OccurrenceForm::Plain; }

    // For a search that takes the occurrences apart (rules::eachApart): where nothing is matched,
    // hands the whole occurrences that end by limit to out.replace(at, length, form) (or all of a
    // batch to out.replaceApart(starts, count, length) where the output takes them so), a batch
    // at a time, as next() with a reset after each would find them. The units from where one may
    // still end beyond limit are left to next(). False when the output stopped.
    template <class Output>
    bool findApart(const Unit* t, std::size_t& pos, std::size_t limit, State& st,
                   Output& out) const {
        if (st.matched != 0 || !masked_ || pos + fixedLength_ > limit)
            return true;
        std::size_t count;
        do {
            count = findMasked(t, pos, limit - fixedLength_ + 1, maskedUnits(), st.found.data(),
                               st.found.size());
            if constexpr (requires { out.replaceApart(st.found.data(), count, fixedLength_); }) {
                if (!out.replaceApart(st.found.data(), count, fixedLength_))
                    return false;
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    if (!out.replace(st.found[i], fixedLength_, OccurrenceForm::Plain))
                        return false;
                }
            }
        } while (count == st.found.size());
        ontoCharStart(t, pos, limit);
        return true;
    }

private:
    enum class Skip : std::uint8_t { None, First, Pair };

    // Where every occurrence has the same units but for a case bit, and nothing is matched,
    // looks for the next whole occurrence that ends by limit: true when there is one (pos is
    // just after it); otherwise no occurrence begins before pos, which moves on to where one may
    // still end beyond limit, and the units from there are read one at a time.
    bool findWhole(const Unit* t, std::size_t& pos, std::size_t limit, State& st) const {
        if (!masked_ || pos + fixedLength_ > limit)
            return false;
        if (findMasked(t, pos, limit - fixedLength_ + 1, maskedUnits(), st.found.data(), 1) == 1) {
            st.matched = fail_.back();
            st.lastLength = fixedLength_;
            return true;
        }
        ontoCharStart(t, pos, limit);
        return false;
    }

    static void ontoCharStart(const Unit* t, std::size_t& pos, std::size_t limit) {
        if constexpr (Src::kMaxCharUnits > 1) {
            while (pos < limit && (t[pos] & 0xC0) == 0x80)
                ++pos;
        }
    }

    // A position at or after pos, on a character's start, before which no occurrence begins.
    std::size_t skip(const Unit* t, std::size_t pos, std::size_t limit) const {
        if (skip_ == Skip::None)
            return pos;
        // An occurrence holds a stretch of fixed length `prefixMin_` to `prefixMax_` units from
        // its start: the two units at its ends (the pattern's first and last unit when all of
        // it has one length) are far rarer together than the first unit alone. Near the limit
        // the occurrence may go on beyond it (in the next piece of text), so there only its
        // first unit is asked for.
        const std::size_t lowest = pos + prefixMin_;
        if (skip_ == Skip::Pair && limit > distance_ && lowest < limit - distance_) {
            const std::size_t pairLimit = limit - distance_;
            const std::size_t at =
                findPair(t, lowest, pairLimit, anchorFirst_.data(), anchorFirstSize_,
                         anchorLast_.data(), anchorLastSize_, distance_);
            if (at < pairLimit) {
                std::size_t start = at >= pos + prefixMax_ ? at - prefixMax_ : pos;
                if constexpr (Src::kMaxCharUnits > 1) {
                    while ((t[start] & 0xC0) == 0x80)
                        ++start; // onto the start of a character
                }
                return start;
            }
            // No stretch lies wholly before pairLimit, so an occurrence begins no earlier than
            // where its stretch can still reach beyond it. Looking from pos instead would find
            // every first unit again and scan the rest of the text anew from each.
            std::size_t beyond = pairLimit >= pos + prefixMax_ ? pairLimit - prefixMax_ : pos;
            if (firstSize_ > 0)
                return findAnyOf(t, beyond, limit, first_.data(), firstSize_);
            if constexpr (Src::kMaxCharUnits > 1) {
                while (beyond < limit && (t[beyond] & 0xC0) == 0x80)
                    ++beyond; // onto the start of a character
            }
            return beyond;
        }
        return firstSize_ == 0 ? pos : findAnyOf(t, pos, limit, first_.data(), firstSize_);
    }

    template <bool Fold, bool Variable>
    bool nextImpl(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end,
                  State& st) const {
        const std::size_t m = symbols_.size();
        const char32_t* p = symbols_.data();
        const std::size_t* fail = fail_.data();
        std::size_t s = st.matched;
        while (pos < limit) {
            if (s == 0) {
                if (!Variable && findWhole(t, pos, limit, st))
                    return true;
                pos = skip(t, pos, limit);
                if (pos >= limit)
                    break;
            }
            const std::size_t at = pos;
            const char32_t c = Fold ? Src::readFolded(t, pos, end) : char32_t(t[pos++]);
            if constexpr (Variable) {
                const auto length = static_cast<std::uint8_t>(pos - at);
                st.lengthSum += length;
                st.lengthSum -= st.lengths[st.lengthAt];
                st.lengths[st.lengthAt] = length;
                if (++st.lengthAt == m)
                    st.lengthAt = 0;
            }
            while (s > 0 && p[s] != c)
                s = fail[s];
            if (p[s] == c)
                ++s;
            if (s == m) {
                st.matched = fail[m];
                st.lastLength = Variable ? st.lengthSum : fixedLength_;
                return true;
            }
        }
        st.matched = s;
        return false;
    }

    MaskedUnits<Unit> maskedUnits() const {
        return {maskedUnits_.data(), maskedUnits_.data() + maskedUnits_.size() / 2, fixedLength_};
    }

    std::u32string symbols_; // units (case respected) or folded characters
    // Every occurrence as units (MaskedUnits: its values, then its masks): only where each
    // character has one form, or two of one length that differ in one bit.
    std::basic_string<Unit> maskedUnits_;
    bool masked_ = false;
    std::vector<std::size_t> fail_; // fail_[i]: longest proper border of the first i symbols
    std::size_t chars_ = 0;         // pattern length in characters
    std::size_t fixedLength_ = 0;   // units of every occurrence, unless variableLength_
    std::size_t maxLength_ = 0;     // units of the longest occurrence
    bool fold_ = false;
    bool variableLength_ = false;
    bool impossible_ = false; // the page's encoding cannot hold an occurrence
    Skip skip_ = Skip::None;
    std::array<Unit, 4> first_{}; // the units an occurrence can begin with (none: any)
    std::size_t firstSize_ = 0;
    std::array<Unit, 4> anchorFirst_{}; // the units the fixed stretch can begin with
    std::array<Unit, 4> anchorLast_{};  // ... and end with, `distance_` units further on
    std::size_t anchorFirstSize_ = 0, anchorLastSize_ = 0, distance_ = 0;
    std::size_t prefixMin_ = 0, prefixMax_ = 0; // units from an occurrence's start to the stretch
};

namespace rules {

// Hands every occurrence that `search` (a TextMatcher or a ReadingMatcher) finds from pos below
// limit to out.replace(at, length, form) (PageWindow.h), leftmost first, each search starting
// anew behind the last one: the rules that replace them all. A TextMatcher finds whole
// occurrences a batch at a time where it can. False when the output stopped.
template <class Search, class Unit, class Output>
bool eachApart(const Search& search, const Unit* t, std::size_t& pos, std::size_t limit,
               std::size_t end, bool ends, typename Search::State& state, Output& out) {
    while (true) {
        if constexpr (requires { search.findApart(t, pos, limit, state, out); }) {
            if (!search.findApart(t, pos, limit, state, out))
                return false;
        }
        // An occurrence begun before pos, or one that may end beyond limit.
        if (!search.next(t, pos, limit, end, ends, state))
            return true;
        if (!out.replace(pos - state.lastLength, state.lastLength, search.form(state)))
            return false;
        state.reset();
    }
}

} // namespace rules

} // namespace korvalin
