#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvalin {

// A program and its arguments, started directly (never through a shell).
struct Command {
    QString program;
    QStringList arguments;
};

// Where the desktop keeps its application settings (freedesktop.org layout).
struct DesktopDirs {
    QStringList configDirs;   // $XDG_CONFIG_HOME first, then $XDG_CONFIG_DIRS
    QStringList dataDirs;     // $XDG_DATA_HOME first, then $XDG_DATA_DIRS
    QStringList desktopNames; // $XDG_CURRENT_DESKTOP, lower-cased
    QStringList searchPath;   // $PATH
    static DesktopDirs fromEnvironment();
};

// The command that opens the path in the desktop's default text editor: the application
// registered for text/plain, else the first application that handles text/plain, else a
// well-known editor found on the search path. Applications that run in a terminal are
// passed over. The path is always one argument.
std::optional<Command> textEditorCommand(const QString& path, const DesktopDirs& dirs);

// Splits the Exec value of a desktop entry into program and arguments, expanding the
// file field codes to the path; nullopt when the value is malformed or empty.
std::optional<Command> commandFromExec(const QString& exec, const QString& path);

} // namespace korvalin
