// The preview, driven through the window offscreen: the list's context menu, the dialog and
// what it shows, and that a following "Er&setzen" does exactly what it showed.
#include "app/Form1.h"
#include "dialogs/OccurrenceModel.h"
#include "dialogs/PreviewDialog.h"
#include "dialogs/ReadableColour.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"
#include "tools/SyntheticDrop.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/UnreachedSite.h"
#include "common/PreviewWindow.h"
#include "common/Waits.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvalin;

namespace {

using test::readFile;
using test::writeFile;

// Everything in a folder as it lies on disk: names (hidden ones too), contents, inodes and
// modification times.
struct FolderState {
    std::map<QString, QByteArray> content;
    std::map<QString, std::pair<ino_t, std::pair<time_t, long>>> identity;
    bool operator==(const FolderState&) const = default;
};

FolderState stateOf(const QString& folder) {
    FolderState state;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = folder + '/' + name;
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        state.content[name] = readFile(path);
        state.identity[name] = {info.st_ino, {info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
    }
    return state;
}

class PreviewWindowTest : public test::PreviewWindowFixture {};

// "&Vorschau ..." is offered when there is something to preview, and not while a run works
// through the list.
TEST_F(PreviewWindowTest, ContextMenuEnabling) {
    const struct {
        const char* name;
        bool listed;
        const char* search;
        bool enabled;
    } rows[] = {
        {"empty list", false, "alt", false},
        {"no search text", true, "", false},
        {"entries and a search text", true, "alt", true},
        {"a search text of blanks", true, " ", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        if (row.listed)
            files({{"a.htm", "alt"}});
        type("SucheText", row.search);
        QMenu* menu = contextMenu();
        ASSERT_NE(vorschau(menu), nullptr);
        EXPECT_EQ(vorschau(menu)->isEnabled(), row.enabled);
        EXPECT_EQ(menu->actions().count(vorschau(menu)), 1);
        menu->close();
    }

    // During a run (while it yields) the menu offers no preview.
    bool enabledDuringRun = true;
    QTimer::singleShot(0, form_.get(), [&] {
        ASSERT_EQ(form_->activity(), Form1::Activity::Replacing);
        QMenu* menu = contextMenu();
        enabledDuringRun = vorschau(menu) && vorschau(menu)->isEnabled();
        if (menu)
            menu->close();
    });
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
}

// The menu key opens the same menu, below the highlighted row. The window system turns the key
// into a context menu event for the widget with the focus.
TEST_F(PreviewWindowTest, MenuKey) {
    files({{"a.htm", "alt"}, {"b.htm", "alt"}});
    type("SucheText", "alt");
    auto* liste = control<QTreeView>("Liste");
    liste->setFocus();
    liste->setCurrentIndex(liste->model()->index(1, 0));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), liste->mapToGlobal(QPoint()));
    QApplication::sendEvent(QApplication::focusWidget(), &key);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(vorschau(menu)->isEnabled());
    const QRect row = liste->visualRect(liste->currentIndex());
    EXPECT_EQ(menu->pos(), liste->viewport()->mapToGlobal(row.bottomLeft()));
    QTest::keyClick(menu, Qt::Key_V);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog()->computing(); }, 20000));
    EXPECT_EQ(dialogText("Zusammenfassung"), "2 von 2 Dateien würden verändert.");
}

