// A run's journal and its undo: every file the run replaced gets its old version back, with
// its mode, owner and times, unless it changed since.
#include "run/UndoRun.h"

#include "RecordingObserver.h"
#include "SiteWithLog.h"
#include "disk/ContentHash.h"
#include "disk/DiskCalls.h"
#include "run/JournalFormat.h"
#include "run/ReplaceRun.h"

#include "SteppingChild.h"
#include "common/AsNobody.h"
#include "common/Files.h"
#include "common/RecordingDiskCalls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::logLines;
using test::readFile;
using test::statOf;
using test::writeFile;

class RecordingUndoObserver : public UndoObserver {
public:
    std::deque<RunDecision> answers;
    std::function<RunDecision(int)> onYield;
    std::vector<std::string> failures;
    int started = -1, finished = -1, yields = 0;
    QStringList placed; // "number: path" of every file given back, as told

    bool confirm(const Journal&) override { return true; }
    bool waitForOtherRun() override { return true; }
    void undoStarted(int files) override { started = files; }
    void progressChanged(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        failures.push_back(path.toStdString() + ": " + error.text());
        if (answers.empty())
            return RunDecision::GoOn;
        const RunDecision answer = answers.front();
        answers.pop_front();
        return answer;
    }
    RunDecision yieldToEvents() override { return onYield ? onYield(++yields) : RunDecision::GoOn; }
    void undoFinished(const UndoResult& result) override { finished = result.restoredFiles; }
    void filePutInPlace(int number, const QString& path) override {
        placed << QString::number(number) + ": " + path;
    }
};

// What a file looks like, as far as an undo must give it back.
struct Looks {
    QByteArray content;
    mode_t mode;
    uid_t owner;
    timespec modified;
    bool operator==(const Looks& other) const {
        return content == other.content && mode == other.mode && owner == other.owner &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

Looks looksOf(const QString& path) {
    const struct stat info = statOf(path);
    return {readFile(path), info.st_mode & 07777, info.st_uid, info.st_mtim};
}

void setTimes(const QString& path, time_t seconds) {
    const timespec times[2] = {{seconds, 123}, {seconds, 456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class UndoRunTest : public test::SiteWithLog {
protected:
    QStringList siteNames() const { return folderNames(folder_.filePath("site")); }

    // Replaces in every listed file, with a journal.
    RunResult replace(const QString& search, const QString& replacement) {
        test::RecordingObserver observer;
        observer.entries = entries_;
        ReplaceRun run(log_, observer, store_);
        return run.run(observer.request(search, replacement));
    }
    UndoResult undo() {
        UndoRun undoRun(log_, undoObserver_, store_);
        return undoRun.run();
    }
    // Runs `work` in a child whose journal folder is a tmpfs of `size` (in a mount namespace of
    // its own): another file system than the pages, so old versions are copies. `work` writes
    // what the test checks into `report`. False (after a skip) where no such namespace is had.
    bool withJournalOnTmpfs(const char* size, const std::function<QStringList()>& work,
                            QStringList& report) {
        constexpr int kCannotStage = 77;
        const QString facts = folder_.filePath("report.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", QFile::encodeName(journals_.path()).constData(), "tmpfs", 0,
                        (QByteArray("size=") + size).constData()) != 0)
                ::_exit(kCannotStage);
            writeFile(facts, work().join('\n').toUtf8());
            ::_exit(0);
        }
        const int code = test::exitCodeOf(child);
        if (code == kCannotStage)
            return false;
        EXPECT_EQ(code, 0);
        report = QString::fromUtf8(readFile(facts)).split('\n');
        return true;
    }
    // The log's lines from the last header on.
    QStringList lastBlock() const {
        const QStringList lines = logLines(logPath());
        return lines.mid(lines.lastIndexOf(QString(40, QLatin1Char('_'))));
    }

    QTemporaryDir journals_;
    JournalStore store_{journals_.path() + "/Journal"};
    QStringList entries_;
    RecordingUndoObserver undoObserver_;
};

// A run and its undo give back every changed file byte for byte, with its mode, owner and
// modification time, and touch no other file.
TEST_F(UndoRunTest, GivesBackEveryChangedFile) {
    const struct {
        const char* name;
        QByteArray content;
        mode_t mode;
    } rows[] = {
        {"a.htm", "<p>alt</p>", 0644},
        {"nurlesen.htm", "alt und alt", 0444},
        {"gleich.htm", "nichts", 0640},
        {"privat.htm", "alt", 0600},
    };
    std::map<QString, Looks> before;
    for (const auto& row : rows) {
        writeFile(site(row.name), row.content);
        ASSERT_EQ(::chmod(QFile::encodeName(site(row.name)).constData(), row.mode), 0);
        setTimes(site(row.name), 1000000000);
        entries_ << site(row.name);
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(site("a.htm")).constData(), test::kNobody, test::kNobody), 0);
    }
    for (const auto& row : rows)
        before[row.name] = looksOf(site(row.name));
    const ino_t unchanged = statOf(site("gleich.htm")).st_ino;

    ASSERT_EQ(replace("alt", "neu").changedFiles, 3);
    EXPECT_EQ(readFile(site("a.htm")), "<p>neu</p>");
    EXPECT_EQ(readFile(site("nurlesen.htm")), "neu und neu");
    // A run that changes nothing leaves no journal.
    ASSERT_EQ(replace("nirgends", "x").changedFiles, 0);

    const UndoResult result = undo();
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.restoredFiles, 3);
    EXPECT_TRUE(result.leftAlone.empty());
    for (const auto& row : rows)
        EXPECT_TRUE(looksOf(site(row.name)) == before[row.name]) << row.name;
    EXPECT_EQ(statOf(site("gleich.htm")).st_ino, unchanged);
    EXPECT_EQ(siteNames(), (QStringList{"a.htm", "gleich.htm", "nurlesen.htm", "privat.htm"}));
    // Taken back: no journal is left to take back again.
    EXPECT_FALSE(store_.hasJournal());
    EXPECT_EQ(undoObserver_.started, 3);
    EXPECT_EQ(undoObserver_.finished, 3);
    const QStringList block = lastBlock();
    ASSERT_EQ(block.size(), 11) << block.join('|').toStdString();
    EXPECT_TRUE(block[1].endsWith(" Rückgängig machen gestartet"));
    EXPECT_TRUE(block[2].startsWith("Lauf vom "));
    EXPECT_EQ(block.mid(3),
              (QStringList{"Mode=2", "Suche nach=''alt''", "Ersetze durch=''neu''",
                           "Dateiliste:", "1: " + site("privat.htm"), "2: " + site("nurlesen.htm"),
                           "3: " + site("a.htm"), "Anzahl zurückgesetzter Dateien: 3"}));
    // The observer hears of each file given back as the log numbers it.
    EXPECT_EQ(undoObserver_.placed, block.mid(7, 3));
}

