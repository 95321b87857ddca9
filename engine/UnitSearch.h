#pragma once

#include <cstddef>

// The searches for single units that let the matchers skip ahead: over bytes (UTF-8 and
// Windows-1252 pages) and over characters (the texts of the rule tests).
namespace korvalin {

// Position of the first t[i] in [pos, limit) equal to one of `set` (up to four values), or limit.
template <class Unit>
std::size_t findAnyOf(const Unit* t, std::size_t pos, std::size_t limit, const Unit* set,
                      std::size_t setSize);

// First i in [pos, limit) with t[i] in `first` and t[i + distance] in `last` (up to four values
// each), or limit; t[i + distance] must be readable for every such i.
template <class Unit>
std::size_t findPair(const Unit* t, std::size_t pos, std::size_t limit, const Unit* first,
                     std::size_t firstSize, const Unit* last, std::size_t lastSize,
                     std::size_t distance);

// A text of fixed length in which unit i stands for every unit c with (c | mask[i]) == value[i]:
// the units as typed (no mask), or letters with case ignored whose two forms differ in one bit.
// Both go on up to a multiple of kMaskedBlock units with all bits set, which every unit fits, so
// that the text is compared a block at a time.
template <class Unit> struct MaskedUnits {
    const Unit* value;
    const Unit* mask;
    std::size_t length; // at least 1
};
inline constexpr std::size_t kMaskedBlock = 16;

// Finds whole occurrences of `text` that begin at pos or later and below limit, leftmost first,
// each beginning at or after the end of the one before, until `room` are found: writes their
// starts to `found` and returns how many. pos moves on behind the last one found, and when fewer
// than `room` were, at least to limit. The units from t[pos] to t[limit + length - 2] must be
// readable.
template <class Unit>
std::size_t findMasked(const Unit* t, std::size_t& pos, std::size_t limit,
                       const MaskedUnits<Unit>& text, std::size_t* found, std::size_t room);

} // namespace korvalin
