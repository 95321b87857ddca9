// korvalin-replace --in-place, --dry-run and --undo from outside, as a script runs them: the
// window's run without the window. What the window does to a site (korvalin-bench run), the
// command line does byte for byte; each run can be taken back by the other.
#include "common/Files.h"
#include "common/KorvalinBench.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"
#include "common/Spawn.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using korvalin::test::readFile;
using korvalin::test::Spawned;

constexpr int kTimeoutMs = 60000;
const QString kNotUtf8 = QStringLiteral("<not UTF-8>");

// A small site with something of everything: tags and text, line endings, a Windows-1252 page, a
// UTF-8 one, unchanged and empty pages, a page below a _vti_ folder, a style sheet the list does
// not take and a hidden page the walk does not enter.
const std::pair<const char*, QByteArray> kSite[] = {
    {"index.htm", "<html><head><title>Alt und alt</title></head>\r\n<body><p class=\"alt\">Alt, "
                  "alt, ALT.</p>\r\n<a href=\"alt.htm\">alt</a></body></html>\r\n"},
    {"nah.html",
     "<p>alt am Haus</p>\n<p>alt, aber weit weg ........................ vom Haus</p>\n"},
    {"latin.htm", "<p>Gr\xFC\xDF"
                  "e: alt und \xC4lter</p>"},
    {"utf8.htm", "<p>Grüße aus der alten Stadt: ALT</p>"},
    {"gleich.htm", "<p>nichts zu ersetzen</p>"},
    {"leer.htm", ""},
    {"bereich/unter/seite.php", "<?php $a = 'alt'; ?>\n<b>alt</b>"},
    {"bereich/_vti_cnf/index.htm", "<p>alt</p>"},
    {"bereich/stil.css", "p.alt { color: red }"},
    {"bereich/.versteckt.htm", "<p>alt</p>"},
};

QByteArray original(const char* name) {
    for (const auto& [file, bytes] : kSite) {
        if (qstrcmp(file, name) == 0)
            return bytes;
    }
    return "<not in the site>";
}

// Every file below the folder, hidden ones too (a leftover must show), by relative path.
QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

QStringList linesOf(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The numbered lines of a list of lines.
QStringList numbered(const QStringList& lines) {
    QStringList found;
    for (const QString& line : lines) {
        if (QRegularExpression(QStringLiteral("^\\d+: ")).match(line).hasMatch())
            found << line;
    }
    return found;
}

class InPlaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    QString path(const QString& name) const { return root_.filePath(name); }
    QString data() const { return path("data"); }

    void writeFile(const QString& name, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(name)).path()));
        korvalin::test::writeFile(path(name), bytes);
    }
    void writeSite(const QString& folder) {
        for (const auto& [name, bytes] : kSite)
            writeFile(folder + '/' + name, bytes);
    }

    // The programs' own folders for the user's data (the journals) and settings.
    QList<QByteArray> environment() const {
        return {"XDG_DATA_HOME=" + QFile::encodeName(data()),
                "XDG_CONFIG_HOME=" + QFile::encodeName(path("config"))};
    }
    Spawned replace(const QList<QByteArray>& arguments,
                    const QByteArray& program = KORVALIN_REPLACE_TOOL) {
        return korvalin::test::spawn(program, arguments, environment(),
                                     QFile::encodeName(root_.path()));
    }
    // The words in UTF-8, but kNotUtf8 as a byte that is not.
    static QList<QByteArray> bytes(const QStringList& words) {
        QList<QByteArray> list;
        for (const QString& word : words)
            list << (word == kNotUtf8 ? QByteArray("\xFF") : word.toUtf8());
        return list;
    }
    // The journals kept so far.
    QStringList journals() const {
        return QDir(data() + "/Korvalin/Journal").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root_;
};

// What a user sets in the window, and the same on the command line.
struct Settings {
    const char* name;
    int mode;
    bool ignoreCase;
    QString search, replacement;
    int radius;
    QString nearText;

    QStringList common() const {
        QStringList words{"--search",  search,   "--replace",
                          replacement, "--mode", QString::number(mode)};
        if (radius > 0)
            words << "--radius" << QString::number(radius) << "--near" << nearText;
        return words;
    }
    QStringList window() const {
        return common() + (ignoreCase ? QStringList() : QStringList{"--match-case"}) +
               QStringList{"--answer", "ok", "--answer", "ok", "--answer", "ok"};
    }
    QStringList commandLine() const {
        return common() + (ignoreCase ? QStringList{"--ignore-case"} : QStringList());
    }
};

const Settings kSettings[] = {
    {"Text+HTML, case ignored", 2, true, "alt", "neu", 0, ""},
    {"Text, exact", 0, false, "alt", "neu", 0, ""},
    {"HTML, case ignored", 1, true, "alt", "Neu", 0, ""},
    {"proximity", 2, true, "alt", "neu", 10, "Haus"},
    {"a replacement Windows-1252 cannot hold", 2, false, "alt", "Ω", 0, ""},
    {"line breaks and umlauts", 2, true, "ALT", "neu\nÄlter", 0, ""},
};

