#include "disk/PinnedFile.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::writeFile;

class PinnedFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }
    std::string bytes(const QString& name) const {
        return QFile::encodeName(path(name)).toStdString();
    }
    FileIdentity identity(const QString& name) const {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path(name)).constData(), &info), 0);
        return identityOf(info);
    }
    void link(const QByteArray& target, const QString& name) const {
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path(name)).constData()), 0);
    }
    // What the pinned file holds, read through its folder.
    static QByteArray content(const PinnedFile& file) {
        const int fd = ::openat(file.folder->fd(), file.name.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0)
            return "<not opened>";
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return QByteArray(buffer, int(std::max<ssize_t>(got, 0)));
    }

    // Removes a tree too deep to be removed by its paths, a folder at a time.
    static void removeTree(const QString& parent, const std::string& name) {
        const int at = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
        removeBelow(at, name);
        ::close(at);
    }
    static void removeBelow(int at, const std::string& name) {
        const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd >= 0) {
            ::unlinkat(fd, "tief.htm", 0);
            removeBelow(fd, name);
            ::close(fd);
        }
        ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }

    QTemporaryDir folder_;
};

// A path is followed to the file it leads to, links included; the file's own folder is held
// and the name in it is never a link.
TEST_F(PinnedFileTest, FollowsThePathToTheFile) {
    ASSERT_TRUE(QDir(folder_.path()).mkpath("ziel/tief"));
    writeFile(path("ziel/tief/t.htm"), "Ziel");
    writeFile(path("a.htm"), "A");
    link("ziel/tief/t.htm", "relativ.htm");
    link(QFile::encodeName(path("ziel/tief/t.htm")), "absolut.htm");
    link("relativ.htm", "kette.htm");
    link("t.htm", "ziel/tief/nebenan.htm");
    const struct {
        const char* path;
        const char* name;
        QByteArray content;
    } rows[] = {
        {"a.htm", "a.htm", "A"},
        {"relativ.htm", "t.htm", "Ziel"},
        {"absolut.htm", "t.htm", "Ziel"},
        {"kette.htm", "t.htm", "Ziel"},
        {"ziel/tief/nebenan.htm", "t.htm", "Ziel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        PinnedFile file;
        ASSERT_FALSE(pinFile(bytes(row.path), identity(row.path), file));
        EXPECT_EQ(file.name, row.name);
        EXPECT_EQ(content(file), row.content);
        EXPECT_TRUE(S_ISREG(file.info.st_mode));
    }
}

// The fill recorded the file each path led to. A path that now leads to another one is
// refused: a file replaced by another, or by a link to another; a link that already led
// elsewhere at the fill is still followed.
TEST_F(PinnedFileTest, RefusesAPathThatNowLeadsToAnotherFile) {
    writeFile(path("seite.htm"), "alt");
    writeFile(path("fremd.htm"), "fremd");
    link("fremd.htm", "verweis.htm");
    const FileIdentity listed = identity("seite.htm");
    const FileIdentity listedLink = identity("verweis.htm");

    PinnedFile file;
    EXPECT_FALSE(pinFile(bytes("verweis.htm"), listedLink, file));

    const QString kReplaced = "Unter dem Pfad liegt nicht mehr die Datei, die in die Liste "
                              "eingetragen wurde; ziehen Sie sie erneut in die Liste [116]";
    // Saved anew under the same name: another file.
    writeFile(path("neu.htm"), "neu");
    ASSERT_TRUE(QFile::remove(path("seite.htm")));
    ASSERT_TRUE(QFile::rename(path("neu.htm"), path("seite.htm")));
    std::optional<FileError> error = pinFile(bytes("seite.htm"), listed, file);
    ASSERT_TRUE(error);
    EXPECT_EQ(QString::fromStdString(error->text()), kReplaced);
    // A link to another user's file in its place.
    ASSERT_TRUE(QFile::remove(path("seite.htm")));
    link("fremd.htm", "seite.htm");
    error = pinFile(bytes("seite.htm"), listed, file);
    ASSERT_TRUE(error);
    EXPECT_EQ(QString::fromStdString(error->text()), kReplaced);
    // Unknown at the fill: whatever the path leads to now.
    EXPECT_FALSE(pinFile(bytes("seite.htm"), FileIdentity{}, file));
    EXPECT_EQ(content(file), "fremd");
}

TEST_F(PinnedFileTest, RefusesWhatLeadsToNoRegularFile) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("ordner"));
    link("fehlt.htm", "tot.htm");
    link("schleife2.htm", "schleife1.htm");
    link("schleife1.htm", "schleife2.htm");
    link("ordner", "ordner.htm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.htm")).constData(), 0600), 0);
    const struct {
        const char* path;
        std::string text;
    } rows[] = {
        {"fehlt.htm", "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]"},
        {"tot.htm", "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]"},
        {"schleife1.htm",
         "Die Datei lässt sich nicht öffnen: Zu viele symbolische Verknüpfungen (Schleife?) [40]"},
        {"ordner.htm", "Die Datei lässt sich nicht lesen: Das ist ein Ordner, keine Datei [21]"},
        {"ordner/", "Die Datei lässt sich nicht lesen: Das ist ein Ordner, keine Datei [21]"},
        {"fifo.htm", "Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe) [22]"},
        {"fehlt/a.htm", "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        PinnedFile file;
        const std::optional<FileError> error = pinFile(bytes(row.path), {}, file);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), row.text);
    }
}

// A file deeper than the system's limit for a path is reached a piece at a time.
TEST_F(PinnedFileTest, PathsLongerThanTheSystemsLimit) {
    // Each folder made relative to the one before it: by its full path it could not be.
    std::string full = QFile::encodeName(folder_.path()).toStdString() + "/";
    int at = ::open(full.c_str(), O_PATH | O_DIRECTORY);
    const std::string name(200, 'd');
    while (full.size() < 5000) {
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0700), 0);
        const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY);
        ::close(at);
        ASSERT_GE(at = next, 0);
        full += name + "/";
    }
    ::close(at);
    full += "tief.htm";
    ASSERT_GT(full.size(), std::size_t(PATH_MAX));
    std::shared_ptr<FolderHandle> folder;
    ASSERT_FALSE(openFolder(full.substr(0, full.rfind('/')), folder));
    const int fd = ::openat(folder->fd(), "tief.htm", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "tief", 4), 4);
    ::close(fd);
    PinnedFile file;
    ASSERT_FALSE(pinFile(full, {}, file));
    EXPECT_EQ(content(file), "tief");
    removeTree(folder_.path(), name);
}

} // namespace
} // namespace korvalin
