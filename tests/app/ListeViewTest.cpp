// The list's view on its own, offscreen: what it makes of drops, double clicks and the context
// menu, and what it tells its window.
#include "app/ListeView.h"
#include "tools/SyntheticDrop.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace korvalin;

namespace {

class ListeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* path : {"/p/eins.htm", "/p/zwei.htm", "/p/drei.htm"})
            model_.appendRow(new QStandardItem(QString::fromLatin1(path)));
        view_.setModel(&model_);
        view_.setRootIsDecorated(false);
        view_.resize(300, 200);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    QPoint rowPoint(int row) { return view_.visualRect(model_.index(row, 0)).center(); }
    QPoint belowLastRow() { return QPoint(40, view_.viewport()->height() - 5); }

    QStandardItemModel model_;
    ListeView view_;
};

// A drop is taken while the window allows it, as a copy where the source offers one, else as
// a link; never as a move.
TEST_F(ListeViewTest, Drops) {
    const struct {
        const char* name;
        std::function<bool()> allowed; // empty: never set
        Qt::DropActions offered;
        bool accepted;
        Qt::DropAction action;
    } rows[] = {
        {"copy or move offered", [] { return true; }, Qt::CopyAction | Qt::MoveAction, true,
         Qt::CopyAction},
        {"only a link offered", [] { return true; }, Qt::LinkAction, true, Qt::LinkAction},
        {"copy and link offered", [] { return true; }, Qt::CopyAction | Qt::LinkAction, true,
         Qt::CopyAction},
        {"only a move offered", [] { return true; }, Qt::MoveAction, false, Qt::IgnoreAction},
        {"the window refuses", [] { return false; }, Qt::CopyAction, false, Qt::IgnoreAction},
        {"nobody asked", {}, Qt::CopyAction, false, Qt::IgnoreAction},
    };
    const QList<QUrl> urls{QUrl::fromLocalFile("/p/neu.htm"), QUrl::fromLocalFile("/q")};
    QMimeData data;
    data.setUrls(urls);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        view_.setDropsAllowed(row.allowed);
        QSignalSpy dropped(&view_, &ListeView::urlsDropped);
        const DropOutcome outcome = dropOnto(*view_.viewport(), data, row.offered);
        EXPECT_EQ(outcome.accepted, row.accepted);
        if (row.accepted) {
            EXPECT_EQ(outcome.action, row.action);
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(dropped[0][0].value<QList<QUrl>>(), urls);
        } else {
            EXPECT_EQ(dropped.size(), 0);
        }
    }
}

// A double click with the left button highlights the row it hit and activates the highlighted
// row; below the last row the highlight stays where it was.
TEST_F(ListeViewTest, DoubleClicks) {
    QSignalSpy activated(&view_, &ListeView::rowActivated);
    auto doubleClick = [this](const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseDClick(view_.viewport(), button, {}, at);
    };
    // Nothing highlighted yet: below the rows nothing happens.
    doubleClick(belowLastRow());
    EXPECT_EQ(activated.size(), 0);

    doubleClick(rowPoint(1));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(view_.currentIndex().row(), 1);

    doubleClick(belowLastRow());
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[1][0].value<QModelIndex>().row(), 1);

    // The right button's press may move the highlight, as in any item view, but opens nothing.
    doubleClick(rowPoint(2), Qt::RightButton);
    EXPECT_EQ(activated.size(), 2);
}

// The menu opens where the pointer is, or for the menu key below the highlighted row (the top
// left corner of the rows when none is highlighted); the window hears of it first.
TEST_F(ListeViewTest, MenuPlacement) {
    QAction* entry = view_.menu()->addAction("&Eintrag");
    bool enabledBeforeShown = true;
    QObject::connect(&view_, &ListeView::menuRequested, [&] {
        enabledBeforeShown = view_.menu()->isVisible();
        entry->setEnabled(false);
    });
    const struct {
        const char* name;
        QContextMenuEvent::Reason reason;
        int current; // -1: none
        QPoint expected;
    } rows[] = {
        {"mouse", QContextMenuEvent::Mouse, 2, view_.viewport()->mapToGlobal(QPoint(30, 12))},
        {"menu key", QContextMenuEvent::Keyboard, 1,
         view_.viewport()->mapToGlobal(view_.visualRect(model_.index(1, 0)).bottomLeft())},
        {"menu key, nothing highlighted", QContextMenuEvent::Keyboard, -1,
         view_.viewport()->mapToGlobal(QPoint(0, 0))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        entry->setEnabled(true);
        view_.setCurrentIndex(row.current < 0 ? QModelIndex() : model_.index(row.current, 0));
        QSignalSpy requested(&view_, &ListeView::menuRequested);
        // The window system sends a mouse's event to the viewport, the menu key's to the view.
        QWidget* receiver = row.reason == QContextMenuEvent::Mouse ? view_.viewport() : &view_;
        const QPoint local(30, 12);
        QContextMenuEvent event(row.reason, local, receiver->mapToGlobal(local));
        QApplication::sendEvent(receiver, &event);
        EXPECT_EQ(requested.size(), 1);
        EXPECT_FALSE(enabledBeforeShown);
        ASSERT_EQ(QApplication::activePopupWidget(), view_.menu());
        EXPECT_EQ(view_.menu()->pos(), row.expected);
        EXPECT_FALSE(entry->isEnabled());
        view_.menu()->close();
    }
}

// Return and Enter open the highlighted row as a double click does; without one, nothing.
TEST_F(ListeViewTest, ReturnActivatesTheHighlightedRow) {
    QSignalSpy activated(&view_, &ListeView::rowActivated);
    view_.setFocus();
    QTest::keyClick(&view_, Qt::Key_Return);
    EXPECT_EQ(activated.size(), 0) << "nothing highlighted";
    view_.setCurrentIndex(model_.index(2, 0));
    QTest::keyClick(&view_, Qt::Key_Return);
    QTest::keyClick(&view_, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&view_, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(activated[1][0].value<QModelIndex>().row(), 2);
}

// Shift+F10 opens the menu as the menu key does (whose event the window system sends as a
// context menu event), below the highlighted row.
TEST_F(ListeViewTest, ShiftF10OpensTheMenu) {
    view_.menu()->addAction("&Eintrag");
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } rows[] = {
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, true},
        {"F10 alone", Qt::Key_F10, Qt::NoModifier, false},
        {"Ctrl+Shift+F10", Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
    };
    view_.setFocus();
    view_.setCurrentIndex(model_.index(1, 0));
    const QPoint belowRow =
        view_.viewport()->mapToGlobal(view_.visualRect(model_.index(1, 0)).bottomLeft());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QSignalSpy requested(&view_, &ListeView::menuRequested);
        QTest::keyClick(&view_, row.key, row.modifiers);
        EXPECT_EQ(requested.size(), row.opens ? 1 : 0);
        EXPECT_EQ(QApplication::activePopupWidget(), row.opens ? view_.menu() : nullptr);
        if (row.opens) {
            EXPECT_EQ(view_.menu()->pos(), belowRow);
        }
        view_.menu()->close();
    }
}

} // namespace