// A file edited after the run, one deleted and one replaced by another file are left alone
// and reported with the reason; the others go back. The journal stays no longer: what is left
// alone can never be taken back.
TEST_F(UndoRunTest, LeavesAloneWhatChangedSince) {
    for (const char* name :
         {"zurueck.htm", "gleich-lang.htm", "editiert.htm", "geloescht.htm", "ersetzt.htm"}) {
        writeFile(site(name), "alt");
        entries_ << site(name);
    }
    ASSERT_EQ(replace("alt", "neu").changedFiles, 5);
    writeFile(site("editiert.htm"), "neu, dann von Hand");
    // Edited in place to the same size, its time put back: only the content tells.
    const struct stat asWritten = statOf(site("gleich-lang.htm"));
    writeFile(site("gleich-lang.htm"), "NEU");
    const timespec times[2] = {asWritten.st_atim, asWritten.st_mtim};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, QFile::encodeName(site("gleich-lang.htm")).constData(), times, 0), 0);
    ASSERT_TRUE(QFile::remove(site("geloescht.htm")));
    writeFile(site("anders"), "anders");
    ASSERT_EQ(::rename(QFile::encodeName(site("anders")).constData(),
                       QFile::encodeName(site("ersetzt.htm")).constData()),
              0);

    const UndoResult result = undo();
    EXPECT_EQ(result.restoredFiles, 1);
    std::vector<std::pair<QString, QString>> left;
    for (const LeftAlone& file : result.leftAlone)
        left.emplace_back(file.path, file.reason);
    EXPECT_EQ(left,
              (std::vector<std::pair<QString, QString>>{
                  {site("ersetzt.htm"), "Die Datei wurde seit dem Lauf durch eine andere ersetzt"},
                  {site("geloescht.htm"), "Die Datei wurde seit dem Lauf gelöscht"},
                  {site("editiert.htm"), "Die Datei wurde seit dem Lauf verändert"},
                  {site("gleich-lang.htm"), "Die Datei wurde seit dem Lauf verändert"},
              }));
    EXPECT_EQ(readFile(site("gleich-lang.htm")), "NEU");
    EXPECT_EQ(readFile(site("zurueck.htm")), "alt");
    EXPECT_EQ(readFile(site("editiert.htm")), "neu, dann von Hand");
    EXPECT_EQ(readFile(site("ersetzt.htm")), "anders");
    EXPECT_FALSE(QFile::exists(site("geloescht.htm")));
    EXPECT_TRUE(lastBlock().contains("Nicht zurückgesetzt: " + site("editiert.htm") +
                                     ": Die Datei wurde seit dem Lauf verändert"));
    // The run stays, with the files left.
    EXPECT_EQ(result.run, UndoResult::Run::Kept);
    const std::optional<Journal> kept = store_.newest();
    ASSERT_TRUE(kept);
    EXPECT_EQ(filesToTakeBack(*kept), 4);
    const QString message = leftAloneText(result.leftAlone, true);
    EXPECT_TRUE(message.startsWith("Diese Dateien wurden nicht zurückgesetzt:\r\r»" +
                                   site("ersetzt.htm") + "«: "))
        << message.toStdString();
}

