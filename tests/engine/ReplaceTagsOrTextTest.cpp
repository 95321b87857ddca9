/*
 * Tests ReplaceTagsOrText, which returns a copy of an HTML page with a search text replaced either
 * only in text parts between tags (mode 0, ReplaceMode::Text) or only in tag parts (mode 1,
 * ReplaceMode::Html), exactly or ignoring case. Rows fix how the page is cut into parts: where a
 * bare < starts a tag, which operators with blanks around them stay protected, and that no hit
 * spans two parts. Table rows and tens of thousands of random pages are compared with
 * slowReplaceTagsOrText, the step-by-step rule, which takes mode and case rule as plain ints.
 */
#include "StepByStep.h"
#include "TestText.h"

#include "engine/ReplaceRules.h"

#include <QChar>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace korvalin {
namespace {

using test::slowReplaceTagsOrText;
using test::u;

::testing::AssertionResult sameAsStepByStep(const PageText& page, const PageText& search,
                                            const PageText& replacement, int mode,
                                            int compareMode) {
    // The step-by-step rule gets the raw ints while the fast rule gets them cast to its enums, so
    // an unlisted mode such as 2 reaches both.
    if (ReplaceTagsOrText(page, search, replacement, static_cast<ReplaceMode>(mode),
                          static_cast<CaseRule>(compareMode)) ==
        slowReplaceTagsOrText(page, search, replacement, mode, compareMode))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "page '" << test::utf8(page) << "' search '" << test::utf8(search)
           << "' replacement '" << test::utf8(replacement) << "' mode " << mode << " compareMode "
           << compareMode;
}

// One case: page, mode, search, replacement, case flag (1 ignores case) and the page expected
// back.
struct TagsRow {
    const char* name;
    const char* page;
    int mode;
    const char* search;
    const char* replacement;
    int compareMode;
    const char* expected;
};

TEST(ReplaceTagsOrText, EdgeCases) {
    // Text before the first < counts as a tag part up to its first >, so in "a>b<i>" the b after >
    // is text. Tags that touch, as in <b><i>, form one tag part, but a line break between them
    // splits it. A < with a blank on each side does not start a tag, while a<b does.
    const TagsRow rows[] = {
        {"text mode replaces between tags", "<b>Hallo</b>", 0, "Hallo", "Welt", 0, "<b>Welt</b>"},
        {"HTML mode replaces in tags", "<b>Hallo</b>", 1, "b", "x", 0, "<x>Hallo</x>"},
        {"touching tags are one tag part", "<b><i>x</i></b>", 1, "b><i", "Z", 0, "<Z>x</i></b>"},
        {"line break parts touching tags", "<b>\n<i>x</i></b>", 1, "b><i", "Z", 0,
         "<b>\n<i>x</i></b>"},
        {"blanks around < keep script text", "<script>if (a < b) x();</script>", 0, "x", "y", 0,
         "<script>if (a < b) y();</script>"},
        {"bare < in script starts a tag", "<script>if (a<b) x();</script>", 0, "x", "y", 0,
         "<script>if (a<b) x();</script>"},
        {"text part keeps further >", "<p>1>0</p>", 0, "0", "null", 0, "<p>1>null</p>"},
        {"protected > never found", "<a title=\"1 > 0\">", 1, " > ", "X", 0, "<a title=\"1 > 0\">"},
        {"protected < never found", "<a title=\"0 < 1\">", 1, " < ", "X", 0, "<a title=\"0 < 1\">"},
        {"protected blanks stay", "<a b=\" x > y\">", 1, " ", "_", 0, "<a_b=\"_x > y\">"},
        {"protected <= hides its =", "<a x <= y>z", 1, "=", "#", 0, "<a x <= y>z"},
        {"bare <= is markup", "<a x<=y>z", 1, "=", "#", 0, "<a x<#y>z"},
        {"ignore case in tags", "<B>x<b>", 1, "<b>", "<i>", 1, "<i>x<i>"},
        {"exact case in tags", "<B>x<b>", 1, "<b>", "<i>", 0, "<B>x<i>"},
        {"ignore case umlauts in text", "<p>Ärger ärger</p>", 0, "ärger", "Freude", 1,
         "<p>Freude Freude</p>"},
        {"replacement holding the search text", "<p>a</p>", 0, "a", "aa", 0, "<p>aa</p>"},
        {"only in tags, text mode", "<a href=\"x\">y</a>", 0, "href", "src", 0,
         "<a href=\"x\">y</a>"},
        {"only in text, HTML mode", "<a href=\"x\">y</a>", 1, "y", "z", 0, "<a href=\"x\">y</a>"},
        {"leading text is a tag part", "Hallo<b>x</b>", 1, "Hallo", "Welt", 0, "Welt<b>x</b>"},
        {"leading text not searched in text mode", "Hallo<b>x</b>", 0, "Hallo", "Welt", 0,
         "Hallo<b>x</b>"},
        {"leading text up to its first >", "a>b<i>", 0, "b", "c", 0, "a>c<i>"},
        {"comment ends at a bare >", "<!-- a>b -->c", 0, "b", "X", 0, "<!-- a>X -->c"},
        {"comment with protected >", "<!-- a > b -->b", 0, "b", "X", 0, "<!-- a > b -->X"},
        {"< after > stays in the text part", "<p>a><b</p>", 0, "b", "X", 0, "<p>a><X</p>"},
        {"< without a later >", "a<b c", 1, "c", "X", 0, "a<b X"},
        {"< without a later >, text mode", "a<b c", 0, "c", "X", 0, "a<b c"},
        {"two < in a row are two parts", "<<b>x", 1, "<<", "X", 0, "<<b>x"},
        {"tag after two <", "<<b>x", 1, "<b>", "X", 0, "<Xx"},
        {"no hit across parts", "<i>ab<b>", 0, "b<", "X", 0, "<i>ab<b>"},
        {"earlier operator wins an overlap", " > < ", 1, " ", "_", 0, "_> < "},
        {"empty page, text mode", "", 0, "a", "b", 0, ""},
        {"empty page, HTML mode", "", 1, "a", "b", 0, ""},
        {"unknown mode replaces nothing", "<b>a</b>", 2, "a", "b", 0, "<b>a</b>"},
        {"control characters untouched, no hit", "<b>\x01 < \x05><\x02\x03\x04</b>", 0, "q", "r", 0,
         "<b>\x01 < \x05><\x02\x03\x04</b>"},
        {"control characters untouched, text hit",
         "<b>\x01"
         "a\x05</b>",
         0, "a", "b", 0,
         "<b>\x01"
         "b\x05</b>"},
        {"control characters untouched, tag hit", "<b \x01 \x05>\x03</b>", 1, "b", "i", 0,
         "<i \x01 \x05>\x03</i>"},
        {"control characters in replacement", "<b>a</b>", 0, "a", "\x01\x05", 0, "<b>\x01\x05</b>"},
    };
    // A protected operator is never found and its blanks stay as they are, as the "protected
    // blanks stay" row shows, while other blanks in the tag are still replaced.
    for (const TagsRow& row : rows) {
        SCOPED_TRACE(row.name);
        const PageText result = ReplaceTagsOrText(u(row.page), u(row.search), u(row.replacement),
                                                  static_cast<ReplaceMode>(row.mode),
                                                  static_cast<CaseRule>(row.compareMode));
        EXPECT_EQ(test::utf8(result), row.expected);
        // The step-by-step rule is compared only when neither page nor replacement holds a
        // character U+0001–U+0005. The fast rule's result is checked on every row, so those rows
        // show it leaves such characters untouched.
        const bool literalPlaceholdersWork =
            test::utf8(u(row.page) + u(row.replacement)).find_first_of("\x01\x02\x03\x04\x05") ==
            std::string::npos;
        if (literalPlaceholdersWork) {
            EXPECT_EQ(
                test::utf8(slowReplaceTagsOrText(u(row.page), u(row.search), u(row.replacement),
                                                 row.mode, row.compareMode)),
                row.expected)
                << "reference";
        }
    }
}

// Without a hit the page comes back as it was, whatever it holds.
TEST(ReplaceTagsOrText, PageWithoutHitComesBackUnchanged) {
    // Z is in neither the page alphabet nor its case variants, so every page, control characters
    // and line breaks included, must come back unchanged in both modes.
    std::mt19937 rng(99);
    for (int i = 0; i < 5000; ++i) {
        const PageText page = test::randomText(rng, U"<> =!-\1\2\3\4\5ab\n", 1, 30);
        for (const int mode : {0, 1}) {
            ASSERT_EQ(ReplaceTagsOrText(page, U"Z", U"Y", static_cast<ReplaceMode>(mode),
                                        CaseRule::IgnoreCase),
                      page)
                << "page '" << test::utf8(page) << "' mode " << mode;
        }
    }
}

TEST(ReplaceTagsOrText, MatchesStepByStepRuleOnRandomPages) {
    std::mt19937 rng(31337);
    // The second alphabet is mostly operators, blanks and brackets, so that protected
    // sequences overlap and compete.
    const std::u32string_view pageChars[] = {U"aAb<> =x\näÄ", U"  <<>>=a"};
    const std::u32string_view searchChars = U"aAb<> =ä";
    const std::u32string_view replacementChars = U"ab<> x";
    std::bernoulli_distribution coin;
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 40000; ++i) {
        // Even and odd iterations alternate the two alphabets, and the longest page is itself
        // drawn from 0–40, so short and empty pages are frequent.
        const PageText page = test::randomText(rng, pageChars[i % 2], 0, length(rng));
        const PageText search = test::randomText(rng, searchChars, 1, 3);
        const PageText replacement = test::randomText(rng, replacementChars, 0, 3);
        const int mode = coin(rng) ? 1 : 0;
        const int compareMode = coin(rng) ? 1 : 0;
        ASSERT_TRUE(sameAsStepByStep(page, search, replacement, mode, compareMode));
    }
}