// The same site through the window and through --in-place: the same files, byte for byte, the
// same lines in the log (but the time), and on the terminal what the log says.
TEST_F(InPlaceTest, EndsAsTheWindowsRunEnds) {
    for (const Settings& row : kSettings) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QDir(path("w")).removeRecursively() && QDir(path("c")).removeRecursively());
        QFile::remove(path("w.txt"));
        QFile::remove(path("c.txt"));
        writeSite("w");
        writeSite("c");

        const korvalin::test::BenchResult window = korvalin::test::runBench(
            QStringList{"run", path("w"), "--log", path("w.txt")} + row.window(), kTimeoutMs,
            data());
        ASSERT_EQ(window.exitCode, 0) << window.lines.join('\n').toStdString();
        const Spawned command = replace(bytes(QStringList{"--in-place", "--log", path("c.txt")} +
                                              row.commandLine() + QStringList{path("c")}));

        EXPECT_EQ(tree(path("c")), tree(path("w")));
        // Written by the command line as by the window: each run's log, the other folder.
        auto asWindow = [&](QStringList lines) {
            return lines.replaceInStrings(path("c") + '/', path("w") + '/');
        };
        const QStringList windowLog = korvalin::test::logLines(path("w.txt"));
        const QStringList commandLog = korvalin::test::logLines(path("c.txt"));
        ASSERT_GE(windowLog.size(), 7);
        EXPECT_EQ(asWindow(commandLog.mid(2)), windowLog.mid(2));
        EXPECT_EQ(commandLog.first(), windowLog.first());

        const QStringList out = linesOf(command.out), err = linesOf(command.err);
        EXPECT_EQ(asWindow(numbered(out)), numbered(windowLog));
        ASSERT_FALSE(out.isEmpty());
        const QString changed = window.lines.filter(QRegularExpression("^changed: ")).value(0);
        EXPECT_EQ(out.last(), "Ersetzen beendet: " + changed.mid(9) + " Dateien verändert.");
        EXPECT_EQ(out.size(), changed.mid(9).toInt() + 1);
        EXPECT_GT(changed.mid(9).toInt(), 0);
        EXPECT_EQ(asWindow(err), windowLog.filter(QRegularExpression("^Fehler bei Datei ")));
        EXPECT_EQ(command.exitCode, err.isEmpty() ? 0 : 1) << command.err.toStdString();

        // The list's rules held on both sides.
        for (const char* untouched : {"bereich/_vti_cnf/index.htm", "bereich/stil.css",
                                      "bereich/.versteckt.htm", "gleich.htm"})
            EXPECT_EQ(readFile(path("c/") + untouched), original(untouched)) << untouched;
    }
}

// A dry run touches nothing: no file, no journal, no log. What it says is what the run then
// does: the same files with the same numbers, the same failures, and the window's preview
// counts the same.
TEST_F(InPlaceTest, DryRunPredictsTheRunAndWritesNothing) {
    writeSite("site");
    writeFile("site/utf16.htm", QByteArray("\xFF\xFE<\0p\0>\0a\0l\0t\0", 14));
    const QStringList settings{"--search", "alt", "--replace", "Ω", "--ignore-case"};
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path("site/index.htm")).constData(), &before), 0);
    const QMap<QString, QByteArray> site = tree(path("site"));

    const Spawned dry =
        replace(bytes(QStringList{"--in-place", "--dry-run", "--log", path("log.txt")} + settings +
                      QStringList{path("site")}));
    EXPECT_EQ(dry.exitCode, 1) << "two files would fail";
    EXPECT_EQ(tree(path("site")), site);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path("site/index.htm")).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(QFile::exists(path("log.txt")));
    EXPECT_TRUE(journals().isEmpty());

    const Spawned run = replace(bytes(QStringList{"--in-place", "--log", path("log.txt")} +
                                      settings + QStringList{path("site")}));
    EXPECT_EQ(run.exitCode, 1);
    const QStringList predicted = linesOf(dry.out), done = linesOf(run.out);
    // The numbered lines, then the totals.
    ASSERT_EQ(numbered(predicted), predicted.mid(0, numbered(predicted).size()));
    const QRegularExpression replacements(" \\((\\d+) Ersetzungen\\)$");
    int sum = 0;
    QStringList files;
    for (const QString& line : numbered(predicted)) {
        const QRegularExpressionMatch match = replacements.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        sum += match.captured(1).toInt();
        files << line.left(match.capturedStart());
    }
    EXPECT_EQ(files, numbered(done));
    EXPECT_EQ(files.size(), 4);
    EXPECT_EQ(predicted.mid(files.size(), 2),
              (QStringList{"4 von 8 Dateien würden verändert.",
                           QString::number(sum) +
                               " Ersetzungen. 2 Dateien liessen sich nicht bearbeiten."}));
    EXPECT_EQ(done.last(), "Ersetzen beendet: 4 Dateien verändert.");
    EXPECT_EQ(linesOf(dry.err), linesOf(run.err));
    EXPECT_EQ(linesOf(run.err).size(), 2);

    // The window's preview of the same site as it was.
    ASSERT_TRUE(QDir(path("site")).removeRecursively());
    for (auto it = site.begin(); it != site.end(); ++it)
        writeFile("site/" + it.key(), it.value());
    const korvalin::test::BenchResult preview = korvalin::test::runBench(
        {"preview", path("site"), "--search", "alt", "--replace", "Ω"}, kTimeoutMs, data());
    EXPECT_TRUE(preview.lines.contains("would-change: 4"));
    EXPECT_TRUE(preview.lines.contains("replacements: " + QString::number(sum)));
    EXPECT_TRUE(preview.lines.contains("failing: 2"));
    // What a run would not reach, counted as the preview counts it.
    auto fact = [&preview](const QString& name) {
        const QStringList found = preview.lines.filter(QRegularExpression("^" + name + ": "));
        return found.isEmpty() ? QString("<missing>") : found.last().mid(name.size() + 2);
    };
    EXPECT_EQ(predicted.mid(files.size() + 2),
              (QStringList{"Nicht erfasst: " + fact("not-listed") +
                               " Dateien mit dem Suchtext außerhalb der Liste.",
                           "Mit Zeichenreferenzen geschrieben: " + fact("written-as-references") +
                               " Stellen.",
                           "Durch ein Tag getrennt: " + fact("split-by-tags") + " Stellen."}));
    EXPECT_NE(fact("not-listed"), "0") << "the site's style sheet holds the search text";
}

