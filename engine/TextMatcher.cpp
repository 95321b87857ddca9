#include "TextMatcher.h"

#include "CaseFolding.h"

#include <algorithm>
#include <bit>

namespace korvalin {

namespace {

// Adds a unit to a set of up to four; false when it would hold more.
template <class Unit> bool addTo(std::array<Unit, 4>& set, std::size_t& size, Unit unit) {
    if (std::find(set.begin(), set.begin() + size, unit) != set.begin() + size)
        return true;
    if (size == set.size())
        return false;
    set[size++] = unit;
    return true;
}

} // namespace

std::vector<std::size_t> failureLinks(std::u32string_view symbols) {
    const std::size_t m = symbols.size();
    std::vector<std::size_t> fail(m + 1, 0);
    for (std::size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && symbols[i] != symbols[k])
            k = fail[k];
        if (symbols[i] == symbols[k])
            ++k;
        fail[i + 1] = k;
    }
    return fail;
}

template <class Src>
TextMatcher<Src>::TextMatcher(std::u32string_view pattern, CaseRule caseRule)
    : chars_(pattern.size()), fold_(caseRule == CaseRule::IgnoreCase) {
    if (pattern.empty()) {
        impossible_ = true;
        return;
    }
    // The units an occurrence holds at each character: one form when case is respected, every
    // case partner the page's encoding can hold when it is not.
    std::vector<std::vector<std::basic_string<Unit>>> forms(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (fold_) {
            const char32_t folded = foldCase(pattern[i]);
            symbols_ += folded;
            Src::variants(folded, forms[i]);
        } else {
            std::basic_string<Unit> units;
            if (Src::encode(pattern[i], units)) {
                symbols_.append(units.begin(), units.end());
                forms[i].push_back(std::move(units));
            }
        }
        if (forms[i].empty()) {
            impossible_ = true; // never in a page of this encoding
            return;
        }
    }

    fail_ = failureLinks(symbols_);

    // Lengths: a character whose forms differ in length makes the occurrences differ.
    std::vector<std::size_t> shortest(forms.size()), longest(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        shortest[i] = longest[i] = forms[i].front().size();
        for (const auto& form : forms[i]) {
            shortest[i] = std::min(shortest[i], form.size());
            longest[i] = std::max(longest[i], form.size());
        }
        variableLength_ = variableLength_ || shortest[i] != longest[i];
        fixedLength_ += shortest[i];
        maxLength_ += longest[i];
    }

    // Whole occurrences are looked for where each character's forms are one, or two that
    // differ in one bit of one unit (a letter and its partner in most alphabets).
    masked_ = !variableLength_;
    for (std::size_t i = 0; masked_ && i < forms.size(); ++i) {
        const std::basic_string<Unit>& form = forms[i].front();
        std::basic_string<Unit> mask(form.size(), Unit(0));
        if (forms[i].size() == 2) {
            std::uint32_t bits = 0;
            std::size_t differing = 0;
            for (std::size_t k = 0; k < form.size(); ++k) {
                mask[k] = static_cast<Unit>(form[k] ^ forms[i][1][k]);
                bits |= mask[k];
                differing += mask[k] != 0;
            }
            masked_ = differing == 1 && std::has_single_bit(bits);
        } else {
            masked_ = forms[i].size() == 1;
        }
        for (std::size_t k = 0; k < form.size(); ++k)
            maskedValue_ += static_cast<Unit>(form[k] | mask[k]);
        maskedMask_ += mask;
    }
    if (masked_) {
        const std::size_t padded = (fixedLength_ + kMaskedBlock - 1) / kMaskedBlock * kMaskedBlock;
        maskedValue_.resize(padded, static_cast<Unit>(~Unit(0)));
        maskedMask_.resize(padded, static_cast<Unit>(~Unit(0)));
    } else {
        maskedValue_.clear();
        maskedMask_.clear();
    }

    // The skip looks for the units an occurrence can begin with, and where it can for the two
    // ends of the longest stretch of characters whose forms all have one length (the whole
    // pattern when case is respected).
    for (const auto& form : forms.front()) {
        if (!addTo(first_, firstSize_, form.front())) {
            firstSize_ = 0; // too many to look for
            break;
        }
    }
    std::size_t bestStart = 0, bestEnd = 0, bestUnits = 0;
    for (std::size_t i = 0; i < forms.size();) {
        if (shortest[i] != longest[i]) {
            ++i;
            continue;
        }
        std::size_t end = i, units = 0;
        for (; end < forms.size() && shortest[end] == longest[end]; ++end)
            units += shortest[end];
        if (units > bestUnits) {
            bestStart = i;
            bestEnd = end;
            bestUnits = units;
        }
        i = end;
    }
    bool anchored = bestUnits >= 2;
    for (std::size_t i = 0; anchored && i < forms[bestStart].size(); ++i)
        anchored = addTo(anchorFirst_, anchorFirstSize_, forms[bestStart][i].front());
    for (std::size_t i = 0; anchored && i < forms[bestEnd - 1].size(); ++i)
        anchored = addTo(anchorLast_, anchorLastSize_, forms[bestEnd - 1][i].back());
    if (anchored) {
        skip_ = Skip::Pair;
        distance_ = bestUnits - 1;
        for (std::size_t i = 0; i < bestStart; ++i) {
            prefixMin_ += shortest[i];
            prefixMax_ += longest[i];
        }
    } else if (firstSize_ > 0) {
        skip_ = Skip::First;
    }
}

template <class Src> typename TextMatcher<Src>::State TextMatcher<Src>::newState() const {
    State state;
    if (variableLength_)
        state.lengths.assign(symbols_.size(), 0);
    return state;
}

template <class Src>
std::size_t TextMatcher<Src>::skip(const Unit* t, std::size_t pos, std::size_t limit) const {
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
        const std::size_t at = findPair(t, lowest, pairLimit, anchorFirst_.data(), anchorFirstSize_,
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

template <class Src>
template <bool Fold, bool Variable>
bool TextMatcher<Src>::nextImpl(const Unit* t, std::size_t& pos, std::size_t limit, std::size_t end,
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

template <class Src>
bool TextMatcher<Src>::nextByUnits(const Unit* t, std::size_t& pos, std::size_t limit,
                                   std::size_t end, State& state) const {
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

template class TextMatcher<source::Utf32>;
template class TextMatcher<source::Windows1252>;
template class TextMatcher<source::Utf8>;
template class TextMatcher<source::Utf8WithStrays>;

} // namespace korvalin