// What the preview counts is what "Er&setzen" then reports and writes, in every mode; until
// then nothing on disk changes, and nothing is logged.
TEST_F(PreviewWindowTest, CountsWhatTheRunThenDoes) {
    const std::vector<std::pair<QString, QByteArray>> site = {
        {"index.htm", "<html><body><p title=\"Sommer\">Sommer in M\xC3\xBCnchen</p>\n"
                      "<p>SOMMER und sommer</p></body></html>\n"},
        {"alt.htm", "<p class=\"M\xFCnchen\">Gr\xFC\xDF"
                    "e aus M\xDCNCHEN, Sommer</p>\r\n"},
        {"tags.htm", "<sommer>x</sommer>"},
        {"aus.htm", "Sommer"},
        {"nahe.htm", "<p>Sommer - Fest ........................................ Sommer</p>"},
        {"ohne.htm", "<p>Winter</p>"},
    };
    const struct {
        const char* name;
        int mode;
        bool matchCase;
        const char* search;
        int radius; // 0: the proximity condition off
        const char* nearText;
        int changing;
        int replacements;
    } rows[] = {
        {"Text+HTML", 2, false, "sommer", 0, "", 4, 9},
        {"Text", 0, false, "sommer", 0, "", 3, 6},
        {"HTML", 1, false, "sommer", 0, "", 2, 3},
        {"HTML, same case", 1, true, "sommer", 0, "", 1, 2},
        {"proximity", 2, true, "Sommer", 10, "Fest", 1, 1},
        {"umlauts, case ignored", 2, false, "münchen", 0, "", 2, 3},
        {"search equal to the replacement", 2, true, "Sommer", 0, "", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        QFile::remove(logPath());
        files(site);
        form_->fileList().setChecked(3, false); // aus.htm
        mode(row.mode);
        setChecked("SameCaseChk", row.matchCase);
        setChecked("NearChk", row.radius > 0);
        if (row.radius > 0) {
            control<QSlider>("NearSlider")->setValue(row.radius);
            type("NearText", row.nearText);
        }
        type("SucheText", QString::fromUtf8(row.search));
        // A replacement found nowhere else, so that the files show what was replaced.
        const QString replacement = row.changing ? "[ZZ]" : QString::fromUtf8(row.search);
        type("ErsetzeText", replacement);

        const FolderState before = stateOf(folder_.filePath("site"));
        PreviewDialog* shown = preview();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(stateOf(folder_.filePath("site")), before);
        EXPECT_FALSE(QFile::exists(logPath()));
        // The counts; their words are the business of SingularAndPlural.
        EXPECT_TRUE(dialogText("Zusammenfassung")
                        .startsWith(QStringLiteral("%1 von 5 Dateien w").arg(row.changing)))
            << dialogText("Zusammenfassung").toStdString();
        if (row.radius > 0) { // the settings as the window's sentence
            EXPECT_EQ(dialogText("Einstellungen"),
                      "Suche in Text+HTML nach »Sommer« bei gleicher Schreibweise und ersetze "
                      "durch »[ZZ]«, falls in der Nähe (Umkreis: 10 Z.) von »Fest«");
        }
        EXPECT_TRUE(dialogText("Einzelheiten")
                        .startsWith(QStringLiteral("%1 Ersetzung").arg(row.replacements)))
            << dialogText("Einzelheiten").toStdString();
        QStringList paths;
        int counted = 0;
        for (const auto& [path, count] : listed()) {
            paths << path;
            counted += count.toInt();
        }
        EXPECT_EQ(counted, row.replacements);

        QTest::mouseClick(btn(8), Qt::LeftButton);
        EXPECT_EQ(panel(2),
                  QStringLiteral("Ersetzen beendet: %1 Dateien verändert.").arg(row.changing));
        QStringList written;
        int replaced = 0;
        for (const auto& [name, content] : site) {
            const QByteArray now = readFile(this->site(name));
            if (now != content)
                written << this->site(name);
            replaced += int(now.count("[ZZ]"));
        }
        EXPECT_EQ(written, paths); // top down, as the window's list
        EXPECT_EQ(replaced, row.replacements);
        shown->close();
    }
}

// A file the run would fail on is listed with its error; the others are not held up by it.
TEST_F(PreviewWindowTest, FailingFiles) {
    files({{"cp1252.htm", "Gr\xFC\xDF"
                          "e aus M\xFCnchen"},
           {"weg.htm", "M\xC3\xBCnchen"},
           {"utf8.htm", "M\xC3\xBCnchen und M\xC3\xBCnchen"}});
    ASSERT_TRUE(QFile::remove(site("weg.htm")));
    type("SucheText", "München");
    type("ErsetzeText", "Ωmega");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(dialogText("Zusammenfassung"), "1 von 3 Dateien würde verändert.");
    EXPECT_EQ(dialogText("Einzelheiten"),
              "2 Ersetzungen. 2 Dateien liessen sich nicht bearbeiten.");
    const auto shown = listed();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], std::make_pair(site("utf8.htm"), QString("2")));
    EXPECT_EQ(shown[1].first, site("cp1252.htm"));
    EXPECT_EQ(shown[1].second, "Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser "
                               "Datei (Windows-1252) nicht speichern [84]");
    EXPECT_EQ(shown[2], std::make_pair(site("weg.htm"),
                                       QString("Die Datei lässt sich nicht öffnen: Datei nicht "
                                               "gefunden [2]")));
    EXPECT_EQ(fileList()->topLevelItem(1)->foreground(1).color(), QColor(0xC0, 0, 0));
    // A long error leaves the paths whole: it is cut short beside them, and shown whole in its
    // tooltip and below.
    const QFontMetrics metrics(fileList()->font());
    for (int row = 0; row < 3; ++row) {
        EXPECT_GT(fileList()->columnWidth(0), metrics.horizontalAdvance(shown[row].first) + 8)
            << shown[row].first.toStdString();
    }
    EXPECT_EQ(fileList()->topLevelItem(1)->toolTip(1), shown[1].second);
    choose(1);
    ASSERT_TRUE(readDetail());
    EXPECT_TRUE(detailText().contains(
        "Diese Datei liesse sich nicht bearbeiten: Das Zeichen »Ω« (U+03A9)"));
    EXPECT_TRUE(platform_.messages.isEmpty()); // no prompt: nothing is asked in a preview
}

