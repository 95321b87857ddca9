// The run over the occurrences ticked in a preview, with the preview's options: what was ticked
// is replaced, everything else stays byte for byte.
#include "run/FileDetail.h"
#include "run/ReplaceRun.h"

#include "RecordingObserver.h"
#include "SiteWithLog.h"
#include "common/Files.h"

#include <gtest/gtest.h>

#include <vector>

using namespace korvalin;

namespace {

using test::readFile;
using test::writeFile;

// Each test gets its site folder, log and journal store from SiteWithLog; observer_ records what a
// run reports to its observer.
class TickedRunTest : public test::SiteWithLog {
protected:
    // One observer serves every row of a table test, so its failures pile up across rows and the
    // per-row check demands that no row so far has failed.
    test::RecordingObserver observer_;
};

// Each row previews one page, ticks some of its occurrences, runs the replacement and compares the
// file's bytes with the expected ones.
TEST_F(TickedRunTest, ExactlyTheTickedOccurrencesChange) {
    const struct {
        const char* name;
        QByteArray page;
        PageText search;
        PageText replacement;
        ReplaceMode mode;
        CaseRule caseRule;
        MatchOptions options;
        // One flag per occurrence, in the order the file holds them.
        std::vector<bool> ticked;
        // Applied to each occurrence past the end of ticked: with "alt alt alt", ticks {false} and
        // rest true, the first stays and the next two change, giving "alt neu neu".
        bool rest; // the occurrences beyond the ticks
        QByteArray expected;
    } rows[] = {
        {"plain text, two of four",
         "<p>alt</p><a title=\"alt\">alt</a>\r\nalt",
         U"alt",
         U"neu",
         ReplaceMode::TextAndHtml,
         CaseRule::Exact,
         {},
         {true, false, true, false},
         true,
         "<p>neu</p><a title=\"alt\">neu</a>\r\nalt"},
        {"the ones beyond the ticks follow the file",
         "alt alt alt",
         U"alt",
         U"neu",
         ReplaceMode::TextAndHtml,
         CaseRule::Exact,
         {},
         {false},
         true,
         "alt neu neu"},
        {"references named, decimal, hexadecimal, upper-case X; case ignored",
         "<p>M&uuml;ller M&#252;ller M&#xfc;ller M&#XFC;LLER</p>",
         U"müller",
         U"Meier",
         ReplaceMode::Text,
         CaseRule::IgnoreCase,
         {true, false},
         {true, true, false, true},
         true,
         "<p>Meier Meier M&#xfc;ller Meier</p>"},
        {"references inside tags only",
         "<a title=\"M&uuml;ller\">M&uuml;ller</a>",
         U"Müller",
         U"Meier",
         ReplaceMode::Html,
         CaseRule::Exact,
         {true, false},
         {true},
         true,
         "<a title=\"Meier\">M&uuml;ller</a>"},
        {"references under the exact case rule",
         "M&uuml;ller M&Uuml;ller",
         U"Müller",
         U"Meier",
         ReplaceMode::TextAndHtml,
         CaseRule::Exact,
         {true, false},
         {true},
         true,
         "Meier M&Uuml;ller"},
        {"white space across LF, CR LF and tabs",
         "<p>Tervanox\n GmbH|Tervanox\r\n\tGmbH|Tervanox  GmbH</p>",
         U"Tervanox GmbH",
         U"Tervanox AG",
         ReplaceMode::Text,
         CaseRule::Exact,
         {false, true},
         {true, false, true},
         true,
         "<p>Tervanox AG|Tervanox\r\n\tGmbH|Tervanox AG</p>"},
        {"a character Windows-1252 cannot hold, written as a reference",
         "<p>Gr\xFC\xDF"
         "e, M\xFCller und M&uuml;ller</p>",
         U"Müller",
         U"Ωmega",
         ReplaceMode::Text,
         CaseRule::Exact,
         {true, false},
         {false, true},
         true,
         "<p>Gr\xFC\xDF"
         "e, M\xFCller und &#937;mega</p>"},
    };
    // Every row writes seite.htm anew, so no row depends on what an earlier one left behind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(site("seite.htm"), row.page);
        RunRequest request = test::requestOf(row.search, row.replacement, row.caseRule, row.mode);
        request.options = row.options;
        // As the preview lists them.
        const ListedFile file(site("seite.htm"));
        const FileDetail detail = fileDetail(file, DetailOf::Replacements, request);
        ASSERT_FALSE(detail.error) << detail.error->text();
        // With rest set, this only requires count to be at least the number of ticks (row two:
        // max(1, 3) = 3 equals a count of 3); without it, the count must equal the ticks exactly.
        EXPECT_EQ(detail.count, row.rest ? std::max<std::size_t>(row.ticked.size(), detail.count)
                                         : row.ticked.size());
        // The preview's asRead goes with the ticks, so the run works on the content the ticks were
        // made against.
        const std::vector<TickedFile> ticked{{file, detail.asRead, row.ticked, row.rest}};
        ReplaceRun run(log_, observer_, journals_);
        const RunResult result = run.run(request, ticked);
        EXPECT_EQ(readFile(site("seite.htm")), row.expected);
        // One changed file exactly when the expected bytes differ from the page; every row here
        // expects a change.
        EXPECT_EQ(result.changedFiles, row.expected != row.page ? 1 : 0);
        EXPECT_TRUE(observer_.failures.empty());
    }
}

// Only the ticked files are run, from the last up as the list's run goes, and the observer's list
// plays no part; a file none of whose occurrences is ticked is left alone.
TEST_F(TickedRunTest, OnlyTheTickedFiles) {
    // Only the untouched file is listed here, so if the run used the observer's list instead of
    // the ticks, gelistet.htm would change.
    observer_.entries = QStringList{site("gelistet.htm")};
    for (const char* name : {"gelistet.htm", "a.htm", "b.htm", "c.htm"})
        writeFile(site(name), "alt");
    const RunRequest request = observer_.request("alt", "neu");
    std::vector<TickedFile> ticked;
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
        const ListedFile file(site(name));
        // Each file ticks just its single occurrence, except b.htm, whose one flag is false; with
        // rest false nothing in b.htm may change.
        ticked.push_back({file, fileDetail(file, DetailOf::Replacements, request).asRead,
                          {std::string_view(name) != "b.htm"}, false});
    }
    ReplaceRun run(log_, observer_, journals_);
    EXPECT_EQ(run.run(request, ticked).changedFiles, 2);
    // All three ticked files are started, b.htm included, though only two are changed.
    EXPECT_EQ(observer_.started, 3);
    // Numbering follows the run from the last file up: c.htm is placed first, b.htm is skipped,
    // a.htm second.
    EXPECT_EQ(observer_.placed, (QStringList{"1: " + site("c.htm"), "2: " + site("a.htm")}));
    EXPECT_EQ(readFile(site("gelistet.htm")), "alt");
    EXPECT_EQ(readFile(site("b.htm")), "alt");
}

} // namespace