// Each undo takes back the newest run not yet taken back.
TEST_F(UndoRunTest, TwoRunsTwoUndos) {
    writeFile(site("a.htm"), "eins");
    writeFile(site("b.htm"), "eins");
    entries_ << site("a.htm") << site("b.htm");
    ASSERT_EQ(replace("eins", "zwei").changedFiles, 2);
    entries_ = {site("a.htm")};
    ASSERT_EQ(replace("zwei", "drei").changedFiles, 1);
    EXPECT_EQ(undo().restoredFiles, 1);
    EXPECT_EQ(readFile(site("a.htm")), "zwei");
    EXPECT_EQ(readFile(site("b.htm")), "zwei");
    EXPECT_EQ(undo().restoredFiles, 2);
    EXPECT_EQ(readFile(site("a.htm")), "eins");
    EXPECT_EQ(readFile(site("b.htm")), "eins");
    EXPECT_FALSE(store_.hasJournal());
    EXPECT_EQ(siteNames(), (QStringList{"a.htm", "b.htm"}));
}

// The journal on another file system than the pages (a small tmpfs, mounted by a child in a
// mount namespace of its own): the old versions are copies with their owner, bits and times,
// and undo brings them back. A page whose copy does not fit is not replaced: it fails with the
// reason, so that every page the run replaced can be taken back.
TEST_F(UndoRunTest, JournalOnAnotherFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs for the journal needs root (CI runs as root)";
    writeFile(site("klein.htm"), "alt");
    QByteArray big;
    while (big.size() < 200000)
        big += "<p>alt und alt</p>\n";
    writeFile(site("gross.htm"), big);
    ASSERT_EQ(::chmod(QFile::encodeName(site("klein.htm")).constData(), 0444), 0);
    ASSERT_EQ(
        ::chown(QFile::encodeName(site("klein.htm")).constData(), test::kNobody, test::kNobody), 0);
    setTimes(site("klein.htm"), 1000000000);
    const Looks before = looksOf(site("klein.htm"));
    entries_ << site("gross.htm") << site("klein.htm");
    QStringList report;
    const bool staged = withJournalOnTmpfs(
        "64k",
        [&] {
            QStringList facts;
            test::RecordingObserver observer;
            observer.entries = entries_;
            ReplaceRun run(log_, observer, store_);
            facts << QString::number(run.run(observer.request("alt", "neu")).changedFiles);
            for (const auto& failure : observer.failures)
                facts << failure.path + ": " + QString::fromStdString(failure.text);
            facts << QString(looksOf(site("klein.htm")) == before ? "klein as before"
                                                                  : "klein replaced");
            const UndoResult result = undo();
            facts << QString::number(result.restoredFiles);
            facts << QString(looksOf(site("klein.htm")) == before ? "klein as before"
                                                                  : "klein differs");
            facts << QString(readFile(site("gross.htm")) == big ? "gross old" : "gross new");
            return facts;
        },
        report);
    if (!staged)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare or mount refused)";
    EXPECT_EQ(report,
              (QStringList{"1",
                           site("gross.htm") + ": Die alte Fassung ließ sich nicht sichern: Kein "
                                               "Platz mehr auf dem Datenträger [28]",
                           "klein replaced", "1", "klein as before", "gross old"}));
}

