#include "ApplicationLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace korvalin {

ApplicationLog::ApplicationLog(QString programFolder) : programFolder_(std::move(programFolder)) {}

void ApplicationLog::WriteLog(const QString& text, const QString& logFile, bool pathOnly) {
    if (!logFile.isEmpty()) {
        logFilePath_ = logFile.contains(QDir::separator()) ? logFile : programFolder_ + logFile;
    }
    if (logFilePath_.isEmpty())
        logFilePath_ = programFolder_ + QStringLiteral("Application.log");
    if (pathOnly)
        return;

    // One write for the whole line, so that two programs appending at once cannot mix lines.
    QByteArray line = text.toLocal8Bit();
    line.append("\r\n", 2);
    const QByteArray path = QFile::encodeName(logFilePath_);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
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
