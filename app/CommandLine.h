#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace korvalin {

// What the program was asked for when it was started: korvalin [--help] [--version] [--]
// [PATH...]. Qt takes its own options (-style, -platform, ...) before the line is read.
struct CommandLine {
    enum class Request { Window, Help, Version, Error };
    Request request = Request::Window;
    // The paths to put into the list at start, as a file manager drops them: local-file URLs
    // of absolute paths that keep the bytes of the names as they were given.
    QList<QUrl> paths;
    // Why the line was refused.
    QString error;
};

// Whether the line still holds Qt's own options (-style, -platform, ...), which QApplication takes
// out when it starts: read before it, so that a wrong line is refused without a display.
enum class QtOptions { Present, Taken };

// Reads the arguments that follow the program's name, each as the bytes it was given. "--help"
// and then "--version" win wherever they stand before "--"; any other option is an error, but
// for Qt's own where they are still `Present` (they and their values are passed over); relative
// paths are taken in `workingFolder`, and empty ones are left out.
CommandLine readCommandLine(const QList<QByteArray>& arguments, const QByteArray& workingFolder,
                            QtOptions qt = QtOptions::Taken);

// What the program says on standard error when it refuses the line.
QString commandLineRefusal(const CommandLine& line);

// A path as a file manager would drop it: absolute, without "." and doubled separators (".."
// stays: a link may stand before it), as a local-file URL of the path's own bytes.
QUrl droppedPath(const QByteArray& path, const QByteArray& workingFolder);

// What "--help" and "--version" print.
QString commandLineHelp();
QString commandLineVersion();

} // namespace korvalin
