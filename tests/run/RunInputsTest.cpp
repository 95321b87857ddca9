/*
 * Checks checkRunInputs and refusalMessage. Each table row is built into a request with
 * makeRunRequest and CaseRule::Exact, checked against its entry count, and compared with the
 * refusal expected, or with none. The rows fix the order: an empty list wins over an empty search,
 * which wins over a tag character in Text mode.
 */
#include "run/RunRequest.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// The three refusals, in their order: the first that applies wins.
TEST(RunInputsTest, RefusesInOrder) {
    // An empty optional, meaning the row's inputs pass every check.
    const std::optional<RunRefusal> none;
    // Each row gives a name shown on failure, the entry count, both texts as UTF-8 bytes, the mode
    // and the expected outcome.
    const struct {
        const char* name;
        int entries;
        const char* search;
        const char* replacement;
        ReplaceMode mode;
        std::optional<RunRefusal> expected;
    } rows[] = {
        {"empty list before all else", 0, "", "<", ReplaceMode::Text, RunRefusal::NoEntries},
        {"empty list, good texts", 0, "a", "b", ReplaceMode::TextAndHtml, RunRefusal::NoEntries},
        {"empty search before tags", 1, "", "<b>", ReplaceMode::Text, RunRefusal::NoSearchText},
        {"empty search in mode 2", 3, "", "", ReplaceMode::TextAndHtml, RunRefusal::NoSearchText},
        {"< in search, mode Text", 1, "<b>", "x", ReplaceMode::Text,
         RunRefusal::TagCharacterInTextMode},
        {"> in replacement, mode Text", 1, "a", "->", ReplaceMode::Text,
         RunRefusal::TagCharacterInTextMode},
        {"tags allowed in mode HTML", 1, "<b>", "<i>", ReplaceMode::Html, none},
        {"tags allowed in mode Text+HTML", 1, "<b>", ">", ReplaceMode::TextAndHtml, none},
        {"empty replacement in mode Text", 1, "a", "", ReplaceMode::Text, none},
        {"only the two ASCII characters count", 1, "\xEF\xBC\x9C\xE2\x80\xB9", "\xC2\xAB",
         ReplaceMode::Text, none},
        {"a blank is a search text", 1, " ", "", ReplaceMode::Text, none},
    };
    // The texts are decoded from UTF-8 here, so the multi-byte row reaches the check as non-ASCII
    // characters, not as raw bytes.
    for (const auto& row : rows) {
        EXPECT_EQ(checkRunInputs(row.entries, makeRunRequest(QString::fromUtf8(row.search),
                                                             QString::fromUtf8(row.replacement),
                                                             CaseRule::Exact, row.mode)),
                  row.expected)
            << row.name;
    }
}

// Each message is compared as an exact string, doubled quotes included, so any change in wording
// must be made here too.
TEST(RunInputsTest, Messages) {
    EXPECT_EQ(refusalMessage(RunRefusal::NoEntries),
              "Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.");
    EXPECT_EQ(refusalMessage(RunRefusal::NoSearchText),
              "In das Feld ''Suche nach'' wurde noch kein Text eingetragen!");
    EXPECT_EQ(refusalMessage(RunRefusal::TagCharacterInTextMode),
              "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den Feldern "
              "''Suche nach'' bzw. ''Ersetze durch'' nicht erlaubt!");
}

} // namespace
} // namespace korvalin
