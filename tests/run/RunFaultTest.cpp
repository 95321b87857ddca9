// The replace run under faults that a unit test cannot stage in its own process: a disk that
// fills up part-way, and the program killed at random moments.
#include "disk/DiskCalls.h"
#include "run/JournalStore.h"
#include "run/ReplaceRun.h"

#include "RecordingObserver.h"
#include "SteppingChild.h"
#include "common/AsNobody.h"
#include "common/Files.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::logLines;
using test::readFile;
using test::RecordingObserver;
using test::writeFile;

constexpr int kCannotStage = 77;

// A disk that fills up while a file is written: the old file stays whole, the failure is
// logged and offered, the files before it are in place. A 64 KB tmpfs, mounted by a child in
// a mount namespace of its own, is the disk.
TEST(RunFaultTest, DiskFullPartWay) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs as root)";
    QTemporaryDir outside;
    const QString disk = outside.filePath("disk");
    ASSERT_TRUE(QDir(outside.path()).mkdir("disk"));
    const QString logPath = outside.filePath("Korvalin.txt");
    const QString report = outside.filePath("report.txt");
    QByteArray big;
    while (big.size() < 40000)
        big += "<p>alt und alt</p>\n";

    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(kCannotStage);
        writeFile(disk + "/gross.htm", big);
        writeFile(disk + "/klein.htm", "alt");
        ApplicationLog log(outside.path() + "/");
        log.WriteLog(QString(), logPath, true);
        RecordingObserver observer;
        observer.entries = {disk + "/gross.htm", disk + "/klein.htm"};
        // The journal lies elsewhere: its copies of the old versions fit there.
        const JournalStore journals(outside.path() + "/data/Journal");
        ReplaceRun run(log, observer, journals);
        run.run(observer.request("alt", "neu und mehr"));
        // What the test checks, taken out of the namespace before the disk goes.
        QStringList facts;
        facts << "gross: " + QString(readFile(disk + "/gross.htm") == big ? "whole" : "damaged");
        facts << "klein: " + QString::fromUtf8(readFile(disk + "/klein.htm"));
        facts << "names: " + folderNames(disk).join(' ');
        for (const auto& failure : observer.failures)
            facts << "failed: " + failure.path + ": " + QString::fromStdString(failure.text);
        writeFile(report, facts.join('\n').toUtf8());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotStage)
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare or mount refused)";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const QString error =
        "Die Datei lässt sich nicht schreiben: Kein Platz mehr auf dem Datenträger [28]";
    EXPECT_EQ(QString::fromUtf8(readFile(report)).split('\n'),
              (QStringList{"gross: whole", "klein: neu und mehr", "names: gross.htm klein.htm",
                           "failed: " + disk + "/gross.htm: " + error}));
    EXPECT_EQ(logLines(logPath).mid(6),
              (QStringList{"1: " + disk + "/klein.htm",
                           "Fehler bei Datei " + disk + "/gross.htm: " + error,
                           "Anzahl veränderter Dateien: 1", "Anzahl fehlgeschlagener Dateien: 1"}));
}

// A run ended by a signal at moments that follow its progress: every file is wholly old or
// wholly new, never empty or cut, and the next complete run finishes the job and leaves no
// temporary file anywhere. SIGKILL leaves pending files as they were; SIGTERM, SIGHUP and
// SIGINT let the run settle its batch and write its log first, so that nothing is left even
// before the next run and the log names exactly the files that changed.
class RunFaultSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(RunFaultSignalTest, EndedAtMomentsThatFollowTheRun) {
    const int signal = GetParam();
    QTemporaryDir folder;
    const QString site = folder.filePath("site");
    ASSERT_TRUE(QDir(folder.path()).mkdir("site"));
    std::mt19937 random(20240611 + signal);
    QStringList paths;
    std::vector<QByteArray> before, after;
    for (int i = 0; i < 24; ++i) {
        QByteArray content;
        const int size = 1000 << (i % 9); // 1 KB to 256 KB
        while (content.size() < size)
            content += "<p>0123 alt 4567 89</p>\n" + QByteArray(int(random() % 40), 'x');
        paths << site + QStringLiteral("/%1.htm").arg(i, 2, 10, QLatin1Char('0'));
        before.push_back(content);
        after.push_back(QByteArray(content).replace("alt", "neu!"));
    }
    const QString logPath = folder.filePath("Korvalin.txt");
    auto restore = [&] {
        for (int i = 0; i < paths.size(); ++i)
            writeFile(paths[i], before[i]);
        QFile::remove(logPath);
    };
    auto replaceAll = [&](int progressFd = -1) {
        ApplicationLog log(folder.path() + "/");
        log.WriteLog(QString(), logPath, true);
        RecordingObserver observer;
        observer.entries = paths;
        // Tells the parent of every entry done, so that its signal can land inside the run
        // however busy the machine is.
        if (progressFd >= 0)
            observer.onYield = [progressFd](int) {
                return test::tellStep(progressFd) ? RunDecision::GoOn : RunDecision::Stop;
            };
        const JournalStore journals(folder.path() + "/data/Journal");
        ReplaceRun run(log, observer, journals);
        const RunResult result = run.run(observer.request("alt", "neu!"));
        return observer.failures.empty() ? result.changedFiles : -1;
    };

