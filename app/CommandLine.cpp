/*
 * Turns the raw argument bytes into a CommandLine. One pass sorts each argument into one of five
 * kinds: one of Qt's own options to skip, the end-of-options marker, a help or version request, an
 * unknown option, or a path. A final step then picks the request. Paths become file URLs through
 * droppedPath, which makes them absolute against the working folder. The refusal, help and version
 * texts are the strings printed for those requests.
 */
#include "CommandLine.h"

#include "support/ProgramVersion.h"

namespace korvalin {

namespace {

const QByteArray kHelp = QByteArrayLiteral("--help");
const QByteArray kVersion = QByteArrayLiteral("--version");
const QByteArray kEndOfOptions = QByteArrayLiteral("--");

// A lone "-" is not an option, so it falls through and becomes a path.
bool isOption(const QByteArray& argument) {
    return argument.size() > 1 && argument.startsWith('-');
}

// The options QApplication takes for itself (with the X11 platform's), with one dash or two:
// how many arguments each takes up, or none when it is not one of them.
int qtOptionLength(const QByteArray& argument) {
    // The result is 2 for an option followed by its value and 1 for one that stands alone or
    // carries its value after "=".
    static const char* const withValue[] = {"-platform",        "-platformpluginpath",
                                            "-platformtheme",   "-plugin",
                                            "-qwindowgeometry", "-geometry",
                                            "-qwindowtitle",    "-title",
                                            "-qwindowicon",     "-icon",
                                            "-display",         "-name",
                                            "-visual",          "-session",
                                            "-style",           "-stylesheet"};
    static const char* const alone[] = {"-reverse", "-widgetcount", "-nograb",
                                        "-dograb",  "-testability", "-sync"};
    static const char* const joined[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};
    // Folding a leading "--" to one dash lets one table serve both spellings: "--style" becomes
    // "-style" and counts 2, and "--style=fusion" becomes "-style=fusion" and counts 1.
    const QByteArray option = argument.startsWith("--") ? argument.mid(1) : argument;
    for (const char* name : withValue) {
        if (option == name)
            return 2;
    }
    for (const char* name : alone) {
        if (option == name)
            return 1;
    }
    for (const char* start : joined) {
        if (option.startsWith(start))
            return 1;
    }
    return 0;
}

} // namespace

CommandLine readCommandLine(const QList<QByteArray>& arguments, const QByteArray& workingFolder,
                            QtOptions qt) {
    CommandLine line;
    // Help and version are only remembered here, so the whole line is still read; options turns
    // false at "--".
    bool help = false;
    bool version = false;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments[i];
        // Qt takes an option that wants a value only when one follows.
        const int qtLength = qt == QtOptions::Present && options ? qtOptionLength(argument) : 0;
        // Adding qtLength - 1 leaves the loop's own increment to step past the rest. With
        // "-platform xcb", i moves from 0 to 1 and then to 2. A trailing "-platform" without its
        // value fails the bound and is reported as an unknown option.
        if (qtLength > 0 && i + qtLength <= arguments.size()) {
            i += qtLength - 1;
        } else if (options && argument == kEndOfOptions) {
            // From here on every non-empty argument is a path, even "--help".
            options = false;
        } else if (options && argument == kHelp) {
            help = true;
        } else if (options && argument == kVersion) {
            version = true;
        } else if (options && isOption(argument)) {
            // Only the first unknown option is named in the message.
            if (line.error.isEmpty())
                line.error = QStringLiteral("unbekannte Option »") +
                             QString::fromLocal8Bit(argument) + QStringLiteral("«");
        } else if (!argument.isEmpty()) {
            // Empty arguments were passed over above; every other one becomes a path.
            line.paths << droppedPath(argument, workingFolder);
        }
    }
    // Help outranks version, and either one clears an error, so "--bogus --help" shows the help.
    // With no request and no error the line stays a Window request.
    if (help || version) {
        line.request = help ? CommandLine::Request::Help : CommandLine::Request::Version;
        line.error.clear();
    } else if (!line.error.isEmpty()) {
        line.request = CommandLine::Request::Error;
    }
    return line;
}

QString commandLineRefusal(const CommandLine& line) {
    return QStringLiteral("korvalin: ") + line.error +
           QStringLiteral("\n»korvalin --help« zeigt, was das Programm annimmt.\n");
}

QUrl droppedPath(const QByteArray& path, const QByteArray& workingFolder) {
    // A path not starting with "/" is appended to workingFolder.
    const QByteArray absolute = path.startsWith('/') ? path : workingFolder + '/' + path;
    QByteArray clean;
    // Empty and "." segments vanish while ".." stays: "a/./b//../c" in "/home/u" gives
    // "/home/u/a/b/../c".
    for (const QByteArray& segment : absolute.split('/')) {
        if (segment.isEmpty() || segment == ".")
            continue;
        clean += '/' + segment;
    }
    // A path of separators only, such as "//", leaves nothing behind and becomes the root.
    if (clean.isEmpty())
        clean = QByteArrayLiteral("/");
    // Every byte outside the unreserved characters is percent-encoded, so that "?", "#" and "%"
    // stay part of the name and a name that is not UTF-8 keeps its bytes.
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + clean.toPercentEncoding("/"),
                             QUrl::StrictMode);
}

QString commandLineHelp() {
    return QStringLiteral(
        "Aufruf: korvalin [PFAD...]\n"
        "        korvalin --help | --version\n"
        "\n"
        "Korvalin ersetzt einen Text in vielen Webseiten-Dateien auf einmal.\n"
        "\n"
        "Die genannten Dateien und Ordner kommen beim Start in die Liste, als wären sie\n"
        "hineingezogen worden: Ordner samt Unterordnern, nur Dateien mit den Endungen der\n"
        "Optionsdatei.\n"
        "\n"
        "  --help      zeigt diese Hilfe und endet\n"
        "  --version   zeigt die Version und endet\n"
        "  --          alles Weitere sind Pfade, auch wenn sie mit einem Minus beginnen\n");
}

QString commandLineVersion() {
    return QString::fromStdString(versionLine());
}

} // namespace korvalin
