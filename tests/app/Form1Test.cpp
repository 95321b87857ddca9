// The main window, driven offscreen as a user would: clicks, keys, what the window shows.
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTreeView>

#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/Waits.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <memory>

using namespace korvalin;

namespace {

// The near-box caption for the default radius of 200. The tests rebuild the same text with other
// numbers for other slider values.
const QString kNearCaption200 = QStringLiteral("falls in der Nähe (Umkreis: 200 Z.)  von");

class Form1Test : public test::WindowTest {
protected:
    // Alt plus an access key; a button answers it with an animated click, so wait for that.
    void accessKey(Qt::Key key) {
        // The key goes to the form with Alt held. The wait lets the button's animated click
        // finish, so its action has run before anything is checked.
        QTest::keyClick(form_.get(), key, Qt::AltModifier);
        // Qt::Key_A to Qt::Key_Z equal the ASCII capitals, so the cast prints the letter.
        EXPECT_TRUE(test::animatedClickEnded(form_.get())) << "Alt+" << static_cast<char>(key);
    }
    QTreeView* liste() { return control<QTreeView>("Liste"); }
    QString nearCaption() { return control<QCheckBox>("NearChk")->text(); }

    // Entries as a drop leaves them: inserted one by one, then shown.
    void fill(const QStringList& paths) {
        // Each path goes to the top, so the list ends up in reverse order. Filling "/s/b.htm" then
        // "/s/a.htm" shows a before b.
        for (const QString& path : paths)
            form_->fileList().insertCheckedAtTop(path);
        form_->fileList().publishPending();
        QCoreApplication::processEvents(); // lets the view lay out the new rows
    }
    // Reads the model in its current row order, which follows any sorting.
    QStringList texts() {
        QStringList list;
        for (int row = 0; row < form_->fileList().count(); ++row)
            list << form_->fileList().text(row);
        return list;
    }
    QList<bool> checks() {
        QList<bool> list;
        for (int row = 0; row < form_->fileList().count(); ++row)
            list << form_->fileList().isChecked(row);
        return list;
    }
    // Clicks 40 px into the first header section, halfway down, in the header viewport's
    // coordinates.
    void clickHeader() {
        QHeaderView* header = liste()->header();
        const QPoint at(header->sectionViewportPosition(0) + 40, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // A point on the row's text; the path column is wider than the visible list.
    // A real double-click: the first click highlights, the second arrives as a double-click.
    void doubleClick(const QPoint& at) {
        QTest::mouseClick(liste()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(liste()->viewport(), Qt::LeftButton, {}, at);
    }
    // x = 60 lies in the visible part of the wide path column; y is the middle of the row's visual
    // rectangle.
    QPoint rowPoint(int row) {
        return QPoint(60, liste()->visualRect(liste()->model()->index(row, 0)).center().y());
    }
};

} // namespace

// Beside the test program lies the log of the program run from the build, which "&Log öffnen"
// shows: a test's run goes to the test's own log, and that one stays as it was.
TEST_F(Form1Test, ARunLogsInTheTestsFolderNotBesideTheProgram) {
    // The log beside the program is read before the run so it can be compared afterwards.
    const QString beside = QCoreApplication::applicationDirPath() + "/Korvalin.txt";
    const QByteArray besideBefore = test::readFile(beside);
    const QString page = folder_.filePath("seite.htm");
    test::writeFile(page, "alt");
    fill({page});
    control<QPlainTextEdit>("SucheText")->setPlainText("alt");
    control<QPlainTextEdit>("ErsetzeText")->setPlainText("neu");
    // Button 8 ("Er&setzen") runs the replacement. The wait polls the status panel until it
    // reports the end, up to qWaitFor's default timeout.
    QTest::mouseClick(btn(8), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return panel(2).startsWith("Ersetzen beendet"); }));
    EXPECT_EQ(test::readFile(page), "neu");
    EXPECT_EQ(form_->log().LogFilePath(), logPath());
    // The log names the changed file with the entry "1: " followed by its path.
    EXPECT_TRUE(test::logLines(logPath()).contains("1: " + page));
    EXPECT_EQ(test::readFile(beside), besideBefore);
}

TEST_F(Form1Test, StartState) {
    EXPECT_EQ(form_->windowTitle(), "Korvalin");
    // All pixel sizes below assume 96 dpi, where one pixel is 15 twips (1440 twips per inch / 96).
    // The 640-pixel width is 9600 twips.
    ASSERT_EQ(form_->logicalDpiX(), 96);
    EXPECT_EQ(form_->size(), QSize(640, 425));
    // Centered on the screen the platform reports, frame included.
    const QPoint offCenter = form_->frameGeometry().center() - QRect({}, platform_.screen).center();
    EXPECT_LE(qAbs(offCenter.x()), 3);
    EXPECT_LE(qAbs(offCenter.y()), 3);

    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::TextAndHtml);
    EXPECT_TRUE(control<QRadioButton>("ModeOpt_2")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("ModeOpt_0")->isChecked());
    EXPECT_FALSE(control<QRadioButton>("ModeOpt_1")->isChecked());
    for (const char* box : {"SucheText", "ErsetzeText", "NearText"})
        EXPECT_TRUE(control<QPlainTextEdit>(box)->toPlainText().isEmpty()) << box;
    EXPECT_FALSE(control<QCheckBox>("SameCaseChk")->isChecked());
    auto* nearChk = control<QCheckBox>("NearChk");
    EXPECT_TRUE(nearChk->isEnabled());
    EXPECT_FALSE(nearChk->isChecked());
    EXPECT_EQ(nearChk->text(), kNearCaption200);
    auto* slider = control<QSlider>("NearSlider");
    EXPECT_EQ(slider->value(), 200);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 2000);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->pageStep(), 200);
    EXPECT_EQ(slider->tickInterval(), 100);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    auto* nearText = control<QPlainTextEdit>("NearText");
    EXPECT_FALSE(nearText->isEnabled());
    // The disabled proximity text is greyed by taking the window colour as its base colour.
    EXPECT_EQ(nearText->palette().color(QPalette::Base), form_->palette().color(QPalette::Window));
    EXPECT_EQ(form_->fileList().count(), 0);
    EXPECT_EQ(panel(1), "0 Dateien");
    EXPECT_EQ(panel(2), "");
    EXPECT_EQ(control<QProgressBar>("Bar")->value(), 0);
    EXPECT_EQ(QApplication::focusWidget(), liste());
}

