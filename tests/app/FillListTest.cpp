// Filling the list by drops onto the real window, offscreen: drops arrive as a file manager's
// do (drag enter, move, drop on the list's viewport), and the test reads what a user sees.
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"
#include "tools/SyntheticDrop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "common/AsNobody.h"
#include "common/QtPrinters.h"
#include "common/RawPaths.h"
#include "common/Waits.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvalin;

namespace {

const QString kFinished = QStringLiteral("Eintragung beendet");

class FillListTest : public test::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path();
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        removeRawTree(QFile::encodeName(root_));
    }

    QTreeView* liste() { return control<QTreeView>("Liste"); }
    QProgressBar* bar() { return control<QProgressBar>("Bar"); }

    QString file(const QString& relative) {
        const QString path = root_ + '/' + relative;
        EXPECT_TRUE(makeRawFile(QFile::encodeName(path)));
        return path;
    }
    // The texts set, the log named in the test's folder, and a click on "Er&setzen".
    void replace(const QString& search, const QString& replacement) {
        form_->log().WriteLog(QString(), root_ + "/Korvalin.txt", true);
        control<QPlainTextEdit>("SucheText")->setPlainText(search);
        control<QPlainTextEdit>("ErsetzeText")->setPlainText(replacement);
        QTest::mouseClick(btn(8), Qt::LeftButton);
    }
    static QMimeData* filesData(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }

    // A drag over the list and a drop on it; true when the list took the drop.
    bool dropOnly(const QMimeData& data,
                  Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        const DropOutcome outcome = dropOnto(*liste()->viewport(), data, actions);
        lastDropAction_ = outcome.action;
        return outcome.accepted;
    }
    // The drop and the fill it starts.
    bool drop(const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        const bool taken = dropOnly(data, actions);
        waitForFill();
        return taken;
    }
    bool dropPaths(const QStringList& paths) {
        const std::unique_ptr<QMimeData> data(filesData(paths));
        return drop(*data);
    }
    void waitForFill() {
        QCoreApplication::processEvents();
        for (int i = 0; i < 1000 && form_->activity() != Form1::Activity::Idle; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(form_->activity(), Form1::Activity::Idle);
    }
    // Runs the action at the fill's first yield: the first path's step starts the bar, and
    // the timer fires at the next pass through the event loop.
    void atFirstYield(std::function<void()> action) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(bar(), &QProgressBar::valueChanged, bar(),
                                       [connection, action](int value) {
                                           if (value != 1)
                                               return;
                                           QObject::disconnect(*connection);
                                           QTimer::singleShot(0, action);
                                       });
    }

    QStringList texts() {
        QStringList list;
        for (int row = 0; row < form_->fileList().count(); ++row)
            list << form_->fileList().text(row);
        return list;
    }
    // What the view shows, top to bottom.
    QStringList shown() {
        QStringList list;
        for (int row = 0; row < liste()->model()->rowCount(); ++row)
            list << liste()->model()->index(row, 0).data().toString();
        return list;
    }
    bool allChecked() {
        for (int row = 0; row < form_->fileList().count(); ++row) {
            if (!form_->fileList().isChecked(row))
                return false;
        }
        return true;
    }
    QPoint rowPoint(int row, int x = 60) {
        return QPoint(x, liste()->visualRect(liste()->model()->index(row, 0)).center().y());
    }
    QPoint belowLastRow() { return QPoint(80, liste()->viewport()->height() - 5); }
    // Through the window, as the window system delivers it: two clicks in quick succession,
    // the second one's press followed by a double-click event.
    void doubleClick(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseDClick(form_->windowHandle(), button, {},
                           liste()->viewport()->mapTo(form_.get(), at));
    }

    QTemporaryDir dir_;
    QString root_;
    Qt::DropAction lastDropAction_ = Qt::IgnoreAction;
};

} // namespace