// A page its owner may not write and that would change is named before the run: a run rewrites
// it all the same, and it is writable afterwards.
TEST_F(PreviewWindowTest, ReadOnlyPagesThatWouldChange) {
    files({{"offen.htm", "alt"}, {"geschuetzt.htm", "alt"}, {"ohne.htm", "nichts"}});
    for (const char* name : {"geschuetzt.htm", "ohne.htm"})
        ASSERT_EQ(::chmod(QFile::encodeName(site(name)).constData(), 0444), 0);
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(dialogText("Einzelheiten"),
              "2 Ersetzungen. 1 Datei ist schreibgeschützt und wird beschreibbar.");
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{
                            {site("offen.htm"), "1"},
                            {site("geschuetzt.htm"), "1 (schreibgeschützt, wird beschreibbar)"}}));
    dialog()->close();
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(readFile(site("geschuetzt.htm")), "neu");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(site("geschuetzt.htm")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// The chosen file's replacements in context: line number, the old text struck through in red,
// the new one underlined in green, line breaks as ↵, in the file's own encoding.
TEST_F(PreviewWindowTest, ReplacementsInContext) {
    files({{"utf8.htm", "<p>Erste Zeile</p>\n<p>Grüße aus München,\tder Stadt an der Isar mit "
                        "vielen Biergärten und Museen.</p>\n"},
           {"cp1252.htm", "Zeile\r\nGr\xFC\xDF"
                          "e aus M\xFCnchen\r\n"}});
    type("SucheText", "münchen");
    type("ErsetzeText", "Köln");
    ASSERT_NE(preview(), nullptr);
    // The first file is chosen when the preview is ready.
    ASSERT_NE(fileList()->currentItem(), nullptr);
    EXPECT_EQ(fileList()->currentItem()->text(0), site("utf8.htm"));
    ASSERT_TRUE(readDetail());
    const QStringList lines = detailText().split('\n');
    ASSERT_EQ(lines.size(), 3) << detailText().toStdString();
    EXPECT_EQ(lines[0], site("utf8.htm"));
    EXPECT_EQ(lines[1], "1 Ersetzung, UTF-8");
    EXPECT_EQ(lines[2], "2: <p>Erste Zeile</p>↵<p>Grüße aus MünchenKöln, der Stadt an der "
                        "Isar mit vielen Bierg…");

    // The old text struck through in red, the new text underlined in green, the rest plain;
    // both read on the palette's base.
    const std::unique_ptr<QTextDocument> row = painted(0);
    const QTextBlock block = row->firstBlock();
    std::map<QString, QTextCharFormat> formats;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
        formats[fragment.fragment().text()] = fragment.fragment().charFormat();
    ASSERT_TRUE(formats.count("München"));
    ASSERT_TRUE(formats.count("Köln"));
    const QColor base = occurrenceList()->palette().color(QPalette::Base);
    EXPECT_TRUE(formats["München"].fontStrikeOut());
    EXPECT_FALSE(formats["München"].fontUnderline());
    EXPECT_EQ(formats["München"].foreground().color().hslHue(), 0);
    EXPECT_GE(contrastRatio(formats["München"].foreground().color(), base), 4.5);
    EXPECT_FALSE(formats["Köln"].fontStrikeOut());
    EXPECT_TRUE(formats["Köln"].fontUnderline());
    EXPECT_EQ(formats["Köln"].foreground().color().hslHue(), 120);
    EXPECT_GE(contrastRatio(formats["Köln"].foreground().color(), base), 4.5);

    choose(1);
    ASSERT_TRUE(readDetail());
    EXPECT_EQ(detailText().split('\n').mid(1),
              (QStringList{"1 Ersetzung, Windows-1252", "2: Zeile↵Grüße aus MünchenKöln↵"}));

    // A double-click opens the file in the editor, as in the window's list.
    doubleClick(fileList()->topLevelItem(1));
    EXPECT_EQ(platform_.edited, QStringList{site("cp1252.htm")});
}

// Cancelled while it works: it says how far it got, and the window is free again.
TEST_F(PreviewWindowTest, CancelMidway) {
    // Big pages (holes, so they cost no disk) at the bottom, where the walk starts: the
    // preview is still at work when the cancel arrives.
    std::vector<std::pair<QString, QByteArray>> pages;
    for (int i = 0; i < 20; ++i)
        pages.push_back({QStringLiteral("seite%1.htm").arg(i, 2, 10, QChar('0')), "alt"});
    files(pages);
    for (int i = 12; i < 20; ++i)
        ASSERT_EQ(::truncate(QFile::encodeName(site(pages[i].first)).constData(), 64 << 20), 0);
    type("SucheText", "alt");
    PreviewDialog* shown = openPreview();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->computing());
    EXPECT_EQ(form_->activity(), Form1::Activity::Previewing);
    auto* progress = shown->findChild<QProgressBar*>("Fortschritt");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->maximum(), 20);
    QTest::mouseClick(shown->findChild<QPushButton*>("Abbrechen"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([shown] { return !shown->computing(); }, 20000));
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(shown->counts().complete);
    EXPECT_LT(shown->counts().examined, 20);
    // Each of the big pages holds one hit.
    EXPECT_EQ(shown->counts().replacements, std::uint64_t(shown->counts().examined));
    const int examined = shown->counts().examined;
    EXPECT_EQ(dialogText("Einzelheiten"),
              QStringLiteral("Abgebrochen nach %1 von 20 ausgewählten Dateien. %1 %2.")
                  .arg(examined)
                  .arg(examined == 1 ? "Ersetzung" : "Ersetzungen"));
}

