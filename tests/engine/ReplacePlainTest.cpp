/*
 * Tests ReplacePlain, which replaces in place each non-overlapping occurrence of a search text
 * from left to right. It can ignore case, and with a radius above 0 it replaces a hit only where a
 * near text lies within that many characters before or after it. Hand-picked rows fix the edge
 * cases and are also run through slowReplacePlain, the step-by-step rule. Three random suites then
 * compare the fast rule with that rule on small alphabets, repetitive texts and long sparse texts.
 * replacePlainCopy is checked for reporting whether anything was replaced.
 */
#include "StepByStep.h"
#include "TestText.h"

#include "engine/ReplaceRules.h"

#include <QChar>

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace korvalin {
namespace {

using test::slowReplacePlain;
using test::u;

// Maps the tests' bool flag to the CaseRule that ReplacePlain takes; the step-by-step rule takes
// the bool itself.
CaseRule caseRule(bool ignoreCase) {
    return ignoreCase ? CaseRule::IgnoreCase : CaseRule::Exact;
}

// The fast rule and the step-by-step one agree on one case.
::testing::AssertionResult sameAsStepByStep(const PageText& text, const PageText& search,
                                            const PageText& replacement, bool ignoreCase, int r,
                                            const PageText& nearText) {
    // ReplacePlain changes its argument, so it works on a copy while the step-by-step rule gets
    // the untouched text.
    PageText actual = text;
    ReplacePlain(actual, search, replacement, caseRule(ignoreCase), r, nearText);
    if (actual == slowReplacePlain(text, search, replacement, ignoreCase, r, nearText))
        return ::testing::AssertionSuccess();
    // All inputs are printed, so a failing random case can be added as a table row.
    return ::testing::AssertionFailure()
           << "text '" << test::utf8(text) << "' search '" << test::utf8(search)
           << "' replacement '" << test::utf8(replacement) << "' near '" << test::utf8(nearText)
           << "' radius " << r << " ignoreCase " << ignoreCase;
}

struct PlainRow {
    const char* name;
    const char* text;
    const char* search;
    const char* replacement;
    bool ignoreCase;
    // Characters on each side of a hit in which nearText is looked for; 0 turns the proximity
    // check off.
    int radius;
    const char* nearText;
    const char* expected;
};

TEST(ReplacePlain, EdgeCases) {
    // In "xy_Q" with radius 2 the window before Q is "y_", which lacks "xy", while radius 3 gives
    // "xy_". In "xa_a" the first a becomes x, and that x lies in the second a's window, so windows
    // before a hit see already replaced text.
    const PlainRow rows[] = {
        {"no occurrence", "Hallo Welt", "xyz", "Q", true, 0, "", "Hallo Welt"},
        {"insert not searched again", "a", "a", "aa", false, 0, "", "aa"},
        {"left to right without overlap", "aaaaa", "aa", "b", false, 0, "", "bba"},
        {"deletion does not join a new hit", "aabb", "ab", "", false, 0, "", "ab"},
        {"join of insert and rest not found", "abb", "ab", "a", false, 0, "", "ab"},
        {"ignore case", "ABC Abc abc", "abc", "x", true, 0, "", "x x x"},
        {"exact case", "ABC Abc abc", "abc", "x", false, 0, "", "ABC Abc x"},
        {"umlauts ignore case", "ÄÖÜ äöü Äöü", "äöü", "-", true, 0, "", "- - -"},
        {"umlaut pairs", "Äpfel äpfel", "ä", "ae", true, 0, "", "aepfel aepfel"},
        {"Windows-1252 letters", "ŠŒŽŸ šœžÿ", "šœžÿ", "x", true, 0, "", "x x"},
        {"Windows-1252 letter pairs", "ŠšŒœŽžŸÿ", "š", "s", true, 0, "", "ssŒœŽžŸÿ"},
        {"every case partner of a first letter", "Θxϑxϴxθx", "θX", "-", true, 0, "", "----"},
        {"every case partner of a last letter", "xΘxϑxϴxθ", "Xθ", "-", true, 0, "", "----"},
        {"Kelvin sign folds to k", "K\u212Ak", "k", "x", true, 0, "", "xxx"},
        {"sharp s is not ss", "Straße STRASSE", "ß", "ss", true, 0, "", "Strasse STRASSE"},
        {"proximity ignores case too", "Xa", "a", "b", true, 1, "x", "Xb"},
        {"proximity exact case", "Xa", "a", "b", false, 1, "x", "Xa"},
        {"rejected hit resumes one later", "aaax", "aa", "b", false, 1, "x", "abx"},
        {"window too short for near text", "xy_Q", "Q", "R", false, 2, "xy", "xy_Q"},
        {"window just long enough", "xy_Q", "Q", "R", false, 3, "xy", "xy_R"},
        {"near text longer than radius", "xyzQxyz", "Q", "R", false, 2, "xyz", "xyzQxyz"},
        {"radius beyond text, before", "x_____Q", "Q", "R", false, 100, "x", "x_____R"},
        {"radius beyond text, after", "Q_____x", "Q", "R", false, 100, "x", "R_____x"},
        {"radius of int max", "xQ", "Q", "R", false, INT_MAX, "x", "xR"},
        {"near text inside the hit", "foobar", "foobar", "X", false, 10, "foo", "foobar"},
        {"near text across window edge", "abXc", "c", "R", false, 2, "ab", "abXc"},
        {"near text ending at the hit", "abc", "c", "R", false, 2, "ab", "abR"},
        {"earlier replacements count", "xa_a", "a", "x", false, 2, "x", "xx_x"},
        {"after-window is unchanged text", "aa", "a", "b", false, 1, "a", "ba"},
        {"overlap after rejection", "ababax", "aba", "R", false, 1, "x", "abRx"},
        {"windows count characters", "äb", "b", "c", false, 1, "ä", "äc"},
        {"empty near text, hit has neighbours", "abc", "b", "X", false, 1, "", "aXc"},
        {"empty near text, hit is whole text", "b", "b", "X", false, 1, "", "b"},
        {"empty near text, windows emptied by deletions", "aa", "a", "", false, 1, "", "a"},
        {"radius 0 ignores near text", "aXa", "a", "b", false, 0, "zzz", "bXb"},
        {"empty text", "", "a", "b", true, 5, "x", ""},
        {"search longer than text", "ab", "abc", "x", true, 0, "", "ab"},
    };
    // In "aa" with near text "a", the first a's after-window still holds the original a, so it
    // becomes b; the second a then finds only b before it and stays.
    for (const PlainRow& row : rows) {
        SCOPED_TRACE(row.name);
        PageText text = u(row.text);
        // Ignoring case matches every case partner of a letter (Θ, ϑ, ϴ, θ) and the Kelvin sign
        // with k, but a single ß never matches ss.
        ReplacePlain(text, u(row.search), u(row.replacement), caseRule(row.ignoreCase), row.radius,
                     u(row.nearText));
        EXPECT_EQ(test::utf8(text), row.expected);
        // Each row also checks the step-by-step rule, so table and rule can't drift apart.
        EXPECT_EQ(test::utf8(slowReplacePlain(u(row.text), u(row.search), u(row.replacement),
                                              row.ignoreCase, row.radius, u(row.nearText))),
                  row.expected)
            << "reference";
    }
}

// Small alphabets make overlaps, case pairs and window edges frequent.
TEST(ReplacePlain, MatchesStepByStepRuleOnRandomTexts) {
    // Search texts of 1–3 letters from a four-letter alphabet hit often in texts of up to 24
    // characters, and radii 0–6 reach past both ends.
    std::mt19937 rng(20240611);
    const std::u32string_view textChars = U"aAbxXäÄ ";
    const std::u32string_view searchChars = U"aAbä";
    const std::u32string_view nearChars = U"xXaAb";
    const std::u32string_view replacementChars = U"abxX";
    std::uniform_int_distribution<int> radius(0, 6);
    std::bernoulli_distribution coin;
    for (int i = 0; i < 30000; ++i) {
        const PageText text = test::randomText(rng, textChars, 0, 24);
        const PageText search = test::randomText(rng, searchChars, 1, 3);
        const PageText replacement = test::randomText(rng, replacementChars, 0, 3);
        const PageText nearText = test::randomText(rng, nearChars, 0, 2);
        const bool ignoreCase = coin(rng);
        const int r = radius(rng);
        ASSERT_TRUE(sameAsStepByStep(text, search, replacement, ignoreCase, r, nearText));
    }
}

// Long runs of one letter make every position a hit and keep the matchers' failure links busy.
TEST(ReplacePlain, MatchesStepByStepRuleOnRepetitiveTexts) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> radius(1, 12);
    for (int i = 0; i < 3000; ++i) {
        // Near texts are never empty and the radius is at least 1, so every hit goes through the
        // proximity check, with exact case.
        const PageText text = test::randomText(rng, U"aaaab", 20, 60);
        const PageText search = test::randomText(rng, U"aab", 1, 4);
        const PageText replacement = test::randomText(rng, U"ab", 0, 4);
        const PageText nearText = test::randomText(rng, U"aab", 1, 4);
        const int r = radius(rng);
        ASSERT_TRUE(sameAsStepByStep(text, search, replacement, false, r, nearText));
    }
}

// Long texts with rare hits take the matchers' fast skips across many blocks.
TEST(ReplacePlain, MatchesStepByStepRuleOnLongTexts) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> radius(0, 40);
    std::bernoulli_distribution coin;
    for (int i = 0; i < 300; ++i) {
        // Underscores dominate the alphabet, so hits are rare; K and the Kelvin sign test folding
        // against searches holding k or K.
        const PageText text = test::randomText(rng, U"aAbx_______________ÄK\u212A", 100, 1500);
        const PageText search = test::randomText(rng, U"aAbkK", 1, 3);
        const PageText replacement = test::randomText(rng, U"abx", 0, 3);
        const PageText nearText = test::randomText(rng, U"xabä", 0, 3);
        const bool ignoreCase = coin(rng);
        const int r = radius(rng);
        ASSERT_TRUE(sameAsStepByStep(text, search, replacement, ignoreCase, r, nearText));
    }
}

TEST(ReplacePlain, CopyReportsWhetherAnythingWasReplaced) {
    const CaseRule exact = CaseRule::Exact;
    // An empty return means nothing was replaced: here no occurrence, and next a hit rejected
    // because q is not within one character.
    EXPECT_FALSE(replacePlainCopy(u("abc"), u("x"), u("y"), exact, 0, u("")));
    EXPECT_FALSE(replacePlainCopy(u("abc"), u("b"), u("y"), exact, 1, u("q")));
    // A hit replaced by the same text still counts, so a result comes back although it equals the
    // input.
    EXPECT_EQ(replacePlainCopy(u("abc"), u("b"), u("b"), exact, 0, u("")), u("abc"));
    // An empty search text replaces nothing.
    EXPECT_FALSE(replacePlainCopy(u("abc"), u(""), u("y"), exact, 0, u("")));
}

} // namespace
} // namespace korvalin
