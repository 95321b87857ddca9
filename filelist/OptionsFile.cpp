#include "OptionsFile.h"

#include "ExtensionFilter.h"
#include "disk/ReadWrite.h"
#include "disk/UniqueFd.h"
#include "support/InstalledLayout.h"
#include "support/ProgramIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

const QString kFileName = QStringLiteral("options.ini");

// The whole of a regular file, or nothing. Opened without blocking, so that a FIFO in its
// place cannot hang the program.
std::optional<QByteArray> regularFileContent(const QString& path) {
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QByteArray content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = readSome(fd.get(), buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, got);
    }
}

// Creates the missing folders of a path, each private to the user as the XDG base
// directories want them.
bool makePrivateFolders(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder || !makePrivateFolders(parent))
        return false;
    return QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(folder).isDir();
}

// Puts the content at the path unless something is there already, never half written: the
// content goes to a temporary file beside it, on the disk, which is then linked under the name.
void createWith(const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).path();
    if (!makePrivateFolders(folder))
        return;
    QTemporaryFile temporary(folder + QStringLiteral("/.options.ini-XXXXXX"));
    if (!temporary.open() || temporary.write(content) != content.size() || !temporary.flush() ||
        ::fsync(temporary.handle()) != 0)
        return;
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) != 0 && errno != EEXIST)
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
}

} // namespace

OptionsFileLocation OptionsFileLocation::ofProgramFolder(const QString& programFolder) {
    const QString systemFolder = SystemConfigFolder(programFolder);
    QString shared = (systemFolder.isEmpty() ? programFolder : systemFolder) + kFileName;
    // A system-wide install leaves the shared file to the administrator; a user's changes go
    // to a file of their own.
    if (::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return OptionsFileLocation(std::move(shared), QString());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return OptionsFileLocation(std::move(shared), QString());
    return OptionsFileLocation(std::move(shared), config + QLatin1Char('/') + ProgramTitle() +
                                                      QLatin1Char('/') + kFileName);
}

QString OptionsFileLocation::fileToRead() const {
    if (!userFile_.isEmpty() && QFileInfo(userFile_).isFile())
        return userFile_;
    return sharedFile_;
}

QString OptionsFileLocation::fileToEdit() const {
    if (userFile_.isEmpty())
        return sharedFile_;
    const QFileInfo user(userFile_);
    if (!user.exists() && !user.isSymLink())
        createWith(userFile_, regularFileContent(sharedFile_).value_or(defaultContent()));
    return userFile_;
}

QByteArray OptionsFileLocation::defaultContent() {
    return "[Include]\nExtensions=" + ExtensionFilter::defaultExtensions().toLatin1() + '\n';
}

} // namespace korvalin
