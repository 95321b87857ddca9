// The folder walk on real folders: what it collects, in which order, and what it survives.
#include "filelist/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/AsNobody.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"

#include "ListingWithoutTypes.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvalin;

namespace {

// Every walk test runs over listings that tell each entry's type and over listings that
// tell none.
enum class Listing { WithTypes, WithoutTypes };

std::string listingName(Listing listing) {
    return listing == Listing::WithTypes ? "WithTypes" : "WithoutTypes";
}

void PrintTo(Listing listing, std::ostream* out) {
    *out << listingName(listing);
}

// The type the listing reports for the folder's first entry.
unsigned char firstEntryType(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    const dirent* entry = dir ? ::readdir(dir) : nullptr;
    const unsigned char type = entry ? entry->d_type : 0xFF;
    if (dir)
        ::closedir(dir);
    return type;
}

// The file descriptors the test program holds.
int openDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd")
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

class FolderScanTest : public ::testing::TestWithParam<Listing> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        if (GetParam() == Listing::WithoutTypes) {
            withoutTypes_ = std::make_unique<test::ListingWithoutTypes>();
            ASSERT_EQ(firstEntryType(root_), DT_UNKNOWN);
        }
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
    std::unique_ptr<test::ListingWithoutTypes> withoutTypes_;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Listings, FolderScanTest,
                         ::testing::Values(Listing::WithTypes, Listing::WithoutTypes),
                         [](const auto& info) { return listingName(info.param); });

