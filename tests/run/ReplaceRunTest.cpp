#include "run/ReplaceRun.h"

#include "RecordingObserver.h"
#include "SiteWithLog.h"
#include "common/Files.h"

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::logLines;
using test::readFile;
using test::RecordingObserver;
using test::writeFile;

const QString kSeparator(40, QLatin1Char('_'));

class ReplaceRunTest : public test::SiteWithLog {
protected:
    // Files top to bottom, as entries of the list.
    void files(const std::vector<std::pair<QString, QByteArray>>& rows) {
        for (const auto& [name, content] : rows) {
            writeFile(site(name), content);
            observer_.entries << site(name);
        }
    }
    RunResult run(const QString& search, const QString& replacement,
                  RuleFunction rule = &applyRule) {
        ReplaceRun replaceRun(log_, observer_, journals_, rule);
        return replaceRun.run(observer_.request(search, replacement));
    }
    QStringList body() const { return logLines(logPath()).mid(6); }

    RecordingObserver observer_;
};

TEST_F(ReplaceRunTest, HeaderAndEndReport) {
    files({{"a.htm", "x"}, {"b.htm", "x"}});
    observer_.unchecked = {true, true};
    observer_.mode = ReplaceMode::Html;
    const RunResult result = run("x", "Grüße ''z''");
    EXPECT_EQ(result.changedFiles, 0);
    EXPECT_EQ(result.end, RunEnd::Completed);

    const QStringList lines = logLines(logPath());
    ASSERT_EQ(lines.size(), 7) << lines.join("|").toStdString();
    EXPECT_EQ(lines[0], kSeparator);
    const QString started = QStringLiteral(" Suchen&Ersetzen gestartet");
    ASSERT_TRUE(lines[1].endsWith(started));
    const QDateTime when =
        QLocale::system().toDateTime(lines[1].chopped(started.size()), QLocale::ShortFormat);
    ASSERT_TRUE(when.isValid()) << lines[1].toStdString();
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(lines[2], "Mode=1");
    EXPECT_EQ(lines[3], "Suche nach=''x''");
    EXPECT_EQ(lines[4], "Ersetze durch=''Grüße ''z''''");
    EXPECT_EQ(lines[5], "Dateiliste:");
    EXPECT_EQ(lines[6], "Anzahl veränderter Dateien: 0");

    EXPECT_EQ(observer_.started, 2);
    EXPECT_EQ(observer_.finished, 0);
    EXPECT_TRUE(observer_.progress.empty()); // only checked entries move the bar
    EXPECT_EQ(observer_.yields, 2);          // but every entry yields
    EXPECT_EQ(readFile(site("a.htm")), "x");
}

// A line break typed in a text is written as the log's own, CR LF.
TEST_F(ReplaceRunTest, TypedLineBreaksInTheHeader) {
    files({{"a.htm", "x"}});
    run("x\ny", "1\r\n2\r3");
    const QByteArray log = readFile(logPath());
    EXPECT_TRUE(log.contains("\r\nSuche nach=''x\r\ny''\r\nErsetze durch=''1\r\n2\r\n3''\r\n"))
        << log.toStdString();
}

