#include "disk/FileRewriter.h"
#include "disk/TemporaryFiles.h"

#include "common/AsNobody.h"
#include "common/FileSizeLimit.h"
#include "common/Files.h"
#include "common/RecordingDiskCalls.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::readFile;
using test::statOf;
using test::writeFile;

// A file as a run holds it while the rules read it: pinned through its folder and open.
class OpenSource {
public:
    ~OpenSource() { close(); }
    // Pins and opens the file at `path`; false when it cannot.
    bool open(const QString& path) {
        close();
        if (pinFile(QFile::encodeName(path).toStdString(), {}, file))
            return false;
        fd = ::openat(file.folder->fd(), file.name.c_str(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && ::fstat(fd, &info) == 0;
    }
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Of the content as the rules would read it, for the check after the swap.
    std::uint64_t checksum() const { return checksumOf(fd).value_or(0); }
    PinnedFile file;
    int fd = -1;
    struct stat info {};
};

class FileRewriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }

    // Begins the file in `rewriter` as a run does, once it is open for reading.
    void start(const QString& file, FileRewriter& rewriter) {
        ASSERT_TRUE(source_.open(file)) << file.toStdString();
        rewriter.begin(source_.file, source_.fd, source_.info, {file.toStdString()});
    }
    void start(const QString& file) { start(file, rewriter_); }
    // Begins, writes and finishes one file.
    void pend(const QString& file, const QByteArray& content, FileRewriter& rewriter) {
        start(file, rewriter);
        ASSERT_TRUE(rewriter.write(content.toStdString()));
        ASSERT_FALSE(rewriter.finish(source_.checksum()));
    }
    void pend(const QString& file, const QByteArray& content) { pend(file, content, rewriter_); }
    // Commits the batch; the report of each file, "" for none.
    std::vector<std::string> commit() {
        std::vector<std::string> reports;
        rewriter_.commit([&](const FileRewriter::Committed& file) {
            const std::optional<FileError>& error = file.error;
            reports.push_back(error ? error->text() : "");
            return true;
        });
        return reports;
    }

    // Rewrites one file with `content` in chunks, as a rule does, and puts it in place.
    std::optional<FileError> rewrite(const QString& file, const QByteArray& content) {
        if (!source_.open(file))
            return FileError{"cannot open", 0};
        rewriter_.begin(source_.file, source_.fd, source_.info, {file.toStdString()});
        for (qsizetype at = 0; at < content.size(); at += 7) {
            if (!rewriter_.write(
                    std::string_view(content.constData(), content.size()).substr(at, 7)))
                return rewriter_.failure();
        }
        if (auto error = rewriter_.finish(source_.checksum()))
            return error;
        std::optional<FileError> committed;
        rewriter_.commit([&](const FileRewriter::Committed& file) {
            const std::optional<FileError>& error = file.error;
            committed = error;
            return true;
        });
        return committed;
    }

    QTemporaryDir folder_;
    OpenSource source_;
    FileRewriter rewriter_;
};

