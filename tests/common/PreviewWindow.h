#pragma once

// The preview driven through the window offscreen, as a user drives it: the list's context menu,
// the dialog's lists, its detail and its check boxes.
#include "app/Form1.h"
#include "dialogs/OccurrenceModel.h"
#include "dialogs/PreviewDialog.h"
#include "filelist/FileListModel.h"
#include "tools/SyntheticDrop.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>
#include <QTreeWidget>

#include "WindowTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace korvalin::test {

class PreviewWindowFixture : public SiteWindowTest {
protected:
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        SiteWindowTest::TearDown();
    }

    void type(const char* box, const QString& text) {
        auto* edit = control<QPlainTextEdit>(box);
        edit->clear();
        edit->insertPlainText(text); // as if pasted: QTest types ASCII only
    }
    void mode(int index) {
        QTest::mouseClick(control<QRadioButton>(QStringLiteral("ModeOpt_%1").arg(index)),
                          Qt::LeftButton);
    }
    void setChecked(const char* box, bool checked) {
        auto* check = control<QCheckBox>(box);
        if (check->isChecked() != checked)
            QTest::mouseClick(check, Qt::LeftButton);
    }

    // The list's context menu, opened with the right mouse button on the list: the window
    // turns the click into a context menu event for the widget under the pointer.
    QMenu* contextMenu() {
        QWidget* viewport = control<QTreeView>("Liste")->viewport();
        const QPoint at(20, 10);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &click);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    QAction* vorschau(QMenu* menu) {
        return menu ? menu->findChild<QAction*>("VorschauMnu") : nullptr;
    }
    // "&Vorschau ..." clicked in the context menu; the dialog it opened (or brought forward).
    PreviewDialog* openPreview() {
        QMenu* menu = contextMenu();
        QAction* action = vorschau(menu);
        EXPECT_NE(action, nullptr);
        if (!action)
            return nullptr;
        EXPECT_EQ(action->text(), "&Vorschau ...");
        EXPECT_TRUE(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return dialog();
    }
    PreviewDialog* dialog() { return form_->preview(); }
    // Opens the preview and waits until it is worked out.
    PreviewDialog* preview() {
        PreviewDialog* shown = openPreview();
        EXPECT_NE(shown, nullptr);
        if (shown) {
            EXPECT_TRUE(QTest::qWaitFor([shown] { return !shown->computing(); }, 20000));
        }
        return shown;
    }

    // What the dialog shows.
    QString dialogText(const char* name) {
        auto* label = dialog()->findChild<QLabel*>(name);
        return label ? label->text() : "<missing>";
    }
    QTreeWidget* fileList() { return dialog()->findChild<QTreeWidget*>("Dateien"); }
    // The rows: path, then the number of replacements or the error.
    std::vector<std::pair<QString, QString>> listed() {
        std::vector<std::pair<QString, QString>> shown;
        for (int i = 0; i < fileList()->topLevelItemCount(); ++i)
            shown.emplace_back(fileList()->topLevelItem(i)->text(0),
                               fileList()->topLevelItem(i)->text(1));
        return shown;
    }
    // The chosen file's detail as a user reads it: the head's lines, then a row per occurrence.
    QLabel* head() { return dialog()->findChild<QLabel*>("Kopf"); }
    QListView* occurrenceList() { return dialog()->findChild<QListView*>("Fundstellen"); }
    QString detailText() {
        QTextDocument shown;
        shown.setHtml(head()->text());
        QStringList lines{shown.toPlainText()};
        const QAbstractItemModel* rows = occurrenceList()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            lines << rows->index(row, 0).data().toString();
        return lines.join('\n');
    }
    // An occurrence's row as it is painted.
    std::unique_ptr<QTextDocument> painted(int row) {
        auto document = std::make_unique<QTextDocument>();
        document->setHtml(occurrenceList()->model()->index(row, 0).data(OccurrenceModel::kHtmlRole)
                              .toString());
        return document;
    }
    void choose(int row) { click(fileList()->topLevelItem(row)); }
    void click(QTreeWidgetItem* item) {
        QTest::mouseClick(item->treeWidget()->viewport(), Qt::LeftButton, {}, inView(item));
    }
    // A double-click begins with a click: QTest sends only its second half.
    void doubleClick(QTreeWidgetItem* item) {
        const QPoint at = inView(item);
        QTest::mouseClick(item->treeWidget()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(item->treeWidget()->viewport(), Qt::LeftButton, {}, at);
    }
    // The middle of the item's row, scrolled into view as a user would scroll.
    QPoint inView(QTreeWidgetItem* item) {
        QTreeWidget* list = item->treeWidget();
        list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return list->viewport()->rect().contains(list->visualItemRect(item)); }));
        return list->visualItemRect(item).center();
    }
    // "Nicht erfasst": each group with its total, then its files (indented) with theirs.
    QTreeWidget* unlistedList() { return dialog()->findChild<QTreeWidget*>("NichtErfasst"); }
    std::vector<std::pair<QString, QString>> unlisted() {
        std::vector<std::pair<QString, QString>> shown;
        for (int i = 0; i < unlistedList()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* group = unlistedList()->topLevelItem(i);
            shown.emplace_back(group->text(0), group->text(1));
            for (int k = 0; k < group->childCount(); ++k)
                shown.emplace_back("  " + group->child(k)->text(0), group->child(k)->text(1));
        }
        return shown;
    }
    // The file's row in "Nicht erfasst", in the group whose caption begins so.
    QTreeWidgetItem* unlistedRow(const QString& group, const QString& path) {
        for (int i = 0; i < unlistedList()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = unlistedList()->topLevelItem(i);
            for (int k = 0; item->text(0).startsWith(group) && k < item->childCount(); ++k) {
                if (item->child(k)->text(0) == path)
                    return item->child(k);
            }
        }
        ADD_FAILURE() << "no row " << path.toStdString();
        return nullptr;
    }
    // A file manager's drop of the paths onto the list, and the fill it starts.
    void drop(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        QMimeData data;
        data.setUrls(urls);
        ASSERT_TRUE(dropOnto(*control<QTreeView>("Liste")->viewport(), data).accepted);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return form_->activity() == Form1::Activity::Idle; }, 20000));
    }
    void uncheck(const QString& path) {
        FileListModel& list = form_->fileList();
        for (int row = 0; row < list.count(); ++row) {
            if (list.text(row) == path)
                return list.setChecked(row, false);
        }
        ADD_FAILURE() << path.toStdString() << " is not listed";
    }

    // Waits until the chosen file's findings are shown.
    bool readDetail() {
        return QTest::qWaitFor([this] { return !dialog()->readingDetail(); }, 20000);
    }
    // The check box of a row, clicked where a user clicks it.
    void clickBox(QAbstractItemView* view, const QModelIndex& index) {
        view->scrollTo(index, QAbstractItemView::PositionAtCenter);
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }
    void clickBox(QTreeWidgetItem* item) {
        QTreeWidget* tree = item->treeWidget();
        QModelIndex index;
        for (int row = 0; row < tree->topLevelItemCount() && !index.isValid(); ++row) {
            if (tree->topLevelItem(row) == item)
                index = tree->model()->index(row, 0);
        }
        clickBox(tree, index);
    }
    // The occurrence's box in the chosen file's detail (from 0).
    void clickOccurrence(int row) {
        clickBox(occurrenceList(), occurrenceList()->model()->index(row, 0));
    }
    Qt::CheckState occurrenceState(int row) {
        return occurrenceList()->model()->index(row, 0).data(Qt::CheckStateRole)
            .value<Qt::CheckState>();
    }
    QPushButton* dialogButton(const char* name) { return dialog()->findChild<QPushButton*>(name); }
};

} // namespace korvalin::test