// Bottom to top: the progress shows the entries below, the numbers count up from the bottom.
TEST_F(ReplaceRunTest, WalksFromTheLastEntryToTheFirst) {
    files({{"oben.htm", "alt"},
           {"mitte.htm", "nichts"},
           {"unten.htm", "alt alt"},
           {"aus.htm", "alt"}});
    observer_.unchecked = {false, false, false, true};
    const RunResult result = run("alt", "neu");
    EXPECT_EQ(result.changedFiles, 2);
    EXPECT_EQ(observer_.progress, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(observer_.yields, 4);
    EXPECT_EQ(body(), (QStringList{"1: " + site("unten.htm"), "2: " + site("oben.htm"),
                                   "Anzahl veränderter Dateien: 2"}));
    EXPECT_EQ(readFile(site("oben.htm")), "neu");
    EXPECT_EQ(readFile(site("unten.htm")), "neu neu");
    EXPECT_EQ(readFile(site("aus.htm")), "alt");
    EXPECT_EQ(observer_.finished, 2);
    EXPECT_EQ(folderNames(folder_.filePath("site")),
              (QStringList{"aus.htm", "mitte.htm", "oben.htm", "unten.htm"}));
}

// Files whose text does not change are not touched at all.
TEST_F(ReplaceRunTest, UnchangedFilesAreNotTouched) {
    files({{"gleich.htm", "a b a"}, {"ohne.htm", "xyz"}, {"leer.htm", ""}});
    std::vector<struct stat> before;
    for (const QString& entry : observer_.entries)
        before.push_back(test::statOf(entry));
    EXPECT_EQ(run("a", "a").changedFiles, 0);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const struct stat after = test::statOf(observer_.entries[int(i)]);
        EXPECT_EQ(after.st_ino, before[i].st_ino) << i;
        EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << i;
        EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << i;
    }
    EXPECT_EQ(body(), QStringList{"Anzahl veränderter Dateien: 0"});
}

// A failed file is logged where it stands in the list, after the files below it, and
// offered: go on with the next, or stop with the end report.
TEST_F(ReplaceRunTest, FailedFiles) {
    for (const RunDecision answer : {RunDecision::GoOn, RunDecision::Stop}) {
        const bool goOn = answer == RunDecision::GoOn;
        SCOPED_TRACE(goOn ? "go on" : "stop");
        QFile::remove(logPath());
        observer_ = RecordingObserver();
        files({{"oben", "alt"}, {"fehlt", "alt"}, {"unten", "alt"}});
        ASSERT_TRUE(QFile::remove(site("fehlt")));
        observer_.answers = {answer};
        const RunResult result = run("alt", "neu");

        const std::string error = "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]";
        QStringList expected{"1: " + site("unten"), "Fehler bei Datei " + site("fehlt") + ": " +
                                                        QString::fromStdString(error)};
        if (goOn)
            expected << "2: " + site("oben") << "Anzahl veränderter Dateien: 2";
        else
            expected << "Anzahl veränderter Dateien: 1";
        expected << "Anzahl fehlgeschlagener Dateien: 1";
        EXPECT_EQ(body(), expected);
        ASSERT_EQ(observer_.failures.size(), 1u);
        EXPECT_EQ(observer_.failures[0].path, site("fehlt"));
        EXPECT_EQ(observer_.failures[0].text, error);
        EXPECT_EQ(readFile(site("oben")), goOn ? "neu" : "alt");
        EXPECT_EQ(result.end, goOn ? RunEnd::Completed : RunEnd::Stopped);
        EXPECT_EQ(observer_.finished, result.changedFiles);
        // Stopped, the run does not yield again.
        EXPECT_EQ(observer_.yields, goOn ? 3 : 1);
    }
}

// The observer hears of every file put in place with the number the log gives it, in the log's
// order, across batches and around a failed file.
TEST_F(ReplaceRunTest, ObserverHearsOfEveryFilePutInPlace) {
    std::vector<std::pair<QString, QByteArray>> rows;
    for (int i = 0; i < 150; ++i)
        rows.emplace_back(QStringLiteral("f%1.htm").arg(i, 3, 10, QLatin1Char('0')),
                          i % 7 == 3 ? QByteArray("nichts") : QByteArray("alt"));
    files(rows);
    ASSERT_TRUE(QFile::remove(site("f100.htm")));
    observer_.answers = {RunDecision::GoOn};
    const RunResult result = run("alt", "neu");

    QStringList numbered;
    for (const QString& line : body()) {
        if (!line.isEmpty() && line[0].isDigit())
            numbered << line;
    }
    ASSERT_EQ(result.changedFiles, 150 - 21 - 1);
    ASSERT_EQ(numbered.size(), result.changedFiles);
    EXPECT_EQ(observer_.placed, numbered);
    EXPECT_EQ(observer_.placed.first(), "1: " + site("f149.htm"));
    EXPECT_EQ(observer_.placed.last(),
              QStringLiteral("%1: ").arg(result.changedFiles) + site("f000.htm"));
}

