#pragma once

#include <string>

namespace korvalin {

// A page's whole text: one element per character (a Unicode code point), so that
// positions, lengths and radii count characters whatever the file's encoding.
using PageText = std::u32string;

} // namespace korvalin
