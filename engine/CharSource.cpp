/*
 * Lists, in each source's own units, every spelling of a folded character, so that a
 * case-insensitive search can look for all of them; Windows-1252 reads through a byte-to-fold
 * table built once on first use.
 */
#include "CharSource.h"

#include "CaseFolding.h"

namespace korvalin {

namespace source {

void Utf32::variants(char32_t folded, std::vector<std::basic_string<Unit>>& out) {
    for (const char32_t c : caseVariants(folded))
        out.emplace_back(1, c);
}

const std::array<char32_t, 256>& Windows1252::foldTable() {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        // Each of the 256 bytes maps to the fold of its Windows-1252 character, so readFolded
        // needs a single lookup.
        for (std::size_t b = 0; b < 256; ++b)
            t[b] = foldCase(windows1252Char(static_cast<std::uint8_t>(b)));
        return t;
    }();
    return table;
}

void Windows1252::variants(char32_t folded, std::vector<std::basic_string<Unit>>& out) {
    const auto& table = foldTable();
    for (std::size_t b = 0; b < 256; ++b) {
        if (table[b] == folded)
            out.emplace_back(1, static_cast<Unit>(b));
    }
}

void Utf8::variants(char32_t folded, std::vector<std::basic_string<Unit>>& out) {
    for (const char32_t c : caseVariants(folded)) {
        std::basic_string<Unit> units;
        // A variant that UTF-8 cannot hold, such as a surrogate, is left out rather than written.
        if (encode(c, units))
            out.push_back(std::move(units));
    }
}

} // namespace source

} // namespace korvalin
