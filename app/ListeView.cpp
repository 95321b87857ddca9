#include "ListeView.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <utility>

namespace korvalin {

ListeView::ListeView(QWidget* parent) : QTreeView(parent), menu_(new QMenu(this)) {
    menu_->setObjectName(QStringLiteral("ListeMenu"));
    viewport()->setAcceptDrops(true);
}

void ListeView::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    QTreeView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

// Shift+F10 opens the menu as the menu key does, for keyboards without that key; Return and
// Enter open the highlighted entry as a double click does.
void ListeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint at = viewport()->rect().topLeft();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        return;
    }
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (currentIndex().isValid() && !event->isAutoRepeat())
            emit rowActivated(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ListeView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The double-clicked row is highlighted first, also when the click hit its check box
        // (which does not move the highlight); below the last row the highlight stays where it
        // was.
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid())
            setCurrentIndex(at);
        if (currentIndex().isValid())
            emit rowActivated(currentIndex());
    }
    QTreeView::mouseDoubleClickEvent(event);
}

// From the right mouse button on the rows, or from the menu key, whose event goes to the list
// itself rather than its viewport.
void ListeView::contextMenuEvent(QContextMenuEvent* event) {
    emit menuRequested();
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Below the highlighted row when it can be seen, else at the list's top left corner.
        const QRect row = visualRect(currentIndex());
        const bool seen = row.isValid() && viewport()->rect().contains(row.bottomLeft());
        at = viewport()->mapToGlobal(seen ? row.bottomLeft() : QPoint(0, 0));
    }
    menu_->popup(at);
    event->accept();
}

// Drops are taken as copies, never as moves: after a move the dragging file manager would
// delete the files.
bool ListeView::acceptDrag(QDropEvent* event) {
    const Qt::DropActions possible = event->possibleActions();
    if (!dropsAllowed_ || !dropsAllowed_() || !(possible & (Qt::CopyAction | Qt::LinkAction))) {
        event->ignore();
        return false;
    }
    event->setDropAction(possible & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
    return true;
}

void ListeView::dragEnterEvent(QDragEnterEvent* event) {
    acceptDrag(event);
}

void ListeView::dragMoveEvent(QDragMoveEvent* event) {
    acceptDrag(event);
}

void ListeView::dropEvent(QDropEvent* event) {
    if (acceptDrag(event))
        emit urlsDropped(event->mimeData()->urls());
}

} // namespace korvalin