TEST_F(FillListTest, TextDropShowsTheMessageAndChangesNothing) {
    ASSERT_TRUE(dropPaths({file("a.htm")}));
    form_->SetStatusText("vorher");
    QSignalSpy values(bar(), &QProgressBar::valueChanged);
    const int maximum = bar()->maximum();

    QMimeData text;
    text.setText(root_ + "/a.htm");
    EXPECT_TRUE(drop(text));
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].text,
              "Bitte nur Datei- und Verzeichnisnamen in die Liste ziehen.");
    EXPECT_EQ(platform_.messages[0].caption, "Korvalin");
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(platform_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(texts(), QStringList{root_ + "/a.htm"});
    EXPECT_EQ(panel(1), "1 Dateien");
    EXPECT_EQ(panel(2), "vorher");
    EXPECT_TRUE(values.isEmpty());
    EXPECT_EQ(bar()->maximum(), maximum);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FillListTest, OneFileThenItselfAndItsTwinInOtherCase) {
    const QString page = file("index.htm");
    test::writeFile(page, "alt");
    EXPECT_TRUE(dropPaths({page}));
    EXPECT_EQ(lastDropAction_, Qt::CopyAction); // never a move: the source keeps its files
    EXPECT_EQ(texts(), QStringList{page});
    EXPECT_TRUE(allChecked());
    EXPECT_EQ(shown(), QStringList{page});
    EXPECT_EQ(panel(1), "1 Dateien");
    EXPECT_EQ(panel(2), kFinished);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The same path again adds nothing; a path that differs only in case is another page.
    const QString twin = file("Index.htm");
    test::writeFile(twin, "alt auch");
    form_->SetStatusText("vorher");
    EXPECT_TRUE(dropPaths({page, twin, page}));
    EXPECT_EQ(texts(), (QStringList{twin, page}));
    EXPECT_EQ(shown(), (QStringList{twin, page}));
    EXPECT_EQ(panel(1), "2 Dateien");
    EXPECT_EQ(panel(2), kFinished);
    EXPECT_TRUE(platform_.messages.isEmpty());

    // Both pages get the new text.
    replace("alt", "neu");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
    EXPECT_EQ(test::readFile(page), "neu");
    EXPECT_EQ(test::readFile(twin), "neu auch");
}

TEST_F(FillListTest, TreeOfAWebSite) {
    const QString site = root_ + "/site";
    const QStringList expected{file("site/frage?.htm"), file("site/index.htm"),
                               site + "/link.htm",      file("site/Seite.HTML"),
                               file("site/sub/a.php"),  file("site/sub/tief/b.shtml")};
    for (const char* skipped :
         {"site/bild.png", "site/.htaccess", "site/.versteckt.htm", "site/.svn/entries.htm",
          "site/.svn/text-base/index.htm", "site/_vti_cnf/index.htm", "site/_vti_pvt/x.htm",
          "site/sub/_VTI_CNF/a.php", "site/seite.htm.bak"})
        file(skipped);
    ASSERT_TRUE(makeRawFile(QFile::encodeName(site) + "/kaputt\xFF.htm"));
    ASSERT_TRUE(makeRawFile(QFile::encodeName(site) + "/kaputt\xFE/innen.htm"));
    ASSERT_EQ(::symlink("sub/a.php", QFile::encodeName(site + "/link.htm").constData()), 0);
    ASSERT_EQ(::symlink("..", QFile::encodeName(site + "/sub/zurueck").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(site).constData(),
                        QFile::encodeName(site + "/sub/tief/schleife").constData()),
              0);
    ASSERT_EQ(::symlink("nirgends.htm", QFile::encodeName(site + "/weg.htm").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(site + "/pipe.htm").constData(), 0600), 0);

    EXPECT_TRUE(dropPaths({site}));
    EXPECT_EQ(texts(), expected); // ascending by path, without regard to case
    EXPECT_EQ(shown(), expected);
    EXPECT_TRUE(allChecked());
    EXPECT_EQ(panel(1), "6 Dateien");
    EXPECT_EQ(panel(2), kFinished);
    EXPECT_TRUE(platform_.messages.isEmpty());

    // A file with a leading dot, dropped itself, is tested like any other path.
    EXPECT_TRUE(dropPaths({file("site/.versteckt.htm")}));
    EXPECT_EQ(form_->fileList().count(), 7);
}

// Root reads every folder: the drop runs in a forked child that has given up its privileges,
// and reports the list through a pipe.
// A folder that holds nothing the list takes: the status bar says why, with the extensions and
// the options file the window read them from; no message box stands in the way.
TEST_F(FillListTest, FolderWithoutListedFilesSaysWhyInTheStatusBar) {
    file("bilder/logo.png");
    file("bilder/alt/stil.css");
    EXPECT_TRUE(dropPaths({root_ + "/bilder"}));
    EXPECT_EQ(form_->fileList().count(), 0);
    EXPECT_EQ(panel(1), "0 Dateien");
    EXPECT_EQ(panel(2), "Unter den angegebenen Pfaden ist keine Datei mit einer der Endungen "
                        ".htm, .html, .shtml, .asp, .php, .php3 (Optionsdatei " +
                            form_->extensionFilter().OptionsFilePath() + ").");
    EXPECT_FALSE(form_->extensionFilter().OptionsFilePath().isEmpty());
    EXPECT_TRUE(platform_.messages.isEmpty());

    // A folder with a page ends as ever.
    file("seiten/index.htm");
    EXPECT_TRUE(dropPaths({root_ + "/seiten"}));
    EXPECT_EQ(panel(2), kFinished);
}

