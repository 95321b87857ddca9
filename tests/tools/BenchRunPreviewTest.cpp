// korvalin-bench run and preview from outside: what a script reads, and that the preview's
// count is what the run then changes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/Files.h"
#include "common/KorvalinBench.h"
#include "common/QtPrinters.h"
#include "common/UnreachedSite.h"

#include <gtest/gtest.h>

namespace {

using Result = korvalin::test::BenchResult;

Result bench(const QStringList& arguments) {
    // The same helper as for fill, with 60000 as runBench's timeout.
    return korvalin::test::runBench(arguments, 60000);
}

// The value of the last "name: value" line.
QString fact(const Result& result, const QString& name) {
    // Scans from the last line back, so a name printed twice (status after the fill and after the
    // run, seconds after each step) yields its latest value. "<missing>" makes an absent fact fail
    // visibly instead of matching an empty expectation.
    for (qsizetype i = result.lines.size() - 1; i >= 0; --i) {
        if (result.lines[i].startsWith(name + ": "))
            return result.lines[i].mid(name.size() + 2);
    }
    return "<missing>";
}

using korvalin::test::readFile;

// Writes the file, and the folders it needs.
void writeFile(const QString& path, const QByteArray& bytes) {
    // The parent folders are made first. An ASSERT in this void helper ends only the helper, not
    // the calling test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    korvalin::test::writeFile(path, bytes);
}

class BenchRunPreviewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    // A tiny site, as it was.
    void writeSite() {
        // a.htm holds alt once in an attribute and once as text, plus ALT in upper case.
        writeFile(path("site/a.htm"), "<p title=\"alt\">alt ALT</p>");
        writeFile(path("site/c.htm"), "nichts");
        // b.htm contains no "<" and one alt; c.htm contains no match at all.
        writeFile(path("site/sub/b.htm"), "Gr\xFC\xDF"
                                          "e alt");
    }
    QStringList options(const QStringList& more) const {
        // The site path comes first and the options follow, which parseRunOptions accepts. The log
        // goes into the temporary folder rather than beside the program.
        return QStringList{path("site"), "--log", path("Korvalin.txt")} + more;
    }

    QTemporaryDir dir_;
};

// Every way of setting the controls: the preview's count is the run's.
TEST_F(BenchRunPreviewTest, PreviewCountsWhatTheRunChanges) {
    // Worked counts with case ignored in Text+HTML: a.htm has 3 matches and b.htm 1, giving 4
    // replacements in 2 files. Text keeps only a.htm's two text matches, because b.htm is all tag.
    // HTML with matching case keeps the attribute alt and b.htm's alt. The proximity row keeps
    // only the alt within 4 characters of ALT.
    const struct {
        const char* name;
        QStringList options;
        int wouldChange;
        int replacements;
        // In the last row, b.htm's encoding cannot hold Ω, so b.htm counts as failing and only
        // a.htm's 3 replacements are counted. --answer ok answers the failure message so that the
        // run goes on.
        int failing;
    } rows[] = {
        {"Text+HTML", {"--search", "alt", "--replace", "neu"}, 2, 4, 0},
        {"Text", {"--search", "alt", "--replace", "neu", "--mode", "0"}, 1, 2, 0},
        {"HTML, same case",
         {"--mode", "1", "--match-case", "--search", "alt", "--replace", "neu"},
         2,
         2,
         0}, // b.htm has no "<": all of it is tag
        {"proximity",
         {"--search", "alt", "--replace", "neu", "--match-case", "--radius", "4", "--near", "ALT"},
         1,
         1,
         0},
        {"a replacement Windows-1252 cannot hold",
         {"--search", "alt", "--replace", "neu Ω", "--answer", "ok"},
         1,
         3,
         1},
    };
    // The default log place is beside the program. Noting whether that file existed beforehand
    // lets the end of the test check that --log kept every preview and run away from it.
    const QString beside = QFileInfo(KORVALIN_BENCH).path() + "/Korvalin.txt";
    const bool besideBefore = QFile::exists(beside);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the original site, because the previous row's run changed it.
        writeSite();
        // Removed so that the check below can show a preview logs nothing, and so that the log's
        // end belongs to this run alone.
        QFile::remove(path("Korvalin.txt"));
        const Result preview = bench(QStringList{"preview"} + options(row.options));
        ASSERT_EQ(preview.exitCode, 0) << preview.lines.join('\n').toStdString();
        EXPECT_EQ(fact(preview, "would-change"), QString::number(row.wouldChange));
        EXPECT_EQ(fact(preview, "replacements"), QString::number(row.replacements));
        EXPECT_EQ(fact(preview, "failing"), QString::number(row.failing));
        EXPECT_FALSE(QFile::exists(path("Korvalin.txt"))); // a preview logs nothing
        EXPECT_EQ(readFile(path("site/a.htm")), "<p title=\"alt\">alt ALT</p>");

        const Result run = bench(QStringList{"run"} + options(row.options));
        ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
        // The run changes exactly as many files as the preview said it would.
        EXPECT_EQ(fact(run, "changed"), QString::number(row.wouldChange));
        const QString failed = row.failing > 0
                                   ? QStringLiteral(", %1 Dateien fehlgeschlagen.").arg(row.failing)
                                   : QStringLiteral(".");
        EXPECT_EQ(fact(run, "status"),
                  QStringLiteral("Ersetzen beendet: %1 Dateien verändert").arg(row.wouldChange) +
                      failed);
        // The log is compared as bytes. Its last lines end in CR LF, and the failure line appears
        // only when a file failed.
        QString end = QStringLiteral("Anzahl veränderter Dateien: %1\r\n").arg(row.wouldChange);
        if (row.failing > 0)
            end += QStringLiteral("Anzahl fehlgeschlagener Dateien: %1\r\n").arg(row.failing);
        EXPECT_TRUE(readFile(path("Korvalin.txt")).endsWith(end.toUtf8()));
    }
    EXPECT_EQ(QFile::exists(beside), besideBefore);
}

