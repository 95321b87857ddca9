#include "run/ApplicationLog.h"

#include "common/AsNobody.h"
#include "common/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::readFile;

class ApplicationLogTest : public ::testing::Test {
protected:
    // A log that leaves the program folder goes below the user's data folder: here, never
    // into the real home.
    void SetUp() override {
        dataHomeBefore_ = qgetenv("XDG_DATA_HOME");
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
    }
    void TearDown() override {
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", dataHomeBefore_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString programFolder() const { return program_.path() + QLatin1Char('/'); }

    QTemporaryDir program_;
    QTemporaryDir elsewhere_;
    QTemporaryDir dataHome_;
    ApplicationLog log_{programFolder()};

private:
    QByteArray dataHomeBefore_;
    bool hadDataHome_ = false;
};

TEST_F(ApplicationLogTest, NamesTheFile) {
    const QString other = elsewhere_.filePath("andere.txt");
    const struct {
        const char* name;
        QString logFile;
        QString expected;
    } rows[] = {
        {"the default while unnamed", "", programFolder() + "Application.log"},
        {"a bare name is in the program folder", "Korvalin.txt", programFolder() + "Korvalin.txt"},
        {"a full path is used unchanged", other, other},
        {"a relative path with a separator is used unchanged", "logs/x.txt", "logs/x.txt"},
        {"a backslash is no separator here", "logs\\x.txt", programFolder() + "logs\\x.txt"},
        {"a name with blanks", "mein Log.txt", programFolder() + "mein Log.txt"},
    };
    for (const auto& row : rows) {
        ApplicationLog log(programFolder());
        log.WriteLog(QString(), row.logFile, true);
        EXPECT_EQ(log.LogFilePath(), row.expected) << row.name;
        // Later lines keep the name.
        log.WriteLog(QString(), QString(), true);
        EXPECT_EQ(log.LogFilePath(), row.expected) << row.name;
    }
    EXPECT_TRUE(ApplicationLog(programFolder()).LogFilePath().isEmpty());
    // Naming writes nothing.
    EXPECT_EQ(test::folderNames(program_.path()), QStringList());
    // A program folder the user can write keeps the log.
    EXPECT_EQ(test::folderNames(dataHome_.path()), QStringList());
}

TEST_F(ApplicationLogTest, AppendsLinesWithCrLf) {
    const QString path = programFolder() + "Korvalin.txt";
    test::writeFile(path, "alt\r\n");
    log_.WriteLog(QString(), "Korvalin.txt", true);
    log_.WriteLog("Grüße aus Köln");
    log_.WriteLog(QString()); // an empty line
    log_.WriteLog("Suche nach=''a'' & ''b''");
    EXPECT_EQ(readFile(path), "alt\r\nGr\xC3\xBC\xC3\x9F"
                              "e aus K\xC3\xB6ln\r\n\r\nSuche nach=''a'' & ''b''\r\n");
}

// A run's lines go through one opening of the file, and only while the run lasts: a log deleted
// in between, or named anew, or replaced once the run is over, gets the next line where its
// path leads.
TEST_F(ApplicationLogTest, KeptOpenForARunAndNoLonger) {
    const QString path = programFolder() + "Korvalin.txt";
    const QString moved = programFolder() + "Korvalin.alt";
    log_.WriteLog(QString(), "Korvalin.txt", true);
    {
        const ApplicationLog::KeptOpen kept(log_);
        log_.WriteLog("eins");
        // Moved by another program: the run's lines follow the file they began in.
        ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
        log_.WriteLog("zwei");
        EXPECT_EQ(readFile(moved), "eins\r\nzwei\r\n");
        EXPECT_TRUE(log_.deleteFile() || !QFileInfo::exists(path));
        log_.WriteLog("drei");
        EXPECT_EQ(readFile(path), "drei\r\n") << "deleted: the next line makes it again";
        const QString other = elsewhere_.filePath("anders.txt");
        log_.WriteLog("vier", other);
        EXPECT_EQ(readFile(other), "vier\r\n") << "named anew";
        log_.WriteLog("fünf", path);
        EXPECT_EQ(readFile(path), "drei\r\nf\xC3\xBCnf\r\n");
    }
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()), 0);
    log_.WriteLog("sechs");
    EXPECT_EQ(readFile(path), "sechs\r\n") << "after the run, each line opens the file by its path";
    EXPECT_EQ(readFile(moved), "drei\r\nf\xC3\xBCnf\r\n");
}

TEST_F(ApplicationLogTest, UnnamedWritesToTheDefaultInTheProgramFolder) {
    log_.WriteLog("eins");
    EXPECT_EQ(readFile(programFolder() + "Application.log"), "eins\r\n");
}