// Long pages with rare hits take the fast skips across many blocks.
TEST(ReplaceTagsOrText, MatchesStepByStepRuleOnLongPages) {
    std::mt19937 rng(4242);
    std::bernoulli_distribution coin;
    for (int i = 0; i < 300; ++i) {
        // Underscores make hits rare across pages of 100–1500 characters, with line breaks and
        // operators spread between them.
        const PageText page = test::randomText(rng, U"aAb<> =x___________ä\n", 100, 1500);
        const PageText search = test::randomText(rng, U"aAb<> =", 1, 3);
        const PageText replacement = test::randomText(rng, U"ab<> x", 0, 3);
        const int mode = coin(rng) ? 1 : 0;
        const int compareMode = coin(rng) ? 1 : 0;
        ASSERT_TRUE(sameAsStepByStep(page, search, replacement, mode, compareMode));
    }
}

// Texts beyond U+10FFFF cannot come from a file, but the rule still keeps them apart from its
// own stand-ins.
TEST(ReplaceTagsOrText, KeepsValuesBeyondUnicodeApart) {
    // Values at and above 0x110000, and 0xFFFFFFFF, sit inside and after the tags. In text mode
    // only x may change, and in HTML mode, where q has no hit, the page must come back whole.
    const PageText page = PageText(U"<b>") + char32_t(0x110000) + U"x" + char32_t(0x110004) +
                          U" < </b>" + char32_t(0xFFFFFFFF);
    EXPECT_EQ(ReplaceTagsOrText(page, U"x", U"y", ReplaceMode::Text, CaseRule::Exact),
              PageText(U"<b>") + char32_t(0x110000) + U"y" + char32_t(0x110004) + U" < </b>" +
                  char32_t(0xFFFFFFFF));
    EXPECT_EQ(ReplaceTagsOrText(page, U"q", U"y", ReplaceMode::Html, CaseRule::Exact), page);
}

} // namespace
} // namespace korvalin
