#pragma once

#include <QTreeView>

namespace korvalin {

// The file list's view. Its highlighted row is the one the user chose last, and there may be
// none: taking the focus (by Tab or after a list button) does not make the first row current,
// as item views otherwise do.
class ListeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace korvalin