TEST_F(FileRewriterTest, ReplacesTheFileOnlyWhenCommitted) {
    writeFile(path("a.htm"), "alt");
    start(path("a.htm"));
    ASSERT_TRUE(rewriter_.write("neu "));
    ASSERT_TRUE(rewriter_.write("und ganz"));
    ASSERT_FALSE(rewriter_.finish(source_.checksum()));
    // Pending: the old file is whole, and the new content waits without a name, so that
    // nothing of it can be left behind.
    EXPECT_EQ(readFile(path("a.htm")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    EXPECT_EQ(rewriter_.pendingFiles(), 1u);

    std::vector<std::string> reported;
    rewriter_.commit([&](const FileRewriter::Committed& file) {
        EXPECT_FALSE(file.error);
        reported.push_back(file.label.text);
        return true;
    });
    EXPECT_EQ(reported, std::vector<std::string>{path("a.htm").toStdString()});
    EXPECT_EQ(readFile(path("a.htm")), "neu und ganz");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
}

// A file that stays as it is costs nothing: no temporary file, the old one untouched.
TEST_F(FileRewriterTest, UnchangedFileIsNotTouched) {
    writeFile(path("a.htm"), "alt");
    const struct stat before = statOf(path("a.htm"));
    start(path("a.htm"));
    EXPECT_TRUE(rewriter_.write(""));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    rewriter_.discard();
    const struct stat after = statOf(path("a.htm"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

TEST_F(FileRewriterTest, DiscardKeepsTheOldFile) {
    writeFile(path("a.htm"), "alt");
    start(path("a.htm"));
    ASSERT_TRUE(rewriter_.write("halb"));
    rewriter_.discard();
    EXPECT_EQ(readFile(path("a.htm")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    // So does starting the next file before finishing this one.
    start(path("a.htm"));
    ASSERT_TRUE(rewriter_.write("halb"));
    start(path("a.htm"));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

// The whole text replaced by nothing: the file becomes empty, though nothing was written.
TEST_F(FileRewriterTest, EmptyNewContent) {
    writeFile(path("a.htm"), "weg");
    EXPECT_FALSE(rewrite(path("a.htm"), ""));
    EXPECT_EQ(readFile(path("a.htm")), "");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

// Permission bits are kept, with write permission for the owner added.
TEST_F(FileRewriterTest, KeepsPermissionsAndAddsOwnerWrite) {
    const struct {
        mode_t before, after;
    } rows[] = {{0444, 0644}, {0400, 0600}, {0640, 0640}, {0755, 0755},
                {0570, 0770}, {0604, 0604}, {0000, 0200}, {02775, 02775}};
    for (const auto& row : rows) {
        const QString file = path(QStringLiteral("m%1.htm").arg(row.before, 0, 8));
        writeFile(file, "alt");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), row.before), 0);
        EXPECT_FALSE(rewrite(file, "neu"));
        EXPECT_EQ(statOf(file).st_mode & 07777, row.after) << std::oct << row.before;
        EXPECT_EQ(readFile(file), "neu");
    }
}

TEST_F(FileRewriterTest, KeepsTheOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString file = path("fremd.htm");
    writeFile(file, "alt");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), test::kNobody, test::kNobody), 0);
    EXPECT_FALSE(rewrite(file, "neu"));
    EXPECT_EQ(statOf(file).st_uid, test::kNobody);
    EXPECT_EQ(statOf(file).st_gid, test::kNobody);
}

// A symbolic link stays a link; its target gets the new content.
TEST_F(FileRewriterTest, SymbolicLinksStayLinks) {
    ASSERT_TRUE(QDir(folder_.path()).mkpath("ziel/tief"));
    writeFile(path("ziel/tief/t.htm"), "alt");
    const struct {
        const char* link;
        const char* pointsTo;
    } links[] = {
        {"relativ.htm", "ziel/tief/t.htm"},
        {"absolut.htm", nullptr}, // the target's full path
        {"kette.htm", "relativ.htm"},
    };
    int round = 0;
    char link[4096];
    for (const auto& row : links) {
        const QByteArray target =
            row.pointsTo ? QByteArray(row.pointsTo) : QFile::encodeName(path("ziel/tief/t.htm"));
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path(row.link)).constData()), 0);
        const QByteArray content = "neu " + QByteArray::number(++round);
        EXPECT_FALSE(rewrite(path(row.link), content)) << row.link;
        EXPECT_TRUE(S_ISLNK(statOf(path(row.link)).st_mode)) << row.link;
        EXPECT_EQ(::readlink(QFile::encodeName(path(row.link)).constData(), link, sizeof link),
                  target.size())
            << row.link;
        EXPECT_EQ(QByteArray(link, target.size()), target) << row.link;
        EXPECT_EQ(readFile(path("ziel/tief/t.htm")), content) << row.link;
    }
    EXPECT_EQ(folderNames(path("ziel/tief")), QStringList{"t.htm"});
    EXPECT_EQ(folderNames(folder_.path()),
              (QStringList{"absolut.htm", "kette.htm", "relativ.htm", "ziel"}));
}

