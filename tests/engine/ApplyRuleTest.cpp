/*
 * Tests applyRule on a file's own bytes, where search and replacement are adapted to the file's
 * line break and encoding, together with the proximity radius, the case rule and the encoding
 * error. A second group checks that ruleSettingsFor and PreparedRule drop the proximity condition
 * in the same cases. It also checks that one PreparedRule shared by two threads gives, for every
 * page, what the plain settings give. Every table row runs under SCOPED_TRACE, so a failure names
 * its row.
 */
#include "TestText.h"

#include "engine/ApplyRule.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvalin {
namespace {

using test::u;

// bytes is compared only when changed is true; a run that changes nothing must leave the sink
// empty.
struct ApplyRow {
    const char* name;
    std::string file;
    RuleSettings settings;
    bool changed;
    std::string bytes; // when changed
};

// The mode number is cast straight to ReplaceMode, so a row can also name 3, which has no rule
// behind it. The texts pass through u, so rows can be written as UTF-8 literals.
RuleSettings rule(int mode, const char* search, const char* replacement, bool ignoreCase = true,
                  int radius = 0, const char* nearText = "") {
    return RuleSettings{static_cast<ReplaceMode>(mode),
                        u(search),
                        u(replacement),
                        u(nearText),
                        ignoreCase ? CaseRule::IgnoreCase : CaseRule::Exact,
                        radius};
}

TEST(ApplyRule, AppliesTheRuleOfTheMode) {
    // The line-break rows show that both texts take the file's break. With the CR LF file,
    // "eins\nzwei" finds "eins\r\nzwei" and "drei\nvier" is written as "drei\r\nvier". A file
    // without any break takes LF. The CR LF start decides, so the LF break in "a\r\nb\nc" is
    // missed.
    const ApplyRow rows[] = {
        {"two lines in a CR LF file", "<p>eins\r\nzwei</p>", rule(2, "eins\nzwei", "drei\nvier"),
         true, "<p>drei\r\nvier</p>"},
        {"two lines in an LF file", "<p>eins\nzwei</p>", rule(2, "eins\r\nzwei", "drei\r\nvier"),
         true, "<p>drei\nvier</p>"},
        {"two lines in a CR file", "<p>eins\rzwei</p>", rule(0, "eins\nzwei", "drei\nvier"), true,
         "<p>drei\rvier</p>"},
        {"file without line break takes LF", "abc", rule(2, "b", "x\r\ny"), true, "ax\nyc"},
        {"CR LF search misses LF lines after a CR LF start", "a\r\nb\nc", rule(2, "b\nc", "x"),
         false, ""},
        {"proximity text across lines", "x\r\ny Q", rule(2, "Q", "R", true, 5, "x\ny"), true,
         "x\r\ny R"},
        {"text mode", "<b>b</b>", rule(0, "b", "i"), true, "<b>i</b>"},
        {"HTML mode", "<b>b</b>", rule(1, "b", "i"), true, "<i>b</i>"},
        {"ignore case maps to compare mode 1", "<B>", rule(1, "b", "i", true), true, "<i>"},
        {"exact case maps to compare mode 0", "<B>", rule(1, "b", "i", false), false, ""},
        {"plain rule exact case", "aA", rule(2, "a", "b", false), true, "bA"},
        {"radius is passed on", "x__a a", rule(2, "a", "b", false, 3, "x"), true, "x__b a"},
        {"no hit", "<p>a</p>", rule(2, "zz", "y"), false, ""},
        {"search equal to replacement", "<p>a</p>", rule(2, "a", "a"), false, ""},
        {"replacement of the same letters in other case", "<p>a</p>", rule(2, "a", "A"), true,
         "<p>A</p>"},
        {"empty file, text mode", "", rule(0, "a", "b"), false, ""},
        {"empty file, HTML mode", "", rule(1, "a", "b"), false, ""},
        {"empty file, plain", "", rule(2, "a", "b"), false, ""},
        {"Windows-1252 file keeps its bytes", "\x81<p>Gr\xFC\xDF</p>\x9D", rule(0, "grüß", "Grüße"),
         true,
         "\x81<p>Gr\xFC\xDF"
         "e</p>\x9D"},
        {"euro sign into Windows-1252", "Preis: EUR\xA0", rule(2, "EUR", "€"), true,
         "Preis: \x80\xA0"},
        {"UTF-8 file stays UTF-8", "Gr\xC3\xBC\xC3\x9F", rule(2, "ü", "Ω"), true,
         "Gr\xCE\xA9\xC3\x9F"},
        {"byte order mark kept", "\xEF\xBB\xBFHallo", rule(2, "hallo", "Welt"), true,
         "\xEF\xBB\xBFWelt"},
        {"unknown mode changes nothing", "abc", rule(3, "a", "b"), false, ""},
    };
    for (const ApplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        StringSink sink;
        // changed follows the bytes written: a search equal to its replacement reports no change,
        // while "a" to "A" does.
        const RuleOutcome outcome = applyRule(row.file, row.settings, &sink);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.changed, row.changed);
        // An unchanged run must not write to the sink at all, not even the unchanged page.
        EXPECT_EQ(sink.out, row.changed ? row.bytes : std::string());
    }
}