// Design positions and sizes in twips, each relative to its container, converted with the
// 15-twips-per-pixel rule below.
TEST_F(Form1Test, EveryControlAtItsDesignRectangle) {
    const struct {
        const char* name;
        const char* container;
        int left, top, width, height;
    } rows[] = {
        {"Frame1", "Form1", 72, 60, 3600, 5955},
        {"Liste", "Frame1", 120, 240, 3375, 4755},
        {"Frame6", "Frame1", 120, 5100, 3435, 795},
        {"Btn_1", "Frame6", 0, 0, 1635, 315},
        {"Btn_2", "Frame6", 1740, 0, 1635, 315},
        {"Btn_3", "Frame6", 0, 420, 1635, 315},
        {"Btn_0", "Frame6", 1740, 420, 1635, 315},
        {"Frame2", "Form1", 3780, 60, 5715, 5955},
        {"Frame3", "Frame2", 120, 300, 4755, 255},
        {"Label1_4", "Frame3", 0, 0, 630, 195},
        {"ModeOpt_0", "Frame3", 720, 0, 675, 195},
        {"ModeOpt_1", "Frame3", 1440, 0, 795, 195},
        {"ModeOpt_2", "Frame3", 2220, 0, 2055, 195},
        {"SucheText", "Frame2", 120, 600, 5415, 1155},
        {"SameCaseChk", "Frame2", 120, 1920, 4275, 195},
        {"ErsetzeText", "Frame2", 120, 2280, 5415, 1155},
        {"Frame4", "Frame2", 120, 3480, 5475, 435},
        {"NearChk", "Frame4", 0, 120, 3315, 195},
        {"NearSlider", "Frame4", 3540, 0, 1935, 435},
        {"NearText", "Frame2", 120, 3960, 5415, 975},
        {"Frame5", "Frame2", 120, 5100, 5535, 735},
        {"Btn_8", "Frame5", 0, 0, 1095, 735},
        {"Btn_4", "Frame5", 1200, 0, 1035, 315},
        {"Btn_5", "Frame5", 1200, 420, 1035, 315},
        {"Btn_6", "Frame5", 2340, 0, 1035, 315},
        {"Bar", "Frame5", 2340, 420, 1035, 315},
        {"Btn_25", "Frame5", 3480, 0, 615, 315},
        {"Btn_10", "Frame5", 4140, 0, 615, 315},
        {"Btn_9", "Frame5", 4800, 0, 615, 315},
        {"Image1", "Frame5", 3480, 420, 1920, 315},
        {"Status", "Form1", 0, 6120, 9600, 255},
    };
    // Rounds to the nearest pixel: Frame1's left of 72 twips gives 4.8, so 5 px; its width of 3600
    // gives 240 px.
    auto px = [](int twips) { return qRound(twips / 15.0); };
    for (const auto& row : rows) {
        QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), row.container) << row.name;
        EXPECT_EQ(widget->geometry(),
                  QRect(px(row.left), px(row.top), px(row.width), px(row.height)))
            << row.name;
        EXPECT_TRUE(widget->isVisible()) << row.name;
    }
    // The path column is 8000 twips wide, wider than the list itself.
    EXPECT_EQ(liste()->header()->sectionSize(0), 533);
    EXPECT_EQ(liste()->model()->headerData(0, Qt::Horizontal).toString(), "Dateiname mit Pfad");
}

