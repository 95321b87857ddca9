/*
 * Gives the program's title, folder and version text. It also tests paths for ordinary files,
 * matching a wildcard last component against the folder's entries with a small
 * star-and-question-mark matcher.
 */
#include "ProgramIdentity.h"

#include "ProgramVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace korvalin {

QString ProgramTitle() {
    return QString::fromLatin1(programName());
}

QString AppFolder() {
    return WithBackslash(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

QString WithBackslash(const QString& path) {
    const QChar separator = QDir::separator();
    if (path.endsWith(separator))
        return path;
    return path + separator;
}

QString VersionText(int flags) {
    const VersionNumbers version = programVersion();
    return VersionText(flags, version.major, version.minor, version.revision);
}

QString VersionText(int flags, int major, int minor, int revision) {
    QString core;
    if (flags & 256) {
        core = QStringLiteral("%1.%2").arg(major).arg(minor);
        if (revision >= 100) {
            // revision / 100, rounded half to even: 150 gives "b", 250 gives "b" as well.
            int hundreds = revision / 100;
            const int rest = revision % 100;
            if (rest > 50 || (rest == 50 && hundreds % 2 == 1))
                ++hundreds;
            // 96 + 1 is 'a', so revision 120 gives 'a', 251 gives 'c', and revisions below 100 get
            // no letter.
            core += QChar(96 + hundreds);
        }
    } else {
        core = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
    }
    // Any non-zero low byte gives the core alone. Flags of 256 alone have a low byte of 0, so
    // version 4.5.12 gives " (V4.5)".
    if ((flags & 0xff) == 0)
        return QStringLiteral(" (V") + core + QLatin1Char(')');
    return core;
}

namespace {

bool isOrdinaryFile(const QFileInfo& info) {
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

// "*" matches any run of characters, "?" exactly one; nothing else is special.
bool matchesWildcard(QStringView name, QStringView pattern) {
    // On a mismatch the match goes back to the last star and lets it take one more character. For
    // "a*c" against "abbc", the star grows over both b's until c meets c.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

bool FileExists(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString normalized = QDir::fromNativeSeparators(path);
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QStringLiteral(".") : normalized.left(slash + 1);
    const QString pattern = normalized.mid(slash + 1);
    // A path that ends in a separator names no file.
    if (pattern.isEmpty())
        return false;
    if (folder.contains(QLatin1Char('*')) || folder.contains(QLatin1Char('?')))
        return false;
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return isOrdinaryFile(QFileInfo(normalized));

    // Only files are listed, and isOrdinaryFile still drops names that begin with a dot.
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (matchesWildcard(info.fileName(), pattern) && isOrdinaryFile(info))
            return true;
    }
    return false;
}

} // namespace korvalin
