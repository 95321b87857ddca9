/*
 * Tests two functions. findLineEnding must report the page's first line break, or LF when the page
 * has none or is empty. adaptLineBreaks must rewrite each typed break into a chosen ending: CR LF
 * counts as one break, and a lone CR or LF counts as one each.
 */
#include "engine/LineEnding.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalin {
namespace {

struct EndingRow {
    const char* name;
    std::string bytes;
    LineEnding ending;
};

TEST(LineEnding, DetectsTheFirstLineEnding) {
    const EndingRow rows[] = {
        {"CR LF", "a\r\nb\nc", LineEnding::CrLf},  {"LF", "a\nb\r\nc", LineEnding::Lf},
        {"lone CR", "a\rb\r\nc", LineEnding::Cr},  {"CR at the very end", "ab\r", LineEnding::Cr},
        {"LF CR is LF", "a\n\rb", LineEnding::Lf}, {"no line break", "abc", LineEnding::Lf},
        {"empty file", "", LineEnding::Lf},
    };
    for (const EndingRow& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryPageSource page(row.bytes);
        // Starts from Cr, so the rows that expect Lf show the value was really written and not
        // left over.
        LineEnding ending = LineEnding::Cr;
        EXPECT_FALSE(findLineEnding(page, ending));
        EXPECT_EQ(ending, row.ending);
    }
}

struct AdaptRow {
    const char* name;
    PageText typed;
    LineEnding ending;
    PageText adapted;
};

TEST(LineEnding, AdaptsTypedLineBreaks) {
    const AdaptRow rows[] = {
        {"LF to CR LF", U"a\nb", LineEnding::CrLf, U"a\r\nb"},
        {"CR LF to LF", U"a\r\nb", LineEnding::Lf, U"a\nb"},
        {"lone CR to CR LF", U"a\rb", LineEnding::CrLf, U"a\r\nb"},
        {"CR LF to CR", U"a\r\nb\r\n", LineEnding::Cr, U"a\rb\r"},
        {"LF CR is two breaks", U"a\n\rb", LineEnding::CrLf, U"a\r\n\r\nb"},
        {"no break", U"abc", LineEnding::CrLf, U"abc"},
    };
    for (const AdaptRow& row : rows) {
        SCOPED_TRACE(row.name);
        // LF followed by CR is two breaks, not one, since only CR then LF forms a pair. A text
        // without breaks stays as it is.
        EXPECT_EQ(adaptLineBreaks(row.typed, row.ending), row.adapted);
    }
}

} // namespace
} // namespace korvalin