// Told to end at a yield, the run stops at once: the rewrites not yet in place are thrown
// away, and nothing more is written.
TEST_F(ReplaceRunTest, EndingAtAYield) {
    files({{"oben", "alt"}, {"unten", "alt"}});
    observer_.onYield = [](int) { return RunDecision::Stop; };
    const RunResult result = run("alt", "neu");
    EXPECT_EQ(result.end, RunEnd::Ended);
    EXPECT_EQ(result.changedFiles, 0);
    EXPECT_EQ(observer_.yields, 1);
    EXPECT_EQ(observer_.finished, -1);
    EXPECT_EQ(body(), QStringList());
    EXPECT_EQ(readFile(site("unten")), "alt");
    EXPECT_EQ(readFile(site("oben")), "alt");
    EXPECT_EQ(folderNames(folder_.filePath("site")), (QStringList{"oben", "unten"}));
}

// Asked to finish soon (the window is closed during the run): the file at hand is done, what
// waits in the batch is put in place, and the end report is given; no further file is read.
TEST_F(ReplaceRunTest, FinishingSoonSettlesThePendingFiles) {
    files({{"oben", "alt"}, {"mitte", "alt"}, {"unten", "alt"}});
    ReplaceRun replaceRun(log_, observer_, journals_);
    observer_.onYield = [&](int yield) {
        if (yield == 1)
            replaceRun.finishSoon();
        return RunDecision::GoOn;
    };
    const RunResult result = replaceRun.run(observer_.request("alt", "neu"));
    EXPECT_EQ(result.end, RunEnd::Terminated);
    EXPECT_EQ(result.changedFiles, 1);
    EXPECT_EQ(observer_.finished, 1);
    EXPECT_EQ(body(), (QStringList{"1: " + site("unten"), "Anzahl veränderter Dateien: 1"}));
    EXPECT_EQ(readFile(site("unten")), "neu");
    EXPECT_EQ(readFile(site("mitte")), "alt");
    EXPECT_EQ(folderNames(folder_.filePath("site")), (QStringList{"mitte", "oben", "unten"}));
}

// Running out of memory with one file is that file's failure; the run goes on.
TEST_F(ReplaceRunTest, OutOfMemoryIsTheFilesFailure) {
    files({{"oben", "alt"}, {"gross", "alt"}});
    // The first file the rule is applied to (the last entry) runs out of memory.
    static int applied;
    applied = 0;
    const RuleFunction failOnGross = [](PageSource& page, const PreparedRule& rule,
                                        OutputSink* sink, ReplacementListener* listener,
                                        OccurrenceFilter*) {
        if (++applied == 1)
            throw std::bad_alloc();
        return applyRule(page, rule, sink, listener);
    };
    EXPECT_EQ(run("alt", "neu", failOnGross).changedFiles, 1);
    EXPECT_EQ(body(), (QStringList{"Fehler bei Datei " + site("gross") +
                                       ": Nicht genügend Arbeitsspeicher [12]",
                                   "1: " + site("oben"), "Anzahl veränderter Dateien: 1",
                                   "Anzahl fehlgeschlagener Dateien: 1"}));
    ASSERT_EQ(observer_.failures.size(), 1u);
    EXPECT_EQ(observer_.failures[0].text, "Nicht genügend Arbeitsspeicher [12]");
    EXPECT_EQ(readFile(site("gross")), "alt");
}

