// Xvfb on the first free display, and a connection to it: the test sees the windows as the X
// server knows them, and acts on them as a window manager or a user would.
#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <optional>

namespace korvalin::test {

class VirtualDisplay {
public:
    struct Window {
        xcb_window_t id = 0;
        QRect geometry;
        QString title;
        bool dialog = false;
        QStringList wmClass; // instance and class
    };

    // A 1280 x 1024 screen; `timeoutMs` bounds every wait for the server and for xdotool.
    explicit VirtualDisplay(int timeoutMs);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return ready_; }
    // The value for DISPLAY.
    QString name() const { return name_; }

    // The mapped top-level windows, bottom to top.
    QList<Window> windows();
    // The lowest mapped top-level window with this title, if there is one.
    std::optional<Window> find(const QString& title);
    // The same, among the dialogs or among the other windows.
    std::optional<Window> find(const QString& title, bool dialog);

    // What the close box does: asks the window to close.
    void close(xcb_window_t window);
    // What a user does by dragging the frame and its edges.
    void place(xcb_window_t window, const QRect& rect);
    // How many colours the screen shows inside the rectangle.
    int colours(const QRect& rect);
    // A click as the X server gets it from a mouse; false when xdotool failed.
    bool click(const QPoint& at);
    // Keys as the X server gets them from a keyboard, one after the other, in xdotool's names
    // ("Tab", "Return", "alt+j"); they go to the window with the input focus.
    bool keys(const QStringList& names);
    // Text typed on the keyboard.
    bool type(const QString& text);
    // Gives the window the input focus, as a window manager does for the window clicked.
    void focus(xcb_window_t window);

private:
    bool xdotool(const QStringList& arguments);
    xcb_atom_t atom(const char* name);
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

    const int timeoutMs_;
    QProcess xvfb_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0, windowType_ = 0,
               typeDialog_ = 0;
    bool ready_ = false;
};

} // namespace korvalin::test
