// The drop intake against a recording window: what it shows, in which order, and what it
// puts into the list.
#include "filelist/DropIntake.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "filelist/UnlistedScan.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvalin;

namespace {

// Records each observer callback as one string in events, so a test can compare the whole sequence
// of what the intake showed; a NoFiles message is recorded with the prefix "info", any other kind
// with "plain".
class Recorder : public DropObserver {
public:
    void setProgressRange(int minimum, int maximum) override {
        events << QStringLiteral("range %1 %2").arg(minimum).arg(maximum);
    }
    void setProgressValue(int value) override { events << QStringLiteral("bar %1").arg(value); }
    void setStatusText(const QString& text) override { events << "status " + text; }
    void showFileCount(int count) override { events << QStringLiteral("count %1").arg(count); }
    void showMessage(const QString& text, DropMessage kind) override {
        events << (kind == DropMessage::NoFiles ? "info " : "plain ") + text;
    }
    void setBusyPointer(bool busy) override { events << (busy ? "hourglass" : "pointer"); }
    // Counts every call and answers false only on the call whose count equals stopAtYield. With
    // stopAtYield = 2 the second yield stops the drop; with the default -1 the count, which starts
    // at 1, never matches, so the drop always goes on.
    bool yield() override {
        events << "yield";
        return ++yields != stopAtYield;
    }

    QStringList events;
    int yields = 0;
    int stopAtYield = -1;
};

// Each test gets a fresh temporary folder, an empty list and a filter with the default extensions.
// intake_ is declared last because it is built from references to list_, filter_ and recorder_,
// and members are initialized in declaration order.
class DropIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        // The options file named here lies in a folder that does not exist, so the filter keeps
        // its default list (.htm, .html, .shtml, .asp, .php, .php3), the list that the text in
        // ADropWithoutListedFilesSaysWhy names.
        filter_.LoadExtensionFilter(
            OptionsFileLocation(root_ + "/no-options-here/options.ini", {}));
    }
    // The tree is removed by raw byte paths, because some tests create names that are not UTF-8
    // and paths longer than the system limit.
    void TearDown() override { removeRawTree(QFile::encodeName(root_)); }
    // Creates an empty file, with any missing parent folders, and returns its absolute path.
    QString file(const QString& relative) {
        const QString path = root_ + '/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    static QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> list;
        for (const QString& path : paths)
            list << QUrl::fromLocalFile(path);
        return list;
    }
    QStringList entries() const {
        QStringList list;
        for (int row = 0; row < list_.count(); ++row)
            list << list_.text(row);
        return list;
    }
    // Used to drop the "bar " progress values, whose number depends on how many items a drop has.
    QStringList eventsWithout(const QString& prefix) const {
        QStringList kept;
        for (const QString& event : recorder_.events) {
            if (!event.startsWith(prefix))
                kept << event;
        }
        return kept;
    }

    QTemporaryDir dir_;
    QString root_;
    FileListModel list_;
    ExtensionFilter filter_;
    Recorder recorder_;
    DropIntake intake_{list_, filter_, recorder_};
};

} // namespace

// Neither an empty drop nor one with only a web URL reaches the list: the intake shows just the
// NoFiles message, still returns true, and never turns sorting on. In a mixed drop only the local
// file counts, so the bar range is 0 to 1.
TEST_F(DropIntakeTest, DataWithoutFilesOnlyShowsTheMessage) {
    for (const QList<QUrl>& data :
         {QList<QUrl>{}, QList<QUrl>{QUrl("https://www.tervanox.example/a.htm")}}) {
        recorder_.events.clear();
        EXPECT_TRUE(intake_.takeDrop(data));
        EXPECT_EQ(recorder_.events,
                  QStringList{"info Bitte nur Datei- und Verzeichnisnamen in die Liste ziehen."});
        EXPECT_FALSE(list_.sorted());
    }
    // Other URLs beside local files are left out.
    const QString page = file("a.htm");
    EXPECT_TRUE(
        intake_.takeDrop({QUrl("https://example.org/"), QUrl::fromLocalFile(page)}));
    EXPECT_EQ(entries(), QStringList{page});
    EXPECT_TRUE(recorder_.events.contains("range 0 1"));
}