// Compares the whole output line by line. An expected "seconds: " stands for any seconds line with
// three decimals, because the times vary.
TEST_F(BenchRunPreviewTest, OneFactALine) {
    writeSite();
    const QStringList fill{"entries: 3", "count: 3 Dateien", "status: Eintragung beendet",
                           "seconds: "};
    // ScriptedPlatform prints each carriage return in a message as the two characters \r, so the
    // expected line spells them that way.
    const QString prompt =
        "message: Korvalin | Folgende Datei liess sich nicht bearbeiten: \\r\\r" +
        path("site/sub/b.htm") +
        "\\r\\r(Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser Datei "
        "(Windows-1252) nicht speichern [84])\\r\\rKlicken Sie 'OK', um fortzusetzen oder "
        "'Abbrechen' um die Aktion zu beenden.";
    const struct {
        const char* name;
        QString command;
        QStringList more;
        QStringList expected;
    } rows[] = {
        {"preview",
         "preview",
         {"--search", "alt", "--replace", "neu Ω"},
         fill + QStringList{"would-change: 1", "replacements: 3", "failing: 1",
                            "seconds: ", "not-listed: 0", "written-as-references: 0",
                            "split-by-tags: 0"}},
        // The lowest entry fails first; Cancel ends the run before the others.
        {"run, cancelled at the failing file",
         "run",
         {"--search", "alt", "--replace", "neu Ω", "--answer", "cancel"},
         fill + QStringList{prompt, "changed: 0",
                            "status: Ersetzen beendet: 0 Dateien verändert, 1 Dateien "
                            "fehlgeschlagen.",
                            "seconds: "}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Result result = bench(QStringList{row.command} + options(row.more));
        // A cancelled run still exits with 0; the cancel shows only in the counts and the status.
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(result.lines.size(), row.expected.size())
            << result.lines.join('\n').toStdString();
        for (qsizetype i = 0; i < result.lines.size(); ++i) {
            if (row.expected[i] == "seconds: ")
                EXPECT_TRUE(QRegularExpression("^seconds: \\d+\\.\\d{3}$")
                                .match(result.lines[i])
                                .hasMatch())
                    << result.lines[i].toStdString();
            else
                EXPECT_EQ(result.lines[i], row.expected[i]);
        }
    }
    // Neither the preview nor the cancelled run changed a.htm.
    EXPECT_EQ(readFile(path("site/a.htm")), "<p title=\"alt\">alt ALT</p>");
}

// What a run would not reach, as the preview's window shows it: the same counts.
TEST_F(BenchRunPreviewTest, PreviewCountsWhatARunWouldNotReach) {
    namespace unreached = korvalin::test::unreached;
    // The site and its expected counts come from the shared unreached helper. The last check
    // expects exit status 1, not the usage status 2, when the entry to uncheck is not on the list.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("site"));
    unreached::writeSite(path("site"));
    const Result preview =
        bench(QStringList{"preview", path("site"), "--search", unreached::kSearch, "--replace",
                          unreached::kReplacement, "--uncheck",
                          path("site/" + unreached::kUnchecked), "--log", path("Korvalin.txt")});
    ASSERT_EQ(preview.exitCode, 0) << preview.lines.join('\n').toStdString();
    EXPECT_EQ(fact(preview, "would-change"), "1");
    EXPECT_EQ(fact(preview, "not-listed"), QString::number(unreached::kNotListed));
    EXPECT_EQ(fact(preview, "written-as-references"),
              QString::number(unreached::kWrittenAsReferences));

    // The entry to uncheck must be listed.
    EXPECT_EQ(bench(QStringList{"preview", path("site"), "--search", "x", "--replace", "y",
                                "--uncheck", path("site/style.css")})
                  .exitCode,
              1);
}

// Each set fails parsing, so both commands exit with 2: --mode above 2, --radius given without
// --near or --near without --radius, a radius of 0 below the slider's range, "nie" as an unknown
// answer, and an option at the end that lacks its value.
TEST_F(BenchRunPreviewTest, UsageErrors) {
    writeSite();
    const QString site = path("site");
    for (const QString command : {"run", "preview"}) {
        for (const QStringList& arguments : {
                 QStringList{site, "--replace", "neu"},              // no search text
                 QStringList{site, "--search", "alt"},               // no replacement
                 QStringList{"--search", "alt", "--replace", "neu"}, // no path
                 QStringList{site, "--search", "alt", "--replace", "neu", "--mode", "3"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--radius", "5"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--near", "x"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--radius", "0", "--near",
                             "x"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--answer", "nie"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--bogus"},
                 QStringList{site, "--search"},
                 QStringList{site, "--search", "alt", "--replace", "neu", "--uncheck"},
             }) {
            SCOPED_TRACE((command + ' ' + arguments.join(' ')).toStdString());
            EXPECT_EQ(bench(QStringList{command} + arguments).exitCode, 2);
        }
    }
    // Parsing fails before the fill, so no file is touched.
    EXPECT_EQ(readFile(path("site/a.htm")), "<p title=\"alt\">alt ALT</p>");
}

} // namespace