TEST_F(FillListTest, UnreadableFolderInTheTreeIsSkippedSilently) {
    const QString site = root_ + "/site";
    const QStringList expected{file("site/offen/a.htm"), file("site/z.htm")};
    file("site/zu/b.htm");
    file("site/zu/tiefer/c.htm");
    file("site/nur-lesbar/d.htm");
    ASSERT_EQ(::chmod(QFile::encodeName(root_).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(site + "/zu").constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(site + "/nur-lesbar").constData(), 0744), 0);
    const test::ChildReport child = test::runAsNobodyReporting([&](QByteArray& out) {
        if (::access(QFile::encodeName(site + "/zu").constData(), R_OK) == 0)
            return 4; // the folder must really be closed to the walk
        dropPaths({site});
        out = QString::number(platform_.messages.size()).toUtf8() + '\n' + panel(2).toUtf8() + '\n';
        for (const QString& text : texts())
            out += text.toUtf8() + '\n';
        return 0;
    });
    ::chmod(QFile::encodeName(site + "/zu").constData(), 0755);
    ASSERT_EQ(child.code, 0);
    EXPECT_EQ(QString::fromUtf8(child.output).split('\n', Qt::SkipEmptyParts),
              QStringList({"0", kFinished}) + expected);
}

// Only a name that is not UTF-8 cannot be shown: dropped itself it is refused with the
// message, inside a dropped folder it is left out silently.
TEST_F(FillListTest, NamesThatAreNotUtf8) {
    const QByteArray badName = QFile::encodeName(root_) + "/kaputt\xFF.htm";
    ASSERT_TRUE(makeRawFile(badName));
    const QString good = file("gut.htm");
    ASSERT_TRUE(makeRawFile(QFile::encodeName(root_) + "/site/kaputt\xFE.htm"));
    ASSERT_TRUE(makeRawFile(QFile::encodeName(root_) + "/site/kaputt\xFD/innen.htm"));
    const QString inSite = file("site/heil.htm");
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + badName.toPercentEncoding("/")),
                  QUrl::fromLocalFile(root_ + "/site"), QUrl::fromLocalFile(good)});
    EXPECT_TRUE(drop(data));
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].text,
              "Der Verzeichnisname '" + root_ +
                  QStringLiteral("/kaputt\uFFFD.htm'\renthält ungültige Zeichen und wird daher "
                                 "nicht berücksichtigt."));
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(platform_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(platform_.messages[0].caption, "Korvalin");
    EXPECT_EQ(texts(), (QStringList{good, inSite}));
    EXPECT_EQ(panel(1), "2 Dateien");
    EXPECT_EQ(panel(2), kFinished);
}

// "?" is an ordinary character of a name: such pages are listed, dropped themselves or in a
// folder, and replaced like any other.
TEST_F(FillListTest, QuestionMarkIsAnOrdinaryCharacter) {
    const QString dropped = file("faq?.htm");
    const QString inFolder = file("hilfe?/faq?.htm");
    test::writeFile(dropped, "Frage");
    test::writeFile(inFolder, "Frage?");
    EXPECT_TRUE(dropPaths({dropped, root_ + "/hilfe?"}));
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(texts(), (QStringList{dropped, inFolder}));
    EXPECT_EQ(shown(), (QStringList{dropped, inFolder}));
    EXPECT_EQ(panel(1), "2 Dateien");

    replace("Frage", "Antwort");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
    EXPECT_EQ(test::readFile(dropped), "Antwort");
    EXPECT_EQ(test::readFile(inFolder), "Antwort?");
}