// The bar is set to n before the nth item is handled. zwei.txt has no listed extension, so it
// shows no status. The folder yields once after it is listed, and b.gif is skipped. At the end the
// bar drops back to 0, the count of 2 is shown, and the list is sorted with every entry checked.
TEST_F(DropIntakeTest, ThreeItemsStepByStep) {
    const QString one = file("eins.htm");
    const QString two = file("zwei.txt");
    const QString site = root_ + "/site";
    const QString a = file("site/a.html");
    file("site/b.gif");
    EXPECT_TRUE(intake_.takeDrop(urls({one, two, site})));
    EXPECT_EQ(recorder_.events, (QStringList{"range 0 3", "bar 0", "hourglass", "bar 1",
                                             "status Die Liste wird aufgefüllt: " + one, "bar 2",
                                             "bar 3", "yield", // after the folder's listing
                                             "status Die Liste wird aufgefüllt: " + a, "bar 0",
                                             "status Eintragung beendet", "count 2", "pointer"}));
    EXPECT_TRUE(list_.sorted());
    EXPECT_EQ(entries(), (QStringList{one, a})); // sorted by path
    EXPECT_EQ(list_.isChecked(0) && list_.isChecked(1), true);
}

// Rows run in order against one list. Duplicates are refused only when the path matches exactly,
// while _vti_ is refused in any letter case, whether it starts a folder or a file name. Extensions
// are compared without regard to case, non-ASCII letters included. An added path goes to the top
// and shows one status line. A refused path shows nothing, yet the call still returns true.
TEST_F(DropIntakeTest, WhichPathsBecomeEntries) {
    const struct {
        QString path;
        bool added;
    } rows[] = {
        {"/w/index.htm", true},
        {"/w/INDEX.HTM", true}, // another file: letter case counts
        {"/w/index.htm", false},
        {"/w/INDEX.HTM", false},
        {"/w/faq?.htm", true}, // an ordinary character
        {"/w/_vti_cnf/index.htm", false},
        {"/w/_VTI_PVT/tief/x.html", false},
        {"/w/_vti_seite.htm", false}, // a file name beginning with _vti_
        {"/w/kein_vti_ordner/x.htm", true},
        {"/w/a\\_vti_b.htm", true}, // a backslash is part of a name here, not a separator
        {"/w/seite.htm.bak", false},
        {"/w/bild.PNG", false},
        {"/w/Ü/seite.PHP", true},
        {"/w/ü/SEITE.php", true},
        {"/w/Ü/seite.PHP", false},
    };
    for (const auto& row : rows) {
        const int before = list_.count();
        recorder_.events.clear();
        EXPECT_TRUE(intake_.AddFileToList(row.path));
        EXPECT_EQ(list_.count() - before, row.added ? 1 : 0) << row.path.toStdString();
        EXPECT_EQ(recorder_.events,
                  row.added ? QStringList{"status Die Liste wird aufgefüllt: " + row.path}
                            : QStringList{})
            << row.path.toStdString();
        if (row.added) {
            EXPECT_EQ(list_.text(0), row.path); // at the top
        }
    }
}

