// The preview as a window of its own beside the main window, and what a screen reader hears of
// it. Run by ctest on an offscreen screen wide enough for both windows side by side.
#include "app/Form1.h"
#include "dialogs/PreviewDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "common/Controls.h"
#include "common/PreviewWindow.h"
#include "common/QtPrinters.h"
#include "common/Waits.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

class PreviewBesideTest : public test::PreviewWindowFixture {
protected:
    static QAccessibleInterface* reader(QObject* object) { return test::accessibleOf(object); }
    static QString name(QObject* object) { return test::accessibleName(object); }
    QRect screen() const { return form_->screen()->availableGeometry(); }
};

} // namespace

TEST_F(PreviewBesideTest, OpensBesideTheWindowWhichCanBeRaisedAboveIt) {
    ASSERT_GE(screen().width(), 1600) << "a wide offscreen screen (ctest sets QT_QPA_PLATFORM)";
    files({{"a.htm", "alt alt"}});
    type("SucheText", "alt");
    PreviewDialog* shown = preview();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    EXPECT_FALSE(shown->frameGeometry().intersects(form_->frameGeometry()))
        << "preview " << shown->frameGeometry().x() << ',' << shown->frameGeometry().y();
    EXPECT_TRUE(screen().contains(shown->frameGeometry()));

    // No owner in the window system that would keep it above the main window.
    EXPECT_EQ(shown->parentWidget(), nullptr);
    EXPECT_EQ(shown->windowType(), Qt::Window);
    EXPECT_EQ(shown->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(shown->isModal());
    form_->raise();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    EXPECT_EQ(QApplication::activeWindow(), form_.get());
    EXPECT_TRUE(shown->isVisible());

    // Moved over the main window and closed, it opens beside it again; left elsewhere beside
    // it, it keeps its place.
    shown->move(form_->frameGeometry().topLeft() + QPoint(40, 40));
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_FALSE(shown->isVisible());
    ASSERT_EQ(preview(), shown);
    EXPECT_FALSE(shown->frameGeometry().intersects(form_->frameGeometry()));
    const QPoint free(screen().right() - shown->frameGeometry().width() + 1, screen().top());
    shown->move(free);
    ASSERT_FALSE(shown->frameGeometry().intersects(form_->frameGeometry()));
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_EQ(preview(), shown);
    EXPECT_EQ(shown->frameGeometry().topLeft(), free);
}

TEST_F(PreviewBesideTest, ClosedAndGoneWithTheMainWindow) {
    files({{"a.htm", "alt"}});
    type("SucheText", "alt");
    const QPointer<PreviewDialog> shown = preview();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(form_->close());
    EXPECT_FALSE(shown->isVisible());
    form_.reset();
    EXPECT_TRUE(shown.isNull());
}

// Every control of the preview has a German name a screen reader says, with the role it has; the
// detail tells the old text from the new in words, not by colour alone.
TEST_F(PreviewBesideTest, ReaderNamesEveryControlAndHearsOldAndNew) {
    files({{"a.htm", "Das alte Haus"}});
    type("SucheText", "alte");
    type("ErsetzeText", "neue");
    PreviewDialog* shown = preview();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(readDetail());
    const struct {
        const char* control;
        const char* name;
        QAccessible::Role role;
    } rows[] = {
        {"Dateien", "Dateien, die verändert würden", QAccessible::Tree},
        {"NichtErfasst", "Nicht erfasst", QAccessible::Tree},
        {"Fortschritt", "Fortschritt der Vorschau", QAccessible::ProgressBar},
        {"Fundstellen", "Stellen in der gewählten Datei", QAccessible::List},
        {"Zeichenreferenzen", "Auch mit Zeichenreferenzen geschriebene Stellen",
         QAccessible::CheckBox},
        {"Leerraum", "Leerraum wie im Browser", QAccessible::CheckBox},
        {"NeuBerechnen", "Neu berechnen", QAccessible::Button},
        {"Abbrechen", "Abbrechen", QAccessible::Button},
        {"Alle", "Alle", QAccessible::Button},
        {"Keine", "Keine", QAccessible::Button},
        {"AusgewaehlteErsetzen", "Ausgewählte ersetzen", QAccessible::Button},
        {"Schliessen", "Schliessen", QAccessible::Button},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        auto* control = shown->findChild<QWidget*>(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(name(control), QString::fromUtf8(row.name));
        EXPECT_EQ(reader(control)->role(), row.role);
    }
    for (const char* described : {"Alle", "Keine", "Dateien", "NichtErfasst", "Fundstellen"})
        EXPECT_FALSE(
            reader(shown->findChild<QWidget*>(described))->text(QAccessible::Description).isEmpty())
            << described;
    // Whatever takes the focus or is pressed has a name, without access keys.
    for (QWidget* widget : shown->findChildren<QWidget*>()) {
        if (!((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget)))
            continue;
        EXPECT_FALSE(name(widget).isEmpty()) << widget->metaObject()->className();
        EXPECT_FALSE(name(widget).contains('&')) << widget->objectName().toStdString();
    }

    // The occurrence's row: "alt:" and "neu:" say which text goes and which comes.
    QAccessibleInterface* list = reader(shown->findChild<QWidget*>("Fundstellen"));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    QAccessibleInterface* row = list->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), "Zeile 1: Das [alt: alte neu: neue] Haus");
    EXPECT_EQ(row->text(QAccessible::Description), "alt: alte neu: neue");

    EXPECT_EQ(reader(shown)->text(QAccessible::Name), "Korvalin - Vorschau");
}
