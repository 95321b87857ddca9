// The program itself on a virtual X display without a window manager: it reopens where the
// close box left it, "&Ende" stores nothing, and a first start shows the backup warning over
// the painted window. Each test has a display and a home folder of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

namespace {

constexpr int kTimeoutMs = 30000;

// Xvfb on the first free display, and a connection to it.
class VirtualDisplay {
public:
    struct Window {
        xcb_window_t id = 0;
        QRect geometry;
        QString title;
        bool dialog = false;
    };

    VirtualDisplay() {
        // -displayfd picks a free display and writes its number once the server is ready.
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb_.waitForStarted(kTimeoutMs))
            return;
        QByteArray number;
        while (!number.contains('\n') && xvfb_.waitForReadyRead(kTimeoutMs))
            number += xvfb_.readAllStandardOutput();
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDelete_ = atom("WM_DELETE_WINDOW");
        netWmName_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
        windowType_ = atom("_NET_WM_WINDOW_TYPE");
        typeDialog_ = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        ready_ = true;
    }
    ~VirtualDisplay() {
        if (connection_)
            xcb_disconnect(connection_);
        xvfb_.terminate();
        xvfb_.waitForFinished(kTimeoutMs);
    }
    bool ready() const { return ready_; }
    QString name() const { return name_; }

    // The mapped top-level windows, bottom to top.
    QList<Window> windows() {
        QList<Window> result;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr),
            &std::free);
        if (!tree)
            return result;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, children[i]), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]),
                                       nullptr),
                &std::free);
            if (!geometry)
                continue;
            Window window;
            window.id = children[i];
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            window.title = QString::fromUtf8(property(children[i], netWmName_, utf8_));
            const QByteArray types = property(children[i], windowType_, XCB_ATOM_ATOM);
            for (qsizetype at = 0; at + 4 <= types.size(); at += 4)
                window.dialog |=
                    *reinterpret_cast<const xcb_atom_t*>(types.constData() + at) == typeDialog_;
            result.push_back(window);
        }
        return result;
    }

    std::optional<Window> find(bool dialog) {
        for (const Window& window : windows())
            if (window.title == QLatin1String("Korvalin") && window.dialog == dialog)
                return window;
        return std::nullopt;
    }

    // What the close box does: asks the window to close.
    void close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = wmProtocols_;
        event.data.data32[0] = wmDelete_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // What a user does by dragging the frame and its edges.
    void place(xcb_window_t window, const QRect& rect) {
        const uint32_t values[] = {static_cast<uint32_t>(rect.x()), static_cast<uint32_t>(rect.y()),
                                   static_cast<uint32_t>(rect.width()),
                                   static_cast<uint32_t>(rect.height())};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        // A round trip: the server has moved the window, and the program's notification
        // is queued before anything that follows.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // How many colours the screen shows inside the rectangle.
    int colours(const QRect& rect) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                              rect.x(), rect.y(), rect.width(), rect.height(), ~0u),
                                nullptr),
            &std::free);
        if (!image)
            return 0;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        std::set<uint32_t> distinct;
        for (int i = 0; i < count; ++i)
            distinct.insert(pixels[i] & 0xffffff);
        return static_cast<int>(distinct.size());
    }

private:
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, strlen(name), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, name, type, 0, 1024),
                                   nullptr),
            &std::free);
        if (!reply)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    QProcess xvfb_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0, windowType_ = 0,
               typeDialog_ = 0;
    bool ready_ = false;
};

// The largest of the four strips of the window above, below, left and right of the box.
QRect largestStripBeside(const QRect& window, const QRect& box) {
    const QRect strips[] = {
        QRect(QPoint(window.left(), window.top()), QPoint(window.right(), box.top() - 1)),
        QRect(QPoint(window.left(), box.bottom() + 1), QPoint(window.right(), window.bottom())),
        QRect(QPoint(window.left(), window.top()), QPoint(box.left() - 1, window.bottom())),
        QRect(QPoint(box.right() + 1, window.top()), QPoint(window.right(), window.bottom())),
    };
    QRect largest;
    for (const QRect& strip : strips)
        if (strip.isValid() && strip.width() * strip.height() > largest.width() * largest.height())
            largest = strip;
    return largest;
}

class XvfbPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(display_.ready()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
    }
    void TearDown() override {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(kTimeoutMs);
        }
    }

    QString settingsFile() const {
        return home_.filePath(QStringLiteral("config/Tervanox Software/Korvalin.conf"));
    }
    void storeSettings(const QByteArray& lines) {
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config/Tervanox Software")));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Korvalin]\n" + lines);
    }
    // A stored value as the file holds it, or "(missing)".
    QString setting(const char* key) const {
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("(missing)");
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
        return match.hasMatch() ? match.captured(1) : QStringLiteral("(missing)");
    }

    void startProgram() {
        program_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), display_.name());
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath("run"));
        program_->setProcessEnvironment(environment);
        program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_->start(QStringLiteral(KORVALIN_EXECUTABLE), {});
        ASSERT_TRUE(program_->waitForStarted(kTimeoutMs));
    }
    VirtualDisplay::Window mainWindow() {
        std::optional<VirtualDisplay::Window> window;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return bool(window = display_.find(false)); }, kTimeoutMs));
        return window.value_or(VirtualDisplay::Window());
    }
    // The close box: the program stores its placement and ends once no window is left.
    void closeProgram(xcb_window_t window) {
        display_.close(window);
        ASSERT_TRUE(program_->waitForFinished(kTimeoutMs));
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
    }
    // A click as the X server gets it from a mouse.
    void click(const QPoint& at) {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_.name());
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()),
                       QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(xdotool.waitForFinished(kTimeoutMs));
        ASSERT_EQ(xdotool.exitCode(), 0);
    }

    QTemporaryDir home_;
    VirtualDisplay display_;
    std::unique_ptr<QProcess> program_;
};

} // namespace

TEST_F(XvfbPlacementTest, FirstStartWarnsOverThePaintedWindow) {
    startProgram();
    std::optional<VirtualDisplay::Window> box;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(box = display_.find(true)); }, kTimeoutMs));
    // Behind the box: the main window, centered on the 1280 x 1024 screen, already painted.
    const QList<VirtualDisplay::Window> stack = display_.windows();
    qsizetype mainAt = -1, boxAt = -1;
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (stack[i].id == box->id)
            boxAt = i;
        else if (stack[i].title == QLatin1String("Korvalin"))
            mainAt = i;
    }
    ASSERT_GE(mainAt, 0);
    EXPECT_LT(mainAt, boxAt) << "the box lies over the main window";
    const QRect main = stack[mainAt].geometry;
    EXPECT_EQ(main, QRect(320, 299, 640, 425));
    // The largest part of the main window that the box leaves free shows frames, captions
    // and buttons: more than the single colour of a window not yet painted.
    const QRect free = largestStripBeside(main, box->geometry);
    ASSERT_GE(free.height() * free.width(), 40 * 40);
    EXPECT_GE(display_.colours(free), 8) << "painted";
    EXPECT_EQ(setting("ShowOnceWarning"), "(missing)") << "written only once the box is closed";

    display_.close(box->id);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return setting("ShowOnceWarning") == "4.5.12"; }, kTimeoutMs));
    EXPECT_FALSE(display_.find(true));
    closeProgram(stack[mainAt].id);
    // 1280 x 1024 pixels are 19200 x 15360 twips: (19200 - 9600) / 2 and (15360 - 6375) / 2.
    EXPECT_EQ(setting("_Left"), "4800");
    EXPECT_EQ(setting("_Top"), "4485"); // 4492 twips were 299 pixels
    EXPECT_EQ(setting("_Width"), "9600");
    EXPECT_EQ(setting("_Height"), "6375");
}

TEST_F(XvfbPlacementTest, ReopensWhereTheCloseBoxLeftIt) {
    storeSettings("ShowOnceWarning=4.5.12\n_Top=1500\n_Left=3000\n_Width=12000\n_Height=9000\n");
    startProgram();
    VirtualDisplay::Window main = mainWindow();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (main = mainWindow()).geometry == QRect(200, 100, 800, 600); }, kTimeoutMs))
        << "stored placement";

    const QRect movedTo(260, 140, 700, 500);
    display_.place(main.id, movedTo);
    closeProgram(main.id);
    EXPECT_EQ(setting("_Left"), "3900");
    EXPECT_EQ(setting("_Top"), "2100");
    EXPECT_EQ(setting("_Width"), "10500");
    EXPECT_EQ(setting("_Height"), "7500");

    startProgram();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (main = mainWindow()).geometry == movedTo; }, kTimeoutMs));
    EXPECT_EQ(main.geometry, movedTo);
    EXPECT_FALSE(display_.find(true)) << "no warning: this version has been started before";
    closeProgram(main.id);
}

TEST_F(XvfbPlacementTest, EndStoresNothing) {
    storeSettings("ShowOnceWarning=4.5.12\n_Top=1500\n_Left=3000\n_Width=9600\n_Height=6375\n");
    startProgram();
    VirtualDisplay::Window main = mainWindow();
    display_.place(main.id, QRect(300, 200, 640, 425));
    // "&Ende" at the design size: 600 and 354 pixels into the window.
    click(QPoint(300 + 600, 200 + 354));
    ASSERT_TRUE(program_->waitForFinished(kTimeoutMs)) << "\"&Ende\" ends the program";
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(setting("_Left"), "3000");
    EXPECT_EQ(setting("_Top"), "1500");
}
