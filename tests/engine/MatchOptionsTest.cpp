// The rule with the options of how an occurrence may be written (references, white space as a
// browser reads it), the occurrence filter and what the listener hears, and the near misses.
// Every row runs on the page held whole and read through the smallest windows the rule allows.

#include "TestText.h"
#include "WindowedSource.h"

#include "engine/ApplyRule.h"
#include "engine/CaseFolding.h"
#include "engine/CharacterReferences.h"
#include "engine/PageFindings.h"
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace korvalin {
namespace {

using test::u;
using test::WindowedSource;

// MatchOptions holds two flags in this order: references, then white space. kOff leaves both off,
// so only the search text exactly as typed can match.
constexpr MatchOptions kOff{};
constexpr MatchOptions kReferences{true, false};
constexpr MatchOptions kWhiteSpace{false, true};
constexpr MatchOptions kBoth{true, true};

// Brace-initializes RuleSettings in field order: mode, search, replacement, near text, case rule
// and radius. Rows that pass a radius and near text test the proximity condition.
RuleSettings rule(ReplaceMode mode, const char* search, const char* replacement,
                  CaseRule caseRule = CaseRule::Exact, int radius = 0, const char* nearText = "") {
    return RuleSettings{mode, u(search), u(replacement), u(nearText), caseRule, radius};
}

// Everything heard, in order.
class Heard : public ReplacementListener {
public:
    // Records every occurrence and, alongside it, whether it was replaced. The two vectors always
    // grow together.
    void occurrence(const Occurrence& found, bool wasReplaced) override {
        all.push_back(found);
        replacedToo.push_back(wasReplaced);
    }
    void replaced(std::size_t byteOffset, std::size_t byteLength) override {
        spans.emplace_back(byteOffset, byteLength);
    }
    std::vector<Occurrence> all;
    std::vector<bool> replacedToo;
    std::vector<std::pair<std::size_t, std::size_t>> spans; // of a search beside the rule
};

// Ticks the occurrences whose numbers it holds.
class Ticks : public OccurrenceFilter {
public:
    explicit Ticks(std::set<std::size_t> ticked) : ticked_(std::move(ticked)) {}
    // An occurrence is replaced only if its index is in the set. Indexes count from 0 over all
    // occurrences found, so an empty set replaces none.
    bool replaces(const Occurrence& found) override { return ticked_.contains(found.index); }

private:
    std::set<std::size_t> ticked_;
};

struct Applied {
    RuleOutcome outcome;
    std::string page; // the page after the rule: the sink's bytes, or the page as it was
    std::vector<Occurrence> heard;
};

// The rule on the page held whole, and the same through small windows of several sizes.
Applied runRule(const std::string& page, const PreparedRule& prepared,
                const std::set<std::size_t>* ticked = nullptr) {
    // Runs the rule once on the whole page, then through six window seeds. Each windowed run must
    // match the whole run in error, change, resulting bytes and occurrences heard. Only the whole
    // run's results are returned.
    Applied whole;
    {
        StringSink sink;
        Heard heard;
        // Without ticks the filter is still built but is not passed, so every occurrence is
        // replaced.
        Ticks filter(ticked ? *ticked : std::set<std::size_t>{});
        whole.outcome = applyRule(page, prepared, &sink, &heard, ticked ? &filter : nullptr);
        // When nothing changed, the sink is expected to stay empty, so the unchanged page stands
        // for the result.
        whole.page = whole.outcome.changed ? sink.out : page;
        EXPECT_TRUE(whole.outcome.changed || sink.out.empty());
        whole.heard = heard.all;
    }
    for (unsigned seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE("window seed " + std::to_string(seed));
        WindowedSource source(page, seed);
        StringSink sink;
        Heard heard;
        Ticks filter(ticked ? *ticked : std::set<std::size_t>{});
        const RuleOutcome outcome =
            applyRule(source, prepared, &sink, &heard, ticked ? &filter : nullptr);
        EXPECT_EQ(outcome.error.has_value(), whole.outcome.error.has_value());
        EXPECT_EQ(outcome.changed, whole.outcome.changed);
        EXPECT_EQ(outcome.changed ? sink.out : page, whole.page);
        EXPECT_TRUE(heard.all == whole.heard);
    }
    return whole;
}

struct Row {
    const char* name;
    std::string page;
    RuleSettings settings;
    MatchOptions options;
    std::string expected;
};

void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Applied applied = runRule(row.page, PreparedRule(row.settings, row.options));
        // The streamed message is built only when the assertion fails, which is when an error
        // exists to read.
        ASSERT_FALSE(applied.outcome.error) << applied.outcome.error->text();
        EXPECT_EQ(applied.page, row.expected);
    }
}