// 0: every file handled, changed or not; 1: a file failed or a path was passed over; 2: the
// command line is wrong, and then nothing is touched.
TEST_F(InPlaceTest, ExitStatus) {
    const QString site = path("site");
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        // A line on standard output (the end report, a dry run's totals), or the start of the
        // first on standard error after "korvalin-replace: " for a usage error.
        const char* says;
    } rows[] = {
        {"files changed and unchanged",
         {"--search", "alt", "--replace", "neu", site},
         0,
         "Ersetzen beendet: 5 Dateien verändert."},
        {"nothing to change",
         {"--search", "xyz", "--replace", "neu", site},
         0,
         "Ersetzen beendet: 0 Dateien verändert."},
        {"a dry run",
         {"--dry-run", "--search", "alt", "--replace", "neu", site},
         0,
         "11 Ersetzungen."},
        {"a file fails",
         {"--search", "alt", "--replace", "Ω", site},
         1,
         "Ersetzen beendet: 4 Dateien verändert."},
        {"a path that is not there",
         {"--search", "alt", "--replace", "neu", site, path("fehlt")},
         1,
         "Ersetzen beendet: 5 Dateien verändert."},
        {"a dry run with a path that is not there",
         {"--dry-run", "--search", "alt", "--replace", "neu", site, path("fehlt")},
         1,
         "11 Ersetzungen."},
        {"a path that is a FIFO",
         {"--search", "alt", "--replace", "neu", site, path("fifo.htm")},
         1,
         "Ersetzen beendet: 5 Dateien verändert."},
        {"a log that is a folder",
         {"--log", path("logs"), "--search", "alt", "--replace", "neu", site},
         1,
         "Ersetzen beendet: 5 Dateien verändert."},
        {"a log that is a FIFO",
         {"--log", path("fifo.htm"), "--search", "alt", "--replace", "neu", site},
         1,
         "Ersetzen beendet: 5 Dateien verändert."},
        {"no search text", {"--replace", "neu", site}, 2, "--search fehlt."},
        {"no replacement", {"--search", "alt", site}, 2, "--replace fehlt."},
        {"no path", {"--search", "alt", "--replace", "neu"}, 2, "Kein Pfad angegeben."},
        {"empty search text",
         {"--search", "", "--replace", "neu", site},
         2,
         "In das Feld ''Suche nach'' wurde noch kein Text eingetragen!"},
        {"angle bracket in text mode",
         {"--mode", "0", "--search", "<p>", "--replace", "neu", site},
         2,
         "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den Feldern ''Suche "
         "nach'' bzw. ''Ersetze durch'' nicht erlaubt!"},
        {"bad mode",
         {"--mode", "3", "--search", "alt", "--replace", "neu", site},
         2,
         "--mode muss 0, 1 oder 2 sein."},
        {"proximity outside Text+HTML",
         {"--mode", "1", "--radius", "5", "--near", "x", "--search", "alt", "--replace", "neu",
          site},
         2,
         "--radius gilt nur für --mode 2."},
        {"bad radius",
         {"--radius", "viel", "--near", "x", "--search", "alt", "--replace", "neu", site},
         2,
         "--radius muss eine ganze Zahl von 0 bis 2147483647 sein."},
        {"text not UTF-8",
         {"--search", "alt", "--replace", kNotUtf8, site},
         2,
         "--replace ist kein gültiges UTF-8."},
        {"unknown option",
         {"--fast", "--search", "alt", "--replace", "neu", site},
         2,
         "Unbekannte Option --fast."},
        {"flag with a value",
         {"--in-place=ja", "--search", "alt", "--replace", "neu", site},
         2,
         "--in-place hat keinen Wert."},
        {"both --in-place and --undo",
         {"--undo", "--search", "alt", "--replace", "neu", site},
         2,
         "--in-place und --undo schließen einander aus."},
        {"no value for --log",
         {"--search", "alt", "--replace", "neu", site, "--log"},
         2,
         "--log fehlt der Wert."},
        {"nothing the list would take",
         {"--search", "alt", "--replace", "neu", path("site/bereich/stil.css")},
         2,
         "Unter den angegebenen Pfaden ist keine Datei mit einer der Endungen .htm, .html, "
         ".shtml, .asp, .php, .php3 (Optionsdatei "},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.htm")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("logs")));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(QDir(site).removeRecursively());
        writeSite("site");
        const QStringList journalsBefore = journals();
        const Spawned result = replace(bytes(QStringList{"--in-place"} + row.arguments));
        EXPECT_EQ(result.exitCode, row.status) << result.err.toStdString();
        if (row.status == 2) {
            EXPECT_TRUE(result.err.startsWith(QByteArray("korvalin-replace: ") + row.says))
                << result.err.toStdString();
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(tree(site).value("index.htm"), original("index.htm"));
            EXPECT_EQ(journals(), journalsBefore);
        } else {
            EXPECT_TRUE(linesOf(result.out).contains(row.says)) << result.out.toStdString();
            EXPECT_EQ(result.err.isEmpty(), row.status == 0) << result.err.toStdString();
        }
    }
    // What each failure outside the files says.
    const struct {
        QStringList arguments;
        QString says;
    } messages[] = {
        {{"--search", "alt", "--replace", "neu", site, path("fehlt")},
         "Fehler bei Datei " + path("fehlt") +
             ": Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]"},
        {{"--search", "alt", "--replace", "neu", site, path("fifo.htm")},
         "Fehler bei Datei " + path("fifo.htm") +
             ": Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe) [22]"},
        {{"--log", path("logs"), "--search", "alt", "--replace", "neu", site},
         "korvalin-replace: Das Protokoll »" + path("logs") +
             "« lässt sich nicht schreiben: Das ist ein Ordner, keine Datei [21]"},
        {{"--log", path("fifo.htm"), "--search", "alt", "--replace", "neu", site},
         "korvalin-replace: Das Protokoll »" + path("fifo.htm") + "« lässt sich nicht schreiben: "},
    };
    for (const auto& row : messages) {
        SCOPED_TRACE(row.says.toStdString());
        ASSERT_TRUE(QDir(site).removeRecursively());
        writeSite("site");
        const Spawned result = replace(bytes(QStringList{"--in-place"} + row.arguments));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(linesOf(result.err).size(), 1) << result.err.toStdString();
        EXPECT_TRUE(linesOf(result.err).value(0).startsWith(row.says)) << result.err.toStdString();
    }
    // The same for what the command line gets wrong outside --in-place.
    const struct {
        const char* name;
        QStringList arguments;
        const char* message;
    } others[] = {
        {"dry run of a page",
         {"--dry-run", "--mode", "2", "--search", "a", "--replace", "b", site},
         "--dry-run gilt nur mit --in-place."},
        {"log of a page",
         {"--log", "x.txt", "--mode", "2", "--search", "a", "--replace", "b", site},
         "--log gilt nur mit --in-place oder --undo."},
        {"undo with a path", {"--undo", site}, "Zu --undo passen nur --log und --discard."},
        {"undo with settings",
         {"--undo", "--ignore-case"},
         "Zu --undo passen nur --log und --discard."},
        {"undo with a dry run", {"--undo", "--dry-run"}, "--dry-run gilt nur mit --in-place."},
        {"discard without undo",
         {"--in-place", "--discard", "--search", "a", "--replace", "b", site},
         "--discard gilt nur mit --undo."},
    };
    for (const auto& row : others) {
        SCOPED_TRACE(row.name);
        const Spawned result = replace(bytes(row.arguments));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.err.startsWith(QByteArray("korvalin-replace: ") + row.message + '\n'))
            << result.err.toStdString();
    }
}