// Old versions copied to a journal on another file system that keeps data before names: each
// copy is written and waited for, not synced alone, and one sync of the run's folder commits
// them with the manifest before the first page is swapped. Where the file system does not keep
// that order, each copy is synced.
TEST_F(UndoRunTest, CopiesAreDurableInOneCommitOfTheJournalsFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs for the journal needs root (CI runs as root)";
    for (const char* name : {"a.htm", "b.htm", "c.htm"}) {
        writeFile(site(name), "alt");
        entries_ << site(name);
    }
    for (const bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "keeps order" : "keeps no order");
        QStringList report;
        const bool staged = withJournalOnTmpfs(
            "1m",
            [&] {
                test::RecordingDiskCalls calls;
                calls.keepsOrderAnswer = ordered;
                QStringList facts;
                {
                    const ScopedDiskCalls scoped(calls);
                    facts << QString::number(replace("alt", "neu").changedFiles);
                }
                const std::optional<Journal> journal = store_.newest();
                if (!journal)
                    return facts << "no journal";
                int firstPage = -1;
                for (std::size_t i = 0; i < calls.calls.size() && firstPage < 0; ++i) {
                    if (calls.calls[i].kind == test::RecordingDiskCalls::Kind::Swapped &&
                        calls.calls[i].name.ends_with(".htm"))
                        firstPage = static_cast<int>(i);
                }
                int synced = 0, writtenBack = 0;
                for (int number = 1; number <= 3; ++number) {
                    const FileIdentity copy =
                        identityOf(statOf(journal->folder + '/' + QString::number(number)));
                    const int data = calls.first(test::RecordingDiskCalls::Kind::Data, copy);
                    const int back = calls.first(test::RecordingDiskCalls::Kind::WriteBack, copy);
                    synced += data >= 0 && data < firstPage;
                    writtenBack += back >= 0 && back < firstPage;
                }
                const int folder = calls.first(test::RecordingDiskCalls::Kind::Folder,
                                               identityOf(statOf(journal->folder)));
                facts << QString("synced %1, written back %2").arg(synced).arg(writtenBack);
                facts << QString(folder >= 0 && folder < firstPage ? "folder synced before"
                                                                   : "folder not synced before");
                return facts;
            },
            report);
        if (!staged)
            GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare or mount refused)";
        EXPECT_EQ(report,
                  (QStringList{"3", ordered ? "synced 0, written back 3" : "synced 3, written back 0",
                               "folder synced before"}));
        for (const char* name : {"a.htm", "b.htm", "c.htm"})
            writeFile(site(name), "alt");
    }
}

// An undo killed at moments that follow its progress leaves every file wholly in one of its
// two states; the next undo finishes the job.
TEST_F(UndoRunTest, KilledDuringAnUndo) {
    std::mt19937 random(20261213);
    std::vector<QByteArray> before;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("%1.htm").arg(i, 2, 10, QLatin1Char('0'));
        QByteArray content;
        while (content.size() < (1000 << (i % 7)))
            content += "<p>alt " + QByteArray::number(int(random() % 1000)) + "</p>\n";
        before.push_back(content);
        entries_ << site(name);
    }
    int caughtMidway = 0;
    const int trials = 12;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        for (int i = 0; i < entries_.size(); ++i)
            writeFile(entries_[i], before[i]);
        ASSERT_EQ(replace("alt", "neu").changedFiles, entries_.size());
        // Small batches: files go back all along.
        test::SteppingChild child([&](int progress) {
            undoObserver_.onYield = [progress](int) {
                return test::tellStep(progress) ? RunDecision::GoOn : RunDecision::Stop;
            };
            return undo().restoredFiles == entries_.size() ? 0 : 1;
        });
        ASSERT_TRUE(child.started());
        child.awaitSteps(std::uniform_int_distribution<int>(0, entries_.size())(random));
        child.end(SIGKILL);
        int back = 0;
        for (int i = 0; i < entries_.size(); ++i) {
            const QByteArray now = readFile(entries_[i]);
            EXPECT_TRUE(now == before[i] || now == QByteArray(before[i]).replace("alt", "neu"))
                << i;
            back += now == before[i];
        }
        if (back > 0 && back < entries_.size())
            ++caughtMidway;
        if (back < entries_.size())
            undo();
        for (int i = 0; i < entries_.size(); ++i)
            EXPECT_EQ(readFile(entries_[i]), before[i]) << i;
        EXPECT_EQ(siteNames().filter(QRegularExpression("^\\.")), QStringList());
        EXPECT_FALSE(store_.hasJournal());
    }
    EXPECT_GE(caughtMidway, trials / 4);
}

