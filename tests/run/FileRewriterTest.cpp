/*
 * Tests FileRewriter, which rewrites files by writing new content to a hidden file beside each one
 * and puts them in place only on commit. A file goes through begin, any number of write calls and
 * finish; finished files wait in a batch until commit calls a report callback for each of them, or
 * until discard or abandon drops them. The fixture's rewrite helper drives that whole sequence for
 * one file, in 7-byte chunks. The tests check that the old file stays whole on every failure or
 * stop, and that permissions, owner and symbolic links survive a replacement.
 */
#include "run/FileRewriter.h"

#include "common/AsNobody.h"
#include "common/FileSizeLimit.h"
#include "common/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::readFile;
using test::statOf;
using test::writeFile;

// Each test gets a fresh temporary folder and a FileRewriter built with its default batch limits.
class FileRewriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }
    // The rewriter takes paths as bytes in the file system's encoding, so a non-ASCII name reaches
    // it as the same bytes the file was written under.
    static std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

    // Rewrites one file with `content` in chunks, as a rule does, and puts it in place.
    std::optional<FileError> rewrite(const QString& file, const QByteArray& content) {
        rewriter_.begin(bytes(file));
        // Chunks of 7 bytes, as a rule would write them: 10 bytes go as 7 then 3, since substr
        // clamps the last chunk. Empty content makes no write call at all, yet finish and commit
        // still run.
        for (qsizetype at = 0; at < content.size(); at += 7) {
            // A failed write returns failure() at once, and neither finish nor commit is called.
            if (!rewriter_.write(
                    std::string_view(content.constData(), content.size()).substr(at, 7)))
                return rewriter_.failure();
        }
        if (auto error = rewriter_.finish())
            return error;
        std::optional<FileError> committed;
        // Only this one file is pending, so the callback runs once and `committed` holds that
        // file's error; returning true lets commit go on.
        rewriter_.commit([&](std::size_t, const std::optional<FileError>& error) {
            committed = error;
            return true;
        });
        return committed;
    }

    QTemporaryDir folder_;
    FileRewriter rewriter_;
};

TEST_F(FileRewriterTest, ReplacesTheFileOnlyWhenCommitted) {
    writeFile(path("a.htm"), "alt");
    rewriter_.begin(bytes(path("a.htm")));
    ASSERT_TRUE(rewriter_.write("neu "));
    ASSERT_TRUE(rewriter_.write("und ganz"));
    // finish returns no error on success, and the file joins the batch.
    ASSERT_FALSE(rewriter_.finish());
    // Pending: the old file is whole, the new content waits under a hidden name beside it.
    EXPECT_EQ(readFile(path("a.htm")), "alt");
    // Two names: the untouched original and the waiting content, whose name begins with a dot and
    // is expected first in the listing.
    const QStringList waiting = folderNames(folder_.path());
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_TRUE(waiting[0].startsWith(".a.htm.korvalin-")) << waiting[0].toStdString();
    EXPECT_EQ(rewriter_.pendingFiles(), 1u);

    std::vector<std::size_t> reported;
    rewriter_.commit([&](std::size_t index, const std::optional<FileError>& error) {
        EXPECT_FALSE(error);
        reported.push_back(index);
        return true;
    });
    // The index is the file's position in the batch, 0 for the first.
    EXPECT_EQ(reported, std::vector<std::size_t>{0});
    EXPECT_EQ(readFile(path("a.htm")), "neu und ganz");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
}