TEST_F(Form1Test, CaptionsTooltipsAndFonts) {
    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"Btn_1", "&Alle auswählen"},
        {"Btn_2", "&Keine Auswahl"},
        {"Btn_3", "Auswahl &umkehren"},
        {"Btn_0", "Liste l&öschen"},
        {"ModeOpt_0", "&Text"},
        {"ModeOpt_1", "&HTML"},
        {"ModeOpt_2", "Te&xt+HTML     nach"},
        {"SameCaseChk", "bei gleicher &Schreibweise            und ersetze durch"},
        {"Btn_8", "Er&setzen"},
        {"Btn_4", "&Log öffnen"},
        {"Btn_5", "&Log l&öschen"},
        {"Btn_6", "&Opt. öffnen"},
        {"Btn_25", "&Info"},
        {"Btn_10", "&Hilfe"},
        {"Btn_9", "&Ende"},
    };
    // The captions contain umlauts, hence fromUtf8. An ampersand marks the access key used with
    // Alt.
    for (const auto& row : captions)
        EXPECT_EQ(control<QAbstractButton>(row.name)->text(), QString::fromUtf8(row.caption))
            << row.name;
    EXPECT_EQ(control<QGroupBox>("Frame1")->title(), "Kandidaten für Suchen und Ersetzen ...");
    EXPECT_EQ(control<QGroupBox>("Frame2")->title(), "Steuerung");
    EXPECT_EQ(control<QLabel>("Label1_4")->text(), "Suche in");

    const struct {
        const char* name;
        const char* tooltip;
    } tooltips[] = {
        {"Liste", "Relevante Dateien hier hineinziehen, Doppelklick = Edit"},
        {"SucheText", "Geben Sie hier den zu suchenden Text ein ..."},
        {"ErsetzeText",
         "Geben Sie hier den Text ein, durch den der gesuchte ersetzt werden soll ..."},
        {"NearText", "Tragen Sie hier ggf. ein weiteres Suchkriterium ein ..."},
        {"Image1",
         "Klicken Sie hier, um noch mehr interessante Tervanox-Programme kennenzulernen ..."},
    };
    for (const auto& row : tooltips)
        EXPECT_EQ(control(row.name)->toolTip(), QString::fromUtf8(row.tooltip)) << row.name;

    for (const char* bold : {"Frame1", "Frame2", "Btn_8"})
        EXPECT_TRUE(control(bold)->font().bold()) << bold;
    for (const char* regular :
         {"Liste", "Btn_1", "Btn_0", "ModeOpt_2", "SucheText", "NearChk", "Btn_9", "Label1_4"})
        EXPECT_FALSE(control(regular)->font().bold()) << regular;
    // Font size is compared with a tolerance because pointSizeF is a floating-point value.
    EXPECT_NEAR(control("Btn_1")->font().pointSizeF(), 8.25, 0.01);
    EXPECT_FALSE(form_->windowIcon().isNull());
    EXPECT_FALSE(control<QAbstractButton>("Btn_8")->icon().isNull());
}