// The call counter runs on across drops. The first drop makes 40 calls (1 to 40), so calls 64 and
// 128 are paths 24 and 88 of the second drop. Only page is ever listed, so every count shown is 1.
// The second yield comes at the last path, just before the closing status.
TEST_F(DropIntakeTest, EverySixtyFourthCallRefreshesTheCountAndYieldsAcrossDrops) {
    const QString page = file("seite.htm");
    const QString other = file("bild.gif");
    // 40 calls in a first drop (one adds), 88 in a second (none adds): calls 64 and 128.
    QList<QUrl> first = urls({page});
    for (int i = 1; i < 40; ++i)
        first << QUrl::fromLocalFile(other);
    EXPECT_TRUE(intake_.takeDrop(first));
    EXPECT_EQ(recorder_.events.count("yield"), 0);
    recorder_.events.clear();
    QList<QUrl> second;
    for (int i = 0; i < 88; ++i)
        second << QUrl::fromLocalFile(i % 2 ? page : other);
    EXPECT_TRUE(intake_.takeDrop(second));
    const QStringList events = eventsWithout("bar ");
    const QStringList expected{"range 0 88",
                               "hourglass",
                               "count 1",
                               "yield",
                               "count 1",
                               "yield",
                               "status Eintragung beendet",
                               "count 1",
                               "pointer"};
    EXPECT_EQ(events, expected);
    // The 64th call is the 24th path of the second drop; its yield follows it at once.
    const qsizetype firstYield = recorder_.events.indexOf("yield");
    EXPECT_EQ(recorder_.events.at(firstYield - 2), "bar 24");
    EXPECT_EQ(recorder_.events.at(firstYield - 1), "count 1");
}

// Only a path that is not UTF-8 is refused with a message: the list could not show it.
TEST_F(DropIntakeTest, PathsThatAreNotUtf8AreReportedAndTheDropGoesOn) {
    const QString question = file("was?.htm");
    const QString good = file("gut.htm");
    // A name that is not UTF-8 comes as a percent-encoded byte.
    const auto rawUrl = [](const QByteArray& path) {
        return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    };
    const QByteArray badName = QFile::encodeName(root_) + "/bad\xFF.htm";
    ASSERT_TRUE(makeRawFile(badName));
    const QByteArray badFolder = QFile::encodeName(root_) + "/ordner\xFE";
    ASSERT_TRUE(makeRawFile(badFolder + "/innen.htm"));
    ASSERT_TRUE(rawUrl(badName).isLocalFile());
    const QString questionFolder = root_ + "/ordner?";
    const QString inQuestionFolder = file("ordner?/innen.htm");

    // A '?' in a name is fine. Only the two non-UTF-8 items give a message, each showing U+FFFD
    // for the bad byte; the file gets the same wording as the folder. Nothing inside the bad
    // folder is listed, the drop goes on to its end, and the result is sorted.
    EXPECT_TRUE(intake_.takeDrop({QUrl::fromLocalFile(question), rawUrl(badName),
                                           rawUrl(badFolder), QUrl::fromLocalFile(questionFolder),
                                           QUrl::fromLocalFile(good)}));
    const QString tail = QString::fromUtf8("'\renthält ungültige Zeichen und wird daher nicht "
                                           "berücksichtigt.");
    const QStringList messages = recorder_.events.filter(QRegularExpression("^(plain|info) "));
    EXPECT_EQ(messages, (QStringList{"plain Der Verzeichnisname '" + root_ +
                                         QString::fromUtf8("/bad\uFFFD.htm") + tail,
                                     "plain Der Verzeichnisname '" + root_ +
                                         QString::fromUtf8("/ordner\uFFFD") + tail}));
    EXPECT_EQ(entries(), (QStringList{good, inQuestionFolder, question}));
    EXPECT_EQ(recorder_.events.last(), "pointer");
}

