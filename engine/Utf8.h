#pragma once

#include <string_view>

namespace korvalin {

// Whether the bytes are strictly valid UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF); pure ASCII is. Fast for short and long inputs alike: the program's one check of
// UTF-8, for file names as for pages.
bool isUtf8(std::string_view bytes);

} // namespace korvalin
