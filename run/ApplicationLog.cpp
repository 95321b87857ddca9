#include "ApplicationLog.h"

#include "disk/PrivateFolders.h"
#include "disk/ReadWrite.h"
#include "disk/UniqueFd.h"
#include "support/InstalledLayout.h"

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

// Opens the log for a line, or gives an invalid handle. Non-blocking, so that a FIFO in the log's
// place cannot hang the run; only a regular file takes the line. In the user's own folder the log
// must be the user's own file and no link: someone else's file is never written in the user's
// name.
UniqueFd openForAppend(const QString& path, bool usersFolder) {
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (usersFolder)
        flags |= O_NOFOLLOW;
    UniqueFd fd(::open(QFile::encodeName(path).constData(), flags, 0666));
    if (!fd.valid())
        return fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (usersFolder && info.st_uid != ::geteuid())) {
        fd.reset();
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    return fd;
}

} // namespace

ApplicationLog::ApplicationLog(QString programFolder) : programFolder_(std::move(programFolder)) {}

// An installed program writes nothing beside itself, not even for root: the user's log would
// be lost there without a word, or left behind by the package's purge. It goes to the user's
// data folder instead.
QString ApplicationLog::bareNamePath(const QString& name) {
    userFolder_.clear();
    if (!RunsInstalled(programFolder_))
        return programFolder_ + name;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return programFolder_ + name;
    userFolder_ = data + QStringLiteral("/Korvalin/");
    return userFolder_ + name;
}

void ApplicationLog::WriteLog(const QString& text, const QString& logFile, bool pathOnly) {
    if (discard_)
        return;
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
    if (keepOpen_ && open_.valid() && openPath_ == logFilePath_) {
        if (!writeAll(open_.get(), std::string_view(line.constData(), line.size())) && !lost_)
            lost_ = errno;
        return;
    }
    UniqueFd fd = openForAppend(logFilePath_, usersFolder);
    if (!fd.valid() && errno == ENOENT && usersFolder) {
        makePrivateFolders(QFile::encodeName(userFolder_).toStdString());
        fd = openForAppend(logFilePath_, usersFolder);
    }
    if (!fd.valid() || !writeAll(fd.get(), std::string_view(line.constData(), line.size()))) {
        if (!lost_)
            lost_ = errno;
        return;
    }
    if (keepOpen_) {
        open_ = std::move(fd);
        openPath_ = logFilePath_;
    }
}

bool ApplicationLog::deleteFile() {
    open_.reset();
    if (logFilePath_.isEmpty())
        return false;
    // Deleting needs no write permission on the file itself, so a read-only log goes too.
    return ::unlink(QFile::encodeName(logFilePath_).constData()) == 0;
}

} // namespace korvalin