namespace {

// korvalin-bench undo after korvalin-bench run: the run's files come back, and it says so.
TEST_F(BenchRunPreviewTest, UndoTakesTheRunBack) {
    writeSite();
    const QString data = path("data");
    const QByteArray a = readFile(path("site/a.htm"));
    // The run and both undos are given the same data path as runBench's third argument.
    const Result run = korvalin::test::runBench(
        QStringList{"run"} + options({"--search", "alt", "--replace", "neu"}), 60000, data);
    ASSERT_EQ(run.exitCode, 0);
    // With case ignored in the default mode, a.htm and b.htm change, as in the first row of
    // PreviewCountsWhatTheRunChanges.
    ASSERT_EQ(fact(run, "changed"), "2");
    ASSERT_NE(readFile(path("site/a.htm")), a);

    const Result undo =
        korvalin::test::runBench({"undo", "--log", path("Korvalin.txt")}, 60000, data);
    ASSERT_EQ(undo.exitCode, 0) << undo.lines.join('\n').toStdString();
    EXPECT_EQ(fact(undo, "restored"), "2");
    EXPECT_EQ(fact(undo, "skipped"), "0");
    EXPECT_EQ(fact(undo, "status"), "Rückgängig machen beendet: 2 Dateien zurückgesetzt.");
    // undoCommand answers the question with Yes before it triggers the undo, so the question is
    // printed and the files come back.
    EXPECT_TRUE(fact(undo, "message").startsWith("Korvalin | Soll der Lauf vom "));
    EXPECT_EQ(readFile(path("site/a.htm")), a);
    // Nothing left to take back.
    EXPECT_EQ(
        korvalin::test::runBench({"undo", "--log", path("Korvalin.txt")}, 60000, data).exitCode, 1);
}

// A scripted review: the preview's options, occurrences and files unticked and ticked in the
// order given, and the run over what is ticked.
TEST_F(BenchRunPreviewTest, TicksForAScriptedRun) {
    writeSite();
    // d.htm adds a plain alt, one written with a character reference, one split by <b> tags, and a
    // last plain alt.
    writeFile(path("site/d.htm"), "alt &#97;lt <b>al</b>t alt");
    // Worked ticks: with --references there are 7 replacements (a.htm 3, b.htm 1, d.htm 3), and
    // the split one is counted apart. Unticking d.htm:1 drops d.htm's first alt, unticking a.htm
    // drops all 3 of its matches, and ticking a.htm:2 brings back its text alt. That leaves 4 of 7
    // ticked across all 3 files.
    const Result result = bench(QStringList{"preview"} +
                                options({"--search", "alt", "--replace", "neu", "--references",
                                         "--untick", path("site/d.htm") + ":1", "--untick",
                                         path("site/a.htm"), "--tick", path("site/a.htm") + ":2",
                                         "--replace-ticked"}));
    ASSERT_EQ(result.exitCode, 0) << result.lines.join('\n').toStdString();
    EXPECT_EQ(fact(result, "replacements"), "7");
    EXPECT_EQ(fact(result, "split-by-tags"), "1");
    EXPECT_EQ(fact(result, "ticked"), "Ausgewählt: 4 von 7 Ersetzungen in 3 von 3 Dateien.");
    EXPECT_EQ(fact(result, "changed"), "3");
    EXPECT_EQ(readFile(path("site/a.htm")), "<p title=\"alt\">neu ALT</p>");
    // The first alt stays as it was, the reference is written out as plain neu, and the alt split
    // by tags is left alone.
    EXPECT_EQ(readFile(path("site/d.htm")), "alt neu <b>al</b>t neu");
    EXPECT_EQ(readFile(path("site/sub/b.htm")), "Gr\xFC\xDF"
                                                "e neu");
}

} // namespace
