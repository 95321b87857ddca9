/*
 * Starts Xvfb, connects to it over XCB and looks up the atoms the window queries need, setting
 * ready_ only when all of that succeeded. windows() walks the root window's children and reads
 * each one's map state, geometry and properties; both find overloads filter that list. close,
 * place and focus send requests on the same connection, while click, keys and type run xdotool
 * with DISPLAY set to name_. The other methods use connection_ and root_ as the constructor left
 * them, so they assume ready() is true.
 */
#include "common/VirtualDisplay.h"

#include <QProcessEnvironment>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace korvalin::test {

namespace {

// A reply of the X server, freed with it.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// Wraps a reply so it is freed when it leaves scope; a null reply stays null, and std::free on
// null does nothing.
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

} // namespace

VirtualDisplay::VirtualDisplay(int timeoutMs) : timeoutMs_(timeoutMs) {
    // -displayfd picks a free display and writes its number once the server is ready.
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                 QStringLiteral("tcp")});
    // On failure ready_ stays false and name_ stays empty.
    if (!xvfb_.waitForStarted(timeoutMs_))
        return;
    QByteArray number;
    // The number can arrive in pieces, so reading goes on until the newline; for example, "1\n"
    // gives the name ":1". On a timeout, whatever was read so far is used.
    while (!number.contains('\n') && xvfb_.waitForReadyRead(timeoutMs_))
        number += xvfb_.readAllStandardOutput();
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    // xcb_connect returns a connection object even when it fails, so the error check on the next
    // line is what tells.
    connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        return;
    // The root window of the first screen; the single -screen 0 argument makes this the one
    // screen.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    wmProtocols_ = atom("WM_PROTOCOLS");
    wmDelete_ = atom("WM_DELETE_WINDOW");
    netWmName_ = atom("_NET_WM_NAME");
    utf8_ = atom("UTF8_STRING");
    windowType_ = atom("_NET_WM_WINDOW_TYPE");
    typeDialog_ = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    ready_ = true;
}

VirtualDisplay::~VirtualDisplay() {
    if (connection_)
        xcb_disconnect(connection_);
    // The wait is bounded by the same timeout as the start.
    xvfb_.terminate();
    xvfb_.waitForFinished(timeoutMs_);
}

QList<VirtualDisplay::Window> VirtualDisplay::windows() {
    QList<Window> result;
    // The X server lists a window's children in stacking order, bottom to top, which gives
    // windows() its order.
    const auto tree =
        reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        // Windows that are unmapped, or whose attributes could not be read, are left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const auto geometry = reply(xcb_get_geometry_reply(
            connection_, xcb_get_geometry(connection_, children[i]), nullptr));
        if (!geometry)
            continue;
        Window window;
        window.id = children[i];
        window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        window.title = QString::fromUtf8(property(children[i], netWmName_, utf8_));
        const QByteArray types = property(children[i], windowType_, XCB_ATOM_ATOM);
        // An ATOM property is a run of 32-bit values, 4 bytes each: 8 bytes are checked at offsets
        // 0 and 4, and a trailing partial value is ignored.
        for (qsizetype at = 0; at + 4 <= types.size(); at += 4)
            window.dialog |=
                *reinterpret_cast<const xcb_atom_t*>(types.constData() + at) == typeDialog_;
        // WM_CLASS holds two strings, each ended by a zero byte.
        const QByteArray wmClass = property(children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // "kor\0Kor\0" splits into "kor", "Kor" and "", and the trailing empty part is removed; a
        // missing property leaves one empty string.
        for (const QByteArray& part : wmClass.split('\0'))
            window.wmClass << QString::fromLatin1(part);
        if (window.wmClass.size() > 1 && window.wmClass.last().isEmpty())
            window.wmClass.removeLast();
        result.push_back(window);
    }
    return result;
}

// The first match in bottom-to-top order, so the lowest window with this title.
std::optional<VirtualDisplay::Window> VirtualDisplay::find(const QString& title) {
    for (const Window& window : windows())
        if (window.title == title)
            return window;
    return std::nullopt;
}

std::optional<VirtualDisplay::Window> VirtualDisplay::find(const QString& title, bool dialog) {
    for (const Window& window : windows())
        if (window.title == title && window.dialog == dialog)
            return window;
    return std::nullopt;
}

void VirtualDisplay::close(xcb_window_t window) {
    // The WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, as a window manager sends it for
    // a close box.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = wmProtocols_;
    event.data.data32[0] = wmDelete_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // An event mask of none sends the event to the client that created the window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void VirtualDisplay::place(xcb_window_t window, const QRect& rect) {
    // The values must follow the order of the mask bits: x, y, width, height.
    const uint32_t values[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                               static_cast<uint32_t>(rect.width()),
                               static_cast<uint32_t>(rect.height())};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    // A round trip: the server has moved the window, and the program's notification is
    // queued before anything that follows.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// A Z pixmap at depth 24 stores 4 bytes per pixel. Masking keeps only the 24 colour bits, so the
// padding byte cannot split one colour into two. A failed reply counts as 0 colours.
int VirtualDisplay::colours(const QRect& rect) {
    const auto image = reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, rect.x(),
                                          rect.y(), rect.width(), rect.height(), ~0u),
                            nullptr));
    if (!image)
        return 0;
    const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    std::set<uint32_t> distinct;
    for (int i = 0; i < count; ++i)
        distinct.insert(pixels[i] & 0xffffff);
    return static_cast<int>(distinct.size());
}

bool VirtualDisplay::click(const QPoint& at) {
    // Moves the pointer and presses button 1 in a single xdotool run.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool VirtualDisplay::keys(const QStringList& names) {
    return xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
        names);
}

bool VirtualDisplay::type(const QString& text) {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void VirtualDisplay::focus(xcb_window_t window) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // The round trip ensures the focus change is done before the caller's next action.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// True only if xdotool ends within the timeout, exits normally and returns 0; if it cannot start,
// waitForFinished returns false.
bool VirtualDisplay::xdotool(const QStringList& arguments) {
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    xdotool.setProcessEnvironment(environment);
    xdotool.setProcessChannelMode(QProcess::MergedChannels);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(timeoutMs_) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

xcb_atom_t VirtualDisplay::atom(const char* name) {
    // With only_if_exists set to 0, the server creates the atom if it is absent. A failed reply
    // gives XCB_ATOM_NONE.
    const auto answer = reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, strlen(name), name), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

QByteArray VirtualDisplay::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    // The length is counted in 32-bit units, so at most 4096 bytes are read. If the property's
    // type differs from `type`, the server returns no value bytes, so the result is empty.
    const auto answer = reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1024), nullptr));
    if (!answer)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(answer.get())),
                      xcb_get_property_value_length(answer.get()));
}

} // namespace korvalin::test
