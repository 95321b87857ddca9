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
    QApplication app(argc, argv);
    korvalin::QtPlatform platform;
    korvalin::Form1 window(platform);
    window.Form_Load();
    return app.exec();
}