// Every entry knows the file its path led to when it was listed, through links, whether it
// was dropped itself or found in a folder.
TEST_F(DropIntakeTest, EntriesKnowTheFileTheirPathLeadsTo) {
    const QString dropped = file("einzeln.htm");
    const QString droppedLink = root_ + "/verweis.htm";
    ASSERT_EQ(::symlink("einzeln.htm", QFile::encodeName(droppedLink).constData()), 0);
    file("site/seite.htm");
    file("site/unter/tief.php");
    ASSERT_EQ(::symlink("unter/tief.php", QFile::encodeName(root_ + "/site/link.htm").constData()),
              0);
    EXPECT_TRUE(intake_.takeDrop(urls({dropped, droppedLink, root_ + "/site"})));
    // Five entries: the file, the link to it, and the folder's seite.htm, unter/tief.php and
    // link.htm. Each identity must equal stat() of the listed path, which follows links.
    ASSERT_EQ(list_.count(), 5);
    for (int row = 0; row < list_.count(); ++row) {
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(list_.text(row)).constData(), &info), 0);
        EXPECT_TRUE(list_.identity(row).known());
        EXPECT_EQ(list_.identity(row), identityOf(info)) << list_.text(row).toStdString();
    }
    // A path that leads nowhere has no identity to record.
    const QString nowhere = root_ + "/nirgends.htm";
    // Unlike a dropped path that has vanished, a path given straight to AddFileToList is listed
    // even if nothing is there; it just has no known identity.
    EXPECT_TRUE(intake_.AddFileToList(nowhere));
    ASSERT_EQ(list_.count(), 6);
    EXPECT_FALSE(list_.identity(int(entries().indexOf(nowhere))).known());
}

// An extension that holds a separator matches no name alone: the walk does not look at the
// file, and the path's identity is looked up when it is listed.
TEST_F(DropIntakeTest, ExtensionsWithASeparatorStillGetTheIdentity) {
    const QString folder = root_ + "/programm/";
    QDir().mkpath(folder);
    // LoadExtensionFilter takes the folder (with its trailing slash), not the file. The single
    // entry becomes ".b/x.htm", which is a suffix of "site/a.b/x.htm" but not of "site/c/x.htm".
    test::writeFile(folder + "options.ini", "[Include]\nExtensions=b/x.htm\n");
    ExtensionFilter filter;
    filter.LoadExtensionFilter(folder);
    DropIntake intake(list_, filter, recorder_);
    const QString page = file("site/a.b/x.htm");
    file("site/c/x.htm");
    EXPECT_TRUE(intake.takeDrop(urls({root_ + "/site"})));
    EXPECT_EQ(entries(), QStringList{page});
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(page).constData(), &info), 0);
    EXPECT_EQ(list_.identity(0), identityOf(info));
}

// Paths beyond the system's path limit, in a dropped folder and dropped themselves.
TEST_F(DropIntakeTest, PathsBeyondTheSystemLimit) {
    QByteArray deep = QFile::encodeName(root_) + "/site";
    // Adds segments until the path is at least 5000 bytes long. The two files sort with
    // "auch-tief" first. No drop here may produce a "plain" message.
    while (deep.size() < 5000)
        deep += "/ein-ordner-mit-einem-namen-von-einiger-laenge";
    ASSERT_TRUE(makeRawFile(deep + "/tief.htm"));
    ASSERT_TRUE(makeRawFile(deep + "/auch-tief.htm"));
    const QString page = QString::fromUtf8(deep + "/tief.htm");
    const QString other = QString::fromUtf8(deep + "/auch-tief.htm");
    EXPECT_TRUE(intake_.takeDrop(urls({root_ + "/site"})));
    EXPECT_EQ(entries(), (QStringList{other, page}));
    EXPECT_TRUE(list_.identity(0).known());

    list_.clear();
    EXPECT_TRUE(intake_.takeDrop(urls({page})));
    EXPECT_EQ(entries(), QStringList{page});
    EXPECT_TRUE(list_.identity(0).known());
    // A folder dropped itself is walked as well.
    list_.clear();
    EXPECT_TRUE(intake_.takeDrop(urls({QString::fromUtf8(deep)})));
    EXPECT_EQ(entries(), (QStringList{other, page}));
    EXPECT_TRUE(recorder_.events.filter("plain ").isEmpty());
}

