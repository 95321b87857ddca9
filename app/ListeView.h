#pragma once

#include <QList>
#include <QTreeView>
#include <QUrl>

#include <functional>

class QMenu;

namespace korvalin {

// The file list's view. It owns its pointer and key handling and tells the window what the user
// asked for; the window decides only whether a drop is allowed now and what the menu offers.
//
// Its highlighted row is the one the user chose last, and there may be none: taking the focus
// (by Tab or after a list button) does not make the first row current, as item views otherwise
// do.
class ListeView : public QTreeView {
    Q_OBJECT

public:
    explicit ListeView(QWidget* parent = nullptr);

    // Asked at every drag over the list and at the drop; without it, drops are refused.
    void setDropsAllowed(std::function<bool()> allowed) { dropsAllowed_ = std::move(allowed); }
    // The context menu; the window adds its entries.
    QMenu* menu() const { return menu_; }

signals:
    // Files dropped and accepted (as a copy, never as a move).
    void urlsDropped(const QList<QUrl>& urls);
    // A double click with the left button, or Return; the highlighted row, which a click
    // moved onto the row it hit.
    void rowActivated(const QModelIndex& index);
    // The context menu is about to open: the time to enable its entries.
    void menuRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptDrag(QDropEvent* event);

    std::function<bool()> dropsAllowed_;
    QMenu* menu_;
};

} // namespace korvalin
