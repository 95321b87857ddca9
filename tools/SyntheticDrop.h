// A drop onto a widget as a file manager's drop arrives, for the tests and for korvalin-bench.
#pragma once

#include <Qt>

class QMimeData;
class QWidget;

namespace korvalin {

// What the widget made of a drop.
struct DropOutcome {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction; // the action the widget chose
};

// A drag entering `target`, moving over it and dropping on its middle, each event sent at once.
DropOutcome dropOnto(QWidget& target, const QMimeData& data,
                     Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);

} // namespace korvalin