// Entries that reach one file are one file: a page and a link to it, two hard links of a page.
// Each is read and replaced once, counted and logged once, nothing fails, every name shows the
// new content, the hard links stay one file, and the undo gives back the old one to every name.
TEST_F(InPlaceTest, LinksAndHardLinksAreOneFile) {
    writeFile("site/index.htm", "<p>alt</p>");
    ASSERT_EQ(::symlink("index.htm", QFile::encodeName(path("site/start.htm")).constData()), 0);
    writeFile("site/a.htm", "<b>alt</b>");
    ASSERT_EQ(::link(QFile::encodeName(path("site/a.htm")).constData(),
                     QFile::encodeName(path("site/b.htm")).constData()),
              0);
    const QList<QByteArray> run =
        bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site")});

    const Spawned dry = replace(
        bytes({"--in-place", "--dry-run", "--search", "alt", "--replace", "neu", path("site")}));
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(linesOf(dry.out).contains("2 von 4 Dateien würden verändert."))
        << dry.out.toStdString();

    const Spawned result = replace(run);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(numbered(linesOf(result.out)).size(), 2) << result.out.toStdString();
    EXPECT_EQ(linesOf(result.out).last(), "Ersetzen beendet: 2 Dateien verändert.");
    for (const char* name : {"site/index.htm", "site/start.htm"})
        EXPECT_EQ(readFile(path(name)), "<p>neu</p>") << name;
    for (const char* name : {"site/a.htm", "site/b.htm"})
        EXPECT_EQ(readFile(path(name)), "<b>neu</b>") << name;
    EXPECT_TRUE(QFileInfo(path("site/start.htm")).isSymLink());
    const struct stat a = korvalin::test::statOf(path("site/a.htm"));
    const struct stat b = korvalin::test::statOf(path("site/b.htm"));
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);

    const Spawned undo = replace({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(linesOf(undo.out).last(), "Rückgängig machen beendet: 2 Dateien zurückgesetzt.");
    EXPECT_EQ(readFile(path("site/start.htm")), "<p>alt</p>");
    EXPECT_EQ(readFile(path("site/a.htm")), "<b>alt</b>");
    EXPECT_EQ(readFile(path("site/b.htm")), "<b>alt</b>");
    EXPECT_EQ(korvalin::test::statOf(path("site/a.htm")).st_ino,
              korvalin::test::statOf(path("site/b.htm")).st_ino);
}

// A name with control characters in it is printed and logged as data, escaped: one file gives
// one line, and a name cannot pass for lines of its own.
TEST_F(InPlaceTest, NamesArePrintedAsData) {
    writeFile("site/a\n2: FORGED.htm", "alt");
    writeFile("site/tab\there.htm", "alt");
    const Spawned result = replace(bytes({"--in-place", "--search", "alt", "--replace", "neu",
                                          "--log", path("log.txt"), path("site")}));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList expected{"1: " + path("site/tab\\there.htm"),
                               "2: " + path("site/a\\n2: FORGED.htm")};
    EXPECT_EQ(numbered(linesOf(result.out)), expected);
    EXPECT_EQ(numbered(korvalin::test::logLines(path("log.txt"))), expected);
    EXPECT_EQ(readFile(path("site/a\n2: FORGED.htm")), "neu");
}

// A page its owner may not write is rewritten all the same and is writable afterwards; the dry
// run says so before.
TEST_F(InPlaceTest, ReadOnlyPagesAreNamedBeforeTheRun) {
    writeFile("site/offen.htm", "alt");
    writeFile("site/geschuetzt.htm", "alt");
    writeFile("site/ohne.htm", "nichts");
    for (const char* name : {"site/geschuetzt.htm", "site/ohne.htm"})
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0444), 0);
    const Spawned dry = replace(
        bytes({"--in-place", "--dry-run", "--search", "alt", "--replace", "neu", path("site")}));
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(numbered(linesOf(dry.out)),
              (QStringList{"1: " + path("site/offen.htm") + " (1 Ersetzungen)",
                           "2: " + path("site/geschuetzt.htm") +
                               " (1 Ersetzungen; schreibgeschützt, wird beschreibbar)"}));
    EXPECT_TRUE(linesOf(dry.out).contains("Schreibgeschützt, werden beschreibbar: 1 Dateien."));

    ASSERT_EQ(replace(bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site")}))
                  .exitCode,
              0);
    EXPECT_EQ(readFile(path("site/geschuetzt.htm")), "neu");
    EXPECT_EQ(korvalin::test::statOf(path("site/geschuetzt.htm")).st_mode & 0777, 0644u);
    EXPECT_EQ(korvalin::test::statOf(path("site/ohne.htm")).st_mode & 0777, 0444u);
}

