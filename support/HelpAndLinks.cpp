#include "HelpAndLinks.h"

#include "InstalledLayout.h"
#include "platform/Platform.h"

#include <QDir>
#include <QStringList>

namespace korvalin {

QString MakerWebAddress() {
    return QStringLiteral("www.tervanox.example");
}

void ShellOpen(Platform& platform, const QString& target, WindowStyle style) {
    platform.shellOpen(target, style == WindowStyle::Maximized ? ShowCommand::Maximized
                                                               : ShowCommand::Normal);
}

QString FindHelpFile(const QString& appFolder) {
    const QString folderParts[] = {QString(), QStringLiteral("hilfe") + QDir::separator()};
    const QString baseNames[] = {QStringLiteral("index"), QStringLiteral("hilfe")};
    const QString extensions[] = {QStringLiteral(".htm"), QStringLiteral(".html")};
    // Pages beside the program win over those in its help folder, index over hilfe, .htm
    // over .html. An installed program keeps its pages with the shared data, searched the
    // same way after the program folder.
    QStringList places{appFolder};
    if (const QString shared = SharedDataFolder(appFolder); !shared.isEmpty())
        places << shared;
    for (const QString& place : places) {
        for (const QString& folder : folderParts) {
            for (const QString& base : baseNames) {
                for (const QString& extension : extensions) {
                    const QString candidate = place + folder + base + extension;
                    if (FileExists(candidate))
                        return candidate;
                }
            }
        }
    }
    return QString();
}

void ShowHelp(Platform& platform, const QString& appFolder) {
    const QString page = FindHelpFile(appFolder);
    if (page.isEmpty()) {
        platform.messageBox(
            QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden ..."),
            ProgramTitle(), MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    ShellOpen(platform, page, WindowStyle::Default);
}

void OpenMakerSite(Platform& platform) {
    ShellOpen(platform, MakerWebAddress(), WindowStyle::Maximized);
}

} // namespace korvalin