// One dialog: a second "&Vorschau ..." brings it forward and works it out anew; Escape closes
// it, also while it works, and it keeps its size.
TEST_F(PreviewWindowTest, OneInstanceEscapeAndSize) {
    files({{"a.htm", "alt alt"}, {"b.htm", "neu"}});
    type("SucheText", "alt");
    PreviewDialog* first = preview();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Korvalin - Vorschau");
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(dialogText("Zusammenfassung"), "1 von 2 Dateien würde verändert.");
    type("SucheText", "neu");
    EXPECT_EQ(preview(), first);
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return qobject_cast<PreviewDialog*>(w); }),
              1);
    EXPECT_EQ(dialogText("Zusammenfassung"), "1 von 2 Dateien würde verändert.");
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("b.htm"), "1"}}));

    first->resize(first->size() + QSize(120, 80));
    const QSize size = first->size();
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(preview(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), size);

    // Escape while it works stops the work.
    for (const char* name : {"c.htm", "d.htm"}) {
        writeFile(site(name), "");
        ASSERT_EQ(::truncate(QFile::encodeName(site(name)).constData(), 128 << 20), 0);
        form_->fileList().insertCheckedAtTop(site(name));
    }
    form_->fileList().publishPending();
    ASSERT_NE(openPreview(), nullptr);
    ASSERT_TRUE(first->computing());
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first->computing());
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
}

