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
    std::basic_string<Unit> typed; // the pattern's units when case is respected
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (fold_) {
            const char32_t folded = foldCase(pattern[i]);
            symbols_ += folded;
            Src::variants(folded, forms[i]);
        } else {
            std::basic_string<Unit> units;
            if (Src::encode(pattern[i], units)) {
                typed += units;
                forms[i].push_back(std::move(units));
            }
        }
        if (forms[i].empty()) {
            impossible_ = true; // never in a page of this encoding
            return;
        }
    }
    if (!fold_)
        symbols_.assign(typed.begin(), typed.end());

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
    if (masked_) {
        const std::size_t padded = (fixedLength_ + kMaskedBlock - 1) / kMaskedBlock * kMaskedBlock;
        maskedUnits_.assign(2 * padded, static_cast<Unit>(~Unit(0)));
        Unit* value = maskedUnits_.data();
        Unit* mask = value + padded;
        std::size_t at = 0;
        for (std::size_t i = 0; masked_ && i < forms.size(); ++i) {
            const std::basic_string<Unit>& form = forms[i].front();
            std::uint32_t bits = 0;
            std::size_t differing = 0;
            for (std::size_t k = 0; k < form.size(); ++k) {
                mask[at + k] =
                    forms[i].size() == 2 ? static_cast<Unit>(form[k] ^ forms[i][1][k]) : Unit(0);
                bits |= mask[at + k];
                differing += mask[at + k] != 0;
                value[at + k] = static_cast<Unit>(form[k] | mask[at + k]);
            }
            masked_ = forms[i].size() == 1 ||
                      (forms[i].size() == 2 && differing == 1 && std::has_single_bit(bits));
            at += form.size();
        }
        if (!masked_)
            maskedUnits_.clear();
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

template class TextMatcher<source::Utf32>;
template class TextMatcher<source::Windows1252>;
template class TextMatcher<source::Utf8>;
template class TextMatcher<source::Utf8WithStrays>;

} // namespace korvalin