// The bytes 0xFC 0xDF make the page read as Windows-1252, which has no byte for Ω.
TEST(ApplyRule, UnencodableReplacementInWindows1252FileIsAnError) {
    StringSink sink;
    const RuleOutcome outcome = applyRule("<p>Gr\xFC\xDF Gott</p>", rule(2, "Gott", "Ω"), &sink);
    ASSERT_TRUE(outcome.error);
    // Error 84 is the number an unencodable character reports.
    EXPECT_EQ(outcome.error->number, 84);
    EXPECT_EQ(outcome.error->text(),
              "Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser Datei (Windows-1252) "
              "nicht speichern [84]");
    EXPECT_FALSE(outcome.changed);
    // The failure comes before any output reaches the sink.
    EXPECT_TRUE(sink.out.empty());
}

// The preview names the pages with stray bytes from what the rule says of each page.
TEST(ApplyRule, TellsHowItReadThePage) {
    // encoding stays nullopt where the rule needs no decoding: search and replacement are ASCII
    // and no proximity condition counts characters. strayBytes counts bytes outside valid UTF-8,
    // so one trailing 0xFC gives 1.
    const struct {
        const char* name;
        std::string file;
        RuleSettings settings;
        std::optional<PageEncoding> encoding;
        std::uint64_t strays;
    } rows[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F", rule(2, "ü", "u"), PageEncoding::Utf8, 0},
        {"UTF-8 with a stray byte", "Gr\xC3\xBC\xC3\x9F \xFC", rule(2, "ü", "u"),
         PageEncoding::Utf8, 1},
        {"Windows-1252", "Gr\xFC\xDF", rule(2, "ü", "u"), PageEncoding::Windows1252, 0},
        {"no need to tell: ASCII texts", "Gr\xC3\xBC\xC3\x9F \xFC", rule(2, "G", "g"), std::nullopt,
         0},
        {"the proximity condition counts characters", "Gr\xC3\xBC\xC3\x9F \xFC",
         rule(2, "G", "g", true, 3, "r"), PageEncoding::Utf8, 1},
        {"a letter with partners beyond ASCII", "Gr\xFC\xDF", rule(2, "s", "z"),
         PageEncoding::Windows1252, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RuleOutcome outcome = applyRule(row.file, row.settings);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.encoding, row.encoding);
        EXPECT_EQ(outcome.strayBytes, row.strays);
    }
}

} // namespace
} // namespace korvalin