// While the preview works, "Er&setzen" is refused; a run after it makes it stale, and the
// dialog offers to work it out anew.
TEST_F(PreviewWindowTest, RunRefusedWhilePreviewingThenStale) {
    files({{"a.htm", "alt"}, {"gross.htm", ""}});
    ASSERT_EQ(::truncate(QFile::encodeName(site("gross.htm")).constData(), 128 << 20), 0);
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    PreviewDialog* shown = openPreview();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->computing());
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(panel(2), "");
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_EQ(readFile(site("a.htm")), "alt");
    ASSERT_TRUE(QTest::qWaitFor([shown] { return !shown->computing(); }, 20000));
    EXPECT_EQ(dialogText("Zusammenfassung"), "1 von 2 Dateien würde verändert.");
    auto* staleBar = shown->findChild<QWidget*>("Veraltet");
    EXPECT_FALSE(staleBar->isVisible());

    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    EXPECT_TRUE(shown->stale());
    EXPECT_TRUE(staleBar->isVisible());
    EXPECT_EQ(shown->findChild<QLabel*>("VeraltetText")->text(),
              "Seit dieser Vorschau wurde ersetzt: sie zeigt die Dateien nicht mehr, wie sie "
              "jetzt sind.");
    QTest::mouseClick(shown->findChild<QPushButton*>("NeuBerechnen"), Qt::LeftButton);
    EXPECT_TRUE(shown->computing());
    ASSERT_TRUE(QTest::qWaitFor([shown] { return !shown->computing(); }, 20000));
    EXPECT_FALSE(staleBar->isVisible());
    EXPECT_EQ(dialogText("Zusammenfassung"), "0 von 2 Dateien würden verändert.");
}

// "Nicht erfasst" names what a run would not reach: files below the dropped folder that hold the
// search text but are not among the checked entries, each group with its reason, and the places
// where a page writes the text with character references; korvalin-bench prints the same counts.
TEST_F(PreviewWindowTest, NichtErfasstNamesWhatARunWouldNotReach) {
    namespace unreached = test::unreached;
    unreached::writeSite(folder_.filePath("site"));
    drop({folder_.filePath("site")});
    ASSERT_EQ(form_->fileList().count(), 3); // index.htm, aus.htm, sub/seite.htm
    uncheck(site(unreached::kUnchecked));
    type("SucheText", unreached::kSearch);
    type("ErsetzeText", unreached::kReplacement);
    PreviewDialog* shown = preview();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(dialogText("Zusammenfassung"), "1 von 2 Dateien würde verändert.");
    EXPECT_EQ(shown->counts().notListed, unreached::kNotListed);
    EXPECT_EQ(shown->counts().writtenAsReferences, unsigned(unreached::kWrittenAsReferences));
    EXPECT_EQ(dialogText("NichtErfasstText"),
              "Nicht erfasst: 4 Dateien, die das Ersetzen nicht erreicht, enthalten den Suchtext; "
              "2 Stellen sind mit Zeichenreferenzen geschrieben.");
    EXPECT_EQ(unlisted(),
              (std::vector<std::pair<QString, QString>>{
                  {"Mit Zeichenreferenzen geschrieben, wird nicht ersetzt: 1 Datei", "2"},
                  {"  " + site("index.htm"), "2"},
                  {"Endung ».css« nicht in der Optionsdatei: 1 Datei", "1"},
                  {"  " + site("style.css"), "1"},
                  {"Endung ».js« nicht in der Optionsdatei: 1 Datei", "2"},
                  {"  " + site("script.js"), "2"},
                  {"Versteckt (der Name beginnt mit ».«): 1 Datei", "1"},
                  {"  " + site(".versteckt.htm"), "1"},
                  {"Eintrag nicht ausgewählt: 1 Datei", "1"},
                  {"  " + site("aus.htm"), "1"},
              }));

    // The references in context, found text in bold, and why they stay.
    click(unlistedRow("Mit Zeichenreferenzen", site("index.htm")));
    ASSERT_TRUE(readDetail());
    QStringList lines = detailText().split('\n');
    ASSERT_EQ(lines.size(), 5) << detailText().toStdString();
    EXPECT_EQ(lines[0], site("index.htm"));
    EXPECT_EQ(lines[1], "2 Fundstellen, UTF-8");
    EXPECT_EQ(lines[2], "Diese Stellen werden nicht ersetzt, weil die Seite sie mit "
                        "Zeichenreferenzen schreibt (etwa »&uuml;« für »ü«). Die Option »Auch mit "
                        "Zeichenreferenzen geschriebene Stellen« nimmt sie auf.");
    EXPECT_TRUE(lines[3].startsWith("1: <p>M&uuml;ller &amp; B&#228;r</p>↵<p title="))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].startsWith("2: …")) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains("title=\"M&uuml;ller &amp; B&#xE4;r\">"))
        << lines[4].toStdString();
    const std::unique_ptr<QTextDocument> row = painted(0);
    const QTextBlock block = row->firstBlock();
    std::map<QString, bool> bold;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
        bold[fragment.fragment().text()] = fragment.fragment().charFormat().fontWeight() > 400;
    EXPECT_TRUE(bold["M&uuml;ller &amp; B&#228;r"]);

    // A file beyond the list: its occurrences in context, and why the list does not hold it.
    click(unlistedRow("Endung ».css«", site("style.css")));
    ASSERT_TRUE(readDetail());
    EXPECT_EQ(detailText().split('\n'),
              (QStringList{site("style.css"), "1 Fundstelle, UTF-8",
                           "Die Liste nimmt nur Dateien mit den Endungen der Optionsdatei auf; "
                           "».css« gehört nicht dazu.",
                           "1: /* Müller & Bär */↵.firma { color: red }↵"}));

    // A double-click opens it in the editor.
    doubleClick(unlistedRow("Endung ».js«", site("script.js")));
    EXPECT_EQ(platform_.edited, QStringList{site("script.js")});

    // The file chosen first in the other list is chosen again with a click.
    choose(0);
    ASSERT_TRUE(readDetail());
    EXPECT_EQ(detailText().split('\n').mid(0, 2),
              (QStringList{site("index.htm"), "1 Ersetzung, UTF-8"}));
}

