/*
 * Checks the engine's case folding in two ways. A table of characters is checked, each folded
 * alone and also as a one-character text. A sweep over every code point must match Qt's simple
 * case folding.
 */
#include "engine/CaseFolding.h"

#include <QChar>

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// A character and its expected fold. Rows whose two values are equal must come back unchanged, and
// that includes the value beyond U+10FFFF.
struct FoldRow {
    char32_t upper;
    char32_t folded;
};

TEST(CaseFolding, FoldsCaseCharacterByCharacter) {
    const FoldRow rows[] = {
        {U'A', U'a'},
        {U'Z', U'z'},
        {U'a', U'a'},
        {U'@', U'@'},
        {U'[', U'['},
        {U'Ä', U'ä'},
        {U'Ö', U'ö'},
        {U'Ü', U'ü'},
        {U'ä', U'ä'},
        {U'Š', U'š'},
        {U'Œ', U'œ'},
        {U'Ž', U'ž'},
        {U'Ÿ', U'ÿ'},
        {U'ß', U'ß'},
        {U'Ω', U'ω'},
        {U'\u212A', U'k'},
        {U'\U00010400', U'\U00010428'}, // Deseret, beyond the first plane
        {char32_t(0x110003), char32_t(0x110003)},
    };
    for (const FoldRow& row : rows) {
        EXPECT_EQ(foldCase(row.upper), row.folded) << std::hex << unsigned(row.upper);
        EXPECT_EQ(foldText(PageText(1, row.upper)), PageText(1, row.folded));
    }
}

// The engine's own folding table is Qt's simple case folding, character for character.
TEST(CaseFolding, FoldingAgreesWithQtForEveryCharacter) {
    // ASSERT ends the sweep at the first code point that differs, and the failure message shows
    // that code point in hexadecimal.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(foldCase(c), QChar::toCaseFolded(c)) << std::hex << unsigned(c);
}

} // namespace
} // namespace korvalin