namespace korvalin {
namespace {

// The proximity condition is decided in one place for the run and the preview alike.
TEST(RuleSettingsFor, TakesTheProximityConditionOnlyWhereItHolds) {
    const struct {
        const char* name;
        ReplaceMode mode;
        ProximityChoice proximity;
        int radius;
        const char* nearText;
    } rows[] = {
        {"on in Text+HTML", ReplaceMode::TextAndHtml, {true, 200, U"Seite"}, 200, "Seite"},
        {"unchecked", ReplaceMode::TextAndHtml, {false, 200, U"Seite"}, 0, ""},
        {"radius 0", ReplaceMode::TextAndHtml, {true, 0, U"Seite"}, 0, ""},
        {"negative radius", ReplaceMode::TextAndHtml, {true, -3, U"Seite"}, 0, ""},
        {"Text mode", ReplaceMode::Text, {true, 200, U"Seite"}, 0, ""},
        {"HTML mode", ReplaceMode::Html, {true, 200, U"Seite"}, 0, ""},
        // An empty proximity text still asks for a character in a window.
        {"empty proximity text", ReplaceMode::TextAndHtml, {true, 5, U""}, 5, ""},
    };
    // The rows show that ruleSettingsFor keeps radius and text only when the box is checked, the
    // radius is positive and the mode is TextAndHtml; else it gives 0 and an empty text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RuleSettings settings =
            ruleSettingsFor(row.mode, U"alt", U"neu", CaseRule::Exact, row.proximity);
        EXPECT_EQ(settings.mode, row.mode);
        EXPECT_EQ(settings.search, U"alt");
        EXPECT_EQ(settings.replacement, U"neu");
        EXPECT_EQ(settings.caseRule, CaseRule::Exact);
        EXPECT_EQ(settings.radius, row.radius);
        EXPECT_EQ(settings.nearText, u(row.nearText));
        // A rule prepared from hand-made settings decides the same way.
        RuleSettings handMade{row.mode,        U"alt",
                              U"neu",          row.proximity.text,
                              CaseRule::Exact, row.proximity.checked ? row.proximity.radius : 0};
        const PreparedRule prepared(handMade);
        EXPECT_EQ(prepared.settings().radius, row.radius);
        EXPECT_EQ(prepared.settings().nearText, u(row.nearText));
    }
}

// One prepared rule serves files of every encoding and line ending, in any order, from two
// threads at once, and gives what a rule made for each file alone gives.
TEST(PreparedRule, ServesEveryFileOfARun) {
    // The pages mix CR LF, LF and CR breaks, UTF-8 and Windows-1252, a stray 0xFC, a page without
    // a hit and an empty page.
    const std::string pages[] = {
        "<p>Gr\xC3\xBC\xC3\x9F"
        "e\r\nan alle</p>",
        "<p>Gr\xFC\xDF"
        "e\nan alle</p>",
        "<p>GR\xC3\x9C\xC3\x9F"
        "E\ran alle \xFC</p>",
        "<p>Gr\xC3\xBC\xC3\x9F"
        "e\nan alle</p>\r\n",
        "<p>nichts</p>",
        "",
    };
    // There is one rule per mode: 2 with case ignored and a proximity text, 0 with exact case, and
    // 1.
    const RuleSettings settingsOfEachMode[] = {
        rule(2, "grüße\nan", "Grüß Gott\nan", true, 10, "alle"),
        rule(0, "Grüße\r\nan", "Hallo\nan", false),
        rule(1, "p", "div"),
    };
    for (const RuleSettings& settings : settingsOfEachMode) {
        const PreparedRule prepared(settings);
        // Each page is run through fresh settings and through the shared prepared rule, and every
        // field compared must agree.
        auto check = [&] {
            for (int round = 0; round < 50; ++round) {
                for (const std::string& page : pages) {
                    StringSink alone, shared;
                    const RuleOutcome expected = applyRule(page, settings, &alone);
                    const RuleOutcome outcome = applyRule(page, prepared, &shared);
                    EXPECT_EQ(outcome.changed, expected.changed);
                    EXPECT_EQ(outcome.replacements, expected.replacements);
                    EXPECT_EQ(outcome.encoding, expected.encoding);
                    EXPECT_EQ(shared.out, alone.out);
                }
            }
        };
        // Both threads read the same prepared rule at once. join comes before the loop moves on,
        // so prepared outlives the thread that uses it.
        std::thread other(check);
        check();
        other.join();
    }
}

} // namespace
} // namespace korvalin
