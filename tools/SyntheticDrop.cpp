/*
 * Fakes a drag onto a widget by sending enter, move and drop events directly to its centre, then
 * reports what the drop event recorded.
 */
#include "SyntheticDrop.h"

#include <QApplication>
#include <QDropEvent>
#include <QWidget>

namespace korvalin {

DropOutcome dropOnto(QWidget& target, const QMimeData& data, Qt::DropActions actions) {
    const QPoint at = target.rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    // Only the drop event's state is read, so a widget that rejects the enter or move events still
    // reports whatever its drop handler set.
    return {drop.isAccepted(), drop.dropAction()};
}

} // namespace korvalin
