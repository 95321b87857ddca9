/*
 * Finds the command that opens a file in the desktop's text editor by following the
 * freedesktop.org layout. fromEnvironment gathers the config, data and search directories,
 * defaultApplications reads the text/plain entries of the mimeapps lists and caches in precedence
 * order, desktopFile finds each id's desktop entry, and commandFromExec turns its Exec value into
 * a program and arguments. textEditorCommand tries the ids in turn, then falls back to a fixed
 * list of editors looked up on the search path. Nothing is cached; each call reads the files
 * again.
 */
#include "DesktopEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace korvalin {

namespace {

// The MIME type used as the key in every list and cache file read below.
const QString kTextPlain = QStringLiteral("text/plain");

// Splits a colon-separated variable; an unset or empty value, or one of colons only such as "::",
// gives the fallback.
QStringList splitPathList(const QString& value, const QStringList& fallback) {
    QStringList list = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return list.isEmpty() ? fallback : list;
}

// The value of key in group of a desktop-style file, with its escapes undone.
QString readKey(const QString& file, const QString& group, const QString& key) {
    // A missing or unreadable file reads as an empty value, which every caller treats as no entry.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Every group header switches the state, so a key is only taken between its own header and
        // the next one; a group that appears twice is read in both places.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        // eq > 0 passes over lines without '=' or starting with it; the first matching key in the
        // group wins, and localized keys such as Exec[de] never match because the whole name
        // before '=' must equal key.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

// Undoes the desktop-entry string escapes, e.g. "a\sb" becomes "a b"; a backslash as the very last
// character is kept.
QString unescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        // Any other pair, such as \" or \$, is passed on whole, so commandFromExec still sees the
        // backslash before a quote.
        default:
            out += QLatin1Char('\\');
            out += next;
            break; // kept for the Exec quoting rules
        }
    }
    return out;
}

// Application ids listed for text/plain in the mimeapps.list files, in precedence order.
QStringList defaultApplications(const DesktopDirs& dirs) {
    // Per directory, desktop-specific lists come before the plain mimeapps.list; config
    // directories come before the applications folders of the data directories, and the
    // defaults.list files follow all of them.
    QStringList files;
    auto addLists = [&](const QString& dir) {
        for (const QString& desktop : dirs.desktopNames)
            files << dir + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    };
    for (const QString& dir : dirs.configDirs)
        addLists(dir);
    for (const QString& dir : dirs.dataDirs)
        addLists(dir + QStringLiteral("/applications"));
    for (const QString& dir : dirs.dataDirs)
        files << dir + QStringLiteral("/applications/defaults.list");

    QStringList ids;
    for (const QString& file : files) {
        const QString value = readKey(file, QStringLiteral("Default Applications"), kTextPlain);
        // Each value is a semicolon-separated list: "a.desktop;b.desktop;" yields two ids, the
        // empty tail dropped.
        for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids << id.trimmed();
    }
    // The caches are read last, so their ids follow every list entry; an id named in several files
    // appears more than once.
    for (const QString& dir : dirs.dataDirs) {
        const QString value = readKey(dir + QStringLiteral("/applications/mimeinfo.cache"),
                                      QStringLiteral("MIME Cache"), kTextPlain);
        for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids << id.trimmed();
    }
    return ids;
}

// The desktop file of an application id; "a-b.desktop" may also live at "a/b.desktop".
QString desktopFile(const QString& id, const DesktopDirs& dirs) {
    // Data directories are searched in order and the first existing file wins.
    for (const QString& dir : dirs.dataDirs) {
        const QString base = dir + QStringLiteral("/applications/");
        QString candidate = base + id;
        if (QFileInfo::exists(candidate))
            return candidate;
        QString nested = id;
        // Dashes turn into slashes one at a time from the left and stay turned, so "a-b-c.desktop"
        // tries "a/b-c.desktop" and then "a/b/c.desktop"; a dash at the very start ends the
        // search.
        for (qsizetype dash = nested.indexOf(QLatin1Char('-')); dash > 0;
             dash = nested.indexOf(QLatin1Char('-'), dash + 1)) {
            nested[dash] = QLatin1Char('/');
            if (QFileInfo::exists(base + nested))
                return base + nested;
        }
    }
    return {};
}