// A name for the new content (given at the commit, or from the start where the file system has
// no unnamed files) is shortened so that it stays within the file system's limit.
TEST_F(FileRewriterTest, LongestNames) {
    // 255 bytes, with two-byte characters where the shortened name ends.
    const QString name = QString(201, QLatin1Char('a')) + QString(24, QChar(0xFC)) + ".htm" +
                         QString(2, QLatin1Char('b'));
    const QByteArray encoded = QFile::encodeName(name);
    ASSERT_EQ(encoded.size(), 255);
    const std::string temporary = temporaryName(encoded.toStdString());
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_TRUE(isTemporaryName(temporary));
    const QString shown = QString::fromStdString(temporary);
    EXPECT_TRUE(shown.startsWith("." + QString(201, QLatin1Char('a')) + QChar(0xFC)));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));

    writeFile(path(name), "alt");
    EXPECT_FALSE(rewrite(path(name), "neu"));
    EXPECT_EQ(readFile(path(name)), "neu");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{name});
}

TEST_F(FileRewriterTest, FolderWithoutWritePermission) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("zu"));
    const QString file = path("zu/a.htm");
    writeFile(file, "alt");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("zu")).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
    // The file itself is writable for everybody; the folder is not.
    const int code = test::runAsNobody([&] {
        if (!source_.open(file))
            return 4;
        rewriter_.begin(source_.file, source_.fd, source_.info, {file.toStdString()});
        if (rewriter_.write("neu"))
            return 1;
        const FileError error = rewriter_.failure();
        if (error.text() != "Im Ordner der Datei lässt sich keine Datei anlegen: Zugriff "
                            "verweigert [13]")
            return 2;
        const std::optional<FileError> finished = rewriter_.finish(source_.checksum());
        return finished && finished->number == EACCES ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(file), "alt");
    EXPECT_EQ(folderNames(path("zu")), QStringList{"a.htm"});
}

// A write that fails part-way (here: the file size limit) leaves the old file whole.
TEST_F(FileRewriterTest, WriteFailingPartWay) {
    writeFile(path("a.htm"), QByteArray(3000, 'a'));
    test::FileSizeLimit limit;
    ASSERT_TRUE(limit.set(4096));
    start(path("a.htm"));
    const QByteArray content(3000, 'b');
    bool written = true;
    for (int i = 0; i < 3 && written; ++i)
        written = rewriter_.write(content.toStdString());
    const std::optional<FileError> error = rewriter_.finish(source_.checksum());
    limit.lift();

    EXPECT_FALSE(written);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Die Datei lässt sich nicht schreiben: Die Datei ist zu groß [27]");
    EXPECT_EQ(readFile(path("a.htm")), QByteArray(3000, 'a'));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
}

TEST_F(FileRewriterTest, BatchLimits) {
    for (const char* name : {"a", "b", "c"})
        writeFile(path(name), "alt");
    FileRewriter byCount({2, 1000});
    FileRewriter bySize({100, 10});
    for (const char* name : {"a", "b"}) {
        for (FileRewriter* rewriter : {&byCount, &bySize}) {
            EXPECT_FALSE(rewriter->batchFull()) << name;
            pend(path(name), "12345", *rewriter);
        }
    }
    EXPECT_TRUE(byCount.batchFull());
    EXPECT_TRUE(bySize.batchFull());
    bySize.commit([](const FileRewriter::Committed&) { return true; });
    EXPECT_FALSE(bySize.batchFull());
}

