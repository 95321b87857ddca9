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

} // namespace korvalin