TEST_F(Form1Test, TabOrderFollowsTheDesign) {
    control<QCheckBox>("NearChk")->setChecked(true); // so that slider and text take focus too
    // The three mode options are one stop: the selected one.
    QStringList expected{
        "Liste",       "Btn_1",       "Btn_2",   "Btn_3",      "Btn_0",    "ModeOpt_2", "SucheText",
        "SameCaseChk", "ErsetzeText", "NearChk", "NearSlider", "NearText", "Btn_8",     "Btn_4",
        "Btn_5",       "Btn_6",       "Btn_25",  "Btn_10",     "Btn_9",    "Image1",    "Liste"};
    // Starts at the list and presses Tab once fewer than there are expected names. The last Tab
    // must therefore come back round to the list.
    auto walk = [&] {
        liste()->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    };
    EXPECT_EQ(walk(), expected);
    // Backwards from the list wraps to the logo below the end button.
    liste()->setFocus();
    QTest::keyClick(liste(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Image1");

    // Arrow keys move inside the group and select; the stop follows the selection.
    control<QCheckBox>("NearChk")->setChecked(false);
    control("ModeOpt_2")->setFocus();
    // Left moves from the third option to the second and selects it, giving Html mode. In that
    // mode the near check box, slider and text are disabled, so the chain skips from the search
    // fields straight to "Btn_8". The walk stops there because the expected list is shorter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::Html);
    expected = QStringList{"Liste",     "Btn_1",     "Btn_2",       "Btn_3",       "Btn_0",
                           "ModeOpt_1", "SucheText", "SameCaseChk", "ErsetzeText", "Btn_8"};
    EXPECT_EQ(walk(), expected);
}

TEST_F(Form1Test, ListButtonsActAndGiveTheListFocus) {
    // Each row starts from the same pattern. Button 1 checks all, button 2 clears all, and button
    // 3 inverts {true, false, true} into {false, true, false}.
    const QList<bool> start{true, false, true};
    const struct {
        int index;
        QList<bool> after;
    } rows[] = {{1, {true, true, true}}, {2, {false, false, false}}, {3, {false, true, false}}};
    fill({"/s/c.htm", "/s/b.htm", "/s/a.htm"});
    for (const auto& row : rows) {
        for (int i = 0; i < 3; ++i)
            form_->fileList().setChecked(i, start[i]);
        // Focus is moved away first, so the check proves the button gives focus back to the list.
        control<QPlainTextEdit>("SucheText")->setFocus();
        QTest::mouseClick(btn(row.index), Qt::LeftButton);
        EXPECT_EQ(checks(), row.after) << "Btn " << row.index;
        EXPECT_EQ(QApplication::focusWidget(), liste()) << "Btn " << row.index;
    }
    // The same by their access keys.
    accessKey(Qt::Key_A);
    EXPECT_EQ(checks(), (QList<bool>{true, true, true}));
    accessKey(Qt::Key_U);
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));
    accessKey(Qt::Key_A);
    accessKey(Qt::Key_K);
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));

    // A status text is set first to show that clearing the list leaves the second panel alone.
    form_->SetStatusText("Eintragung beendet");
    control<QPlainTextEdit>("SucheText")->setFocus();
    QTest::mouseClick(btn(0), Qt::LeftButton);
    EXPECT_EQ(form_->fileList().count(), 0);
    EXPECT_EQ(liste()->model()->rowCount(), 0);
    EXPECT_EQ(panel(1), "0 Dateien");
    EXPECT_EQ(panel(2), "Eintragung beendet");
    EXPECT_EQ(QApplication::focusWidget(), liste());
    // Emptying an empty list still writes the count.
    form_->ShowFileCount(5);
    QTest::mouseClick(btn(0), Qt::LeftButton);
    EXPECT_EQ(panel(1), "0 Dateien");
}

