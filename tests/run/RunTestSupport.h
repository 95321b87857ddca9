// Helpers for the tests of the replace run: files in a temporary folder, and running a piece
// of a test without root's privileges.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <functional>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalin::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// The log's lines, without their CR LF.
inline QStringList logLines(const QString& path) {
    QByteArray bytes = readFile(path);
    if (bytes == "<missing>")
        return {};
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

// Every name in the folder, hidden ones included: leftovers must show.
inline QStringList folderNames(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline struct stat statOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as the user nobody and returns its exit code (or 128 plus
// the signal). Root may do what a user may not, so tests of refused access run there.
inline int runAsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace korvalin::test