    int caughtMidway = 0;
    const int trials = 30;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        restore();
        // Few open files allowed: the batch is small, so that the run puts files in place all
        // along and the signals find it at every stage.
        test::SteppingChild child(
            [&](int progress) { return replaceAll(progress) == paths.size() ? 0 : 1; });
        ASSERT_TRUE(child.started());
        // After a random number of entries, and a random moment into the next one.
        child.awaitSteps(std::uniform_int_distribution<int>(0, paths.size())(random));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        const int code = child.end(signal);
        // The run either finished first or ended by the signal, never otherwise.
        EXPECT_TRUE(code == 0 || code == 128 + signal) << code;

        int changed = 0;
        for (int i = 0; i < paths.size(); ++i) {
            const QByteArray now = readFile(paths[i]);
            EXPECT_TRUE(now == before[i] || now == after[i])
                << paths[i].toStdString() << " has " << now.size() << " bytes";
            changed += now == after[i];
        }
        if (changed > 0 && changed < paths.size())
            ++caughtMidway;
        if (signal != SIGKILL && (changed > 0 || QFile::exists(logPath))) {
            // Settled: nothing pending was left, and the log tells what changed. (A signal that
            // came before the run began ended the program at once, and there is no log.)
            EXPECT_EQ(folderNames(site).filter(QRegularExpression("^\\.")), QStringList());
            const QStringList lines = logLines(logPath);
            EXPECT_EQ(lines.filter(QRegularExpression("^\\d+: ")).size(), changed);
            EXPECT_EQ(lines.value(lines.size() - 1),
                      QStringLiteral("Anzahl veränderter Dateien: %1").arg(changed));
        }

        // The next run finds every file and finishes the job, and nothing is left behind.
        EXPECT_EQ(replaceAll(), paths.size() - changed);
        for (int i = 0; i < paths.size(); ++i)
            EXPECT_EQ(readFile(paths[i]), after[i]) << paths[i].toStdString();
        EXPECT_EQ(folderNames(site).filter(QRegularExpression("^\\.")), QStringList());
    }
    // Otherwise the signals all came before or after the work, and nothing was shown.
    EXPECT_GE(caughtMidway, trials / 4);
}

namespace {

// Tells the parent of each swap, right before it happens, and of each moment after one.
class SteppingSwaps : public DiskCalls {
public:
    explicit SteppingSwaps(int progress) : progress_(progress) {}
    int exchange(int folder, const char* first, const char* second) override {
        test::tellStep(progress_);
        const int done = DiskCalls::exchange(folder, first, second);
        test::tellStep(progress_);
        return done;
    }

private:
    int progress_;
};

} // namespace

