/*
 * Derives an installed program's prefix from its folder and builds the shared-data and
 * configuration folders from that prefix. RunsInstalled adds the /usr and write-access tests.
 */
#include "InstalledLayout.h"

#include <QFile>

#include <unistd.h>

namespace korvalin {

namespace {

const QString kProgramDir = QStringLiteral("/" KORVALIN_INSTALL_PROGRAM_DIR "/");

} // namespace

std::optional<QString> InstalledPrefix(const QString& programFolder) {
    if (!programFolder.endsWith(kProgramDir))
        return std::nullopt;
    return programFolder.chopped(kProgramDir.size());
}

QString SharedDataFolder(const QString& programFolder) {
    const std::optional<QString> prefix = InstalledPrefix(programFolder);
    if (!prefix)
        return QString();
    return *prefix + QStringLiteral("/" KORVALIN_INSTALL_DATA_DIR "/korvalin/");
}

QString SystemConfigFolder(const QString& programFolder) {
    std::optional<QString> prefix = InstalledPrefix(programFolder);
    if (!prefix)
        return QString();
    // The configuration of /usr lives in /etc, that of any other prefix below it.
    if (prefix->endsWith(QLatin1String("/usr")))
        prefix->chop(3);
    else
        prefix->append(QLatin1Char('/'));
    return *prefix + QStringLiteral("etc/korvalin/");
}

bool RunsInstalled(const QString& programFolder) {
    // A folder that does not exist also fails access, and so it counts as installed.
    return InstalledPrefix(programFolder) || programFolder.startsWith(QLatin1String("/usr/")) ||
           ::access(QFile::encodeName(programFolder).constData(), W_OK) != 0;
}

} // namespace korvalin
