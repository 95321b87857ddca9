// The preview's ticks and its own options, through the window: occurrences left out of a run
// one by one or file by file, the run over the ticked ones with its log, journal and undo, a
// file changed since the preview, and what the options find.
#include "common/Files.h"
#include "common/PreviewWindow.h"
#include "common/QtPrinters.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

using test::logLines;
using test::readFile;
using test::writeFile;

class PreviewTicksTest : public test::PreviewWindowFixture {
protected:
    // The file's row in the preview's list.
    QTreeWidgetItem* fileRow(const QString& name) {
        for (int row = 0; row < fileList()->topLevelItemCount(); ++row) {
            if (fileList()->topLevelItem(row)->text(0) == site(name))
                return fileList()->topLevelItem(row);
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    // Chooses the file and waits for its occurrences.
    void chooseFile(const QString& name) {
        click(fileRow(name));
        ASSERT_TRUE(readDetail());
    }
    std::vector<Qt::CheckState> occurrenceStates() {
        std::vector<Qt::CheckState> states;
        for (int row = 0; row < occurrenceList()->model()->rowCount(); ++row)
            states.push_back(occurrenceState(row));
        return states;
    }
    void replaceTicked() { QTest::mouseClick(dialogButton("AusgewaehlteErsetzen"), Qt::LeftButton); }
    void undo() {
        auto* undoEntry = form_->findChild<QAction*>("RueckgaengigMnu");
        ASSERT_TRUE(undoEntry);
        form_->Liste_ContextMenu();
        ASSERT_TRUE(undoEntry->isEnabled());
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        platform_.answers = {MessageAnswer::Yes};
        undoEntry->trigger();
    }
};

constexpr auto kChecked = Qt::Checked;
constexpr auto kUnchecked = Qt::Unchecked;

// Two of five occurrences unticked: the run writes exactly the other three, through the log and
// the journal as "Er&setzen" does, and one undo gives the page back.
TEST_F(PreviewTicksTest, UntickedOccurrencesStayAsTheyAre) {
    const QByteArray page = "<p>alt 1</p>\n<p>alt 2</p>\r\n<p>alt 3</p>\n<b>alt</b> 4 alt 5\n";
    files({{"seite.htm", page}, {"andere.htm", "<p>alt</p>"}});
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("seite.htm"), "5"},
                                                                   {site("andere.htm"), "1"}}));
    EXPECT_EQ(dialogText("Auswahl"), "Ausgewählt: 6 von 6 Ersetzungen in 2 von 2 Dateien.");

    chooseFile("seite.htm");
    EXPECT_EQ(occurrenceStates(), std::vector<Qt::CheckState>(5, kChecked));
    clickOccurrence(1);
    clickOccurrence(3);
    EXPECT_EQ(occurrenceStates(),
              (std::vector<Qt::CheckState>{kChecked, kUnchecked, kChecked, kUnchecked, kChecked}));
    EXPECT_EQ(fileRow("seite.htm")->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(fileRow("seite.htm")->text(1), "3 von 5");
    // The other file wholly out, by its box.
    clickBox(fileRow("andere.htm"));
    EXPECT_EQ(fileRow("andere.htm")->checkState(0), kUnchecked);
    EXPECT_EQ(fileRow("andere.htm")->text(1), "0 von 1");
    EXPECT_EQ(dialogText("Auswahl"), "Ausgewählt: 3 von 6 Ersetzungen in 1 von 2 Dateien.");
    // The ticks stay when the file is chosen again.
    chooseFile("andere.htm");
    EXPECT_EQ(occurrenceStates(), std::vector<Qt::CheckState>{kUnchecked});
    chooseFile("seite.htm");
    EXPECT_EQ(occurrenceStates(),
              (std::vector<Qt::CheckState>{kChecked, kUnchecked, kChecked, kUnchecked, kChecked}));

    ASSERT_TRUE(dialogButton("AusgewaehlteErsetzen")->isEnabled());
    replaceTicked();
    EXPECT_EQ(readFile(site("seite.htm")),
              "<p>neu 1</p>\n<p>alt 2</p>\r\n<p>neu 3</p>\n<b>alt</b> 4 neu 5\n");
    EXPECT_EQ(readFile(site("andere.htm")), "<p>alt</p>");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    QStringList log = logLines(logPath());
    ASSERT_GE(log.size(), 7);
    log = log.mid(log.size() - 7);
    EXPECT_TRUE(log[0].endsWith(" Suchen&Ersetzen gestartet")) << log[0].toStdString();
    EXPECT_EQ(log.mid(1, 6), (QStringList{"Mode=2", "Suche nach=''alt''", "Ersetze durch=''neu''",
                                          "Dateiliste:", "1: " + site("seite.htm"),
                                          "Anzahl veränderter Dateien: 1"}));
    const std::optional<Journal> journal = form_->journals().newest();
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->files.size(), 1u);
    EXPECT_EQ(journal->files[0].path, site("seite.htm").toStdString());
    // The preview no longer shows the files as they are: no second run from it.
    EXPECT_TRUE(dialog()->stale());
    EXPECT_FALSE(dialogButton("AusgewaehlteErsetzen")->isEnabled());

    undo();
    EXPECT_EQ(readFile(site("seite.htm")), page);
    EXPECT_EQ(panel(2), "Rückgängig machen beendet: 1 Dateien zurückgesetzt.");
}