// A deep tree: the file's path is longer than the system takes at once. It is listed and
// replaced like any other.
TEST_F(FillListTest, FileAtTheEndOfAVeryLongPathIsListed) {
    QByteArray deep = QFile::encodeName(root_) + "/site";
    while (deep.size() <= 5000)
        deep += "/ein-unterordner-mit-einem-langen-namen";
    ASSERT_TRUE(makeRawFile(deep + "/seite.htm", "<p>alt</p>"));
    const QString page = QString::fromUtf8(deep + "/seite.htm");
    EXPECT_TRUE(dropPaths({root_ + "/site"}));
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(texts(), QStringList{page});
    EXPECT_EQ(shown(), QStringList{page});
    EXPECT_EQ(panel(1), "1 Dateien");
    EXPECT_EQ(panel(2), kFinished);

    replace("alt", "neu");
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    EXPECT_EQ(readRawFile(deep + "/seite.htm"), "<p>neu</p>");
}

TEST_F(FillListTest, ThreeDroppedItemsRunTheBarThroughOneTwoThree) {
    const QStringList items{file("eins.htm"), file("zwei.htm"), root_ + "/ordner"};
    for (int i = 0; i < 5; ++i)
        file(QStringLiteral("ordner/seite%1.htm").arg(i));
    QSignalSpy values(bar(), &QProgressBar::valueChanged);
    EXPECT_TRUE(dropPaths(items));
    QList<int> seen;
    for (const QList<QVariant>& args : values)
        seen << args.at(0).toInt();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3, 0})); // a folder of five files is one step
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 3);
    EXPECT_EQ(panel(1), "7 Dateien");
}

TEST_F(FillListTest, SixtyFourthCallRefreshesTheCountAndYieldsAcrossDrops) {
    // 40 calls in a first drop, none of which adds an entry.
    for (int i = 0; i < 40; ++i)
        file(QStringLiteral("bilder/b%1.gif").arg(i));
    EXPECT_TRUE(dropPaths({root_ + "/bilder"}));
    EXPECT_EQ(panel(1), "0 Dateien");

    // The second drop's 24th path is the 64th call; it adds nothing itself.
    QStringList paths;
    for (int i = 1; i <= 30; ++i)
        paths << file(QStringLiteral("neu/s%1.%2").arg(i).arg(i == 24 ? "txt" : "htm"));
    QString countAtYield;
    QString statusAtYield;
    int entriesAtYield = -1;
    atFirstYield([&] {
        countAtYield = panel(1);
        statusAtYield = panel(2);
        entriesAtYield = form_->fileList().count();
    });
    EXPECT_TRUE(dropPaths(paths));
    EXPECT_EQ(entriesAtYield, 23);
    EXPECT_EQ(countAtYield, "23 Dateien");
    // The status text names the last file added.
    EXPECT_EQ(statusAtYield, "Die Liste wird aufgefüllt: " + paths[22]);
    EXPECT_EQ(panel(1), "29 Dateien");
}

TEST_F(FillListTest, FinalSortFollowsTheOrderLastChosen) {
    const QString b = file("b.htm");
    const QString a = file("A.htm");
    EXPECT_TRUE(dropPaths({b, a}));
    EXPECT_EQ(texts(), (QStringList{a, b}));
    QHeaderView* header = liste()->header();
    const QPoint at(header->sectionViewportPosition(0) + 40, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at); // sorted, as it was
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at); // descending
    EXPECT_EQ(texts(), (QStringList{b, a}));

    const QString c = file("c.htm");
    const QString d = file("D.htm");
    EXPECT_TRUE(dropPaths({c, d}));
    EXPECT_EQ(texts(), (QStringList{d, c, b, a}));
    EXPECT_EQ(shown(), (QStringList{d, c, b, a}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(FillListTest, EndDuringAFillStopsIt) {
    for (int i = 0; i < 300; ++i)
        file(QStringLiteral("site/teil%1/s%2.htm").arg(i % 3).arg(i));
    atFirstYield([this] { QTest::mouseClick(btn(9), Qt::LeftButton); });
    EXPECT_TRUE(dropPaths({root_ + "/site"}));
    EXPECT_EQ(platform_.endRequests, 1);
    // The first yield follows the first folder's listing: nothing was added after it.
    EXPECT_EQ(form_->fileList().count(), 0);
    EXPECT_NE(panel(2), kFinished);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FillListTest, WhileFillingDropsAndListCommandsAreRefused) {
    const QString first = file("erste.htm");
    EXPECT_TRUE(dropPaths({first}));
    for (int i = 0; i < 100; ++i)
        file(QStringLiteral("site/s%1.htm").arg(i));
    const QString late = file("spaet.htm");

    bool secondTaken = true;
    Qt::CursorShape pointer = Qt::ArrowCursor;
    int sortColumn = -1;
    atFirstYield([&] {
        pointer = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                 : Qt::ArrowCursor;
        const std::unique_ptr<QMimeData> data(filesData({late}));
        secondTaken = dropOnly(*data);
        QTest::mouseClick(btn(0), Qt::LeftButton); // "Liste l&öschen"
        QHeaderView* header = liste()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 40, header->height() / 2));
        sortColumn = form_->lastSortColumn();
    });
    EXPECT_TRUE(dropPaths({root_ + "/site"}));
    EXPECT_EQ(pointer, Qt::WaitCursor);
    EXPECT_FALSE(secondTaken);
    EXPECT_EQ(sortColumn, 0);
    EXPECT_EQ(form_->fileList().count(), 101);
    EXPECT_FALSE(texts().contains(late));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once the fill is done, all of them work again.
    EXPECT_TRUE(dropPaths({late}));
    EXPECT_TRUE(texts().contains(late));
}

