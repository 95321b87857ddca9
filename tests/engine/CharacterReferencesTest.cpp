/*
 * Tests two things: reading a single character reference, and finding a rule's search text where a
 * page writes it with references. readReference takes the bytes from an ampersand and the count of
 * bytes it may read. It reports how many bytes the reference covers (zero for none), the character
 * it stands for, and whether the bytes ended before it could decide. findWrittenAsReferences runs
 * a rule's search over a page, held whole or read through a WindowedSource, and tells a
 * ReplacementListener the byte span of each stretch it finds. Each case runs both ways, so window
 * edges must never change what is found.
 */
#include "TestText.h"
#include "WindowedSource.h"

#include "engine/CharacterReferences.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvalin {
namespace {

using test::u;
using test::WindowedSource;

TEST(CharacterReferences, ReadsWhatAVisitorReads) {
    // One row holds the bytes from an ampersand, how many of them the reference covers, and the
    // character it reads as. Named references are case-sensitive and need their semicolon. A
    // number that is zero, a surrogate or too large still covers its bytes but reads as U+FFFD. A
    // reference longer than any allowed is no reference at all, even when its number is valid, as
    // with forty zeros before 65.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t length; // 0: no reference
        char32_t character;
    } rows[] = {
        {"ampersand", "&amp;x", 5, U'&'},
        {"umlaut", "&uuml;", 6, U'ü'},
        {"capital umlaut", "&Uuml;", 6, U'Ü'},
        {"sharp s", "&szlig;", 7, U'ß'},
        {"no-break space reads as a blank", "&nbsp;", 6, U' '},
        {"apostrophe", "&apos;", 6, U'\''},
        {"Greek capital", "&Omega;", 7, U'Ω'},
        {"the longest name", "&thetasym;", 10, U'\u03D1'},
        {"decimal", "&#228;", 6, U'ä'},
        {"decimal with leading zeros", "&#000228;", 9, U'ä'},
        {"hexadecimal", "&#xE4;", 6, U'ä'},
        {"hexadecimal, capital X and digits", "&#XE4;", 6, U'ä'},
        {"beyond the BMP", "&#x1F600;", 9, U'\U0001F600'},
        {"numbered no-break space", "&#160;", 6, U' '},
        {"128 to 159 as Windows-1252", "&#150;", 6, U'–'},
        {"zero is no character", "&#0;", 4, U'\uFFFD'},
        {"a surrogate is no character", "&#xD800;", 8, U'\uFFFD'},
        {"beyond U+10FFFF", "&#x110000;", 10, U'\uFFFD'},
        {"a huge number", "&#99999999999999999999;", 23, U'\uFFFD'},
        {"names are case-sensitive", "&AMP;", 0, 0},
        {"unknown name", "&auml_;", 0, 0},
        {"name not in HTML 4", "&hellip2;", 0, 0},
        {"without the semicolon", "&amp x", 0, 0},
        {"no name", "&;", 0, 0},
        {"no digits", "&#;", 0, 0},
        {"no hexadecimal digits", "&#x;", 0, 0},
        {"decimal with a letter", "&#22a;", 0, 0},
        {"a blank after the ampersand", "& amp;", 0, 0},
        {"a digit first", "&1amp;", 0, 0},
        {"longer than any reference", "&#" + std::string(40, '0') + "65;", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* t = reinterpret_cast<const unsigned char*>(row.bytes.data());
        const ReferenceRead read = readReference(t, row.bytes.size() + 40);
        EXPECT_EQ(read.length, row.length);
        // Every row's bytes are complete, so no row may report a cut. The character is compared
        // only where a reference was read.
        EXPECT_FALSE(read.cut);
        if (row.length > 0) {
            EXPECT_EQ(read.character, row.character);
        }
    }
}

// Where the bytes end too early to tell, it says so, unless no reference could be that long.
TEST(CharacterReferences, CutWhereTheBytesEnd) {
    // available is how many bytes the reader may look at. cut is true only when those bytes end
    // before the answer is known: "&uuml" in 5 bytes could still get its semicolon. A name broken
    // by a blank is already known to be no reference. So is a run of 40 letters, because no
    // reference can be that long, so neither is cut.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t available;
        bool cut;
        std::size_t length;
    } rows[] = {
        {"a lone ampersand", "&", 1, true, 0},
        {"inside a name", "&uum", 4, true, 0},
        {"before the semicolon", "&uuml", 5, true, 0},
        {"inside a number", "&#22", 4, true, 0},
        {"after x", "&#x", 3, true, 0},
        {"told before the end", "&uuml;", 6, false, 6},
        {"a name that breaks off", "&uu l", 5, false, 0},
        {"as long as any reference may be", "&" + std::string(40, 'a'), 40, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ReferenceRead read =
            readReference(reinterpret_cast<const unsigned char*>(row.bytes.data()), row.available);
        EXPECT_EQ(read.cut, row.cut);
        EXPECT_EQ(read.length, row.length);
    }
}

// Collects the stretches found, as the bytes they cover.
struct Stretches : ReplacementListener {
    explicit Stretches(std::string page) : page(std::move(page)) {}
    // Turns each reported byte span back into the page's bytes, so the rows can compare found
    // stretches as strings.
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        found.push_back(page.substr(byteOffset, byteLength));
    }
    std::string page;
    std::vector<std::string> found;
};