// A bare name belongs to the program folder, not to the current directory.
TEST_F(ApplicationLogTest, BareNameIgnoresTheCurrentDirectory) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere_.path()));
    log_.WriteLog("x", "bare.txt");
    QDir::setCurrent(before);
    EXPECT_EQ(readFile(programFolder() + "bare.txt"), "x\r\n");
    EXPECT_FALSE(QFile::exists(elsewhere_.filePath("bare.txt")));
}

// Nothing about the log is ever reported; a failed line leaves the log usable.
TEST_F(ApplicationLogTest, SwallowsEveryFailure) {
    ASSERT_TRUE(QDir(program_.path()).mkdir("ordner"));
    test::writeFile(program_.filePath("datei"), "");
    const struct {
        const char* name;
        QString path;
    } rows[] = {
        {"missing folder", program_.filePath("fehlt/log.txt")},
        {"a folder in its place", program_.filePath("ordner")},
        {"below a file", program_.filePath("datei/log.txt")},
    };
    for (const auto& row : rows) {
        ApplicationLog log(programFolder());
        log.WriteLog("Zeile", row.path);
        EXPECT_EQ(log.LogFilePath(), row.path) << row.name;
        log.WriteLog("gut", programFolder() + "gut.txt");
    }
    EXPECT_EQ(readFile(programFolder() + "gut.txt"), "gut\r\ngut\r\ngut\r\n");
    EXPECT_FALSE(QFile::exists(program_.filePath("fehlt")));
    EXPECT_EQ(readFile(program_.filePath("datei")), "");
}

// A FIFO in the log's place loses the line at once, as every log failure, whether or not a
// program reads from it; so does a device.
TEST_F(ApplicationLogTest, FifoOrDeviceInTheLogsPlaceLosesTheLine) {
    const QString fifo = program_.filePath("fifo.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = program_.filePath("geraet.txt");
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(device).constData()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5); // a log that blocks ends the child by SIGALRM
        ApplicationLog log(programFolder());
        log.WriteLog("Zeile", fifo);
        log.WriteLog("Zeile", device);
        // A reader at the other end does not make the FIFO a log either.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        log.WriteLog("Zeile", fifo);
        char byte;
        ::_exit(reader >= 0 && ::read(reader, &byte, 1) == 0 ? 0 : 1);
    }
    EXPECT_EQ(test::exitCodeOf(child), 0);
}