// A file's box and "Alle" / "Keine" tick and untick every occurrence; with nothing ticked
// there is nothing to replace.
TEST_F(PreviewTicksTest, FileBoxesAndTheWholeList) {
    files({{"a.htm", "alt alt alt"}, {"b.htm", "alt"}});
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    ASSERT_NE(preview(), nullptr);
    chooseFile("a.htm");
    clickOccurrence(0);
    EXPECT_EQ(fileRow("a.htm")->checkState(0), Qt::PartiallyChecked);
    // A partly ticked file's box ticks all of it.
    clickBox(fileRow("a.htm"));
    EXPECT_EQ(occurrenceStates(), std::vector<Qt::CheckState>(3, kChecked));
    clickBox(fileRow("a.htm"));
    EXPECT_EQ(occurrenceStates(), std::vector<Qt::CheckState>(3, kUnchecked));
    EXPECT_EQ(fileRow("a.htm")->text(1), "0 von 3");

    QTest::mouseClick(dialogButton("Keine"), Qt::LeftButton);
    EXPECT_EQ(fileRow("b.htm")->checkState(0), kUnchecked);
    EXPECT_EQ(dialogText("Auswahl"), "Ausgewählt: 0 von 4 Ersetzungen in 0 von 2 Dateien.");
    EXPECT_FALSE(dialogButton("AusgewaehlteErsetzen")->isEnabled());
    // An occurrence ticked alone.
    clickOccurrence(2);
    EXPECT_EQ(fileRow("a.htm")->text(1), "1 von 3");
    EXPECT_TRUE(dialogButton("AusgewaehlteErsetzen")->isEnabled());

    QTest::mouseClick(dialogButton("Alle"), Qt::LeftButton);
    EXPECT_EQ(occurrenceStates(), std::vector<Qt::CheckState>(3, kChecked));
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("a.htm"), "3"},
                                                                   {site("b.htm"), "1"}}));
    QTest::mouseClick(dialogButton("Keine"), Qt::LeftButton);
    clickOccurrence(2);
    replaceTicked();
    EXPECT_EQ(readFile(site("a.htm")), "alt alt neu");
    EXPECT_EQ(readFile(site("b.htm")), "alt");
}

// The ticks hold for the file as the preview read it: one changed since, even to the same size,
// fails with the run's message for a file changed while read, and stays as the other program
// left it; the other files are replaced.
TEST_F(PreviewTicksTest, AFileChangedSinceThePreviewFails) {
    files({{"a.htm", "alt alt"}, {"b.htm", "alt alt"}});
    type("SucheText", "alt");
    type("ErsetzeText", "neu");
    ASSERT_NE(preview(), nullptr);
    chooseFile("a.htm");
    clickOccurrence(0);
    writeFile(site("a.htm"), "xyz alt"); // the first occurrence is gone
    platform_.messages.clear();
    replaceTicked();
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_TRUE(platform_.messages[0].text.contains(
        "(Die Datei wurde während des Lesens verändert [5])"))
        << platform_.messages[0].text.toStdString();
    EXPECT_EQ(readFile(site("a.htm")), "xyz alt");
    EXPECT_EQ(readFile(site("b.htm")), "neu neu");
}

