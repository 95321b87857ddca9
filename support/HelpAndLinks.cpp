#include "HelpAndLinks.h"

#include "InstalledLayout.h"
#include "platform/Platform.h"

#include <QDir>
#include <QStringList>

namespace korvalin {

QString MakerWebAddress() {
    return QStringLiteral("www.tervanox.example");
}

bool ShellOpen(Platform& platform, const QString& target, WindowStyle style) {
    return platform.shellOpen(target, style == WindowStyle::Maximized ? ShowCommand::Maximized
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
    // A page that no browser can show is as much out of reach as a missing one.
    const QString page = FindHelpFile(appFolder);
    if (page.isEmpty() || !ShellOpen(platform, page, WindowStyle::Default))
        platform.messageBox(
            QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden ..."),
            ProgramTitle(), MessageButtons::Ok, MessageIcon::Information);
}

void OpenMakerSite(Platform& platform) {
    ShellOpen(platform, MakerWebAddress(), WindowStyle::Maximized);
}

} // namespace korvalin
