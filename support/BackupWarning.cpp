/*
 * Shows the backup warning once per version. The stored text is expanded by ExpandEscapes and
 * shown in an OK box, and then the version is saved under the setting. The setting goes through
 * the per-user store, which reads and writes nothing when its file is unusable, so in that case
 * the box appears at every start.
 */
#include "BackupWarning.h"

#include "AppSettings.h"
#include "ProgramIdentity.h"
#include "platform/Platform.h"

namespace korvalin {

namespace {

// Kept with escape pairs for the line breaks, as the warning has always been stored.
const char kWarningText[] =
    "BITTE UNBEDINGT LESEN - dieser Dialog erscheint nur ein einziges Mal!\\n\\n"
    "Dieses Programm wurde nach bestem Wissen und Gewissen programmiert und vor seiner "
    "Veröffentlichung vollständig getestet. Eventuelle Fehler können daher weitestgehend "
    "ausgeschlossen werden.\\n\\n"
    "Aber: Eine 100%ige Garantie auf Fehlerlosigkeit kann jedoch kein ehrlicher "
    "Software-Entwickler geben.\\n\\n"
    "Daher sollten Sie VOR den ersten Versuchen mit diesem Utility unbedingt ein Backup der zu "
    "bearbeitenden Dateien machen - denn sicher ist sicher :-)\\n\\n"
    "Bitte beherzigen Sie diesen Vorschlag: Die Software kann zwar ihre letzten Läufe "
    "rückgängig machen, aber nicht, was sich seitdem sonst an den Dateien geändert hat.\\n\\n"
    "Eventuelle Fragen und Anregungen zu diesem Produkt werden unter der E-Mail-Adresse "
    "support@tervanox.example gerne angenommen.";

const QLatin1StringView kSettingKey("ShowOnceWarning");

} // namespace

QString ExpandEscapes(const QString& text) {
    QString result;
    result.reserve(text.size());
    // A backslash sets pending, and the next character alone is then translated. So "a\\nb" gives
    // a, a carriage return and b, and a doubled backslash gives one backslash.
    bool pending = false;
    for (const QChar c : text) {
        if (pending) {
            pending = false;
            switch (c.unicode()) {
            case 'T':
            case 't':
                result += QChar(9);
                break;
            case 'N':
            case 'n':
                result += QChar(13);
                break;
            case 'L':
            case 'l':
                result += QChar(10);
                break;
            case 'H':
            case 'h':
                result += QChar(34);
                break;
            default:
                result += c;
            }
        } else if (c == QLatin1Char('\\')) {
            pending = true;
        } else {
            result += c;
        }
    }
    return result;
}

void ShowBackupWarning(Platform& platform) {
    ShowBackupWarning(platform, VersionText(1));
}

void ShowBackupWarning(Platform& platform, const QString& version) {
    // The test is plain equality, so any other version text, older or newer, shows the box again.
    // VersionText(1) always contains dots, so it never equals the empty text returned for a
    // missing setting.
    if (GetAppSetting(kSettingKey) == version)
        return;
    // The box's answer is not looked at, since its only button is OK.
    platform.messageBox(ExpandEscapes(QString::fromUtf8(kWarningText)), ProgramTitle(),
                        MessageButtons::Ok, MessageIcon::Exclamation);
    // Only now: a program ended while the box is open warns again at the next start.
    SaveAppSetting(kSettingKey, version);
}

} // namespace korvalin