TEST_F(Form1Test, DispatcherIgnoresButtonsWithoutAction) {
    fill({"/s/b.htm", "/s/a.htm"});
    form_->fileList().setChecked(0, false);
    form_->SetStatusText("vorher");
    // Buttons whose actions come later, and indexes that no button has.
    for (int index : {7, 11, 24, 26, -1, 32767}) {
        form_->Btn_Click(index);
        EXPECT_EQ(texts(), (QStringList{"/s/a.htm", "/s/b.htm"})) << index;
        EXPECT_EQ(checks(), (QList<bool>{false, true})) << index;
        EXPECT_EQ(panel(2), "vorher") << index;
        EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::TextAndHtml) << index;
    }
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_TRUE(platform_.opened.isEmpty());
    EXPECT_TRUE(platform_.edited.isEmpty());
    EXPECT_TRUE(platform_.editorStarted.isEmpty());
    EXPECT_EQ(platform_.endRequests, 0);
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(Form1Test, EndEndsAtOnceAndCloseIsNeverCancelled) {
    // Button 9 ("&Ende") and Alt+E each add one end request. close() returning true shows nothing
    // vetoes closing.
    QTest::mouseClick(btn(9), Qt::LeftButton);
    EXPECT_EQ(platform_.endRequests, 1);
    accessKey(Qt::Key_E);
    EXPECT_EQ(platform_.endRequests, 2);
    EXPECT_TRUE(form_->close());
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(Form1Test, ModeOptionsSwitchTheProximityControls) {
    auto* nearChk = control<QCheckBox>("NearChk");
    auto* slider = control<QSlider>("NearSlider");
    auto* nearText = control<QPlainTextEdit>("NearText");
    const QColor textColour = control<QPlainTextEdit>("SucheText")->palette().color(QPalette::Base);
    const QColor windowColour = form_->palette().color(QPalette::Window);
    // The check box is enabled by the mode alone. Slider and text are active only when it is
    // enabled and checked, and the text's base colour switches between the search box's and the
    // window's.
    auto expectState = [&](bool chkEnabled, bool active, const char* step) {
        EXPECT_EQ(nearChk->isEnabled(), chkEnabled) << step;
        EXPECT_EQ(slider->isEnabled(), active) << step;
        EXPECT_EQ(nearText->isEnabled(), active) << step;
        EXPECT_EQ(nearText->palette().color(QPalette::Base), active ? textColour : windowColour)
            << step;
    };

    QTest::mouseClick(nearChk, Qt::LeftButton);
    EXPECT_TRUE(nearChk->isChecked());
    expectState(true, true, "checked in mode 2");

    // The rows step through every mode change in both directions, with the check box kept checked
    // throughout.
    const struct {
        const char* option;
        ReplaceMode mode;
        bool chkEnabled;
        bool active;
    } rows[] = {{"ModeOpt_0", ReplaceMode::Text, false, false},
                {"ModeOpt_2", ReplaceMode::TextAndHtml, true, true},
                {"ModeOpt_1", ReplaceMode::Html, false, false},
                {"ModeOpt_0", ReplaceMode::Text, false, false},
                {"ModeOpt_2", ReplaceMode::TextAndHtml, true, true}};
    for (const auto& row : rows) {
        QTest::mouseClick(control<QRadioButton>(row.option), Qt::LeftButton);
        EXPECT_EQ(form_->ReplaceMode(), row.mode) << row.option;
        // Counts the selected options; exactly one must be on after each click.
        int selected = 0;
        for (int i = 0; i < 3; ++i)
            selected += control<QRadioButton>(QStringLiteral("ModeOpt_%1").arg(i))->isChecked();
        EXPECT_EQ(selected, 1) << row.option;
        EXPECT_TRUE(nearChk->isChecked()) << row.option; // the check survives
        expectState(row.chkEnabled, row.active, row.option);
    }

    // Unchecked, mode 2 offers only the check box.
    QTest::mouseClick(nearChk, Qt::LeftButton);
    expectState(true, false, "unchecked in mode 2");
    // Alt+T selects "&Text" and Alt+X selects "Te&xt+HTML". The check box stays unchecked through
    // both changes.
    accessKey(Qt::Key_T);
    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::Text);
    expectState(false, false, "unchecked in mode 0");
    accessKey(Qt::Key_X);
    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::TextAndHtml);
    expectState(true, false, "unchecked back in mode 2");
    EXPECT_FALSE(nearChk->isChecked());
}