constexpr auto Text = ReplaceMode::Text;
constexpr auto Html = ReplaceMode::Html;
constexpr auto Anywhere = ReplaceMode::TextAndHtml;
constexpr auto Ignore = CaseRule::IgnoreCase;

TEST(MatchOptions, ReferencesInEveryFormAndMode) {
    const std::string tag = "<img alt=\"M&uuml;ller\">";
    // A reference reads as its one character. So with references on, "uml" cannot match inside
    // "&auml;", while with the option off the same page becomes "&ax;". The proximity rows count
    // written characters: near text two characters before the match qualifies with radius 2, and
    // one more underscore puts it out of reach.
    expectRows({
        {"named", "<p>M&uuml;ller</p>", rule(Anywhere, "Müller", "Meier"), kReferences,
         "<p>Meier</p>"},
        {"decimal", "<p>M&#252;ller</p>", rule(Text, "Müller", "Meier"), kReferences,
         "<p>Meier</p>"},
        {"hexadecimal", "<p>M&#xfc;ller</p>", rule(Text, "Müller", "Meier"), kReferences,
         "<p>Meier</p>"},
        {"upper-case X", "<p>M&#XFC;ller</p>", rule(Anywhere, "Müller", "Meier"), kReferences,
         "<p>Meier</p>"},
        {"every character a reference", "&#77;&#x75;&#X6C;&lt;", rule(Anywhere, "Mul<", "x"),
         kReferences, "x"},
        {"Text mode leaves the tags", tag + "M&uuml;ller", rule(Text, "Müller", "Meier"),
         kReferences, tag + "Meier"},
        {"HTML mode leaves the text", tag + "M&uuml;ller", rule(Html, "Müller", "Meier"),
         kReferences, "<img alt=\"Meier\">M&uuml;ller"},
        {"Text+HTML takes both", tag + "M&uuml;ller", rule(Anywhere, "Müller", "Meier"),
         kReferences, "<img alt=\"Meier\">Meier"},
        {"case ignored", "M&Uuml;LLER", rule(Anywhere, "müller", "Meier", Ignore), kReferences,
         "Meier"},
        {"case respected", "M&Uuml;LLER M&uuml;ller", rule(Anywhere, "Müller", "Meier"),
         kReferences, "M&Uuml;LLER Meier"},
        {"as typed too", "<p>M\xC3\xBCller M&uuml;ller", rule(Text, "Müller", "Meier"), kReferences,
         "<p>Meier Meier"},
        {"the Windows-1252 page's own letter", "<p>M\xFCller M&uuml;ller \x80",
         rule(Text, "Müller", "Meier"), kReferences, "<p>Meier Meier \x80"},
        {"&nbsp; reads as a blank", "Tervanox&nbsp;GmbH", rule(Anywhere, "Tervanox GmbH", "K"),
         kReferences, "K"},
        {"ampersand", "<p>M&uuml;ller &amp; S&ouml;hne", rule(Text, "Müller & Söhne", "MS"),
         kReferences, "<p>MS"},
        {"128 to 159 as Windows-1252", "a&#150;b", rule(Anywhere, "a–b", "x"), kReferences, "x"},
        {"a reference is one character", "&auml;", rule(Anywhere, "uml", "x"), kReferences,
         "&auml;"},
        {"the proximity condition counts the written characters", "x_M&uuml;ller",
         rule(Anywhere, "Müller", "Meier", CaseRule::Exact, 2, "x"), kReferences, "x_Meier"},
        {"... within its radius only", "x__M&uuml;ller",
         rule(Anywhere, "Müller", "Meier", CaseRule::Exact, 2, "x"), kReferences, "x__M&uuml;ller"},
        {"off: as typed only", "M&uuml;ller M\xC3\xBCller", rule(Anywhere, "Müller", "Meier"), kOff,
         "M&uuml;ller Meier"},
        {"off: a reference's letters are text", "&auml;", rule(Anywhere, "uml", "x"), kOff, "&ax;"},
    });
}

