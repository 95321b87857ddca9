// The folder walk on real folders: what it collects, in which order, and what it survives.
#include "filelist/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/AsNobody.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvalin;

namespace {

class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
    }
    void TearDown() override { removeRawTree(QFile::encodeName(root_)); }
    // Creates a file (and its folders) below the root; the path may hold any bytes.
    void file(const QByteArray& relative) {
        ASSERT_TRUE(makeRawFile(QFile::encodeName(root_) + '/' + relative)) << relative.constData();
    }
    void folder(const QString& relative) { ASSERT_TRUE(QDir(root_).mkpath(relative)); }
    void link(const QString& target, const QString& relative) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(root_ + '/' + relative).constData()),
                  0);
    }
    QStringList scan(const QString& relative = QString()) {
        FolderScan walk([this] {
            ++listings_;
            return true;
        });
        EXPECT_TRUE(walk.ScanFolder(relative.isEmpty() ? root_ : root_ + '/' + relative, true));
        return found(walk);
    }
    static QStringList found(const FolderScan& walk) {
        QStringList paths;
        for (qsizetype i = 0; i < walk.foundFiles().count(); ++i)
            paths << walk.foundFiles().at(i);
        return paths;
    }
    // The names of a folder in the order the file system lists them.
    QStringList listing(const QString& relative) const {
        QStringList names;
        DIR* dir = ::opendir(QFile::encodeName(root_ + '/' + relative).constData());
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                names << QFile::decodeName(entry->d_name);
        }
        ::closedir(dir);
        return names;
    }

    QTemporaryDir dir_;
    QString root_;
    int listings_ = 0;
};

} // namespace

TEST_F(FolderScanTest, OwnFilesFirstThenSubtreesLastListedFirst) {
    for (const char* path : {"a.htm", "b.htm", "c.htm", "s1/x.htm", "s1/t/y.htm", "s1/z.htm",
                             "s2/u.htm", "s3/v.htm", "s3/w/deep/q.htm"})
        file(path);
    folder("s2/empty");

    QStringList expected;
    // Files of a folder in listing order, then its subfolders' subtrees, the last listed first.
    std::function<void(const QString&)> walk = [&](const QString& relative) {
        QStringList subfolders;
        for (const QString& name : listing(relative)) {
            const QString path = root_ + '/' + relative + (relative.isEmpty() ? "" : "/") + name;
            if (QFileInfo(path).isDir())
                subfolders << (relative.isEmpty() ? name : relative + '/' + name);
            else
                expected << path;
        }
        for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it)
            walk(*it);
    };
    walk(QString());
    EXPECT_EQ(scan(), expected);
    EXPECT_EQ(expected.size(), 9);
    EXPECT_EQ(listings_, 8); // one yield after every folder's listing, empty folders too

    // A dropped folder given with its separator gets no second one.
    EXPECT_EQ(scan("s1/").size(), 3);
    EXPECT_TRUE(scan("s1/").contains(root_ + "/s1/t/y.htm"));
}

TEST_F(FolderScanTest, WhatTheWalkSkips) {
    file("keep.htm");
    file(".htaccess");
    file(".versteckt.htm");
    file(".svn/entries.htm");
    file("_vti_cnf/kept-by-the-walk.htm"); // the intake drops it, the walk does not
    file("frage?.htm");
    file("bad\xFFname.htm");
    file("bad\xFF/inside.htm");
    file("ok\xC3\xA4.htm"); // valid UTF-8 is kept
    file("sub/deep.htm");
    link(root_ + "/sub/deep.htm", "link-to-file.htm");
    link(root_ + "/sub", "link-to-folder");
    link(root_ + "/nowhere", "dangling.htm");
    link(root_, "sub/loop"); // back to the root
    link("..", "sub/loop2"); // the same, relative
    link("/dev/null", "device.htm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root_ + "/pipe.htm").constData(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(root_ + "/socket.htm");
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.constData());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    QStringList paths = scan();
    ::close(sock);
    paths.sort();
    // The folder behind link-to-folder is the real folder "sub": walked once, under whichever
    // name comes first.
    const bool viaLink = paths.contains(root_ + "/link-to-folder/deep.htm");
    QStringList expected{root_ + "/_vti_cnf/kept-by-the-walk.htm", root_ + "/keep.htm",
                         root_ + "/link-to-file.htm",
                         root_ + "/ok" + QString::fromUtf8("ä") + ".htm",
                         root_ + (viaLink ? "/link-to-folder/deep.htm" : "/sub/deep.htm")};
    expected.sort();
    EXPECT_EQ(paths, expected);
}