// The preview's options find what "Er&setzen" leaves: occurrences written with character
// references, and text that the page breaks across lines or blanks; a tag that splits the text
// is named in "Nicht erfasst". The window's own run stays as it was.
TEST_F(PreviewTicksTest, TheOptionsFindWhatTheBrowserShows) {
    files({{"seite.htm", "<p>M&uuml;ller, M&#xFC;LLER und M\xC3\xBCller</p>\n"
                         "<p>Tervanox\r\n   GmbH, Tervanox\tGmbH, Tervanox <b>GmbH</b></p>"}});
    type("SucheText", "Müller");
    type("ErsetzeText", "Meier");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("seite.htm"), "1"}}));
    EXPECT_EQ(dialog()->counts().writtenAsReferences, 2u);

    QTest::mouseClick(dialog()->findChild<QCheckBox*>("Zeichenreferenzen"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog()->computing(); }, 20000));
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("seite.htm"), "3"}}));
    EXPECT_EQ(dialog()->counts().writtenAsReferences, 0u);
    EXPECT_TRUE(dialogText("Einstellungen")
                    .endsWith("; auch mit Zeichenreferenzen geschriebene Stellen"))
        << dialogText("Einstellungen").toStdString();
    EXPECT_FALSE(dialog()->stale());
    replaceTicked();
    EXPECT_EQ(readFile(site("seite.htm")),
              "<p>Meier, Meier und Meier</p>\n"
              "<p>Tervanox\r\n   GmbH, Tervanox\tGmbH, Tervanox <b>GmbH</b></p>");

    // Without the option for white space, the text broken across a line is not found, and the
    // one a tag splits is named.
    type("SucheText", "Tervanox GmbH");
    type("ErsetzeText", "Tervanox AG");
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{}));
    EXPECT_EQ(dialog()->counts().splitByTags, 1u);
    EXPECT_EQ(unlisted(), (std::vector<std::pair<QString, QString>>{
                              {"Durch ein Tag getrennt, wird nicht ersetzt: 1 Datei", "1"},
                              {"  " + site("seite.htm"), "1"}}));
    EXPECT_EQ(dialogText("NichtErfasstText"),
              "Nicht erfasst: 1 Stelle ist durch ein Tag getrennt.");
    click(unlistedRow("Durch ein Tag", site("seite.htm")));
    ASSERT_TRUE(readDetail());
    const QStringList lines = detailText().split('\n');
    ASSERT_EQ(lines.size(), 4) << detailText().toStdString();
    EXPECT_EQ(lines[1], "1 Fundstelle, UTF-8");
    EXPECT_TRUE(lines[3].startsWith("3: ") && lines[3].contains("Tervanox <b>GmbH"))
        << detailText().toStdString();

    QTest::mouseClick(dialog()->findChild<QCheckBox*>("Leerraum"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog()->computing(); }, 20000));
    EXPECT_EQ(listed(), (std::vector<std::pair<QString, QString>>{{site("seite.htm"), "2"}}));
    replaceTicked();
    EXPECT_EQ(readFile(site("seite.htm")),
              "<p>Meier, Meier und Meier</p>\n"
              "<p>Tervanox AG, Tervanox AG, Tervanox <b>GmbH</b></p>");

    // "Er&setzen" knows nothing of the preview's options.
    dialog()->close();
    writeFile(site("seite.htm"), "<p>M&uuml;ller und Tervanox\n GmbH und M\xC3\xBCller</p>");
    type("SucheText", "Müller");
    type("ErsetzeText", "Meier");
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(readFile(site("seite.htm")), "<p>M&uuml;ller und Tervanox\n GmbH und Meier</p>");
}

} // namespace