// --references and --whitespace find what a browser shows, in the dry run and the run; the dry
// run counts the occurrences a tag splits, which neither finds.
TEST_F(InPlaceTest, ReferencesAndWhiteSpaceAsTheBrowserShowsThem) {
    const QByteArray page = "<p>M&uuml;ller und M\xC3\xBCller</p>\n"
                            "<p>Tervanox\r\n  GmbH, Tervanox <b>GmbH</b></p>";
    writeFile("site/seite.htm", page);
    const auto dryRun = [&](const QList<QByteArray>& options) {
        return replace(bytes({"--in-place", "--dry-run", path("site")}) + options);
    };
    const QByteArrayList references{"--search", "Müller", "--replace", "Meier", "--references"};
    Spawned dry = dryRun(references);
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(numbered(linesOf(dry.out)),
              QStringList{"1: " + path("site/seite.htm") + " (2 Ersetzungen)"});
    EXPECT_TRUE(linesOf(dry.out).contains("Mit Zeichenreferenzen geschrieben: 0 Stellen."));

    const QByteArrayList whiteSpace{"--search", "Tervanox GmbH", "--replace", "Tervanox AG"};
    dry = dryRun(whiteSpace);
    EXPECT_TRUE(linesOf(dry.out).contains("0 von 1 Dateien würden verändert."))
        << dry.out.toStdString();
    EXPECT_TRUE(linesOf(dry.out).contains("Durch ein Tag getrennt: 1 Stellen."));
    dry = dryRun(whiteSpace + QByteArrayList{"--whitespace"});
    EXPECT_EQ(numbered(linesOf(dry.out)),
              QStringList{"1: " + path("site/seite.htm") + " (1 Ersetzungen)"});
    EXPECT_EQ(readFile(path("site/seite.htm")), page);

    ASSERT_EQ(replace(bytes({"--in-place", path("site")}) + references).exitCode, 0);
    ASSERT_EQ(replace(bytes({"--in-place", "--whitespace", path("site")}) + whiteSpace).exitCode,
              0);
    EXPECT_EQ(readFile(path("site/seite.htm")),
              "<p>Meier und Meier</p>\n<p>Tervanox AG, Tervanox <b>GmbH</b></p>");
}

// Standard output that cannot be written (a full disk) ends the run as Ctrl+C does, after the
// file at hand with the batch put in place, and says so on standard error: exit 1.
TEST_F(InPlaceTest, OutputThatCannotBeWrittenIsAnError) {
    for (int i = 0; i < 20; ++i)
        writeFile(QStringLiteral("site/%1.htm").arg(i, 2, 10, QLatin1Char('0')), "alt");
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    const int err = ::open(QFile::encodeName(path("err")).constData(),
                           O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Spawned result;
    {
        korvalin::test::Child child(KORVALIN_REPLACE_TOOL,
                                    bytes({"--in-place", "--search", "alt", "--replace", "neu",
                                           "--log", path("log.txt"), path("site")}),
                                    environment(), full, err);
        ASSERT_TRUE(child.started());
        child.wait(result);
    }
    ::close(full);
    ::lseek(err, 0, SEEK_SET);
    result.err = korvalin::test::readAll(err);
    ::close(err);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesOf(result.err),
              QStringList{"korvalin-replace: Die Ausgabe lässt sich nicht schreiben: Kein Platz "
                          "mehr auf dem Datenträger [28]"});
    // Settled: what the log names is replaced, the rest as it was.
    const QStringList logged = numbered(korvalin::test::logLines(path("log.txt")));
    EXPECT_GE(logged.size(), 1);
    int replaced = 0;
    for (int i = 0; i < 20; ++i)
        replaced +=
            readFile(path(QStringLiteral("site/%1.htm").arg(i, 2, 10, QLatin1Char('0')))) == "neu";
    EXPECT_EQ(replaced, logged.size());
}