TEST_P(FolderScanTest, OwnFilesFirstThenSubtreesLastListedFirst) {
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

TEST_P(FolderScanTest, WhatTheWalkSkips) {
    file("keep.htm");
    file(".htaccess");
    file(".versteckt.htm");
    file(".svn/entries.htm");
    file("_vti_cnf/kept-by-the-walk.htm"); // the intake drops it, the walk does not
    file("frage?.htm");                    // an ordinary character here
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
    QStringList expected{root_ + "/_vti_cnf/kept-by-the-walk.htm",
                         root_ + "/frage?.htm",
                         root_ + "/keep.htm",
                         root_ + "/link-to-file.htm",
                         root_ + "/ok" + QString::fromUtf8("ä") + ".htm",
                         root_ + (viaLink ? "/link-to-folder/deep.htm" : "/sub/deep.htm")};
    expected.sort();
    EXPECT_EQ(paths, expected);
}

// A census is told of everything the fill leaves out, and of the files it keeps; it enters
// folders whose names are not UTF-8, and no hidden folder.
TEST_P(FolderScanTest, CensusTellsOfWhatTheFillLeavesOut) {
    file("keep.htm");
    file(".htaccess");
    file(".svn/entries.htm");
    file("_vti_cnf/page.htm");
    file("bad\xFFname.htm");
    file("bad\xFF/inside.htm");
    file("bad\xFF/.hidden-inside.htm");
    link(root_ + "/keep.htm", "link-to-file.htm");
    link(root_ + "/nowhere", "dangling.htm");
    link("/dev/null", "device.htm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root_ + "/pipe.htm").constData(), 0600), 0);

    using Met = FolderScan::Met;
    std::vector<std::pair<QByteArray, Met>> told;
    FolderScan walk([] { return true; });
    EXPECT_TRUE(walk.CensusFolder(
        QFile::encodeName(root_).toStdString(), true,
        [&](std::string_view folder, std::string_view name, Met met) {
            told.emplace_back(QByteArray::fromStdString(std::string(folder) + std::string(name))
                                  .mid(QFile::encodeName(root_).size() + 1),
                              met);
            return true;
        }));
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::pair<QByteArray, Met>>{
                        {".htaccess", Met::HiddenFile},
                        {"_vti_cnf/page.htm", Met::File},
                        {"bad\xFF/.hidden-inside.htm", Met::HiddenFile},
                        {"bad\xFF/inside.htm", Met::InvalidName},
                        {"bad\xFFname.htm", Met::InvalidName},
                        {"device.htm", Met::NotRegular},
                        {"keep.htm", Met::File},
                        {"link-to-file.htm", Met::File},
                        {"pipe.htm", Met::NotRegular},
                    }));
    EXPECT_EQ(walk.foundFiles().count(), 0); // nothing collected

    // A census that says stop ends the walk.
    int calls = 0;
    EXPECT_FALSE(
        walk.CensusFolder(QFile::encodeName(root_).toStdString(), true,
                          [&](std::string_view, std::string_view, Met) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST_P(FolderScanTest, AFolderReachedTwiceIsWalkedOnce) {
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

TEST_P(FolderScanTest, StopsWhenTheYieldSaysSo) {
    for (const char* path : {"a/1.htm", "b/2.htm", "c/3.htm"})
        file(path);
    int listings = 0;
    FolderScan walk([&listings] { return ++listings < 2; });
    EXPECT_FALSE(walk.ScanFolder(root_, true));
    EXPECT_EQ(listings, 2);
    EXPECT_EQ(walk.foundFiles().count(), 1); // the root's listing and one subfolder's
}

TEST_P(FolderScanTest, MissingFolderFindsNothing) {
    FolderScan walk([] { return true; });
    EXPECT_TRUE(walk.ScanFolder(root_ + "/gone", true));
    EXPECT_EQ(walk.foundFiles().count(), 0);
}

// Root reads every folder, so the walk runs in a child that has given up its privileges.
TEST_P(FolderScanTest, UnreadableFoldersAreSkippedSilently) {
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
            out += walk.foundFiles().at(i).toUtf8() + '\n';
        return 0;
    });
    ::chmod(QFile::encodeName(root_ + "/closed").constData(), 0755);
    ASSERT_EQ(child.code, 0);
    QStringList paths = QString::fromUtf8(child.output).split('\n', Qt::SkipEmptyParts);
    paths.sort();
    EXPECT_EQ(paths, (QStringList{root_ + "/open/a.htm", root_ + "/z.htm"}));
}

// Only names that are UTF-8 can be shown in the list; the others are left out silently.
TEST_P(FolderScanTest, NamesThatAreNotUtf8AreSkipped) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool valid;
    } rows[] = {
        {"plain", "plain", true},
        {"umlaut, euro sign, emoji", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"the replacement character itself", "\xEF\xBF\xBD", true},
        {"a lone byte FF", "\xFF", false},
        {"cut short", "\xC3", false},
        {"bad continuation", "\xC3\x28", false},
        {"overlong of two bytes", "\xC0\xAF", false},
        {"overlong of three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"five bytes", "\xF8\x88\x80\x80\x80", false},
    };
    // Each row's name and folder carry its number: stand-in characters make some look alike.
    const auto shown = [this](int number, const QByteArray& bytes, const char* tail) {
        return root_ + QStringLiteral("/%1-").arg(number) + QString::fromUtf8(bytes) + tail;
    };
    QStringList expected;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        file(QByteArray::number(i) + '-' + rows[i].bytes + ".htm");
        file(QByteArray::number(i) + '-' + rows[i].bytes + "-ordner/innen.htm");
        if (rows[i].valid)
            expected << shown(i, rows[i].bytes, ".htm")
                     << shown(i, rows[i].bytes, "-ordner/innen.htm");
    }
    QStringList paths = scan();
    for (int i = 0; i < int(std::size(rows)); ++i) {
        EXPECT_EQ(paths.contains(shown(i, rows[i].bytes, ".htm")), rows[i].valid) << rows[i].name;
        EXPECT_EQ(paths.contains(shown(i, rows[i].bytes, "-ordner/innen.htm")), rows[i].valid)
            << rows[i].name;
    }
    paths.sort();
    expected.sort();
    EXPECT_EQ(paths, expected);
}