// A report that says stop after a failure throws the rest of the batch away; abandon() throws
// all of it away.
TEST_F(FileRewriterTest, StopAndAbandonKeepTheOldFiles) {
    for (const char* name : {"a", "b", "c", "d"})
        writeFile(path(name), "alt");
    for (const char* name : {"a", "b", "c"})
        pend(path(name), "neu");
    writeFile(path("b"), "ALT!"); // b changes meanwhile and fails
    std::vector<std::string> reports;
    rewriter_.commit([&](const FileRewriter::Committed& file) {
        const std::optional<FileError>& error = file.error;
        reports.push_back(error ? error->text() : "");
        return !error;
    });
    EXPECT_EQ(reports,
              (std::vector<std::string>{"", "Die Datei wurde während des Lesens verändert [5]"}));
    EXPECT_EQ(readFile(path("a")), "neu");
    EXPECT_EQ(readFile(path("b")), "ALT!");
    EXPECT_EQ(readFile(path("c")), "alt");

    for (const char* name : {"c", "d"})
        pend(path(name), "neu");
    start(path("a"));
    ASSERT_TRUE(rewriter_.write("ganz neu")); // in progress
    rewriter_.abandon();
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
    EXPECT_EQ(readFile(path("a")), "neu");
    EXPECT_EQ(readFile(path("c")), "alt");
    EXPECT_EQ(readFile(path("d")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), (QStringList{"a", "b", "c", "d"}));
}

// A file that cannot be put in place is reported with its error; the others still are.
TEST_F(FileRewriterTest, CommitReportsAFileThatCannotBeReplaced) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("zu"));
    writeFile(path("zu/a"), "alt");
    writeFile(path("b"), "alt");
    for (const char* name : {"", "zu", "zu/a", "b"})
        ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), test::kNobody, test::kNobody),
                  0);
    const test::ChildReport report = test::runAsNobodyReporting([&](QByteArray& out) {
        FileRewriter rewriter;
        pend(path("zu/a"), "neu", rewriter);
        pend(path("b"), "neu", rewriter);
        // Meanwhile the folder of a may no longer be written.
        ::chmod(QFile::encodeName(path("zu")).constData(), 0555);
        rewriter.commit([&](const FileRewriter::Committed& file) {
            const std::optional<FileError>& error = file.error;
            out += QByteArray::fromStdString(error ? error->text() : "") + "\n";
            return true;
        });
        out += readFile(path("zu/a")) + " " + readFile(path("b"));
        return 0;
    });
    ASSERT_EQ(report.code, 0);
    EXPECT_EQ(report.output.toStdString(),
              "Die Datei lässt sich nicht ersetzen: Zugriff verweigert [13]\n"
              "\n"
              "alt neu");
    EXPECT_EQ(folderNames(path("zu")), QStringList{"a"});
}

// Between the read and the commit another program changes the file: whatever it did stays,
// the new content is thrown away, and the file fails as changed while read. Nothing is left.
TEST_F(FileRewriterTest, ChangedBetweenReadAndCommit) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("anders"));
    writeFile(path("anders/fremd.htm"), "fremd");
    const QByteArray other = QFile::encodeName(path("anders/fremd.htm"));
    // An older time stamp, so that a change shows even within one clock tick.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    const struct {
        const char* name;
        std::function<void(const QByteArray& page)> change;
        QByteArray left; // what the page holds after the commit
    } rows[] = {
        {"saved by an editor (new file renamed over it)",
         [](const QByteArray& page) {
             test::writeFile(QString::fromUtf8(page + ".sik"), "vom Editor");
             ::rename(page + ".sik", page);
         },
         "vom Editor"},
        {"written in place", [](const QByteArray& page) { test::writeFile(page, "in place!"); },
         "in place!"},
        {"same size, modification time put back",
         [&](const QByteArray& page) {
             test::writeFile(page, "ALT");
             ::utimensat(AT_FDCWD, page.constData(), past, 0);
         },
         "ALT"},
        {"deleted", [](const QByteArray& page) { ::unlink(page.constData()); }, "<missing>"},
        {"replaced by a link to another file",
         [&](const QByteArray& page) {
             ::unlink(page.constData());
             (void)!::symlink(other.constData(), page.constData());
         },
         "fremd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray page = QFile::encodeName(path("seite.htm"));
        ::unlink(page.constData());
        writeFile(path("seite.htm"), "alt");
        ASSERT_EQ(::utimensat(AT_FDCWD, page.constData(), past, 0), 0);
        pend(path("seite.htm"), "neu");
        row.change(page);
        EXPECT_EQ(commit(),
                  std::vector<std::string>{"Die Datei wurde während des Lesens verändert [5]"});
        EXPECT_EQ(readFile(path("seite.htm")), row.left);
        EXPECT_EQ(readFile(path("anders/fremd.htm")), "fremd");
        EXPECT_EQ(folderNames(folder_.path()).filter(QRegularExpression("^\\.")), QStringList());
    }
}