// The journals of the last runs are kept, holding no more old versions than the limit, linked
// or copied (a linked old version is the old file's last name once its page is replaced); the
// oldest go first, when a run starts. What could not be kept counts nothing.
TEST_F(UndoRunTest, RetentionLimits) {
    const QString root = journals_.filePath("Haltbar");
    auto journal = [&](int second, std::uint64_t linked, std::uint64_t copied) {
        const QString folder =
            root + QStringLiteral("/20261213-0700%1-000-1").arg(second, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(QDir().mkpath(folder));
        QByteArray manifest = "korvalin-journal\t1\nstarted\t2026-12-13T07:00:00.000\n"
                              "search\tcopy%09link\n"
                              "file\t1\tnone\t/link/a.htm\t1\t6\t5000\t1\t2\t3\t0\tvoll\n";
        if (linked)
            manifest += "file\t2\tlink\t/copy/b.htm\t1\t7\t" +
                        QByteArray::number(qulonglong(linked)) + "\t1\t2\t3\t0\t\n";
        if (copied)
            manifest += "file\t3\tcopy\t/x.htm\t1\t8\t" + QByteArray::number(qulonglong(copied)) +
                        "\t1\t2\t3\t0\t\n";
        manifest += "replaced\t2\nreplaced\t3\n";
        writeFile(folder + "/manifest", manifest);
        return folder;
    };
    const JournalStore store(root);
    std::vector<QString> folders;
    for (int i = 0; i < 25; ++i)
        folders.push_back(journal(i, 0, 0));
    store.prune(20, 1000);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(QDir(folders[i]).exists(), i >= 5) << i;

    QDir(root).removeRecursively();
    folders = {journal(1, 600, 0), journal(2, 0, 0), journal(3, 500, 300), journal(4, 0, 300),
               journal(5, 0, 0)};
    store.prune(20, 1000);
    // The oldest go until the rest fits: without the first the old versions are 1100, without
    // the second still, without the third 300.
    EXPECT_EQ((std::vector<bool>{QDir(folders[0]).exists(), QDir(folders[1]).exists(),
                                 QDir(folders[2]).exists(), QDir(folders[3]).exists(),
                                 QDir(folders[4]).exists()}),
              (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(store.newest()->folder, folders[4]);
}

// Stacked runs undone newest first give back the state before the oldest, byte for byte: with
// the journal beside the pages (old versions linked) and on another file system (copied, so
// each undo puts back a new file, which the older run's journal must still recognise).
TEST_F(UndoRunTest, StackedRunsUndoneNewestFirst) {
    const QStringList pages{site("a.htm"), site("b.htm"), site("c.htm")};
    const QByteArray before = "<p>Hallo Welt</p>";
    entries_ = pages;
    const std::vector<std::pair<QString, QString>> runs = {
        {"Welt", "Erde"}, {"Hallo", "Servus"}, {"Servus Erde", "Moin Erde"}};
    auto stackAndUndo = [&](std::size_t count) {
        QStringList facts;
        for (const QString& page : pages)
            writeFile(page, before);
        for (std::size_t run = 0; run < count; ++run)
            facts << QString::number(replace(runs[run].first, runs[run].second).changedFiles);
        for (std::size_t run = 0; run < count; ++run)
            facts << QString::number(undo().restoredFiles);
        for (const QString& page : pages)
            facts << (readFile(page) == before ? "back" : QString::fromUtf8(readFile(page)));
        facts << (store_.hasJournal() ? "journal left" : "no journal");
        return facts;
    };
    for (const std::size_t count : {2u, 3u}) {
        SCOPED_TRACE(count);
        QStringList expected;
        for (std::size_t run = 0; run < 2 * count; ++run)
            expected << "3";
        expected << "back"
                 << "back"
                 << "back"
                 << "no journal";
        EXPECT_EQ(stackAndUndo(count), expected) << "journal beside the pages";
        QStringList report;
        if (!withJournalOnTmpfs(
                "4m", [&] { return stackAndUndo(count); }, report))
            GTEST_SKIP() << "no private mount namespace with a tmpfs here";
        EXPECT_EQ(report, expected) << "journal on another file system";
    }
}

// With the journal on another file system: a page that another file took the place of after the
// run (other content) is left alone; one whose old version a killed undo had already put back
// as a copy counts as given back.
TEST_F(UndoRunTest, CopiesFoundUnderAnotherInode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs for the journal needs root (CI runs as root)";
    for (const char* name : {"ersetzt.htm", "schon-zurueck.htm", "normal.htm"}) {
        writeFile(site(name), "<p>alt</p>");
        entries_ << site(name);
    }
    QStringList report;
    const bool staged = withJournalOnTmpfs(
        "1m",
        [&] {
            QStringList facts{QString::number(replace("alt", "neu").changedFiles)};
            writeFile(site("anders"), "<p>anders</p>");
            ::rename(QFile::encodeName(site("anders")).constData(),
                     QFile::encodeName(site("ersetzt.htm")).constData());
            // As a killed undo leaves it: a new file with the old content.
            writeFile(site("neu"), "<p>alt</p>");
            ::rename(QFile::encodeName(site("neu")).constData(),
                     QFile::encodeName(site("schon-zurueck.htm")).constData());
            const UndoResult result = undo();
            facts << QString::number(result.restoredFiles);
            for (const LeftAlone& file : result.leftAlone)
                facts << file.path + ": " + file.reason;
            return facts;
        },
        report);
    if (!staged)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here";
    EXPECT_EQ(report,
              (QStringList{"3", "2",
                           site("ersetzt.htm") +
                               ": Die Datei wurde seit dem Lauf durch eine andere ersetzt"}));
    EXPECT_EQ(readFile(site("ersetzt.htm")), "<p>anders</p>");
    EXPECT_EQ(readFile(site("schon-zurueck.htm")), "<p>alt</p>");
    EXPECT_EQ(readFile(site("normal.htm")), "<p>alt</p>");
}

// A full disk: the journal's own file system full (a small tmpfs), or the pages' and the
// journal's one file system full. Every page the run replaced is in the manifest (a page whose
// old version could not be kept is not replaced but fails), and the undo gives back every one.
TEST_F(UndoRunTest, AFullDiskCostsNoOldVersion) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root (CI runs as root)";
    QByteArray page;
    while (page.size() < 6000)
        page += "<p>alt und alt, wieder alt</p>\n";
    const struct {
        const char* name;
        const char* size;
        bool pagesThereToo;
        const char* failure;
    } rows[] = {
        {"the journal's file system full", "128k", false,
         "Die alte Fassung ließ sich nicht sichern: Kein Platz mehr auf dem Datenträger [28]"},
        {"one file system for pages and journal, full", "400k", true, "Datenträger [28]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList report;
        const bool staged = withJournalOnTmpfs(
            row.size,
            [&] {
                // Small batches, so that the disk fills in the middle of the run.
                const struct rlimit few = {40, 40};
                ::setrlimit(RLIMIT_NOFILE, &few);
                const QString folder =
                    row.pagesThereToo ? journals_.filePath("site") : folder_.filePath("site");
                QDir().mkpath(folder);
                entries_.clear();
                for (int i = 0; i < 40; ++i) {
                    entries_ << folder + QStringLiteral("/%1.htm").arg(i, 2, 10, QLatin1Char('0'));
                    writeFile(entries_.back(), page);
                }
                test::RecordingObserver observer;
                observer.entries = entries_;
                ReplaceRun run(log_, observer, store_);
                const RunResult result = run.run(observer.request("alt", "neuer"));
                // The lines of the files it replaced; with the disk full, the outcomes written
                // after the last swaps may be missing (the content tells the undo then).
                const std::optional<Journal> journal = store_.newest();
                int inManifest = 0;
                for (const JournalFile& file :
                     journal ? journal->files : std::vector<JournalFile>{})
                    inManifest += file.outcome != JournalFile::Outcome::Failed;
                int replaced = 0;
                for (const QString& entry : entries_)
                    replaced += readFile(entry) != page;
                QStringList facts{QString::number(result.changedFiles), QString::number(replaced),
                                  QString::number(inManifest),
                                  QString::number(static_cast<int>(observer.failures.size()))};
                facts << QString::fromStdString(
                    observer.failures.empty() ? std::string() : observer.failures.front().text);
                const UndoResult undone = undo();
                int back = 0;
                for (const QString& entry : entries_)
                    back += readFile(entry) == page;
                facts << QString::number(undone.restoredFiles) << QString::number(back);
                return facts;
            },
            report);
        if (!staged)
            GTEST_SKIP() << "no private mount namespace with a tmpfs here";
        ASSERT_EQ(report.size(), 7) << report.join('|').toStdString();
        const int changed = report[0].toInt();
        EXPECT_GT(changed, 0) << report.join('|').toStdString();
        EXPECT_LT(changed, 40);
        EXPECT_EQ(report[1].toInt(), changed); // replaced on the disk
        EXPECT_EQ(report[2].toInt(), changed); // in the manifest
        EXPECT_EQ(report[3].toInt(), 40 - changed);
        EXPECT_TRUE(report[4].endsWith(row.failure)) << report[4].toStdString();
        EXPECT_EQ(report[5].toInt(), changed);
        EXPECT_EQ(report[6].toInt(), 40);
    }
}

// The journal is on the disk before the pages it protects change: the old versions, the
// manifest and its seal are synced (and the seal in its place) before the first page is
// swapped.
TEST_F(UndoRunTest, TheJournalIsOnTheDiskBeforeThePagesChange) {
    for (const char* name : {"a.htm", "b.htm"}) {
        writeFile(site(name), "alt");
        entries_ << site(name);
    }
    test::RecordingDiskCalls calls;
    calls.keepsOrderAnswer = false;
    const ScopedDiskCalls scoped(calls);
    ASSERT_EQ(replace("alt", "neu").changedFiles, 2);
    const std::optional<Journal> journal = store_.newest();
    ASSERT_TRUE(journal);
    const QString folder = journal->folder;
    const FileIdentity manifest = identityOf(statOf(folder + "/manifest"));
    int firstPage = -1, sealPlaced = -1;
    for (std::size_t i = 0; i < calls.calls.size(); ++i) {
        const test::RecordingDiskCalls::Call& call = calls.calls[i];
        if (call.kind != test::RecordingDiskCalls::Kind::Swapped)
            continue;
        if (firstPage < 0 && call.name.ends_with(".htm"))
            firstPage = static_cast<int>(i);
        if (sealPlaced < 0 && call.name == "seal")
            sealPlaced = static_cast<int>(i);
    }
    ASSERT_GE(firstPage, 0);
    const int manifestSynced = calls.first(test::RecordingDiskCalls::Kind::Data, manifest);
    ASSERT_GE(manifestSynced, 0);
    EXPECT_LT(manifestSynced, firstPage);
    ASSERT_GE(sealPlaced, 0);
    EXPECT_LT(sealPlaced, firstPage);
    const int folderSynced =
        calls.first(test::RecordingDiskCalls::Kind::Folder, identityOf(statOf(folder)));
    EXPECT_GT(folderSynced, sealPlaced);
    EXPECT_LT(folderSynced, firstPage);
}

// Another program changes a page in the very moment between the undo's last check and its swap:
// its change stays, the file fails as changed, and the run keeps it for a later undo.
TEST_F(UndoRunTest, ChangedBetweenTheLastCheckAndTheUndosSwap) {
    writeFile(site("a.htm"), "alt");
    entries_ << site("a.htm");
    ASSERT_EQ(replace("alt", "neu").changedFiles, 1);
    const QByteArray page = QFile::encodeName(site("a.htm"));
    const struct stat asWritten = statOf(site("a.htm"));
    test::RecordingDiskCalls calls;
    int exchanges = 0;
    calls.beforeExchange = [&](int, const char* name) {
        if (std::string_view(name) == "a.htm" && exchanges++ == 0) {
            test::writeFile(page, "NEU");
            const timespec times[2] = {asWritten.st_atim, asWritten.st_mtim};
            ::utimensat(AT_FDCWD, page.constData(), times, 0);
        }
    };
    UndoResult result;
    {
        const ScopedDiskCalls scoped(calls);
        result = undo();
    }
    EXPECT_EQ(exchanges, 2); // in, and back
    EXPECT_EQ(readFile(site("a.htm")), "NEU");
    EXPECT_EQ(undoObserver_.failures,
              std::vector<std::string>{site("a.htm").toStdString() +
                                       ": Die Datei wurde während des Lesens verändert [5]"});
    EXPECT_EQ(result.run, UndoResult::Run::Kept);
    EXPECT_EQ(siteNames(), QStringList{"a.htm"});
}

namespace {

// The bytes of a file, and a file written anew.
QByteArray bytesOf(const QString& path) {
    return readFile(path);
}

} // namespace

// A journal that cannot be trusted is refused whole, and no link in it is followed: a manifest
// cut short or with a line it does not vouch for is neither restored nor deleted from, a run
// folder or a kept file that is a link leads nowhere outside, and a manifest that names a path
// outside the run's pages, sealed anew, still restores nothing there.
TEST_F(UndoRunTest, ADamagedJournalIsRefused) {
    QTemporaryDir outside;
    writeFile(outside.filePath("wichtig.htm"), "neu, draussen");
    writeFile(outside.filePath("1"), "draussen");
    const auto outsideState = [&] {
        return folderNames(outside.path()).join(',') + ":" +
               QString::fromUtf8(bytesOf(outside.filePath("wichtig.htm"))) + ":" +
               QString::fromUtf8(bytesOf(outside.filePath("1")));
    };
    const QString untouched = outsideState();
    enum class Damage { CutShort, ForeignLine, LinkedRunFolder, LinkedKeptFile, PathOutside };
    const struct {
        const char* name;
        Damage damage;
        UndoResult::Run run;
    } rows[] = {
        {"a manifest cut short mid-line", Damage::CutShort, UndoResult::Run::Damaged},
        {"a line the seal does not vouch for", Damage::ForeignLine, UndoResult::Run::Damaged},
        {"a run folder that is a link", Damage::LinkedRunFolder, UndoResult::Run::None},
        {"a kept file that is a link", Damage::LinkedKeptFile, UndoResult::Run::Kept},
        {"a path outside the run's pages, sealed anew", Damage::PathOutside, UndoResult::Run::Kept},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(journals_.path()).removeRecursively();
        entries_.clear();
        for (int i = 0; i < 8; ++i) {
            entries_ << site(QStringLiteral("%1.htm").arg(i));
            writeFile(entries_.back(), "alt");
        }
        ASSERT_EQ(replace("alt", "neu").changedFiles, 8);
        std::optional<Journal> journal = store_.newest();
        ASSERT_TRUE(journal);
        const QString folder = journal->folder;
        const QString manifest = folder + "/manifest";
        QByteArray bytes = bytesOf(manifest);
        switch (row.damage) {
        case Damage::CutShort:
            bytes.truncate(bytes.indexOf("\nfile\t5\t") + 20);
            writeFile(manifest, bytes);
            break;
        case Damage::ForeignLine:
            bytes.insert(bytes.indexOf("\nfile\t3\t") + 1, "replaced\t2\nfile\t99\tlink\t/x\n");
            writeFile(manifest, bytes);
            break;
        case Damage::LinkedRunFolder:
            ASSERT_TRUE(QDir().rename(folder, journals_.filePath("weg")));
            ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                                QFile::encodeName(folder).constData()),
                      0);
            break;
        case Damage::LinkedKeptFile:
            ASSERT_TRUE(QFile::remove(folder + "/1"));
            ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath("1")).constData(),
                                QFile::encodeName(folder + "/1").constData()),
                      0);
            break;
        case Damage::PathOutside: {
            bytes.replace(QFile::encodeName(site("0.htm")),
                          QFile::encodeName(outside.filePath("wichtig.htm")));
            writeFile(manifest, bytes);
            ContentHash hash;
            hash.add(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            writeFile(folder + "/seal",
                      QByteArray::fromStdString(journal::sealLine(
                          {static_cast<std::uint64_t>(bytes.size()), hash.value()})));
            break;
        }
        }
        const UndoResult result = undo();
        EXPECT_EQ(result.run, row.run);
        EXPECT_EQ(outsideState(), untouched);
        int back = 0;
        for (const QString& entry : entries_)
            back += readFile(entry) == "alt";
        if (row.run == UndoResult::Run::Damaged || row.run == UndoResult::Run::None) {
            EXPECT_EQ(back, 0);
        }
        if (row.run == UndoResult::Run::Damaged) {
            EXPECT_TRUE(result.damage.startsWith("Der Lauf vom "));
            EXPECT_TRUE(result.damage.contains("Sein Journal ist beschädigt (sein Protokoll der "
                                               "Dateien"))
                << result.damage.toStdString();
            // Nothing deleted: every old version still there.
            for (int number = 1; number <= 8; ++number)
                EXPECT_TRUE(QFile::exists(folder + "/" + QString::number(number))) << number;
        }
        if (row.damage == Damage::PathOutside) {
            EXPECT_EQ(back, 7); // all but the page whose line names another place
            ASSERT_FALSE(result.leftAlone.empty());
            EXPECT_EQ(result.leftAlone.front().path, outside.filePath("wichtig.htm"));
        }
        // Nor does the next run's pruning, nor discarding, reach outside.
        store_.prune(0, 0);
        EXPECT_EQ(outsideState(), untouched);
        QFile::remove(folder);
    }
}

} // namespace
} // namespace korvalin