TEST_F(Form1Test, CaptionFollowsTheSliderWhileDragged) {
    auto* slider = control<QSlider>("NearSlider");
    QTest::mouseClick(control<QCheckBox>("NearChk"), Qt::LeftButton);
    ASSERT_TRUE(slider->isEnabled());

    // Fills a style option from the slider's state and asks the current style for the handle's
    // rectangle, so the press lands on the handle under any style.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QList<int> seen;
    for (int dx : {30, 60, 90}) {
        // The move is sent with the left button held, so the slider treats it as a drag. The
        // handle moves 30, 60 and 90 px to the right.
        QMouseEvent move(QEvent::MouseMove, QPointF(handle.center() + QPoint(dx, 0)),
                         slider->mapToGlobal(QPointF(handle.center() + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        // Still held: the caption already shows the radius the handle points at.
        EXPECT_TRUE(slider->isSliderDown());
        EXPECT_EQ(nearCaption(),
                  QStringLiteral("falls in der Nähe (Umkreis: %1 Z.)  von").arg(slider->value()));
        seen << slider->value();
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(90, 0));
    // A drag further right must give a strictly larger radius each time.
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
    EXPECT_EQ(nearCaption(),
              QStringLiteral("falls in der Nähe (Umkreis: %1 Z.)  von").arg(slider->value()));

    // Steps by keyboard: 1 per arrow, 200 per page, clamped to 1 and 2000.
    slider->setFocus();
    // From 200, PageUp adds the page step (400), Left takes one (399), and Home and End jump to
    // the limits 1 and 2000.
    slider->setValue(200);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(nearCaption(), "falls in der Nähe (Umkreis: 400 Z.)  von");
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(nearCaption(), "falls in der Nähe (Umkreis: 399 Z.)  von");
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(nearCaption(), "falls in der Nähe (Umkreis: 1 Z.)  von");
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(nearCaption(), "falls in der Nähe (Umkreis: 2000 Z.)  von");
}

TEST_F(Form1Test, HeaderClicksCycleTheSortOrder) {
    fill({"/w/b.htm", "/w/C.htm", "/w/a.htm"}); // shown as a, C, b
    form_->fileList().setChecked(0, false);     // "/w/a.htm"
    // Before any click the sort column is 0 and no indicator is shown.
    EXPECT_EQ(form_->lastSortColumn(), 0);

    QHeaderView* header = liste()->header();
    EXPECT_FALSE(header->isSortIndicatorShown());
    // The first click sorts ascending without regard to case (a, b, C). The unchecked mark stays
    // with "/w/a.htm" as it moves.
    clickHeader();
    EXPECT_EQ(form_->lastSortColumn(), 1);
    EXPECT_EQ(texts(), (QStringList{"/w/a.htm", "/w/b.htm", "/w/C.htm"}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(checks(), (QList<bool>{false, true, true}));
    // Each further click reverses the order, and the check marks travel with their entries.
    clickHeader();
    EXPECT_EQ(texts(), (QStringList{"/w/C.htm", "/w/b.htm", "/w/a.htm"}));
    EXPECT_EQ(checks(), (QList<bool>{true, true, false}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader();
    EXPECT_EQ(texts(), (QStringList{"/w/a.htm", "/w/b.htm", "/w/C.htm"}));
    clickHeader();
    EXPECT_EQ(texts(), (QStringList{"/w/C.htm", "/w/b.htm", "/w/a.htm"}));

    // Emptying the list does not restart the cycle: a later fill sorts in the order last
    // chosen, and the next click reverses it.
    QTest::mouseClick(btn(0), Qt::LeftButton);
    EXPECT_EQ(form_->lastSortColumn(), 1);
    FileListModel& model = form_->fileList();
    model.setSorted(false);
    EXPECT_FALSE(header->isSortIndicatorShown());
    fill({"/v/x.htm", "/v/Y.htm", "/v/z.htm"});
    model.setSorted(true);
    EXPECT_EQ(texts(), (QStringList{"/v/z.htm", "/v/Y.htm", "/v/x.htm"}));
    clickHeader();
    EXPECT_EQ(texts(), (QStringList{"/v/x.htm", "/v/Y.htm", "/v/z.htm"}));
    // What the view shows follows the model.
    EXPECT_EQ(liste()->model()->index(0, 0).data().toString(), "/v/x.htm");
}

TEST_F(Form1Test, DoubleClickOpensTheHighlightedEntry) {
    // On an empty list nothing happens.
    doubleClick(QPoint(50, 50));
    EXPECT_TRUE(platform_.edited.isEmpty());

    fill({"/p/drei.htm", "/p/zwei.htm", "/p/eins.htm"});
    // The reversed fill shows eins, zwei, drei, so row 1 is "/p/zwei.htm".
    doubleClick(rowPoint(1));
    EXPECT_EQ(platform_.edited, QStringList{"/p/zwei.htm"});
    // Below the last row the entry still highlighted opens.
    doubleClick(QPoint(80, liste()->viewport()->height() - 5));
    EXPECT_EQ(platform_.edited, (QStringList{"/p/zwei.htm", "/p/zwei.htm"}));
    // The highlight moves with the keyboard.
    QTest::keyClick(liste(), Qt::Key_Down);
    doubleClick(QPoint(80, liste()->viewport()->height() - 5));
    EXPECT_EQ(platform_.edited.last(), "/p/drei.htm");
    // Emptying the list leaves nothing highlighted.
    form_->InitListe();
    doubleClick(QPoint(50, 50));
    EXPECT_EQ(platform_.edited.size(), 3);
}

TEST_F(Form1Test, StatusPanels) {
    // The count is printed as it is, with no singular form and no range check: 1, negative values
    // and the largest int all appear verbatim.
    const struct {
        int count;
        const char* shown;
    } rows[] = {{0, "0 Dateien"},
                {1, "1 Dateien"},
                {1234, "1234 Dateien"},
                {-7, "-7 Dateien"},
                {2147483647, "2147483647 Dateien"}};
    for (const auto& row : rows) {
        form_->ShowFileCount(row.count);
        EXPECT_EQ(panel(1), row.shown);
    }
    form_->SetStatusText("Ersetzen läuft ...");
    EXPECT_EQ(panel(2), "Ersetzen läuft ...");
    // Emptying the list through InitListe does not touch the status text.
    form_->InitListe();
    EXPECT_EQ(panel(2), "Ersetzen läuft ...");
    form_->SetStatusText("");
    EXPECT_EQ(panel(2), "");
}
