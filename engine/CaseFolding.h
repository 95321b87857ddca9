#pragma once

#include "PageText.h"

#include <string>
#include <string_view>

namespace korvalin {

// Simple Unicode case folding (one character to one character), from CaseFolding.inc, which
// tools/casefolding-table writes from Qt's tables so that the engine needs no Qt.

// The folding of a character beyond ASCII; values that are not characters stay as they are.
char32_t foldCaseBeyondAscii(char32_t c);

// Simple Unicode case folding of one character; values that are not characters stay as they are.
inline char32_t foldCase(char32_t c) {
    if (c < 0x80)
        return c - U'A' < 26u ? c + 32 : c;
    return foldCaseBeyondAscii(c);
}

// The whole text folded character by character (same length, since simple folding is one to one).
PageText foldText(std::u32string_view text);

// Calls visit for every character whose folding is another character.
void forEachFold(void (*visit)(char32_t c, char32_t folded, void* context), void* context);

// Every character whose simple case folding is `folded` (itself included when it is a fold).
std::u32string caseVariants(char32_t folded);

} // namespace korvalin