TEST_F(FillListTest, DragsThatOnlyOfferAMoveAreRefused) {
    // After a move the dragging program would delete the files.
    const std::unique_ptr<QMimeData> data(filesData({file("a.htm")}));
    EXPECT_FALSE(drop(*data, Qt::MoveAction));
    EXPECT_TRUE(drop(*data, Qt::LinkAction | Qt::MoveAction));
    EXPECT_EQ(lastDropAction_, Qt::LinkAction);
    EXPECT_EQ(form_->fileList().count(), 1);
}

TEST_F(FillListTest, OptionsFileOpensInTheEditor) {
    // Form_Load read the options file beside the program: the shipped defaults.
    const QString options = AppFolder() + "options.ini";
    EXPECT_EQ(form_->extensionFilter().OptionsFilePath(), options);
    EXPECT_EQ(form_->extensionFilter().ExtensionList(),
              (QStringList{".htm", ".html", ".shtml", ".asp", ".php", ".php3"}));

    QTest::mouseClick(btn(6), Qt::LeftButton);
    EXPECT_EQ(platform_.editorStarted, QStringList{options});
    EXPECT_TRUE(platform_.messages.isEmpty());

    platform_.editorStarts = false;
    QTest::keyClick(form_.get(), Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(test::animatedClickEnded(form_.get()));
    EXPECT_EQ(platform_.editorStarted, (QStringList{options, options}));
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].text, QStringLiteral("Der Editor konnte die Datei »") +
                                              options + QStringLiteral("« nicht öffnen."));
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(platform_.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(platform_.messages[0].caption, "Korvalin");
}

TEST_F(FillListTest, DoubleClickOpensTheRowDoubleClicked) {
    const QStringList paths{file("a.htm"), file("b.htm"), file("c.htm")};
    EXPECT_TRUE(dropPaths(paths));
    QTest::mouseClick(liste()->viewport(), Qt::LeftButton, {}, rowPoint(0));

    // On the check box of another row: that row opens, and its check ends as it was.
    const QRect row2 = liste()->visualRect(liste()->model()->index(2, 0));
    const int box = liste()->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const QPoint checkBox(row2.left() + 2 + box / 2, row2.center().y());
    doubleClick(checkBox);
    EXPECT_EQ(platform_.edited, QStringList{paths[2]});
    EXPECT_TRUE(form_->fileList().isChecked(2));

    // Only the left button opens.
    doubleClick(rowPoint(1), Qt::RightButton);
    doubleClick(rowPoint(1), Qt::MiddleButton);
    EXPECT_EQ(platform_.edited, QStringList{paths[2]});
    doubleClick(rowPoint(1));
    EXPECT_EQ(platform_.edited, (QStringList{paths[2], paths[1]}));
}

TEST_F(FillListTest, TakingTheFocusHighlightsNoRow) {
    const QStringList paths{file("a.htm"), file("b.htm")};
    EXPECT_TRUE(dropPaths(paths));
    // By Tab from the last control (the logo below "&Ende"), and by a list button.
    control("Image1")->setFocus();
    QTest::keyClick(control("Image1"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), liste());
    doubleClick(belowLastRow());
    QTest::mouseClick(btn(1), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), liste());
    doubleClick(belowLastRow());
    EXPECT_TRUE(platform_.edited.isEmpty());

    // The keyboard chooses a row, which then opens from below the last row.
    QTest::keyClick(liste(), Qt::Key_Down);
    doubleClick(belowLastRow());
    EXPECT_EQ(platform_.edited, QStringList{paths[0]});
}