// SIGKILL at moments that follow the commit, swap by swap: a page gets its name only right before
// its own swap, so at most one named temporary file is left, whenever the kill comes; every page
// is wholly old or wholly new.
TEST(RunFaultTest, KilledInTheCommitLeavesAtMostOneNamedFile) {
    QTemporaryDir folder;
    const QString site = folder.filePath("site");
    ASSERT_TRUE(QDir(folder.path()).mkdir("site"));
    QStringList paths;
    for (int i = 0; i < 30; ++i) {
        paths << site + QStringLiteral("/%1.htm").arg(i, 2, 10, QLatin1Char('0'));
        writeFile(paths.back(), "<p>alt</p>");
    }
    std::mt19937 random(20261213);
    int atMost = 0;
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        for (const QString& path : paths)
            writeFile(path, "<p>alt</p>");
        test::SteppingChild child([&](int progress) {
            SteppingSwaps swaps(progress);
            const ScopedDiskCalls scoped(swaps);
            ApplicationLog log(folder.path() + "/");
            RecordingObserver observer;
            observer.entries = paths;
            const JournalStore journals(folder.path() + "/data/Journal");
            ReplaceRun run(log, observer, journals);
            run.run(observer.request("alt", "neu"));
            return 0;
        });
        ASSERT_TRUE(child.started());
        child.awaitSteps(std::uniform_int_distribution<int>(1, 2 * paths.size())(random));
        child.end(SIGKILL);
        const QStringList named = folderNames(site).filter(QRegularExpression("^\\."));
        EXPECT_LE(named.size(), 1) << named.join(' ').toStdString();
        atMost = std::max(atMost, static_cast<int>(named.size()));
        for (const QString& path : paths) {
            const QByteArray now = readFile(path);
            EXPECT_TRUE(now == "<p>alt</p>" || now == "<p>neu</p>") << path.toStdString();
        }
        // The next run's sweep takes what was left.
        ApplicationLog log(folder.path() + "/");
        RecordingObserver observer;
        observer.entries = paths;
        const JournalStore journals(folder.path() + "/data/Journal");
        ReplaceRun(log, observer, journals).run(observer.request("alt", "neu"));
        EXPECT_EQ(folderNames(site).filter(QRegularExpression("^\\.")), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, RunFaultSignalTest,
                         ::testing::Values(SIGKILL, SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// More files change than a batch holds, under a low limit of open files: every file is put in
// place, none fails for want of a file handle (the batch is committed whenever it is full).
TEST(RunFaultTest, ManyChangedFilesUnderALowOpenFileLimit) {
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        paths << folder.filePath(QStringLiteral("%1.htm").arg(i));
        writeFile(paths.back(), "<p>alt</p>");
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit few = {60, 60};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            ::_exit(kCannotStage);
        ApplicationLog log(folder.path() + "/");
        RecordingObserver observer;
        observer.entries = paths;
        const JournalStore journals(folder.path() + "/data/Journal");
        ReplaceRun run(log, observer, journals);
        const RunResult result = run.run(observer.request("alt", "neu"));
        ::_exit(observer.failures.empty() && result.changedFiles == 300 ? 0 : 1);
    }
    const int code = test::exitCodeOf(child);
    ASSERT_NE(code, kCannotStage);
    EXPECT_EQ(code, 0);
    for (const QString& path : paths)
        EXPECT_EQ(readFile(path), "<p>neu</p>") << path.toStdString();
}

// A file size limit (ulimit -f) makes a write that passes it fail with EFBIG: the file's own
// error, logged and offered, and the program lives on. The old file stays whole.
TEST(RunFaultTest, FileSizeLimit) {
    QTemporaryDir folder;
    const QString big = folder.filePath("gross.htm");
    const QString small = folder.filePath("klein.htm");
    writeFile(big, QByteArray(3000, 'a') + "alt");
    writeFile(small, "alt");
    const QString report = folder.filePath("report.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As the shell's ulimit leaves it: the signal at its default, which ends a process.
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(kCannotStage);
        ApplicationLog log(folder.path() + "/");
        RecordingObserver observer;
        observer.entries = {big, small};
        const JournalStore journals(folder.path() + "/data/Journal");
        ReplaceRun run(log, observer, journals);
        const RunResult result = run.run(observer.request("alt", QString(2000, 'n')));
        QStringList facts{QString::number(result.changedFiles)};
        for (const auto& failure : observer.failures)
            facts << failure.path + ": " + QString::fromStdString(failure.text);
        writeFile(report, facts.join('\n').toUtf8());
        ::_exit(0);
    }
    const int code = test::exitCodeOf(child);
    ASSERT_NE(code, kCannotStage);
    ASSERT_EQ(code, 0) << "ended by signal " << code - 128;
    EXPECT_EQ(QString::fromUtf8(readFile(report)).split('\n'),
              (QStringList{"1", big + ": Die Datei lässt sich nicht schreiben: Die Datei ist zu "
                                      "groß [27]"}));
    EXPECT_EQ(readFile(big), QByteArray(3000, 'a') + "alt");
    EXPECT_EQ(readFile(small), QByteArray(2000, 'n'));
}

} // namespace
} // namespace korvalin