// Deeper than the handles the walk holds at once and longer than the system's path limit;
// two such branches side by side, so that the walk comes back to a folder it had closed.
TEST_P(FolderScanTest, PathsBeyondTheSystemLimit) {
    const QByteArray level = "ebene-mit-einem-recht-langen-namen-fuer-die-tiefe";
    const int depth = static_cast<int>(FolderScan::kOpenFolderLimit) + 36;
    QStringList expected{root_ + "/s/z.htm"};
    file("s/z.htm");
    for (const char* branch : {"a", "b"}) {
        QByteArray path = QByteArray("s/") + branch;
        for (int i = 0; i < depth; ++i) {
            path += '/' + level;
            if (i == depth / 2) {
                file(path + "/mitte.htm");
                expected << root_ + '/' + QString::fromUtf8(path) + "/mitte.htm";
            }
        }
        file(path + "/tief.htm");
        expected << root_ + '/' + QString::fromUtf8(path) + "/tief.htm";
    }
    ASSERT_GT(QFile::encodeName(expected.last()).size(), 5000);

    const int before = openDescriptors();
    int mostHeld = 0;
    FolderScan walk([&] {
        mostHeld = std::max(mostHeld, openDescriptors() - before);
        return true;
    });
    EXPECT_TRUE(walk.ScanFolder(root_, true));
    QStringList paths = found(walk);
    paths.sort();
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_LE(mostHeld, static_cast<int>(FolderScan::kOpenFolderLimit));
    EXPECT_EQ(openDescriptors(), before); // all given back

    // A walk stopped deep down gives its handles back as well.
    FolderScan stopped([&] { return openDescriptors() - before < 40; });
    EXPECT_FALSE(stopped.ScanFolder(root_, true));
    EXPECT_EQ(openDescriptors(), before);
}

// The walk records the file each path leads to (through links), so that the list need not look
// again and a run can refuse a path that has come to lead elsewhere. A regular file's identity
// comes with the listing where its inode numbers can be trusted; elsewhere the walk looks at the
// names it is asked about.
TEST_P(FolderScanTest, IdentityOfTheWantedFiles) {
    file("seite.htm");
    file("bild.gif");
    file("sub/tief.htm");
    link(root_ + "/sub/tief.htm", "verweis.htm");
    for (const bool knownKind : {true, false}) {
        SCOPED_TRACE(knownKind ? "a file system whose listings give true inodes"
                               : "a file system of an unknown kind");
        std::optional<test::FileSystemOfUnknownKind> unknown;
        if (!knownKind)
            unknown.emplace();
        QStringList askedAbout;
        FolderScan walk([] { return true; },
                        [&askedAbout](std::string_view name) {
                            askedAbout << QString::fromUtf8(name.data(), qsizetype(name.size()));
                            return name.ends_with(".htm");
                        });
        EXPECT_TRUE(walk.ScanFolder(root_, true));
        const FoundFiles& found = walk.foundFiles();
        ASSERT_EQ(found.count(), 4);
        for (qsizetype i = 0; i < found.count(); ++i) {
            struct stat info;
            ASSERT_EQ(::stat(QFile::encodeName(found.at(i)).constData(), &info), 0);
            // A name nobody asked for keeps no identity, unless the listing gave it or a look at
            // it was needed anyway (a listing without types).
            if (found.at(i).endsWith(".htm") || found.identity(i).known()) {
                EXPECT_EQ(found.identity(i), identityOf(info)) << found.at(i).toStdString();
            }
        }
        // Names, not paths, of regular files: a link's target and, without types, every entry
        // were looked at anyway.
        askedAbout.sort();
        const QStringList regularFiles{"bild.gif", "seite.htm", "tief.htm"};
        EXPECT_EQ(askedAbout,
                  !knownKind && GetParam() == Listing::WithTypes ? regularFiles : QStringList());
    }
}
