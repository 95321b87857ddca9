#include "CommandLine.h"
#include "Form1.h"
#include "platform/QtPlatform.h"
#include "support/GermanTranslation.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

QList<QByteArray> argumentsOf(int argc, char* argv[]) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

// The working folder as the file system names it, byte for byte.
QByteArray workingFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? QByteArrayLiteral("/") : QByteArray::fromStdString(folder.native());
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    // Help, version and a wrong line need no display: they are answered before Qt looks for one.
    const korvalin::CommandLine asked =
        korvalin::readCommandLine(argumentsOf(argc, argv), {}, korvalin::QtOptions::Present);
    if (asked.request == korvalin::CommandLine::Request::Help) {
        print(stdout, korvalin::commandLineHelp());
        return EXIT_SUCCESS;
    }
    if (asked.request == korvalin::CommandLine::Request::Version) {
        print(stdout, korvalin::commandLineVersion());
        return EXIT_SUCCESS;
    }
    if (asked.request == korvalin::CommandLine::Request::Error) {
        print(stderr, korvalin::commandLineRefusal(asked));
        return 2;
    }
    // Without a display Qt would abort with a long message; say it in one line instead.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        print(stderr, QStringLiteral("korvalin: keine Anzeige gefunden (DISPLAY und "
                                     "WAYLAND_DISPLAY sind nicht gesetzt).\n"));
        return EXIT_FAILURE;
    }
    // The desktop matches the window to its menu entry by these: the X11 WM_CLASS class is
    // the application name (StartupWMClass), the Wayland app id is the desktop file's name.
    QCoreApplication::setApplicationName(QStringLiteral("Korvalin"));
    QGuiApplication::setDesktopFileName(QStringLiteral(KORVALIN_APP_ID));
    QApplication app(argc, argv);
    korvalin::loadGermanTranslation(); // without it, Qt's own buttons stay English
    // Qt has taken its own options out of the line.
    const korvalin::CommandLine line =
        korvalin::readCommandLine(argumentsOf(argc, argv), workingFolder());
    if (line.request == korvalin::CommandLine::Request::Error) {
        print(stderr, korvalin::commandLineRefusal(line));
        return 2;
    }
    korvalin::QtPlatform platform;
    korvalin::Form1 window(platform);
    window.dropAtStart(line.paths);
    window.Form_Load();
    return app.exec();
}