// A name with a slash is taken as a path and only checked for being executable; a bare name is
// looked up in searchPath, and Qt searches the system path when that list is empty.
QString findExecutable(const QString& name, const QStringList& searchPath) {
    if (name.contains(QLatin1Char('/')))
        return QFileInfo(name).isExecutable() ? name : QString();
    return QStandardPaths::findExecutable(name, searchPath);
}

} // namespace

// Example: XDG_CURRENT_DESKTOP=GNOME:Unity gives desktopNames {"gnome", "unity"}, so
// gnome-mimeapps.list is read before unity-mimeapps.list; the home directories come first in both
// lists, ahead of the system ones.
DesktopDirs DesktopDirs::fromEnvironment() {
    const QString home = QDir::homePath();
    DesktopDirs dirs;
    dirs.configDirs << splitPathList(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                     {home + QStringLiteral("/.config")})
                    << splitPathList(qEnvironmentVariable("XDG_CONFIG_DIRS"),
                                     {QStringLiteral("/etc/xdg")});
    dirs.dataDirs << splitPathList(qEnvironmentVariable("XDG_DATA_HOME"),
                                   {home + QStringLiteral("/.local/share")})
                  << splitPathList(
                         qEnvironmentVariable("XDG_DATA_DIRS"),
                         {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    dirs.desktopNames = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                            .toLower()
                            .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs.searchPath = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

std::optional<Command> commandFromExec(const QString& execValue, const QString& path) {
    const QString exec = unescapeValue(execValue);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    bool pathUsed = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            switch (code.unicode()) {
            case '%':
                word += QLatin1Char('%');
                break;
            case 'f':
            case 'F':
                word += path;
                pathUsed = true;
                break;
            case 'u':
            case 'U':
                word += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
                pathUsed = true;
                break;
            default: // icon, name, location and the deprecated codes expand to nothing
                break;
            }
        } else {
            word += c;
        }
    }
    // An unclosed quote makes the value malformed.
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    // Words that ended up empty, e.g. one made only of %i or of "", are dropped.
    words.removeAll(QString());
    if (words.isEmpty())
        return std::nullopt;
    Command command{words.takeFirst(), words};
    // An Exec without %f, %F, %u or %U still gets the path, as its last argument.
    if (!pathUsed)
        command.arguments << path;
    return command;
}

// Returns the first id whose desktop file exists, does not ask for a terminal and has an Exec
// whose program is found; that program is replaced by the full path findExecutable returned.
std::optional<Command> textEditorCommand(const QString& path, const DesktopDirs& dirs) {
    for (const QString& id : defaultApplications(dirs)) {
        const QString file = desktopFile(id, dirs);
        if (file.isEmpty())
            continue;
        // A terminal program started without a terminal has no window to show the file in.
        if (readKey(file, QStringLiteral("Desktop Entry"), QStringLiteral("Terminal")) ==
            QStringLiteral("true"))
            continue;
        const QString exec = readKey(file, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
        std::optional<Command> command = commandFromExec(exec, path);
        if (!command)
            continue;
        const QString program = findExecutable(command->program, dirs.searchPath);
        if (program.isEmpty())
            continue;
        command->program = program;
        return command;
    }
    // Used only when no registered application qualifies; the first name found on the search path
    // gets the path as its only argument.
    static const char* const wellKnown[] = {
        "gnome-text-editor", "gedit", "kate",   "kwrite", "mousepad", "xed", "pluma",
        "featherpad",        "geany", "leafpad"};
    for (const char* name : wellKnown) {
        const QString program = findExecutable(QString::fromLatin1(name), dirs.searchPath);
        if (!program.isEmpty())
            return Command{program, {path}};
    }
    return std::nullopt;
}

} // namespace korvalin
