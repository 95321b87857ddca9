#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// Position of the first t[i] in [pos, limit) equal to one of `set` (up to four values), or limit.
std::size_t findAnyOf(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* set,
                      std::size_t setSize);

// First i in [pos, limit) with t[i] in `first` and t[i + distance] in `last` (up to four values
// each), or limit; t[i + distance] must be readable for every such i.
std::size_t findPair(const char32_t* t, std::size_t pos, std::size_t limit, const char32_t* first,
                     std::size_t firstSize, const char32_t* last, std::size_t lastSize,
                     std::size_t distance);

// Every character whose simple case folding is `folded` (itself included when it is a fold).
std::u32string caseVariants(char32_t folded);

// Finds a non-empty pattern with the prefix function (Knuth-Morris-Pratt), so every search is
// linear in the text it scans. The failure links also report occurrences that overlap an
// earlier one, and while nothing is matched it jumps ahead to the next possible first
// character. When case is ignored the text is folded as it is read, so no folded copy is made.
class TextMatcher {
public:
    TextMatcher(std::u32string_view pattern, bool ignoreCase);

    std::size_t size() const { return pattern_.size(); }

    // Feeds t[pos], t[pos + 1], ... below limit into the automaton whose state (the length of
    // the matched prefix) is `state`. Stops just after the last character of an occurrence and
    // returns true, or returns false at limit. Occurrences come in order, overlapping ones too.
    bool next(const char32_t* t, std::size_t& pos, std::size_t limit, std::size_t& state) const {
        return ignoreCase_ ? nextImpl<true>(t, pos, limit, state)
                           : nextImpl<false>(t, pos, limit, state);
    }

    // Start of the first occurrence in t[from, limit), or npos.
    std::size_t find(const char32_t* t, std::size_t from, std::size_t limit) const {
        std::size_t state = 0;
        return next(t, from, limit, state) ? from - pattern_.size() : npos;
    }

    static constexpr std::size_t npos = std::u32string_view::npos;

private:
    // The first position at or after pos where an occurrence may begin.
    std::size_t skip(const char32_t* t, std::size_t pos, std::size_t limit) const;

    template <bool Fold>
    bool nextImpl(const char32_t* t, std::size_t& pos, std::size_t limit, std::size_t& state) const;

    std::u32string pattern_;        // folded when case is ignored
    std::u32string firstChars_;     // the characters an occurrence can begin with
    std::u32string lastChars_;      // ... and end with (both empty: no skipping)
    std::vector<std::size_t> fail_; // fail_[i]: longest proper border of the first i characters
    bool ignoreCase_;
};

} // namespace korvalin