// Another program changes the file in the very moment between the last check and the swap: the
// file that went out is swapped back, the other program's change stays, the file fails as changed
// while read, and no temporary file is left. A write of the same size with its time put back
// leaves nothing but the content to tell.
TEST_F(FileRewriterTest, ChangedBetweenTheLastCheckAndTheSwap) {
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    const struct {
        const char* name;
        std::function<void(const QByteArray& page)> change;
        QByteArray left;
    } rows[] = {
        {"same size, modification time put back",
         [&](const QByteArray& page) {
             test::writeFile(page, "ALT");
             ::utimensat(AT_FDCWD, page.constData(), past, 0);
         },
         "ALT"},
        {"written in place", [](const QByteArray& page) { test::writeFile(page, "in place!"); },
         "in place!"},
        {"saved by an editor (new file renamed over it)",
         [](const QByteArray& page) {
             test::writeFile(QString::fromUtf8(page + ".sik"), "vom Editor");
             ::rename(page + ".sik", page);
         },
         "vom Editor"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray page = QFile::encodeName(path("seite.htm"));
        writeFile(path("seite.htm"), "alt");
        ASSERT_EQ(::utimensat(AT_FDCWD, page.constData(), past, 0), 0);
        pend(path("seite.htm"), "neu");
        test::RecordingDiskCalls calls;
        int exchanges = 0;
        calls.beforeExchange = [&](int, const char* name) {
            if (std::string_view(name) == "seite.htm" && exchanges++ == 0)
                row.change(page);
        };
        const ScopedDiskCalls scoped(calls);
        EXPECT_EQ(commit(),
                  std::vector<std::string>{"Die Datei wurde während des Lesens verändert [5]"});
        EXPECT_EQ(exchanges, 2); // in, and back
        EXPECT_EQ(readFile(path("seite.htm")), row.left);
        EXPECT_EQ(folderNames(folder_.path()), QStringList{"seite.htm"});
    }
}

// Each new file's data is on the disk before it takes its name, and its folder is synced after
// the swap and before the file is reported; either by syncing each file and folder, or, where
// the file system's journal writes data before the names that point to it, by writing the data
// and one sync of a folder per file system that commits every rename of the batch.
TEST_F(FileRewriterTest, DataOnTheDiskBeforeTheName) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("unter"));
    for (const bool journalKeepsOrder : {false, true}) {
        SCOPED_TRACE(journalKeepsOrder ? "a journal that keeps order" : "each file synced");
        test::RecordingDiskCalls calls;
        calls.keepsOrderAnswer = journalKeepsOrder;
        const ScopedDiskCalls scoped(calls);
        FileRewriter rewriter;
        const QStringList files{path("a.htm"), path("unter/b.htm"), path("c.htm")};
        for (const QString& file : files) {
            writeFile(file, "alt");
            pend(file, "neu", rewriter);
        }
        std::vector<int> reported;
        rewriter.commit([&](const FileRewriter::Committed& file) {
            EXPECT_FALSE(file.error);
            reported.push_back(static_cast<int>(calls.calls.size()));
            return true;
        });
        ASSERT_EQ(reported.size(), 3u);
        const auto dataKind = journalKeepsOrder ? test::RecordingDiskCalls::Kind::WriteBack
                                                : test::RecordingDiskCalls::Kind::Data;
        int lastSwap = -1;
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            const FileIdentity placed = identityOf(statOf(file));
            const int data = calls.first(dataKind, placed);
            const int swap = calls.first(test::RecordingDiskCalls::Kind::Swapped, placed);
            ASSERT_GE(data, 0);
            EXPECT_LT(data, swap);
            lastSwap = std::max(lastSwap, swap);
            const FileIdentity folder = identityOf(statOf(QFileInfo(file).path()));
            const int synced = calls.first(test::RecordingDiskCalls::Kind::Folder, folder);
            if (!journalKeepsOrder) {
                EXPECT_GT(synced, swap);
                EXPECT_LE(synced, reported.front());
            }
        }
        if (journalKeepsOrder) {
            // One folder's sync, after the last swap, commits them all.
            int folderSyncs = 0, at = -1;
            for (std::size_t i = 0; i < calls.calls.size(); ++i) {
                if (calls.calls[i].kind == test::RecordingDiskCalls::Kind::Folder) {
                    ++folderSyncs;
                    at = static_cast<int>(i);
                }
            }
            EXPECT_EQ(folderSyncs, 1);
            EXPECT_GT(at, lastSwap);
            EXPECT_LE(at, reported.front());
        }
        for (const QString& file : files)
            EXPECT_EQ(readFile(file), "neu");
    }
}