TEST_F(DropIntakeTest, VanishedPathsAndSpecialFilesAddNothing) {
    const QString fifo = root_ + "/pipe.htm";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linkToDevice = root_ + "/null.htm";
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(linkToDevice).constData()), 0);
    // A vanished path, a FIFO and a link to a device each add nothing and show no per-file status,
    // but the drop still ends with the closing status and a count of 0.
    EXPECT_TRUE(intake_.takeDrop(urls({root_ + "/gone.htm", fifo, linkToDevice})));
    EXPECT_EQ(list_.count(), 0);
    EXPECT_EQ(
        eventsWithout("bar "),
        (QStringList{"range 0 3", "hourglass", "status Eintragung beendet", "count 0", "pointer"}));
}

// A drop in which nothing has a listed extension says why the list stayed as it was, naming the
// extensions and the options file; one with such a path ends as ever, also when it adds nothing.
TEST_F(DropIntakeTest, ADropWithoutListedFilesSaysWhy) {
    file("leer/bild.png");
    file("leer/unter/stil.css");
    file("vti/_vti_cnf/index.htm");
    file("liste/a.htm");
    // The reason text is built from the default extensions and the options file path the fixture
    // loaded.
    const QString why = "Unter den angegebenen Pfaden ist keine Datei mit einer der Endungen .htm, "
                        ".html, .shtml, .asp, .php, .php3 (Optionsdatei " +
                        filter_.OptionsFilePath() + ").";
    EXPECT_EQ(why, filter_.noListedFileText());
    const struct {
        const char* name;
        QStringList paths;
        QString status;
    } rows[] = {
        {"a folder without listed files", {"leer"}, why},
        {"a file outside the list", {"leer/bild.png"}, why},
        {"listed files only below _vti_", {"vti"}, why},
        {"an empty folder beside one without", {"leer/unter", "leer"}, why},
        {"a folder with a listed file", {"leer", "liste"}, "Eintragung beendet"},
        {"the same again: already listed", {"liste"}, "Eintragung beendet"},
        {"a listed name that has vanished", {"weg.htm"}, "Eintragung beendet"},
    };
    for (const auto& row : rows) {
        recorder_.events.clear();
        QStringList paths;
        for (const QString& path : row.paths)
            paths << root_ + '/' + path;
        EXPECT_TRUE(intake_.takeDrop(urls(paths)));
        EXPECT_EQ(recorder_.events.filter("status ").last(), "status " + row.status) << row.name;
    }
    EXPECT_EQ(entries(), QStringList{root_ + "/liste/a.htm"});
}

TEST_F(DropIntakeTest, StopsAtOnceWhenAYieldSaysSo) {
    for (int i = 0; i < 100; ++i)
        file(QStringLiteral("site/s%1.htm").arg(i));
    // The first yield follows the folder listing, the second comes at call 64. takeDrop returns
    // false, 64 entries stay, late.htm is never reached, and no closing status, pointer or sort
    // follows the last yield.
    recorder_.stopAtYield = 2; // the listing's yield, then the 64th call
    EXPECT_FALSE(intake_.takeDrop(urls({root_ + "/site", file("late.htm")})));
    EXPECT_EQ(list_.count(), 64);
    EXPECT_EQ(recorder_.events.last(), "yield");
    EXPECT_FALSE(list_.sorted());
}

