#include "Form1.h"
#include "platform/QtPlatform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // Without a display Qt would abort with a long message; say it in one line instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("korvalin: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n", stderr);
        return EXIT_FAILURE;
    }
    // The desktop matches the window to its menu entry by these: the X11 WM_CLASS class is
    // the application name (StartupWMClass), the Wayland app id is the desktop file's name.
    QCoreApplication::setApplicationName(QStringLiteral("Korvalin"));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVALIN_APP_ID));
    QApplication app(argc, argv);
    korvalin::QtPlatform platform;
    korvalin::Form1 window(platform);
    window.Form_Load();
    return app.exec();
}