// A failure of the rule (a replacement the file's encoding cannot hold) writes nothing.
TEST_F(ReplaceRunTest, RuleFailureWritesNothing) {
    files({{"utf8.htm", "Gr\xC3\xBC\xC3\x9F"
                        "e alt"},
           {"cp1252.htm", "Gr\xFC\xDF"
                          "e alt"}});
    EXPECT_EQ(run("alt", "neu \xE2\x82\xAC \xF0\x9F\x98\x80").changedFiles, 1);
    ASSERT_EQ(observer_.failures.size(), 1u);
    EXPECT_EQ(observer_.failures[0].path, site("cp1252.htm"));
    EXPECT_EQ(readFile(site("cp1252.htm")), "Gr\xFC\xDF"
                                            "e alt");
    EXPECT_EQ(readFile(site("utf8.htm")), "Gr\xC3\xBC\xC3\x9F"
                                          "e neu \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(folderNames(folder_.filePath("site")), (QStringList{"cp1252.htm", "utf8.htm"}));
}

// Files go through the reader's window however large they are; files in an encoding the
// rules do not edit are that file's failure, with nothing written.
TEST_F(ReplaceRunTest, LargeFilesStreamAndUtf16FilesFail) {
    QByteArray large;
    while (large.size() < 3 * 1024 * 1024)
        large += "<p>alt und noch etwas Text dazwischen</p>\n";
    const QByteArray utf16("\xFF\xFE<\0p\0>\0a\0l\0t\0", 14);
    files({{"gross.htm", large}, {"utf16.htm", utf16}});
    EXPECT_EQ(run("alt", "neu").changedFiles, 1);
    EXPECT_EQ(readFile(site("gross.htm")), QByteArray(large).replace("alt", "neu"));
    EXPECT_EQ(readFile(site("utf16.htm")), utf16);
    ASSERT_EQ(observer_.failures.size(), 1u);
    EXPECT_EQ(observer_.failures[0].path, site("utf16.htm"));
    EXPECT_EQ(observer_.failures[0].text, "Die Datei ist UTF-16-kodiert (Little Endian); Korvalin "
                                          "bearbeitet nur UTF-8- und Windows-1252-Dateien [84]");
    EXPECT_EQ(folderNames(folder_.filePath("site")), (QStringList{"gross.htm", "utf16.htm"}));
}

// A log that cannot be written does not keep the run from its files.
TEST_F(ReplaceRunTest, RunsWithoutALog) {
    log_.WriteLog(QString(), folder_.filePath("fehlt/Korvalin.txt"), true);
    files({{"a", "alt"}});
    EXPECT_EQ(run("alt", "neu").changedFiles, 1);
    EXPECT_EQ(readFile(site("a")), "neu");
    EXPECT_EQ(observer_.finished, 1);
}

// The whole text replaced by nothing leaves an empty file.
TEST_F(ReplaceRunTest, WholeTextReplacedByNothing) {
    files({{"a", "alt"}});
    EXPECT_EQ(run("alt", "").changedFiles, 1);
    EXPECT_EQ(readFile(site("a")), "");
}

namespace {

FileIdentity identityOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return korvalin::identityOf(info);
}

} // namespace

// Between the fill and its turn an entry's path came to lead to another file: it is refused
// and nothing is written, neither to the file now there nor to what a link now points to. A
// link that led elsewhere already at the fill is followed as it was.
TEST_F(ReplaceRunTest, EntriesThatNowLeadToAnotherFile) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("privat"));
    const QString other = folder_.filePath("privat/fremd.htm");
    writeFile(other, "alt fremd");
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(),
                        QFile::encodeName(site("verweis.htm")).constData()),
              0);
    files({{"ersetzt.htm", "alt"}, {"umgelenkt.htm", "alt"}, {"gleich.htm", "alt"}});
    observer_.entries << site("verweis.htm");
    for (const QString& entry : observer_.entries)
        observer_.identities.push_back(identityOf(entry));
    // Saved anew by another program, and swapped for a link to another user's file.
    writeFile(site("neu"), "alt, neu gespeichert");
    ASSERT_EQ(::rename(QFile::encodeName(site("neu")).constData(),
                       QFile::encodeName(site("ersetzt.htm")).constData()),
              0);
    ASSERT_TRUE(QFile::remove(site("umgelenkt.htm")));
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(),
                        QFile::encodeName(site("umgelenkt.htm")).constData()),
              0);

    EXPECT_EQ(run("alt", "neu").changedFiles, 2);
    const QString refused = "Unter dem Pfad liegt nicht mehr die Datei, die in die Liste "
                            "eingetragen wurde; ziehen Sie sie erneut in die Liste [116]";
    EXPECT_EQ(body(),
              (QStringList{"1: " + site("verweis.htm"), "2: " + site("gleich.htm"),
                           "Fehler bei Datei " + site("umgelenkt.htm") + ": " + refused,
                           "Fehler bei Datei " + site("ersetzt.htm") + ": " + refused,
                           "Anzahl veränderter Dateien: 2", "Anzahl fehlgeschlagener Dateien: 2"}));
    // The link listed as a link is still a link; its target took the new text once.
    EXPECT_TRUE(S_ISLNK(test::statOf(site("verweis.htm")).st_mode));
    EXPECT_EQ(readFile(other), "neu fremd");
    EXPECT_EQ(readFile(site("ersetzt.htm")), "alt, neu gespeichert");
    EXPECT_TRUE(S_ISLNK(test::statOf(site("umgelenkt.htm")).st_mode));
}