// The list remembers what was dropped onto it until it is emptied; the files a run would not
// reach are found there again, each with the reason the fill left it out, each once.
TEST_F(DropIntakeTest, UnlistedFilesWithTheirReasons) {
    for (const char* name : {"site/seite.htm", "site/aus.htm", "site/style.css", "site/LIESMICH",
                             "site/.versteckt.htm", "site/.git/config", "site/_vti_cnf/seite.htm",
                             "site/sub/tief.js", "extra.css"})
        file(name);
    // Besides normal files this adds a file and a folder whose names are not UTF-8, and a FIFO.
    // Each is expected to be reported with its own reason.
    ASSERT_TRUE(makeRawFile(QFile::encodeName(root_) + "/site/bad\xFF.htm"));
    ASSERT_TRUE(makeRawFile(QFile::encodeName(root_) + "/site/bad\xFF/innen.htm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root_ + "/site/pipe.htm").constData(), 0600), 0);
    ASSERT_TRUE(intake_.takeDrop(
        urls({root_ + "/site", root_ + "/extra.css", root_ + "/site/style.css"})));
    // Only seite.htm and aus.htm are listed. style.css is dropped both inside site and on its own,
    // and droppedPaths keeps all three dropped paths as native bytes in drop order.
    EXPECT_EQ(entries().size(), 2);
    list_.setChecked(entries().indexOf(root_ + "/site/aus.htm"), false);
    EXPECT_EQ(
        list_.droppedPaths(),
        (std::vector<std::string>{QFile::encodeName(root_ + "/site").toStdString(),
                                  QFile::encodeName(root_ + "/extra.css").toStdString(),
                                  QFile::encodeName(root_ + "/site/style.css").toStdString()}));
    // After the fill: a new page, and a second name for a listed one.
    file("site/neu.htm");
    // A hard link gives seite.htm a second name. It is expected to be absent from the report
    // because it leads to a listed file, while neu.htm is reported as new since the fill.
    ASSERT_EQ(::link(QFile::encodeName(root_ + "/site/seite.htm").constData(),
                     QFile::encodeName(root_ + "/site/zweiter-name.htm").constData()),
              0);

    using Told = std::tuple<QByteArray, UnlistedReason, QString>;
    // Each reported path is cut to its part below root_ and the results are sorted, so the order
    // of the walk does not matter. The file callback always asks to go on, and so does the second
    // callback.
    const auto walk = [this](UnlistedScan& scan) {
        std::vector<Told> told;
        EXPECT_TRUE(scan.walk(
            [&](const UnlistedFile& file) {
                told.emplace_back(QByteArray::fromStdString(file.file.nativePath)
                                      .mid(QFile::encodeName(root_).size() + 1),
                                  file.reason, file.extension);
                return true;
            },
            [] { return true; }));
        std::sort(told.begin(), told.end());
        return told;
    };
    UnlistedScan scan(list_, filter_);
    // Exactly these eleven files. Nothing under .git is reported, and neither are the listed
    // seite.htm and its second name. style.css appears once although it was dropped twice. Only
    // Extension findings carry an extension text, and LIESMICH, which has no extension, gets an
    // empty one.
    EXPECT_EQ(walk(scan), (std::vector<Told>{
                              {"extra.css", UnlistedReason::Extension, ".css"},
                              {"site/.versteckt.htm", UnlistedReason::Hidden, ""},
                              {"site/LIESMICH", UnlistedReason::Extension, ""},
                              {"site/_vti_cnf/seite.htm", UnlistedReason::VtiFolder, ""},
                              {"site/aus.htm", UnlistedReason::Unchecked, ""},
                              {"site/bad\xFF.htm", UnlistedReason::InvalidName, ""},
                              {"site/bad\xFF/innen.htm", UnlistedReason::InvalidName, ""},
                              {"site/neu.htm", UnlistedReason::NewSinceFill, ""},
                              {"site/pipe.htm", UnlistedReason::NotRegular, ""},
                              {"site/style.css", UnlistedReason::Extension, ".css"},
                              {"site/sub/tief.js", UnlistedReason::Extension, ".js"},
                          }));

    // It took its copy of the list when it was made: the walk follows the list of that moment.
    list_.clear();
    // The scan made before clear still reports all eleven files. A scan made after clear has no
    // dropped paths to walk, so it finds nothing.
    EXPECT_EQ(walk(scan).size(), 11u);
    EXPECT_TRUE(list_.droppedPaths().empty());
    UnlistedScan afterClearing(list_, filter_);
    EXPECT_TRUE(walk(afterClearing).empty());

    // Stopped after the first file.
    EXPECT_FALSE(scan.walk([](const UnlistedFile&) { return false; }, [] { return true; }));
}