TEST_F(FolderScanTest, AFolderReachedTwiceIsWalkedOnce) {
    file("real/page.htm");
    folder("a");
    folder("b");
    link(root_ + "/real", "a/one");
    link(root_ + "/real", "b/two");
    const QStringList paths = scan();
    EXPECT_EQ(paths.size(), 1) << paths.join(' ').toStdString();

    // Dropping it again forgets the folders seen before; without reset they stay seen.
    FolderScan walk([] { return true; });
    EXPECT_TRUE(walk.ScanFolder(root_ + "/real", true));
    EXPECT_TRUE(walk.ScanFolder(root_ + "/a", false));
    EXPECT_EQ(found(walk), QStringList{root_ + "/real/page.htm"});
    EXPECT_TRUE(walk.ScanFolder(root_ + "/a", true));
    EXPECT_EQ(found(walk), QStringList{root_ + "/a/one/page.htm"});
}

TEST_F(FolderScanTest, StopsWhenTheYieldSaysSo) {
    for (const char* path : {"a/1.htm", "b/2.htm", "c/3.htm"})
        file(path);
    int listings = 0;
    FolderScan walk([&listings] { return ++listings < 2; });
    EXPECT_FALSE(walk.ScanFolder(root_, true));
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(walk.foundFiles().count(), 1); // the root's listing and one subfolder's
}

TEST_F(FolderScanTest, MissingFolderFindsNothing) {
    FolderScan walk([] { return true; });
    EXPECT_TRUE(walk.ScanFolder(root_ + "/gone", true));
    EXPECT_EQ(walk.foundFiles().count(), 0);
}

// Root reads every folder, so the walk runs in a child that has given up its privileges.
TEST_F(FolderScanTest, UnreadableFoldersAreSkippedSilently) {
    file("open/a.htm");
    file("closed/hidden.htm");
    file("closed/deeper/b.htm");
    file("listable/c.htm"); // may be listed, not entered: its files cannot be read either
    file("z.htm");
    ASSERT_EQ(::chmod(QFile::encodeName(root_).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/closed").constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/listable").constData(), 0744), 0);
    const test::ChildReport child = test::runAsNobodyReporting([&](QByteArray& out) {
        // The test means nothing unless the folder is really closed to us.
        if (::access(QFile::encodeName(root_ + "/closed").constData(), R_OK) == 0)
            return 4;
        FolderScan walk([] { return true; });
        walk.ScanFolder(root_, true);
        for (qsizetype i = 0; i < walk.foundFiles().count(); ++i)
            out += walk.foundFiles().bytesAt(i) + '\n';
        return 0;
    });
    ::chmod(QFile::encodeName(root_ + "/closed").constData(), 0755);
    ASSERT_EQ(child.code, 0);
    QStringList paths = QString::fromUtf8(child.output).split('\n', Qt::SkipEmptyParts);
    paths.sort();
    EXPECT_EQ(paths, (QStringList{root_ + "/open/a.htm", root_ + "/z.htm"}));
}

TEST(Utf8, ValidAndInvalidNames) {
    const struct {
        QByteArray bytes;
        bool valid;
    } rows[] = {
        {"", true},
        {"plain.htm", true},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true}, // ä € 😀
        {"\xFF", false},
        {"\xC3", false},             // cut short
        {"\xC3\x28", false},         // bad continuation
        {"\xC0\xAF", false},         // overlong
        {"\xE0\x80\xAF", false},     // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},
        {"\xEF\xBF\xBD", true}, // the replacement character itself
    };
    for (const auto& row : rows)
        EXPECT_EQ(isValidUtf8(row.bytes), row.valid) << row.bytes.toHex().constData();
}