TEST(MatchOptions, WhiteSpaceAsABrowserReadsIt) {
    // One blank more than kLongestWhiteSpaceRun, so the run is too long to stand for a typed blank
    // and the row expects no change.
    const std::string run(kLongestWhiteSpaceRun + 1, ' ');
    // A typed blank at the start or end of the search swallows the whole adjacent run: "a  \n b"
    // with search "a " becomes "xb". In Text mode a run stops at a tag. Line breaks outside the
    // occurrence keep their CR LF. "&nbsp;" counts as a blank only when references are on as well.
    expectRows({
        {"line break", "<p>Tervanox\nGmbH</p>", rule(Text, "Tervanox GmbH", "Korvalin"),
         kWhiteSpace, "<p>Korvalin</p>"},
        {"CR LF and indent", "<p>Tervanox\r\n    GmbH</p>\r\n",
         rule(Text, "Tervanox GmbH", "Korvalin"), kWhiteSpace, "<p>Korvalin</p>\r\n"},
        {"tabs", "<p>Tervanox\t\tGmbH</p>", rule(Anywhere, "Tervanox GmbH", "Korvalin"),
         kWhiteSpace, "<p>Korvalin</p>"},
        {"a lone CR", "Tervanox\rGmbH", rule(Anywhere, "Tervanox GmbH", "Korvalin"), kWhiteSpace,
         "Korvalin"},
        {"typed blanks match one", "Tervanox GmbH", rule(Anywhere, "Tervanox   GmbH", "Korvalin"),
         kWhiteSpace, "Korvalin"},
        {"a typed line break is white space too", "Tervanox GmbH",
         rule(Anywhere, "Tervanox\nGmbH", "Korvalin"), kWhiteSpace, "Korvalin"},
        {"case ignored", "<p>TERVANOX \n GMBH", rule(Text, "Tervanox GmbH", "K", Ignore),
         kWhiteSpace, "<p>K"},
        {"the page's other line breaks stay", "eins\r\nTervanox\r\nGmbH\r\nzwei\r\n",
         rule(Anywhere, "Tervanox GmbH", "Korvalin"), kWhiteSpace, "eins\r\nKorvalin\r\nzwei\r\n"},
        {"Text mode: not inside tags", "<img alt=\"Tervanox\nGmbH\">Tervanox\nGmbH",
         rule(Text, "Tervanox GmbH", "K"), kWhiteSpace, "<img alt=\"Tervanox\nGmbH\">K"},
        {"Text+HTML knows no tags: anywhere", "<img alt=\"Tervanox\nGmbH\">",
         rule(Anywhere, "Tervanox GmbH", "K"), kWhiteSpace, "<img alt=\"K\">"},
        {"HTML mode: tags as written", "<img alt=\"Tervanox\nGmbH\"><img alt=\"Tervanox GmbH\">",
         rule(Html, "Tervanox GmbH", "K"), kWhiteSpace,
         "<img alt=\"Tervanox\nGmbH\"><img alt=\"K\">"},
        {"a typed blank at the end takes the whole run", "a  \n b", rule(Anywhere, "a ", "x"),
         kWhiteSpace, "xb"},
        {"... and at the start", "x \n\tb", rule(Anywhere, " b", "y"), kWhiteSpace, "xy"},
        {"a run ends at a tag", "<p>a \n</p>\n b", rule(Text, "a ", "x"), kWhiteSpace,
         "<p>x</p>\n b"},
        {"runs alone", "a \n\t b  c", rule(Anywhere, " ", " "), kWhiteSpace, "a b c"},
        {"a run too long to be one", "Tervanox" + run + "GmbH",
         rule(Anywhere, "Tervanox GmbH", "K"), kWhiteSpace, "Tervanox" + run + "GmbH"},
        {"off: as typed only", "Tervanox\nGmbH Tervanox GmbH", rule(Anywhere, "Tervanox GmbH", "K"),
         kOff, "Tervanox\nGmbH K"},
        {"both: a reference in a run", "Tervanox&nbsp;\nGmbH", rule(Anywhere, "Tervanox GmbH", "K"),
         kBoth, "K"},
        {"both: references and line breaks", "<p>M&uuml;ller\r\n  &amp;\tS&ouml;hne</p>",
         rule(Text, "Müller & Söhne", "MS"), kBoth, "<p>MS</p>"},
        {"white space alone misses the reference", "Tervanox&nbsp;\nGmbH",
         rule(Anywhere, "Tervanox GmbH", "K"), kWhiteSpace, "Tervanox&nbsp;\nGmbH"},
    });
}

