#include "ApplicationLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

// Opens the log for a line, or gives -1. Non-blocking, so that a FIFO in the log's place cannot
// hang the run; only a regular file takes the line. In the user's own folder the log must be
// the user's own file and no link: someone else's file is never written in the user's name.
int openForAppend(const QString& path, bool usersFolder) {
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (usersFolder)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (usersFolder && info.st_uid != ::geteuid())) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The user's data folders are private to the user: what is missing is created with 0700.
// Failures show when the log is opened.
void makeFolders(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    ::mkdir(path.constData(), 0700);
}

} // namespace

ApplicationLog::ApplicationLog(QString programFolder) : programFolder_(std::move(programFolder)) {}

// A system-wide install leaves the program folder to root; the user's log would be lost
// there without a word, so it goes to the user's data folder instead.
QString ApplicationLog::bareNamePath(const QString& name) {
    userFolder_.clear();
    if (::access(QFile::encodeName(programFolder_).constData(), W_OK) == 0)
        return programFolder_ + name;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return programFolder_ + name;
    userFolder_ = data + QStringLiteral("/Korvalin/");
    return userFolder_ + name;
}

void ApplicationLog::WriteLog(const QString& text, const QString& logFile, bool pathOnly) {
    if (!logFile.isEmpty()) {
        if (logFile.contains(QDir::separator())) {
            logFilePath_ = logFile;
            userFolder_.clear();
        } else {
            logFilePath_ = bareNamePath(logFile);
        }
    }
    if (logFilePath_.isEmpty())
        logFilePath_ = bareNamePath(QStringLiteral("Application.log"));
    if (pathOnly)
        return;

    // One write for the whole line, so that two programs appending at once cannot mix lines.
    QByteArray line = text.toLocal8Bit();
    line.append("\r\n", 2);
    const bool usersFolder = !userFolder_.isEmpty();
    int fd = openForAppend(logFilePath_, usersFolder);
    if (fd < 0 && errno == ENOENT && usersFolder) {
        makeFolders(userFolder_);
        fd = openForAppend(logFilePath_, usersFolder);
    }
    if (fd < 0)
        return;
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        data += done;
        left -= done;
    }
    ::close(fd);
}

bool ApplicationLog::deleteFile() const {
    if (logFilePath_.isEmpty())
        return false;
    // Deleting needs no write permission on the file itself, so a read-only log goes too.
    return ::unlink(QFile::encodeName(logFilePath_).constData()) == 0;
}

} // namespace korvalin