// The preview's counts in words: one file, one replacement, one place; or more.
TEST_F(PreviewWindowTest, SingularAndPlural) {
    const struct {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> pages;
        int removed; // of the pages, from the last: they fail
        const char* summary;
        const char* details;
        const char* unlisted;
    } rows[] = {
        {"one of one",
         {{"a.htm", "alt"}},
         0,
         "1 von 1 Datei würde verändert.",
         "1 Ersetzung.",
         "Nicht erfasst: nichts."},
        {"one of two, one failing, one place written with references",
         {{"a.htm", "alt alt &#97;lt"}, {"weg.htm", "alt"}},
         1,
         "1 von 2 Dateien würde verändert.",
         "2 Ersetzungen. 1 Datei liess sich nicht bearbeiten.",
         "Nicht erfasst: 1 Stelle ist mit Zeichenreferenzen geschrieben."},
        {"two of four, two failing, two places",
         {{"a.htm", "alt &#x61;lt"}, {"b.htm", "alt al&#116;"}, {"c.htm", ""}, {"d.htm", ""}},
         2,
         "2 von 4 Dateien würden verändert.",
         "2 Ersetzungen. 2 Dateien liessen sich nicht bearbeiten.",
         "Nicht erfasst: 2 Stellen sind mit Zeichenreferenzen geschrieben."},
        {"none of one",
         {{"a.htm", "neu"}},
         0,
         "0 von 1 Datei würden verändert.",
         "0 Ersetzungen.",
         "Nicht erfasst: nichts."},
        {"a page with a stray byte",
         {{"a.htm", "alt M\xC3\xBCnchen \xC3\xA4 \xFF"}},
         0,
         "1 von 1 Datei würde verändert.",
         "1 Ersetzung.",
         "Nicht erfasst: 1 Seite enthält ungültige Bytes."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        files(row.pages);
        for (int i = 0; i < row.removed; ++i)
            ASSERT_TRUE(QFile::remove(site(row.pages[row.pages.size() - 1 - i].first)));
        type("SucheText", "alt");
        type("ErsetzeText", "neu");
        ASSERT_NE(preview(), nullptr);
        EXPECT_EQ(dialogText("Zusammenfassung"), row.summary);
        EXPECT_EQ(dialogText("Einzelheiten"), row.details);
        EXPECT_EQ(dialogText("NichtErfasstText"), row.unlisted);
        dialog()->close();
    }
}

// A preview shows the list and the settings of one moment: any change to either marks it
// stale, as a run does, and "&Neu berechnen" works it out for the new ones.
TEST_F(PreviewWindowTest, StaleWhenTheListOrTheSettingsChange) {
    const QString changed = "Seit dieser Vorschau wurden die Liste oder die Einstellungen "
                            "geändert: sie zeigt nicht mehr, was jetzt ersetzt würde.";
    const struct {
        const char* name;
        std::function<void()> change;
    } rows[] = {
        {"search text", [this] { type("SucheText", "al"); }},
        {"replacement", [this] { type("ErsetzeText", "alt"); }},
        {"case", [this] { setChecked("SameCaseChk", true); }},
        {"mode", [this] { mode(0); }},
        {"proximity", [this] { setChecked("NearChk", true); }},
        {"radius", [this] { control<QSlider>("NearSlider")->setValue(5); }},
        {"proximity text", [this] { type("NearText", "x"); }},
        {"an entry unchecked", [this] { QTest::mouseClick(btn(2), Qt::LeftButton); }},
        {"a drop", [this] { drop({site("neu.htm")}); }},
        {"the list emptied", [this] { QTest::mouseClick(btn(0), Qt::LeftButton); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        files({{"a.htm", "alt"}});
        writeFile(site("neu.htm"), "alt");
        mode(2);
        setChecked("SameCaseChk", false);
        setChecked("NearChk", false);
        type("SucheText", "alt");
        type("ErsetzeText", "neu");
        PreviewDialog* shown = preview();
        ASSERT_NE(shown, nullptr);
        auto* staleBar = shown->findChild<QWidget*>("Veraltet");
        ASSERT_FALSE(staleBar->isVisible());
        row.change();
        EXPECT_TRUE(shown->stale());
        EXPECT_TRUE(staleBar->isVisible());
        EXPECT_EQ(shown->findChild<QLabel*>("VeraltetText")->text(), changed);
        shown->close();
    }

    // A run says more than a change of settings, and a later change does not hide it.
    QTest::mouseClick(btn(0), Qt::LeftButton);
    files({{"a.htm", "alt"}});
    PreviewDialog* shown = preview();
    ASSERT_NE(shown, nullptr);
    type("ErsetzeText", "neuer");
    QTest::mouseClick(btn(8), Qt::LeftButton);
    type("ErsetzeText", "neu");
    EXPECT_EQ(shown->findChild<QLabel*>("VeraltetText")->text(),
              "Seit dieser Vorschau wurde ersetzt: sie zeigt die Dateien nicht mehr, wie sie "
              "jetzt sind.");
    QTest::mouseClick(shown->findChild<QPushButton*>("NeuBerechnen"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([shown] { return !shown->computing(); }, 20000));
    EXPECT_FALSE(shown->stale());
    EXPECT_FALSE(shown->findChild<QWidget*>("Veraltet")->isVisible());
}

// The chosen file is read on a thread of its own: a page of 1 GB keeps the window free, and
// choosing another one meanwhile shows that one, never the first.
TEST_F(PreviewWindowTest, ContextReadOffTheWindowsThread) {
    files({{"gross.htm", "alt"}, {"klein.htm", "<p>alt</p>"}});
    ASSERT_EQ(::truncate(QFile::encodeName(site("gross.htm")).constData(), 1ll << 30), 0);
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    ASSERT_NE(preview(), nullptr);
    ASSERT_TRUE(readDetail());

    choose(1);
    choose(0);
    // The click is over while the page is read.
    EXPECT_TRUE(dialog()->readingDetail());
    EXPECT_EQ(detailText(), site("gross.htm") + "\nDie Datei wird gelesen ...");

    choose(1);
    ASSERT_TRUE(readDetail());
    EXPECT_EQ(detailText().split('\n').mid(0, 2),
              (QStringList{site("klein.htm"), "1 Ersetzung, UTF-8"}));
    // The first reading's thread was joined when the choice moved on: whatever it left behind
    // is queued by now.
    ASSERT_TRUE(test::queuedWorkDone());
    EXPECT_TRUE(detailText().startsWith(site("klein.htm")));
}

// Settings the run would refuse get the run's message instead of a preview.
TEST_F(PreviewWindowTest, RefusedSettings) {
    files({{"a.htm", "<b>x</b>"}});
    mode(0);
    type("SucheText", "<b>");
    QMenu* menu = contextMenu();
    ASSERT_NE(vorschau(menu), nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(vorschau(menu)).center());
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(platform_.messages[0].text,
              "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den Feldern "
              "''Suche nach'' bzw. ''Ersetze durch'' nicht erlaubt!");
    EXPECT_EQ(platform_.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
}

} // namespace