TEST(MatchOptions, UnencodableReplacementIsWrittenAsAReference) {
    // With references on, a replacement character the page's encoding cannot hold is written as a
    // decimal reference, for example 937 for the Greek capital omega. Characters the encoding does
    // hold are written as its own bytes.
    expectRows({
        {"Windows-1252 page", "<p>Gr\xFC\xDF Gott</p>", rule(Text, "Gott", "Ω"), kReferences,
         "<p>Gr\xFC\xDF &#937;</p>"},
        {"only what the encoding lacks", "Gr\xFC\xDF x", rule(Anywhere, "x", "Ωmega €ü😀"),
         kReferences, "Gr\xFC\xDF &#937;mega \x80\xFC&#128512;"},
        {"UTF-8 holds it", "Gr\xC3\xBC\xC3\x9F x", rule(Anywhere, "x", "Ω"), kReferences,
         "Gr\xC3\xBC\xC3\x9F \xCE\xA9"},
    });
    // Without the option it is the file's error.
    const Applied applied =
        runRule("<p>Gr\xFC\xDF Gott</p>", PreparedRule(rule(Text, "Gott", "Ω")));
    ASSERT_TRUE(applied.outcome.error);
    EXPECT_EQ(applied.outcome.error->number, 84);
}

TEST(MatchOptions, ListenerTellsHowEachOccurrenceIsWritten) {
    using F = OccurrenceForm;
    // Five pieces split by "|". Their byte offsets are 0, 4, 9, 17 and 22, with lengths 3, 4, 7, 4
    // and 7. Each expected Occurrence lists index, byte offset, byte length and form. With white
    // space only, "&#32;" is not read as a blank, so index 2 moves to offset 17. "a&b" matches
    // only the "&amp;" piece.
    const std::string page = "a b|a  b|a&#32;b|A\r\nB|a&amp;b";
    const struct {
        const char* name;
        RuleSettings settings;
        MatchOptions options;
        std::vector<Occurrence> heard;
    } rows[] = {
        {"both",
         rule(Anywhere, "a b", "x", Ignore),
         kBoth,
         {{0, 0, 3, F::Plain},
          {1, 4, 4, F::WhiteSpace},
          {2, 9, 7, F::ReferencesAndWhiteSpace},
          {3, 17, 4, F::WhiteSpace}}},
        {"white space",
         rule(Anywhere, "a b", "x", Ignore),
         kWhiteSpace,
         {{0, 0, 3, F::Plain}, {1, 4, 4, F::WhiteSpace}, {2, 17, 4, F::WhiteSpace}}},
        {"references", rule(Anywhere, "a&b", "x"), kReferences, {{0, 22, 7, F::References}}},
        {"off", rule(Anywhere, "a b", "x"), kOff, {{0, 0, 3, F::Plain}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Applied applied = runRule(page, PreparedRule(row.settings, row.options));
        // Every occurrence heard was also replaced, since no filter is passed.
        EXPECT_TRUE(applied.heard == row.heard);
        EXPECT_EQ(applied.outcome.occurrences, row.heard.size());
        EXPECT_EQ(applied.outcome.replacements, row.heard.size());
    }
}

// The page as a visitor reads it, one symbol at a time, and the occurrences found by trying
// every place in turn: what the rule in Text+HTML mode without a proximity condition must take.
std::vector<std::pair<std::size_t, std::size_t>> slowOccurrences(const std::string& page,
                                                                 const PageText& search,
                                                                 CaseRule caseRule,
                                                                 MatchOptions options) {
    // Two values just above U+10FFFF, which no character can have. kRun stands for a run of white
    // space short enough to match one typed blank. kLongRun stands for a longer run, which nothing
    // in the pattern matches.
    constexpr char32_t kRun = 0x110000, kLongRun = 0x110001;
    const bool fold = caseRule == CaseRule::IgnoreCase;
    // Blank, tab, CR and LF count as white space only when the option is on. Otherwise they are
    // ordinary characters.
    auto space = [&](char32_t c) {
        return options.whiteSpace && (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r');
    };
    struct Symbol {
        char32_t c;
        std::size_t start, end;
    };
    // Each symbol is one character as a visitor reads it, or one whole run of white space,
    // together with the byte span it covers.
    std::vector<Symbol> read;
    const auto* t = reinterpret_cast<const unsigned char*>(page.data());
    for (std::size_t i = 0; i < page.size();) {
        char32_t c;
        std::size_t length;
        // A reference is tried only when references are on and the byte is an ampersand.
        // Otherwise, or when no reference starts there, the bytes at i are decoded as one
        // character of the length utf8SequenceAt gives.
        const ReferenceRead reference = options.references && t[i] == '&'
                                            ? readReference(t + i, page.size() - i)
                                            : ReferenceRead{};
        if (reference.length > 0) {
            c = reference.character;
            length = reference.length;
        } else {
            length = utf8SequenceAt(t + i, page.size() - i);
            c = utf8Decode(t + i, length);
        }
        c = fold ? foldCase(c) : c;
        // White space after a run extends that run. Once the run spans more than
        // kLongestWhiteSpaceRun bytes it becomes kLongRun. A kLongRun still absorbs further white
        // space but matches nothing.
        if (space(c) && !read.empty() && (read.back().c == kRun || read.back().c == kLongRun)) {
            read.back().end = i + length;
            if (read.back().end - read.back().start > kLongestWhiteSpaceRun)
                read.back().c = kLongRun;
        } else {
            read.push_back({space(c) ? kRun : c, i, i + length});
        }
        i += length;
    }
    // Folds the search the same way and collapses each stretch of typed white space into one kRun,
    // so "a   b" becomes a, kRun, b. A leading or trailing blank stays as a kRun that must match a
    // whole run on the page.
    std::u32string pattern;
    for (const char32_t c : search) {
        if (!space(c))
            pattern += fold ? foldCase(c) : c;
        else if (pattern.empty() || pattern.back() != kRun)
            pattern += kRun;
    }
    std::vector<std::pair<std::size_t, std::size_t>> found;
    // Tries every symbol in turn and jumps past each match, so occurrences are leftmost and never
    // overlap. With five "a" symbols, "aa" is found at symbols 0 and 2 only.
    for (std::size_t k = 0; k + pattern.size() <= read.size();) {
        std::size_t i = 0;
        while (i < pattern.size() && read[k + i].c == pattern[i])
            ++i;
        if (i < pattern.size()) {
            ++k;
            continue;
        }
        // An occurrence covers the bytes from its first symbol's start to its last symbol's end,
        // including every byte of a run or reference inside it.
        const std::size_t start = read[k].start, end = read[k + pattern.size() - 1].end;
        found.emplace_back(start, end - start);
        k += pattern.size();
    }
    return found;
}

TEST(MatchOptions, TakesWhatTryingEveryPlaceFinds) {
    std::mt19937 rng(11);
    // The pieces mix references, half references such as "&a", bare ampersands and semicolons,
    // case variants, a tag and a 600-blank run.
    const std::string pieces[] = {"a",      "A",  "b",      " ",     "  ",
                                  "\r\n",   "\t", "&auml;", "&#97;", "&#X41;",
                                  "&amp;",  "&",  "&nbsp;", "ä",     "Ä",
                                  "&#x20;", "&a", ";",      "<p>",   std::string(600, ' ')};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), count(1, 60);
    std::bernoulli_distribution coin;
    std::size_t withReferences = 0, throughWhiteSpace = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string page;
        for (std::size_t k = count(rng); k > 0; --k)
            page += pieces[pick(rng)];
        RuleSettings settings;
        settings.caseRule = coin(rng) ? CaseRule::IgnoreCase : CaseRule::Exact;
        settings.search = test::randomText(rng, U"aAäb &", 1, 4);
        // A search made only of blanks gets an "a" appended, so every search holds at least one
        // other character.
        if (settings.search.find_first_not_of(U' ') == PageText::npos)
            settings.search += U'a';
        settings.replacement = U"x";
        // Both flags are drawn at random, so all four option sets are tried.
        const MatchOptions options{coin(rng), coin(rng)};
        SCOPED_TRACE("page '" + page + "' search '" + test::utf8(settings.search) + "'" +
                     (options.references ? " references" : "") +
                     (options.whiteSpace ? " white space" : ""));
        const Applied applied = runRule(page, PreparedRule(settings, options));
        std::vector<std::pair<std::size_t, std::size_t>> heard;
        for (const Occurrence& found : applied.heard) {
            heard.emplace_back(found.byteOffset, found.byteLength);
            withReferences += holds(found.form, OccurrenceForm::References);
            throughWhiteSpace += holds(found.form, OccurrenceForm::WhiteSpace);
        }
        // The rule must report exactly the byte spans that the symbol-by-symbol search finds, in
        // the same order.
        ASSERT_EQ(heard, slowOccurrences(page, settings.search, settings.caseRule, options));
    }
    // The pages do hold such occurrences.
    EXPECT_GT(withReferences, 300u);
    EXPECT_GT(throughWhiteSpace, 150u);
}

TEST(OccurrenceFilter, ReplacesExactlyTheTickedOccurrences) {
    // occurrences counts every one found, ticked or not, while replacements must equal the number
    // ticked. In the unencodable row nothing is ticked, so the replacement the page cannot hold is
    // never written and no error follows.
    const struct {
        const char* name;
        std::string page;
        RuleSettings settings;
        MatchOptions options;
        std::set<std::size_t> ticked;
        std::string expected;
        std::size_t occurrences;
    } rows[] = {
        {"none", "a x a x a", rule(Anywhere, "a", "bb"), kOff, {}, "a x a x a", 3},
        {"the middle one", "a x a x a", rule(Anywhere, "a", "bb"), kOff, {1}, "a x bb x a", 3},
        {"all", "a x a x a", rule(Anywhere, "a", "bb"), kOff, {0, 1, 2}, "bb x bb x bb", 3},
        {"markup rule", "<a>a</a> a", rule(Text, "a", "b"), kOff, {1}, "<a>a</a> b", 2},
        // The second occurrence qualifies through the first one's replacement, ticked or not.
        {"the proximity condition reads a replacement left out",
         "xa_a",
         rule(Anywhere, "a", "x", CaseRule::Exact, 2, "x"),
         kOff,
         {1},
         "xa_x",
         2},
        {"written with references",
         "M&uuml;ller M\xC3\xBCller",
         rule(Anywhere, "Müller", "X"),
         kReferences,
         {0},
         "X M\xC3\xBCller",
         2},
        {"an unencodable replacement left out fails nothing",
         "Gr\xFC\xDF Gott",
         rule(Anywhere, "Gott", "Ω"),
         kOff,
         {},
         "Gr\xFC\xDF Gott",
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PreparedRule prepared(row.settings, row.options);
        const Applied applied = runRule(row.page, prepared, &row.ticked);
        ASSERT_FALSE(applied.outcome.error);
        EXPECT_EQ(applied.page, row.expected);
        // changed is true exactly when the resulting page differs from the original.
        EXPECT_EQ(applied.outcome.changed, row.expected != row.page);
        EXPECT_EQ(applied.outcome.occurrences, row.occurrences);
        EXPECT_EQ(applied.outcome.replacements, row.ticked.size());
        // The same occurrences as without a filter (unless that fails), numbered alike.
        const Applied unfiltered = runRule(row.page, prepared);
        // An unfiltered run can fail, as with a replacement the encoding lacks, and then there is
        // nothing to compare.
        if (unfiltered.outcome.error)
            continue;
        ASSERT_EQ(applied.heard.size(), unfiltered.heard.size());
        EXPECT_TRUE(applied.heard == unfiltered.heard);
    }
}

// What a preview shows and the later run applies: for random pages and any ticks, the page is
// the unfiltered occurrences' spans with the ticked ones replaced, and nothing else.
TEST(OccurrenceFilter, TicksSpliceIntoThePage) {
    std::mt19937 rng(77);
    const std::u32string alphabet = U"aAb  \n\t<>&;#x";
    const std::string pieces[] = {"a",    "A",      "b",     " ",      "\r\n",  "\t",     "<p>",
                                  "</p>", "&auml;", "&#97;", "&#X41;", "&amp;", "&nbsp;", "ä"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::bernoulli_distribution coin;
    for (int i = 0; i < 400; ++i) {
        std::string page;
        for (int k = 0; k < 40; ++k)
            page += pieces[pick(rng)];
        RuleSettings settings;
        // Cycles through the three modes by round.
        settings.mode = static_cast<ReplaceMode>(i % 3);
        settings.caseRule = coin(rng) ? CaseRule::IgnoreCase : CaseRule::Exact;
        settings.search = test::randomText(rng, U"aäb ", 1, 3);
        settings.replacement = U"[]";
        // A proximity condition is added only in Text+HTML mode, and only in about half of those
        // rounds.
        if (settings.mode == ReplaceMode::TextAndHtml && coin(rng)) {
            settings.radius = 3;
            settings.nearText = U"b";
        }
        const PreparedRule prepared(settings, MatchOptions{coin(rng), coin(rng)});
        SCOPED_TRACE(page + " / " + test::utf8(settings.search));
        const Applied all = runRule(page, prepared);
        std::set<std::size_t> ticked;
        for (std::size_t k = 0; k < all.heard.size(); ++k) {
            if (coin(rng))
                ticked.insert(k);
        }
        // Builds the expected page by hand: it copies the bytes between ticked occurrences and
        // puts "[]" for each ticked one. This relies on occurrences arriving in page order without
        // overlap.
        std::string expected;
        std::size_t copied = 0;
        for (const Occurrence& found : all.heard) {
            if (!ticked.contains(found.index))
                continue;
            expected += page.substr(copied, found.byteOffset - copied) + "[]";
            copied = found.byteOffset + found.byteLength;
        }
        expected += page.substr(copied);
        const Applied some = runRule(page, prepared, &ticked);
        EXPECT_EQ(some.page, expected);
        EXPECT_TRUE(some.heard == all.heard);
        std::set<std::size_t> every;
        for (std::size_t k = 0; k < all.heard.size(); ++k)
            every.insert(k);
        // Ticking every occurrence must give the unfiltered result, and ticking none must leave
        // the page untouched.
        EXPECT_EQ(runRule(page, prepared, &every).page, all.page);
        const std::set<std::size_t> none;
        EXPECT_EQ(runRule(page, prepared, &none).page, page);
    }
}

TEST(NearMisses, OccurrencesThatATagSplits) {
    // A near miss spans from its first letter to its last, tags included, and is reported through
    // replaced(). After "<p>" it starts at byte 3 and runs 8 + 1 + 3 + 4 = 16 bytes over a word,
    // the blank, "<b>" and the second word, stopping before "</b>". A match inside one part
    // belongs to the rule itself, so none is reported. A "<" followed by a blank is no tag, so it
    // splits nothing.
    const struct {
        const char* name;
        std::string page;
        RuleSettings settings;
        MatchOptions options;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    } rows[] = {
        {"a tag after the blank",
         "<p>Tervanox <b>GmbH</b>",
         rule(Text, "Tervanox GmbH", "K"),
         kOff,
         {{3, 16}}},
        {"a tag before it",
         "<b>Tervanox</b> GmbH",
         rule(Text, "Tervanox GmbH", "K"),
         kOff,
         {{3, 17}}},
        {"inside a word",
         "<p>Terva<i>nox</i> GmbH",
         rule(Text, "Tervanox GmbH", "K"),
         kOff,
         {{3, 20}}},
        {"in one part the rule takes it",
         "<p>Tervanox GmbH</p>",
         rule(Text, "Tervanox GmbH", "K"),
         kOff,
         {}},
        {"Text+HTML alike",
         "<p>Tervanox <b>GmbH</b>",
         rule(Anywhere, "Tervanox GmbH", "K"),
         kOff,
         {{3, 16}}},
        {"the HTML mode has none",
         "Tervanox <b>GmbH</b>",
         rule(Html, "Tervanox GmbH", "K"),
         kOff,
         {}},
        {"two, leftmost first",
         "<p>A<b>B</b> A<i>B</i> AB",
         rule(Text, "AB", "K"),
         kOff,
         {{3, 5}, {13, 5}}},
        {"case ignored",
         "<p>tervanox <b>GMBH</b>",
         rule(Text, "Tervanox GmbH", "K", Ignore),
         kOff,
         {{3, 16}}},
        {"case respected", "<p>tervanox <b>GMBH</b>", rule(Text, "Tervanox GmbH", "K"), kOff, {}},
        {"a line break after the tag",
         "<p>Tervanox<br>\nGmbH",
         rule(Text, "Tervanox GmbH", "K"),
         kWhiteSpace,
         {{3, 17}}},
        {"... not without the option",
         "<p>Tervanox<br>\nGmbH",
         rule(Text, "Tervanox GmbH", "K"),
         kOff,
         {}},
        {"with references",
         "<p>Tervanox <b>Gmb&#72;</b>",
         rule(Text, "Tervanox GmbH", "K"),
         kReferences,
         {{3, 20}}},
        {"an operator is no tag", "<p>x < y</p>", rule(Text, "xy", "K"), kOff, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PreparedRule prepared(row.settings, row.options);
        Heard heard;
        const FindingOutcome found = findSplitByTags(row.page, prepared, &heard);
        ASSERT_FALSE(found.error);
        EXPECT_EQ(found.occurrences, row.spans.size());
        EXPECT_EQ(heard.spans, row.spans);
        for (unsigned seed = 0; seed < 6; ++seed) {
            WindowedSource source(row.page, seed);
            Heard windowed;
            EXPECT_EQ(findSplitByTags(source, prepared, &windowed).occurrences, row.spans.size());
            EXPECT_EQ(windowed.spans, row.spans);
        }
    }
}

// Near misses on random pages of short words between tags, against the text read without its
// tags: occurrences taken leftmost first, one counted where a tag lies between two of its
// letters. Texts that can overlap themselves ("aa", "aba") and texts that cannot ("ab", "abb"),
// whose parts are read only at their ends, with and without case, whole and through windows.
TEST(MatchOptionsTest, SplitByTagsAsTheTextWithoutItsTags) {
    std::mt19937 random(20261213);
    const char letters[] = "abAB";
    const char* tags[] = {"<b>", "</b>", "<i>", "<br>"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // The search text is 2 to 4 letters drawn from "a" and "b".
        for (int i = 0, n = 2 + int(random() % 3); i < n; ++i)
            text += "ab"[random() % 2];
        const bool ignore = random() % 2;
        std::string page = "<p>", read;
        // Marks, for each letter of the text read without tags, whether a tag came right before
        // it.
        std::vector<bool> tagBefore; // for each letter read
        bool tag = false;
        for (int part = 0, parts = 1 + int(random() % 6); part < parts; ++part) {
            for (int i = 0, n = int(random() % 40); i < n; ++i) {
                // Every third page long runs of one letter, where overlapping texts differ.
                const char c = round % 3 == 0 ? 'a' : letters[random() % 4];
                page += c;
                read += c;
                tagBefore.push_back(tag);
                tag = false;
            }
            page += tags[random() % 4];
            tag = true;
        }
        const auto same = [&](char a, char b) {
            return ignore ? std::tolower(a) == std::tolower(b) : a == b;
        };
        std::size_t expected = 0;
        // Walks the tagless text the way the rule does: every match consumes its letters, split or
        // not, so an unsplit match still blocks overlapping ones, and only split matches are
        // counted. For "aa" over "a<b>aa", read as "aaa", the match at 0 is split and counted, and
        // the next try at 2 runs out of letters.
        for (std::size_t at = 0; at + text.size() <= read.size();) {
            bool found = true, split = false;
            for (std::size_t i = 0; i < text.size() && found; ++i) {
                found = same(read[at + i], text[i]);
                // A tag before the first letter does not split a match; only tags between its
                // letters do.
                split = split || (i > 0 && tagBefore[at + i]);
            }
            expected += found && split;
            at += found ? text.size() : 1;
        }
        SCOPED_TRACE(text + (ignore ? " (case ignored) in " : " in ") + page);
        const PreparedRule prepared(
            rule(random() % 2 ? Text : Anywhere, text.c_str(), "K", ignore ? Ignore : CaseRule::Exact),
            kOff);
        ASSERT_EQ(findSplitByTags(page, prepared).occurrences, expected);
        WindowedSource source(page, unsigned(round));
        ASSERT_EQ(findSplitByTags(source, prepared).occurrences, expected) << "through windows";
    }
}

// A long page read through small windows: occurrences written with references and with white
// space, and near misses, stand across every window edge.
TEST(MatchOptions, OccurrencesAcrossWindowEdges) {
    const std::string pieces[] = {"M&uuml;ller &amp;\r\n\tS&ouml;hne",
                                  "M\xC3\xBCller & S\xC3\xB6hne", "M&#xFC;ller\n&#38; S&#246;hne",
                                  "M\xC3\xBCller <b>&amp; S\xC3\xB6hne</b>"};
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::size_t> filler(0, 40), pick(0, 3);
    std::string page;
    std::size_t counts[4] = {};
    // Appends a filler of "x" letters, then one piece inside a paragraph, until the page passes
    // 60000 bytes. It counts how often each piece was used.
    while (page.size() < 60000) {
        page += std::string(filler(rng), 'x') + "<p>";
        const std::size_t k = pick(rng);
        page += pieces[k] + "</p>\n";
        ++counts[k];
    }
    const PreparedRule prepared(rule(Text, "Müller & Söhne", "MS"), kBoth);
    const Applied applied = runRule(page, prepared);
    // The first three pieces are replaced, the plain second one among them. The fourth has a tag
    // inside it and is left alone.
    EXPECT_EQ(applied.outcome.replacements, counts[0] + counts[1] + counts[2]);
    std::size_t plain = 0;
    for (const Occurrence& found : applied.heard)
        plain += found.form == OccurrenceForm::Plain;
    EXPECT_EQ(plain, counts[1]);
    for (unsigned seed = 0; seed < 4; ++seed) {
        WindowedSource source(page, seed);
        // Only the fourth piece is split by a tag, so only it is a near miss.
        EXPECT_EQ(findSplitByTags(source, prepared).occurrences, counts[3]);
        WindowedSource again(page, seed);
        // Searching with white space alone counts the pieces that hold a reference, which are the
        // first and third. The fourth, which also holds one, is split by its tag and is not
        // counted.
        EXPECT_EQ(findWrittenAsReferences(
                      again, PreparedRule(rule(Text, "Müller & Söhne", "MS"), kWhiteSpace))
                      .occurrences,
                  counts[0] + counts[2]);
    }
}

} // namespace
} // namespace korvalin