// In the user's data folder, where the log goes when the program folder is not writable, a
// link or another user's file in the log's place is never written through.
TEST_F(ApplicationLogTest, UsersFolderWritesOnlyTheUsersOwnFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another user's file needs root (CI runs as root)";
    const QString dataHome = dataHome_.filePath("share");
    const QString userFolder = dataHome + "/Korvalin/";
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    ASSERT_TRUE(QDir().mkpath(userFolder));
    const QString target = elsewhere_.filePath("fremd.txt");
    test::writeFile(target, "fremd\n");
    for (const QString& folder : {dataHome_.path(), dataHome, userFolder, elsewhere_.path()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(program_.path()).constData(), 0555), 0);
    const struct {
        const char* name;
        std::function<void(const QString& log)> plant;
    } rows[] = {
        {"a link to a file the user may write",
         [&](const QString& log) {
             (void)!::symlink(QFile::encodeName(target).constData(),
                              QFile::encodeName(log).constData());
         }},
        {"another user's file",
         [&](const QString& log) {
             test::writeFile(log, "");
             ::chmod(QFile::encodeName(log).constData(), 0666);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString log = userFolder + "Korvalin.txt";
        QFile::remove(log);
        row.plant(log);
        const int code = test::runAsNobody([&] {
            ApplicationLog nobodysLog(programFolder());
            nobodysLog.WriteLog("Zeile", "Korvalin.txt");
            return nobodysLog.LogFilePath() == log ? 0 : 1;
        });
        if (code == 100)
            GTEST_SKIP() << "cannot become nobody here";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(readFile(target), "fremd\n");
        EXPECT_EQ(readFile(log), row.name == rows[0].name ? "fremd\n" : "");
    }
    ::chmod(QFile::encodeName(program_.path()).constData(), 0700);
}

// A system-wide install: the program folder belongs to root. The log goes to the user's data
// folder, created with the first line, and deleting it there works like anywhere else.
TEST_F(ApplicationLogTest, ReadOnlyProgramFolderLogsInTheUsersDataFolder) {
    const QString other = elsewhere_.filePath("andere.txt");
    // Below a data folder that does not exist yet, in a folder the user nobody may write.
    const QString dataHome = dataHome_.filePath("home/.local/share");
    const QString userFolder = dataHome + "/Korvalin/";
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    ASSERT_EQ(::chmod(QFile::encodeName(dataHome_.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere_.path()).constData(), 0777), 0);
    // The user nobody must reach the program folder, but not write into it.
    ASSERT_EQ(::chmod(QFile::encodeName(program_.path()).constData(), 0555), 0);
    const struct {
        const char* name;
        QString logFile;
        QString expected;
    } rows[] = {
        {"a bare name", "Korvalin.txt", userFolder + "Korvalin.txt"},
        {"the default while unnamed", "", userFolder + "Application.log"},
        {"a full path is used unchanged", other, other},
    };
    // The child cannot report through gtest: it names the first row that went wrong.
    const int code = test::runAsNobody([&] {
        for (int i = 0; i < int(std::size(rows)); ++i) {
            ApplicationLog log(programFolder());
            log.WriteLog(QString(), rows[i].logFile, true);
            if (log.LogFilePath() != rows[i].expected)
                return 10 + i;
            // Naming creates nothing.
            if (QFileInfo::exists(userFolder))
                return 20 + i;
        }
        ApplicationLog log(programFolder());
        log.WriteLog("eins", "Korvalin.txt");
        log.WriteLog("zwei");
        if (readFile(log.LogFilePath()) != "eins\r\nzwei\r\n")
            return 30;
        if (!log.deleteFile() || QFileInfo::exists(log.LogFilePath()))
            return 31;
        log.WriteLog("drei");
        ApplicationLog full(programFolder());
        full.WriteLog("voll", other);
        return 0;
    });
    ::chmod(QFile::encodeName(program_.path()).constData(), 0700);
    ASSERT_EQ(code, 0) << "10 + row: named elsewhere; 20 + row: naming made the folder; "
                          "30: not written; 31: not deleted";
    EXPECT_EQ(test::folderNames(program_.path()), QStringList());
    EXPECT_EQ(readFile(userFolder + "Korvalin.txt"), "drei\r\n");
    EXPECT_EQ(test::folderNames(userFolder), QStringList{"Korvalin.txt"});
    EXPECT_EQ(readFile(other), "voll\r\n");
    // The folders it made are the user's own.
    for (const QString& folder : {dataHome_.filePath("home"), dataHome, userFolder})
        EXPECT_EQ(test::statOf(folder).st_mode & 07777, 0700u) << qPrintable(folder);
}

// An installed program writes nothing beside itself, even where its user may write the program
// folder (root, the owner of the install): the log is the user's own, and a purge of the
// package finds nothing of ours.
TEST_F(ApplicationLogTest, InstalledProgramFolderLogsInTheUsersDataFolder) {
    const QString installed = program_.filePath("lib/korvalin") + '/';
    ASSERT_TRUE(QDir().mkpath(installed));
    ApplicationLog log(installed);
    log.WriteLog("eins", "Korvalin.txt");
    EXPECT_EQ(log.LogFilePath(), dataHome_.path() + "/Korvalin/Korvalin.txt");
    EXPECT_EQ(readFile(log.LogFilePath()), "eins\r\n");
    EXPECT_EQ(test::folderNames(installed), QStringList());
}

// The place is decided when the log is named: a log named in a writable program folder stays
// there, and a line that cannot be written there is lost as before.
TEST_F(ApplicationLogTest, PlaceIsDecidedWhenTheLogIsNamed) {
    log_.WriteLog(QString(), "Korvalin.txt", true);
    ASSERT_EQ(::chmod(QFile::encodeName(program_.path()).constData(), 0555), 0);
    const int code = test::runAsNobody([this] {
        log_.WriteLog("Zeile");
        return log_.LogFilePath() == programFolder() + "Korvalin.txt" ? 0 : 1;
    });
    ::chmod(QFile::encodeName(program_.path()).constData(), 0700);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::folderNames(program_.path()), QStringList());
    EXPECT_EQ(test::folderNames(dataHome_.path()), QStringList());
}

TEST_F(ApplicationLogTest, DeletesTheFile) {
    log_.WriteLog("eins", "Korvalin.txt");
    const QString path = log_.LogFilePath();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    EXPECT_TRUE(log_.deleteFile()); // read-only goes as well
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(log_.deleteFile()); // nothing left to delete
    // The name stays; the next line starts the file again.
    log_.WriteLog("zwei");
    EXPECT_EQ(readFile(path), "zwei\r\n");

    ASSERT_TRUE(QDir(program_.path()).mkdir("ordner"));
    log_.WriteLog(QString(), "ordner", true);
    EXPECT_FALSE(log_.deleteFile());
    EXPECT_TRUE(QFileInfo(program_.filePath("ordner")).isDir());
    EXPECT_FALSE(ApplicationLog(programFolder()).deleteFile()); // never named
}

} // namespace
} // namespace korvalin