// A file that stays as it is costs nothing: no temporary file, the old one untouched.
TEST_F(FileRewriterTest, UnchangedFileIsNotTouched) {
    writeFile(path("a.htm"), "alt");
    const struct stat before = statOf(path("a.htm"));
    rewriter_.begin(bytes(path("a.htm")));
    // An empty write creates no temporary file.
    EXPECT_TRUE(rewriter_.write(""));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    rewriter_.discard();
    const struct stat after = statOf(path("a.htm"));
    // Same inode and same nanosecond mtime: the file was neither replaced nor written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

TEST_F(FileRewriterTest, DiscardKeepsTheOldFile) {
    writeFile(path("a.htm"), "alt");
    rewriter_.begin(bytes(path("a.htm")));
    ASSERT_TRUE(rewriter_.write("halb"));
    rewriter_.discard();
    EXPECT_EQ(readFile(path("a.htm")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    // So does starting the next file before finishing this one.
    rewriter_.begin(bytes(path("a.htm")));
    ASSERT_TRUE(rewriter_.write("halb"));
    // Beginning again while a file is in progress drops the unfinished one and its temporary file.
    rewriter_.begin(bytes(path("a.htm")));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
}

// The whole text replaced by nothing: the file becomes empty, though nothing was written.
TEST_F(FileRewriterTest, EmptyNewContent) {
    writeFile(path("a.htm"), "weg");
    // rewrite makes no write call here; finish and commit still leave the file empty.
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
        // The name carries the old mode in octal, such as m444.htm, so each row has a file of its
        // own.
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
    // Giving the file to another user needs root, hence the skip above.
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
        // Each round writes a different content, "neu 1", "neu 2" and so on, so that the target's
        // check proves this round's rewrite reached it.
        const QByteArray content = "neu " + QByteArray::number(++round);
        EXPECT_FALSE(rewrite(path(row.link), content)) << row.link;
        EXPECT_TRUE(S_ISLNK(statOf(path(row.link)).st_mode)) << row.link;
        // readlink returns the link's length without a terminating NUL; equal length and equal
        // bytes show the link itself was left as it was.
        EXPECT_EQ(::readlink(QFile::encodeName(path(row.link)).constData(), link, sizeof link),
                  target.size())
            << row.link;
        EXPECT_EQ(QByteArray(link, target.size()), target) << row.link;
        EXPECT_EQ(readFile(path("ziel/tief/t.htm")), content) << row.link;
    }
    // After the commits no temporary file is left, beside the target or beside the links.
    EXPECT_EQ(folderNames(path("ziel/tief")), QStringList{"t.htm"});
    EXPECT_EQ(folderNames(folder_.path()),
              (QStringList{"absolut.htm", "kette.htm", "relativ.htm", "ziel"}));
}

// The temporary name is shortened so that it stays within the file system's limit.
TEST_F(FileRewriterTest, LongestNames) {
    // 255 bytes, with two-byte characters where the shortened name ends.
    const QString name = QString(201, QLatin1Char('a')) + QString(24, QChar(0xFC)) + ".htm" +
                         QString(2, QLatin1Char('b'));
    // 201 one-byte 'a's, 24 two-byte 'ü's (48 bytes), ".htm" and "bb": 201 + 48 + 4 + 2 = 255
    // bytes.
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    writeFile(path(name), "alt");
    rewriter_.begin(bytes(path(name)));
    ASSERT_TRUE(rewriter_.write("neu"));
    ASSERT_FALSE(rewriter_.finish());
    const QStringList waiting = folderNames(folder_.path());
    ASSERT_EQ(waiting.size(), 2);
    // The shortened name keeps the dot, the 'a's and at least one whole 'ü', and cuts between
    // characters, so decoding it gives no replacement character.
    EXPECT_TRUE(waiting[0].startsWith("." + QString(201, QLatin1Char('a')) + QChar(0xFC)));
    EXPECT_FALSE(waiting[0].contains(QChar::ReplacementCharacter));
    // The callback returns false on an error, which would stop the rest of the batch.
    rewriter_.commit([](std::size_t, const std::optional<FileError>& error) { return !error; });
    EXPECT_EQ(readFile(path(name)), "neu");
    EXPECT_EQ(folderNames(folder_.path()), QStringList{name});
}

TEST_F(FileRewriterTest, FolderWithoutWritePermission) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("zu"));
    const QString file = path("zu/a.htm");
    writeFile(file, "alt");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    // The file is writable for everybody, but the folder is closed, so nobody cannot create the
    // temporary file beside it.
    ASSERT_EQ(::chmod(QFile::encodeName(path("zu")).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
    // The file itself is writable for everybody; the folder is not.
    const int code = test::runAsNobody([&] {
        rewriter_.begin(bytes(file));
        if (rewriter_.write("neu"))
            return 1;
        const FileError error = rewriter_.failure();
        if (error.text() != "Im Ordner der Datei lässt sich keine Datei anlegen: Zugriff "
                            "verweigert [13]")
            return 2;
        // finish after a failed write reports the failure again, with EACCES as its number.
        const std::optional<FileError> finished = rewriter_.finish();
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
    // A size limit of 4096 bytes: three writes of 3000 bytes would need 9000, so a write fails
    // before the loop ends, and the loop stops at the first false.
    ASSERT_TRUE(limit.set(4096));
    rewriter_.begin(bytes(path("a.htm")));
    const QByteArray content(3000, 'b');
    bool written = true;
    for (int i = 0; i < 3 && written; ++i)
        written = rewriter_.write(content.toStdString());
    const std::optional<FileError> error = rewriter_.finish();
    // Lifted before the checks, so that a failing assertion does not leave the limit in place.
    limit.lift();

    EXPECT_FALSE(written);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Die Datei lässt sich nicht schreiben: Die Datei ist zu groß [27]");
    EXPECT_EQ(readFile(path("a.htm")), QByteArray(3000, 'a'));
    EXPECT_EQ(folderNames(folder_.path()), QStringList{"a.htm"});
    // The failed file is not pending, and its temporary file is gone.
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
}

TEST_F(FileRewriterTest, VanishedBeforeTheFirstWrite) {
    // No such file: the failure shows only at the first write, as an error on opening.
    rewriter_.begin(bytes(path("fehlt.htm")));
    EXPECT_FALSE(rewriter_.write("neu"));
    EXPECT_EQ(rewriter_.failure().text(),
              "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]");
    // finish returns the failure as well.
    EXPECT_TRUE(rewriter_.finish());
    EXPECT_EQ(folderNames(folder_.path()), QStringList());
}

TEST_F(FileRewriterTest, BatchLimits) {
    for (const char* name : {"a", "b", "c"})
        writeFile(path(name), "alt");
    // The first limit counts files and the second bytes: byCount is full after 2 files, and bySize
    // after two writes of 5 bytes reach 10.
    FileRewriter byCount({2, 1000});
    FileRewriter bySize({100, 10});
    for (const char* name : {"a", "b"}) {
        for (FileRewriter* rewriter : {&byCount, &bySize}) {
            EXPECT_FALSE(rewriter->batchFull()) << name;
            rewriter->begin(bytes(path(name)));
            ASSERT_TRUE(rewriter->write("12345"));
            ASSERT_FALSE(rewriter->finish());
        }
    }
    EXPECT_TRUE(byCount.batchFull());
    EXPECT_TRUE(bySize.batchFull());
    // A commit empties the batch, so it is no longer full.
    bySize.commit([](std::size_t, const std::optional<FileError>&) { return true; });
    EXPECT_FALSE(bySize.batchFull());
}

// A report that says stop throws the rest of the batch away; abandon() throws all of it away.
TEST_F(FileRewriterTest, StopAndAbandonKeepTheOldFiles) {
    for (const char* name : {"a", "b", "c", "d"})
        writeFile(path(name), "alt");
    for (const char* name : {"a", "b", "c"}) {
        rewriter_.begin(bytes(path(name)));
        ASSERT_TRUE(rewriter_.write("neu"));
        ASSERT_FALSE(rewriter_.finish());
    }
    std::size_t reports = 0;
    rewriter_.commit([&](std::size_t index, const std::optional<FileError>&) {
        ++reports;
        // Returns true for index 0 and false for index 1: a and b are put in place and reported,
        // then commit stops and c keeps its old content.
        return index < 1;
    });
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(readFile(path("a")), "neu");
    EXPECT_EQ(readFile(path("b")), "neu");
    EXPECT_EQ(readFile(path("c")), "alt");

    // c is begun again, since the stopped commit threw its new content away.
    for (const char* name : {"c", "d"}) {
        rewriter_.begin(bytes(path(name)));
        ASSERT_TRUE(rewriter_.write("neu"));
        ASSERT_FALSE(rewriter_.finish());
    }
    rewriter_.begin(bytes(path("a")));
    ASSERT_TRUE(rewriter_.write("ganz neu")); // in progress
    // abandon drops the pending c and d and also the unfinished a.
    rewriter_.abandon();
    EXPECT_EQ(rewriter_.pendingFiles(), 0u);
    EXPECT_EQ(readFile(path("a")), "neu");
    EXPECT_EQ(readFile(path("c")), "alt");
    EXPECT_EQ(readFile(path("d")), "alt");
    EXPECT_EQ(folderNames(folder_.path()), (QStringList{"a", "b", "c", "d"}));
}

// A file that cannot be put in place is reported with its error; the others still are.
TEST_F(FileRewriterTest, CommitReportsAFileThatCannotBeReplaced) {
    writeFile(path("a"), "alt");
    writeFile(path("b"), "alt");
    for (const char* name : {"a", "b"}) {
        rewriter_.begin(bytes(path(name)));
        ASSERT_TRUE(rewriter_.write("neu"));
        ASSERT_FALSE(rewriter_.finish());
    }
    // Meanwhile a folder takes the place of a.
    ASSERT_TRUE(QFile::remove(path("a")));
    ASSERT_TRUE(QDir(folder_.path()).mkdir("a"));
    // A folder with something in it now stands where a was, so the waiting content cannot replace
    // it.
    ASSERT_TRUE(QDir(folder_.path()).mkdir("a/voll"));
    std::vector<std::string> errors;
    rewriter_.commit([&](std::size_t, const std::optional<FileError>& error) {
        errors.push_back(error ? error->text() : "");
        return true;
    });
    ASSERT_EQ(errors.size(), 2u);
    // rfind at position 0 returning 0 checks that the text starts with the prefix.
    EXPECT_EQ(errors[0].rfind("Die Datei lässt sich nicht ersetzen: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "");
    EXPECT_EQ(readFile(path("b")), "neu");
    EXPECT_EQ(folderNames(folder_.path()), (QStringList{"a", "b"}));
}

} // namespace
} // namespace korvalin