// Builds a rule from a mode number cast to ReplaceMode. As the row names show, 0 is Text, 1 is
// HTML and 2 is Text+HTML. The replacement is fixed, because these tests only count and locate
// stretches.
RuleSettings settings(int mode, const char* search, bool ignoreCase = true) {
    RuleSettings rule;
    rule.mode = static_cast<ReplaceMode>(mode);
    rule.search = u(search);
    rule.replacement = u("[neu]");
    rule.caseRule = ignoreCase ? CaseRule::IgnoreCase : CaseRule::Exact;
    return rule;
}

TEST(CharacterReferences, FindsTheSearchTextWrittenWithReferences) {
    // Only stretches that use at least one reference are reported. A search text written out
    // plainly yields nothing here, since the rule itself takes it. Matches are leftmost and never
    // overlap. In "aa&#97;" the plain "aa" at the start takes two characters, which leaves the
    // reference alone, so nothing is found. Five "&#97;" give two stretches of two references
    // each, and the fifth is left over. A match may not run across the border between a tag part
    // and a text part.
    const struct {
        const char* name;
        std::string page;
        RuleSettings settings;
        std::vector<std::string> stretches;
    } rows[] = {
        {"named references in the text",
         "<p>M&uuml;ller &amp; S&ouml;hne</p>",
         settings(0, "Müller & Söhne"),
         {"M&uuml;ller &amp; S&ouml;hne"}},
        {"written out: the rule replaces it",
         "<p>Müller &amp; Müller</p>",
         settings(2, "Müller"),
         {}},
        {"decimal, hexadecimal and named",
         "B&auml;r, B&#228;r, B&#xE4;r und Bär",
         settings(2, "Bär"),
         {"B&auml;r", "B&#228;r", "B&#xE4;r"}},
        {"a blank written as &nbsp;",
         "<p>Sommer&nbsp;2003</p>",
         settings(0, "Sommer 2003"),
         {"Sommer&nbsp;2003"}},
        {"case ignored", "<p>M&Uuml;LLER</p>", settings(0, "müller"), {"M&Uuml;LLER"}},
        {"case respected",
         "<p>M&Uuml;LLER M&uuml;ller</p>",
         settings(0, "Müller", false),
         {"M&uuml;ller"}},
        {"Text mode: only the text parts",
         "<a title=\"M&uuml;ller\">M&uuml;ller</a>",
         settings(0, "Müller"),
         {"M&uuml;ller"}},
        {"HTML mode: only the tag parts",
         "<a title=\"M&uuml;ller\">x M&uuml;ller</a>",
         settings(1, "Müller"),
         {"M&uuml;ller"}},
        {"Text+HTML: anywhere",
         "<a title=\"M&uuml;ller\">M&uuml;ller</a>",
         settings(2, "Müller"),
         {"M&uuml;ller", "M&uuml;ller"}},
        {"not across two parts", "<p>M&uuml;l</p>ler", settings(0, "Müller"), {}},
        {"a reference to a bracket is text", "<p>a &lt; b</p>", settings(0, "a < b"), {"a &lt; b"}},
        {"Windows-1252 page", "<p>Gr\xFC&szlig;e</p>", settings(0, "grüße"), {"Gr\xFC&szlig;e"}},
        {"UTF-8 page", "<p>Gr\xC3\xBC&szlig;e</p>", settings(0, "grüße"), {"Gr\xC3\xBC&szlig;e"}},
        {"a stray byte matches nothing",
         "<p>Gr\xC3\xBC\xFF&szlig;e Gr\xC3\xBC&szlig;e \xC3\xA4\xC3\xB6</p>",
         settings(0, "grüße"),
         {"Gr\xC3\xBC&szlig;e"}},
        {"a character the page's encoding lacks",
         "<p>&Omega;mega \xE4</p>",
         settings(0, "Ωmega"),
         {"&Omega;mega"}},
        {"128 to 159 as Windows-1252",
         "2003&#150;2004",
         settings(2, "2003–2004"),
         {"2003&#150;2004"}},
        {"a literal occurrence comes first", "aa&#97;", settings(2, "aa"), {}},
        {"leftmost, not overlapping",
         "&#97;&#97;&#97;&#97;&#97;",
         settings(2, "aa"),
         {"&#97;&#97;", "&#97;&#97;"}},
        {"with a literal character", "a&#97;a", settings(2, "aa"), {"a&#97;"}},
        {"a typed line break takes the page's",
         "eins\r\n&#122;wei",
         settings(2, "eins\nzwei"),
         {"eins\r\n&#122;wei"}},
        {"references to other characters", "&lt;b&gt; &amp; &copy;", settings(2, "Sommer"), {}},
        {"an ampersand that is no reference",
         "M&uuml;ller & Co",
         settings(2, "Müller & Co"),
         {"M&uuml;ller & Co"}},
        {"a reference without its semicolon is none", "M&uumlller", settings(2, "Müller"), {}},
        {"empty page", "", settings(2, "a"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Stretches whole(row.page);
        // The page held whole. The listener receives the byte offset and length of each stretch.
        const ReferenceOutcome outcome = findWrittenAsReferences(row.page, row.settings, &whole);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.occurrences, row.stretches.size());
        EXPECT_EQ(whole.found, row.stretches);
        // Read through the smallest windows, the same stretches.
        for (unsigned seed = 1; seed <= 5; ++seed) {
            // Each seed cuts the page into different small windows, so references and multi-byte
            // characters fall across window edges in different places. The stretches must still
            // equal those found on the whole page.
            WindowedSource windowed(row.page, seed);
            Stretches streamed(row.page);
            EXPECT_EQ(findWrittenAsReferences(windowed, row.settings, &streamed).occurrences,
                      row.stretches.size());
            EXPECT_EQ(streamed.found, row.stretches) << "seed " << seed;
        }
    }
}

// A long page read through small windows: references and characters of several bytes cut by
// every window edge.
TEST(CharacterReferences, LongPageThroughSmallWindows) {
    std::string page;
    std::size_t expected = 0;
    for (int i = 0; i < 3000; ++i) {
        page += i % 3 == 0   ? "<p title=\"x\">Gr&uuml;&szlig;e</p>"
                : i % 3 == 1 ? "Gr\xC3\xBC\xC3\x9F"
                               "e "
                             : "<b>Gr&#xFC;\xC3\x9F"
                               "e</b>";
        // Only the first and third pieces contain a reference; the second has none and belongs to
        // the plain rule. So of 3000 pieces, 2000 are counted.
        expected += i % 3 != 1;
    }
    for (unsigned seed = 1; seed <= 3; ++seed) {
        WindowedSource windowed(page, seed);
        EXPECT_EQ(findWrittenAsReferences(windowed, settings(0, "grüße")).occurrences, expected);
        // More than 100 windows shows the page really was read in small pieces.
        EXPECT_GT(windowed.windows(), 100);
    }
}

TEST(CharacterReferences, UnsupportedEncodingIsAnError) {
    // The 16 bytes are given with an explicit length, since the zero bytes inside the literal
    // would otherwise end the string early.
    const std::string utf16("\xFF\xFE"
                            "a\0&\0#\0"
                            "2\0"
                            "2\0"
                            "8\0;\0",
                            16);
    const ReferenceOutcome outcome = findWrittenAsReferences(utf16, settings(2, "aä"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->number, 84);
    // A page the engine cannot read reports the error and counts no occurrences.
    EXPECT_EQ(outcome.occurrences, 0u);
}

} // namespace
} // namespace korvalin