// Two runs started at once over the same pages take turns (one lock per user), so that their
// journals follow one another as their changes do: two undos then give back the tree exactly.
TEST_F(InPlaceTest, TwoRunsAtOnceThenTwoUndos) {
    for (int i = 0; i < 60; ++i)
        writeFile(QStringLiteral("site/seite%1.htm").arg(i, 2, 10, QLatin1Char('0')),
                  "<p>alt: Seite " + QByteArray::number(i) + "</p>\n");
    const QMap<QString, QByteArray> before = tree(path("site"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Spawned first, second;
        const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        {
            korvalin::test::Child one(
                KORVALIN_REPLACE_TOOL,
                bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site")}),
                environment(), nothing, nothing);
            korvalin::test::Child two(
                KORVALIN_REPLACE_TOOL,
                bytes({"--in-place", "--search", "Seite", "--replace", "Blatt", path("site")}),
                environment(), nothing, nothing);
            ASSERT_TRUE(one.started() && two.started());
            one.wait(first);
            two.wait(second);
        }
        ::close(nothing);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_EQ(second.exitCode, 0);
        for (const QByteArray& page : tree(path("site")))
            EXPECT_TRUE(page.startsWith("<p>neu: Blatt ")) << page.toStdString();
        EXPECT_EQ(replace({"--undo"}).exitCode, 0);
        EXPECT_EQ(replace({"--undo"}).exitCode, 0);
        EXPECT_EQ(tree(path("site")), before);
    }
}

// A file that fails is said on standard error as the log says it, with its German description
// and number; the files around it are done, and numbered without it.
TEST_F(InPlaceTest, AFailingFile) {
    writeFile("site/a.htm", "<p>alt</p>");
    writeFile("site/b.htm", "<p>\xE4lter als alt</p>");
    writeFile("site/c.htm", "<p>alt</p>");
    writeFile("site/d.htm", QByteArray("\xFF\xFE<\0p\0>\0", 8));
    const Spawned result =
        replace(bytes({"--in-place", "--search", "alt", "--replace", "Ω", "--log", path("log.txt"),
                       path("fehlt.htm"), path("site")}));
    EXPECT_EQ(result.exitCode, 1);
    const QStringList err{
        "Fehler bei Datei " + path("fehlt.htm") +
            ": Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]",
        "Fehler bei Datei " + path("site/d.htm") +
            ": Die Datei ist UTF-16-kodiert (Little Endian); Korvalin bearbeitet nur UTF-8- und "
            "Windows-1252-Dateien [84]",
        "Fehler bei Datei " + path("site/b.htm") +
            ": Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser Datei (Windows-1252) "
            "nicht speichern [84]"};
    EXPECT_EQ(linesOf(result.err), err);
    EXPECT_EQ(linesOf(result.out),
              (QStringList{"1: " + path("site/c.htm"), "2: " + path("site/a.htm"),
                           "Ersetzen beendet: 2 Dateien verändert."}));
    EXPECT_EQ(korvalin::test::logLines(path("log.txt")).mid(5),
              (QStringList{"Dateiliste:", err[1], "1: " + path("site/c.htm"), err[2],
                           "2: " + path("site/a.htm"), "Anzahl veränderter Dateien: 2",
                           "Anzahl fehlgeschlagener Dateien: 2"}));
    EXPECT_EQ(readFile(path("site/a.htm")), "<p>Ω</p>");
    EXPECT_EQ(readFile(path("site/b.htm")), "<p>\xE4lter als alt</p>");
    EXPECT_EQ(readFile(path("site/c.htm")), "<p>Ω</p>");
}

class InterruptedRun : public InPlaceTest {
protected:
    static constexpr int kPages = 300;
    void SetUp() override {
        InPlaceTest::SetUp();
        for (int i = 0; i < kPages; ++i) {
            const QString name = QStringLiteral("site/seite%1.htm").arg(i, 3, 10, QLatin1Char('0'));
            writeFile(name, "<p>alt</p>\n");
            pages_ << path(name);
        }
    }
    QList<QByteArray> arguments() const {
        return bytes({"--in-place", "--search", "alt", "--replace", "neu", "--log", path("log.txt"),
                      path("site")});
    }
    // The pipe of one page that the run's output goes to.
    static constexpr int kPipeBytes = 4096;
    struct HeldRun {
        Spawned result;
        bool full = false; // whether the run came to wait on the full pipe
    };
    // Runs the tool with its output to a pipe of one page that the test does not read yet, so
    // that the run waits in the middle once the pipe cannot take another line (`longest` bytes
    // at most); `atFull` is called then, or with false and the child still running when it never
    // came to that. Then the output is read to its end.
    HeldRun runHeldAtAFullPipe(qsizetype longest,
                               const std::function<void(korvalin::test::Child&, bool)>& atFull) {
        HeldRun held;
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_GE(::fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes), 0);
        const int capacity = ::fcntl(fds[0], F_GETPIPE_SZ);
        const int err = ::open(QFile::encodeName(path("err")).constData(),
                               O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        {
            korvalin::test::Child child(KORVALIN_REPLACE_TOOL, arguments(), environment(), fds[1],
                                        err);
            ::close(fds[1]);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (child.started() && !held.full && std::chrono::steady_clock::now() < deadline) {
                int waiting = 0;
                held.full = ::ioctl(fds[0], FIONREAD, &waiting) == 0 && waiting + longest > capacity;
                if (!held.full)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            atFull(child, held.full);
            held.result.out = korvalin::test::readAll(fds[0]);
            child.wait(held.result);
        }
        ::close(fds[0]);
        ::lseek(err, 0, SEEK_SET);
        held.result.err = korvalin::test::readAll(err);
        ::close(err);
        return held;
    }
    // Every page wholly old or wholly new, the printed lines and the log naming exactly the new
    // ones in the run's order, and no temporary file left.
    void expectSettled(const QByteArray& out) {
        QStringList changed;
        for (const QString& page : pages_) {
            const QByteArray content = readFile(page);
            EXPECT_TRUE(content == "<p>alt</p>\n" || content == "<p>neu</p>\n")
                << page.toStdString();
            if (content == "<p>neu</p>\n")
                changed << page;
        }
        const QStringList printed = numbered(linesOf(out));
        QStringList printedPaths;
        for (int i = 0; i < printed.size(); ++i) {
            EXPECT_TRUE(printed[i].startsWith(QString::number(i + 1) + ": "));
            printedPaths << printed[i].mid(printed[i].indexOf(": ") + 2);
        }
        changed.sort();
        printedPaths.sort();
        EXPECT_EQ(printedPaths, changed);
        EXPECT_GT(changed.size(), 0);
        EXPECT_LT(changed.size(), kPages) << "the run ended before it was asked to";
        EXPECT_EQ(numbered(korvalin::test::logLines(path("log.txt"))), printed);
        EXPECT_EQ(korvalin::test::logLines(path("log.txt")).last(),
                  "Anzahl veränderter Dateien: " + QString::number(changed.size()));
        EXPECT_EQ(linesOf(out).last(),
                  "Ersetzen beendet: " + QString::number(changed.size()) + " Dateien verändert.");
        EXPECT_EQ(korvalin::test::folderNames(path("site")).size(), kPages);
    }

    QStringList pages_;
};

// Ctrl+C while the run is under way: the files pending are put in place and the end report is
// given, then the program ends by SIGINT. The run is caught mid-way for sure: its output goes
// to a pipe of one page that the test does not read, so the run waits in its next line.
TEST_F(InterruptedRun, CtrlCSettlesThePendingFiles) {
    qsizetype longest = 0;
    for (const QString& page : pages_)
        longest = std::max(longest, QFile::encodeName(page).size() + 6);
    // Room for a few lines, far fewer than the run prints.
    ASSERT_LT(longest * 4, kPipeBytes);
    ASSERT_GT(kPages * (longest - 4), 2 * kPipeBytes);

    const HeldRun held = runHeldAtAFullPipe(longest, [](korvalin::test::Child& child, bool full) {
        if (child.started())
            ::kill(child.pid(), full ? SIGINT : SIGKILL);
    });
    const Spawned& result = held.result;
    ASSERT_TRUE(held.full) << "the run stopped writing: " << result.err.toStdString();

    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(result.err, "");
    expectSettled(result.out);
}

// Once the run is under way (it waits on a one-page pipe the test does not read yet), a folder
// it has not reached is renamed and a link to a folder outside the site takes its name, and a
// page is swapped for a link to a file outside: the run writes nothing outside, refuses both with
// [116] and exits 1; the rest is done.
TEST_F(InterruptedRun, FolderAndPageSwappedForLinksAfterTheWalk) {
    // Listed first, so reached last.
    writeFile("site/aa/x.htm", "<p>alt</p>\n");
    writeFile("site/ab.htm", "<p>alt</p>\n");
    writeFile("draussen/aa/x.htm", "<p>alt, draussen</p>\n");
    writeFile("draussen/fremd.htm", "<p>alt, fremd</p>\n");
    const qsizetype longest = QFile::encodeName(pages_.last()).size() + 6;
    const HeldRun held = runHeldAtAFullPipe(longest, [&](korvalin::test::Child& child, bool full) {
        if (full) {
            ASSERT_TRUE(QDir(path("site")).rename("aa", "aa.vorher"));
            ASSERT_EQ(::symlink(QFile::encodeName(path("draussen/aa")).constData(),
                                QFile::encodeName(path("site/aa")).constData()),
                      0);
            ASSERT_TRUE(QDir(path("site")).rename("ab.htm", "ab.vorher"));
            ASSERT_EQ(::symlink(QFile::encodeName(path("draussen/fremd.htm")).constData(),
                                QFile::encodeName(path("site/ab.htm")).constData()),
                      0);
        } else if (child.started()) {
            ::kill(child.pid(), SIGKILL);
        }
    });
    const Spawned& result = held.result;
    ASSERT_TRUE(held.full) << "the run stopped writing: " << result.err.toStdString();

    EXPECT_EQ(result.exitCode, 1);
    const QString refused = ": Unter dem Pfad liegt nicht mehr die Datei, die in die Liste "
                            "eingetragen wurde; ziehen Sie sie erneut in die Liste [116]";
    EXPECT_EQ(linesOf(result.err),
              (QStringList{"Fehler bei Datei " + path("site/ab.htm") + refused,
                           "Fehler bei Datei " + path("site/aa/x.htm") + refused}));
    EXPECT_EQ(readFile(path("draussen/aa/x.htm")), "<p>alt, draussen</p>\n");
    EXPECT_EQ(readFile(path("draussen/fremd.htm")), "<p>alt, fremd</p>\n");
    EXPECT_EQ(readFile(path("site/aa.vorher/x.htm")), "<p>alt</p>\n");
    EXPECT_EQ(readFile(path("site/ab.vorher")), "<p>alt</p>\n");
    for (const QString& page : pages_)
        EXPECT_EQ(readFile(page), "<p>neu</p>\n") << page.toStdString();
    EXPECT_EQ(linesOf(result.out).last(),
              "Ersetzen beendet: " + QString::number(kPages) + " Dateien verändert.");
}

// A reader of the output that goes away (a pipe into "head") ends the run as Ctrl+C does,
// rather than killing it in the middle of a batch.
TEST_F(InterruptedRun, OutputThatGoesAwayEndsTheRunSettled) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int err = ::open(QFile::encodeName(path("err")).constData(),
                           O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::close(fds[0]);
    Spawned result;
    {
        korvalin::test::Child child(KORVALIN_REPLACE_TOOL, arguments(), environment(), fds[1], err);
        ::close(fds[1]);
        ASSERT_TRUE(child.started());
        child.wait(result);
    }
    ::close(err);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 1);
    // What the run would have printed is in the log.
    QByteArray logged;
    for (const QString& line : numbered(korvalin::test::logLines(path("log.txt"))))
        logged += line.toUtf8() + '\n';
    logged += "Ersetzen beendet: " +
              QByteArray::number(numbered(korvalin::test::logLines(path("log.txt"))).size()) +
              " Dateien verändert.\n";
    expectSettled(logged);
}

// --undo takes back the newest run as the window's undo does: a file changed since is left
// alone and said on standard error. The window's undo takes back a run from the command line,
// and the command line's a run of the window.
TEST_F(InPlaceTest, UndoTakesBackTheNewestRun) {
    writeSite("site");
    const QMap<QString, QByteArray> site = tree(path("site"));
    const QList<QByteArray> run =
        bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site")});
    ASSERT_EQ(replace(run).exitCode, 0);
    const QByteArray written = readFile(path("site/utf8.htm"));
    writeFile("site/utf8.htm", "<p>von Hand</p>");

    Spawned undo = replace({"--undo", "--log", QFile::encodeName(path("log.txt"))});
    EXPECT_EQ(undo.exitCode, 1);
    const QStringList out = linesOf(undo.out);
    EXPECT_EQ(out.size(), 5) << undo.out.toStdString();
    EXPECT_EQ(out.last(), "Rückgängig machen beendet: 4 Dateien zurückgesetzt.");
    EXPECT_EQ(numbered(out), numbered(korvalin::test::logLines(path("log.txt"))));
    EXPECT_EQ(linesOf(undo.err),
              (QStringList{"Nicht zurückgesetzt: " + path("site/utf8.htm") +
                               ": Die Datei wurde seit dem Lauf verändert",
                           "korvalin-replace: Der Lauf bleibt gespeichert; das nächste --undo "
                           "nimmt sich die übrigen Dateien vor."}));
    QMap<QString, QByteArray> expected = site;
    expected["utf8.htm"] = "<p>von Hand</p>";
    EXPECT_EQ(tree(path("site")), expected);

    // The run stays with the file left; once the file holds again what the run wrote, the next
    // undo gives it back, and then the run is taken back whole.
    writeFile("site/utf8.htm", written);
    undo = replace({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(linesOf(undo.out),
              (QStringList{"1: " + path("site/utf8.htm"), "Rückgängig machen beendet: 1 Dateien "
                                                          "zurückgesetzt."}));
    EXPECT_EQ(tree(path("site")), site);
    undo = replace({"--undo"});
    EXPECT_EQ(undo.exitCode, 1);
    EXPECT_EQ(undo.err,
              "korvalin-replace: Es gibt keinen Lauf, der sich rückgängig machen ließe.\n");

    // --discard lets the newest run go without giving anything back: the run before it is next.
    ASSERT_EQ(replace(run).exitCode, 0);
    ASSERT_EQ(replace(bytes({"--in-place", "--search", "neu", "--replace", "neuer", path("site")}))
                  .exitCode,
              0);
    undo = replace({"--undo", "--discard"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(undo.out, "Der letzte Lauf wurde verworfen.\n");
    EXPECT_TRUE(readFile(path("site/utf8.htm")).contains("neuer"));
    undo = replace({"--undo"});
    EXPECT_EQ(undo.exitCode, 1); // the pages hold what the discarded run wrote
    writeSite("site");
    for (int i = 0; i < 2; ++i)
        replace({"--undo", "--discard"});

    // From the command line to the window and back.
    writeFile("site/utf8.htm", original("utf8.htm"));
    ASSERT_EQ(replace(run).exitCode, 0);
    ASSERT_NE(tree(path("site")), site);
    const korvalin::test::BenchResult windowUndo =
        korvalin::test::runBench({"undo", "--log", path("window.txt")}, kTimeoutMs, data());
    EXPECT_EQ(windowUndo.exitCode, 0);
    EXPECT_TRUE(windowUndo.lines.contains("restored: 5"))
        << windowUndo.lines.join('\n').toStdString();
    EXPECT_EQ(tree(path("site")), site);

    const korvalin::test::BenchResult windowRun = korvalin::test::runBench(
        {"run", path("site"), "--search", "alt", "--replace", "neu", "--log", path("window.txt")},
        kTimeoutMs, data());
    ASSERT_TRUE(windowRun.lines.contains("changed: 5"));
    undo = replace({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_EQ(linesOf(undo.out).last(), "Rückgängig machen beendet: 5 Dateien zurückgesetzt.");
    EXPECT_EQ(tree(path("site")), site);
}

// The paths as a drop takes them: a name that is not UTF-8 (which the list cannot show) is said,
// as a file's or a folder's name, and left out; the rest is done.
TEST_F(InPlaceTest, NamesThatAreNotUtf8AreRefusedAsADropRefusesThem) {
    writeFile("site/a.htm", "alt");
    const QByteArray bad = QFile::encodeName(root_.path()) + "/ordner\xFF";
    ASSERT_TRUE(makeRawFile(bad + "/b.htm"));
    struct RemovedAfter {
        QByteArray tree;
        ~RemovedAfter() { removeRawTree(tree); }
    } removed{bad};
    const Spawned result = replace({"--in-place", "--search", "alt", "--replace", "neu", bad,
                                    QFile::encodeName(path("site"))});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesOf(result.err),
              QStringList{"Der Ordnername »" + root_.path() +
                          "/ordner\\xFF« ist kein gültiges UTF-8 und wird daher nicht "
                          "berücksichtigt."});
    EXPECT_EQ(linesOf(result.out),
              (QStringList{"1: " + path("site/a.htm"), "Ersetzen beendet: 1 Dateien verändert."}));
}

// The list's extensions come from the options file beside the program, as the window's do: here
// a copy of the programs with an options file of its own.
TEST_F(InPlaceTest, ReadsTheOptionsFileOfTheProgramFolder) {
    ASSERT_TRUE(QDir().mkpath(path("programm")));
    for (const QString& program :
         {QStringLiteral(KORVALIN_REPLACE_TOOL), QStringLiteral(KORVALIN_REPLACE_RUN)})
        ASSERT_TRUE(QFile::copy(program, path("programm/") + QFileInfo(program).fileName()));
    writeFile("programm/options.ini", "[Include]\r\nExtensions=txt, HTM\r\n");
    writeFile("site/a.txt", "alt");
    writeFile("site/b.htm", "alt");
    writeFile("site/c.html", "alt");
    const QByteArray copy = QFile::encodeName(path("programm/korvalin-replace"));
    const QList<QByteArray> arguments =
        bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site")});
    Spawned result = replace(arguments, copy);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(linesOf(result.out),
              (QStringList{"1: " + path("site/b.htm"), "2: " + path("site/a.txt"),
                           "Ersetzen beendet: 2 Dateien verändert."}));
    EXPECT_EQ(readFile(path("site/c.html")), "alt");

    result = replace(
        bytes({"--in-place", "--search", "alt", "--replace", "neu", path("site/c.html")}), copy);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "korvalin-replace: Unter den angegebenen Pfaden ist keine Datei mit "
                          "einer der Endungen .txt, .htm (Optionsdatei " +
                              QFile::encodeName(path("programm/options.ini")) + ").\n");
}

// The page tool starts without Qt; the run over files is where Qt comes in.
TEST_F(InPlaceTest, OnlyTheRunOverFilesLoadsQt) {
    for (const QByteArray& program :
         {QByteArray(KORVALIN_REPLACE_TOOL), QByteArray(KORVALIN_REPLACE_RUN)}) {
        SCOPED_TRACE(program.toStdString());
        // The dynamic loader lists what it loads, and starts nothing.
        const Spawned listed = korvalin::test::spawn(program, {}, {"LD_TRACE_LOADED_OBJECTS=1"},
                                                     QFile::encodeName(root_.path()));
        ASSERT_EQ(listed.exitCode, 0);
        ASSERT_TRUE(listed.out.contains("libc.so")) << listed.out.toStdString();
        EXPECT_EQ(listed.out.contains("libQt6Core"), program == KORVALIN_REPLACE_RUN);
    }
}

} // namespace