// A file waits in the batch after its read; meanwhile other programs act on the disk. An edit
// saved meanwhile survives and the file fails; a folder swapped for a link leads nowhere new:
// the rewrite lands on the file that was read.
TEST_F(ReplaceRunTest, ChangesWhileAFileWaitsInTheBatch) {
    ASSERT_TRUE(QDir(folder_.path()).mkpath("site/sub"));
    ASSERT_TRUE(QDir(folder_.path()).mkdir("privat"));
    writeFile(folder_.filePath("privat/big.htm"), "geheim alt");
    files({{"sub/big.htm", "alt"}, {"editiert.htm", "alt"}});
    for (const QString& entry : observer_.entries)
        observer_.identities.push_back(identityOf(entry));
    // After the first entry (the bottom one) was handled, and again after the second.
    observer_.onYield = [&](int yield) {
        if (yield == 1) {
            writeFile(site("editor"), "vom Editor, alt");
            ::rename(QFile::encodeName(site("editor")).constData(),
                     QFile::encodeName(site("editiert.htm")).constData());
        } else if (yield == 2) {
            QDir(folder_.path()).rename("site/sub", "site/sub.alt");
            (void)!::symlink("../privat", QFile::encodeName(site("sub")).constData());
        }
        return RunDecision::GoOn;
    };
    EXPECT_EQ(run("alt", "neu").changedFiles, 1);
    EXPECT_EQ(body(), (QStringList{"Fehler bei Datei " + site("editiert.htm") +
                                       ": Die Datei wurde während des Lesens verändert [5]",
                                   "1: " + site("sub/big.htm"), "Anzahl veränderter Dateien: 1",
                                   "Anzahl fehlgeschlagener Dateien: 1"}));
    EXPECT_EQ(readFile(site("editiert.htm")), "vom Editor, alt");
    EXPECT_EQ(readFile(folder_.filePath("privat/big.htm")), "geheim alt");
    EXPECT_EQ(readFile(site("sub.alt/big.htm")), "neu");
}

TEST(RunTextsTest, WhatTheWindowShows) {
    EXPECT_EQ(runningStatusText(), "Ersetzen läuft ...");
    EXPECT_EQ(finishedStatusText(0), "Ersetzen beendet: 0 Dateien verändert.");
    EXPECT_EQ(finishedStatusText(12345), "Ersetzen beendet: 12345 Dateien verändert.");
    EXPECT_EQ(failurePromptText("/s/a b.htm", FileError{"Zugriff verweigert", 13}),
              "Folgende Datei liess sich nicht bearbeiten: \r\r/s/a b.htm\r\r(Zugriff "
              "verweigert [13])\r\rKlicken Sie 'OK', um fortzusetzen oder 'Abbrechen' um die "
              "Aktion zu beenden.");
}

} // namespace
} // namespace korvalin