// The folder of a file being rewritten is renamed and a link to another folder takes its
// name: the new content still lands on the file that was read, never on the other folder's.
TEST_F(FileRewriterTest, FolderSwappedForALink) {
    for (const char* folder : {"site", "site/sub", "private"})
        ASSERT_TRUE(QDir(folder_.path()).mkdir(folder));
    writeFile(path("site/sub/big.htm"), "alt");
    writeFile(path("private/big.htm"), "geheim");
    start(path("site/sub/big.htm"));
    ASSERT_TRUE(rewriter_.write("neu"));
    ASSERT_TRUE(QDir(folder_.path()).rename("site/sub", "site/sub.alt"));
    ASSERT_EQ(::symlink("../private", QFile::encodeName(path("site/sub")).constData()), 0);
    ASSERT_FALSE(rewriter_.finish(source_.checksum()));
    EXPECT_EQ(commit(), std::vector<std::string>{""});
    EXPECT_EQ(readFile(path("private/big.htm")), "geheim");
    EXPECT_EQ(readFile(path("site/sub.alt/big.htm")), "neu");
}

// A program that holds an exclusive lock on the file is writing it: the file is left to it.
TEST_F(FileRewriterTest, FileLockedByAnotherProgram) {
    writeFile(path("a.htm"), "alt");
    pend(path("a.htm"), "neu");
    const int other = ::open(QFile::encodeName(path("a.htm")).constData(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(commit(), std::vector<std::string>{
                            "Die Datei wird gerade von einem anderen Programm bearbeitet [11]"});
    ::close(other);
    EXPECT_EQ(readFile(path("a.htm")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

// A killed program's temporary files are removed when a run next writes in their folder;
// those that a living process still holds stay, and so does everything else.
TEST_F(FileRewriterTest, RemovesLeftoversThatNobodyHolds) {
    writeFile(path("a.htm"), "alt");
    // A visible name that ends as a temporary's does is the user's.
    const QStringList keep = {"a.htm",
                              ".a.htm.korvalin-kurz",
                              ".htaccess",
                              ".b.htm.korvalin-Gehal1",
                              ".ordner.korvalin-Ordne1",
                              "bericht.korvalin-Archiv"};
    writeFile(path(".a.htm.korvalin-Xy12Zq"), "Rest");
    writeFile(path("bericht.korvalin-Archiv"), "Bericht");
    writeFile(path(".b.htm.korvalin-Gehal1"), "gehalten");
    writeFile(path(".a.htm.korvalin-kurz"), "kein Rest");
    writeFile(path(".htaccess"), "Deny from all");
    ASSERT_TRUE(QDir(folder_.path()).mkdir(".ordner.korvalin-Ordne1"));
    // A living process holds one of them.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd =
            ::open(QFile::encodeName(path(".b.htm.korvalin-Gehal1")).constData(), O_RDONLY);
        const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '+' : '-';
        (void)!::write(ready[1], &done, 1);
        char wait;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, '+');
    start(path("a.htm"));
    EXPECT_EQ(folderNames(folder_.path()), [&] {
        QStringList sorted = keep;
        sorted.sort();
        return sorted;
    }());
    (void)!::write(release[1], "x", 1);
    ASSERT_EQ(test::exitCodeOf(holder), 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

namespace {

// An access ACL as the kernel keeps it in "system.posix_acl_access": the owner, one named
// user, the group, the mask and the others.
QByteArray accessAcl(uid_t user) {
    QByteArray acl;
    auto add16 = [&](quint16 v) { acl.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto add32 = [&](quint32 v) { add16(quint16(v & 0xFFFF)), add16(quint16(v >> 16)); };
    add32(2); // version
    const struct {
        quint16 tag, perm;
        quint32 id;
    } entries[] = {{0x01, 6, quint32(-1)},
                   {0x02, 4, user},
                   {0x04, 4, quint32(-1)},
                   {0x10, 4, quint32(-1)},
                   {0x20, 4, quint32(-1)}};
    for (const auto& entry : entries) {
        add16(entry.tag);
        add16(entry.perm);
        add32(entry.id);
    }
    return acl;
}

QByteArray attribute(const QString& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("<none>") : QByteArray(value, int(size));
}

} // namespace

// Extended attributes and the ACL of a rewritten file stay; a folder's default ACL does not
// give a file one that it did not have.
TEST_F(FileRewriterTest, KeepsExtendedAttributesAndAcl) {
    writeFile(path("a.htm"), "alt");
    const QByteArray a = QFile::encodeName(path("a.htm"));
    if (::setxattr(a.constData(), "user.herkunft", "Redaktion", 9, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    const QByteArray acl = accessAcl(test::kNobody);
    if (::setxattr(a.constData(), "system.posix_acl_access", acl.constData(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    const mode_t modeWithAcl = statOf(path("a.htm")).st_mode & 07777;

    ASSERT_TRUE(QDir(folder_.path()).mkdir("vorgabe"));
    const QByteArray folder = QFile::encodeName(path("vorgabe"));
    ASSERT_EQ(
        ::setxattr(folder.constData(), "system.posix_acl_default", acl.constData(), acl.size(), 0),
        0);
    writeFile(path("vorgabe/b.htm"), "alt");
    const QByteArray b = QFile::encodeName(path("vorgabe/b.htm"));
    ::removexattr(b.constData(), "system.posix_acl_access"); // a file from elsewhere
    ASSERT_EQ(::chmod(b.constData(), 0644), 0);

    EXPECT_FALSE(rewrite(path("a.htm"), "neu"));
    EXPECT_FALSE(rewrite(path("vorgabe/b.htm"), "neu"));
    EXPECT_EQ(readFile(path("a.htm")), "neu");
    EXPECT_EQ(attribute(path("a.htm"), "user.herkunft"), "Redaktion");
    EXPECT_EQ(attribute(path("a.htm"), "system.posix_acl_access"), acl);
    EXPECT_EQ(statOf(path("a.htm")).st_mode & 07777, modeWithAcl | S_IWUSR);
    EXPECT_EQ(attribute(path("vorgabe/b.htm"), "system.posix_acl_access"), "<none>");
    EXPECT_EQ(statOf(path("vorgabe/b.htm")).st_mode & 07777, 0644u);
}

} // namespace
} // namespace korvalin
