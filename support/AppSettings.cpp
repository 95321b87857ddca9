#include "AppSettings.h"

#include "ProgramIdentity.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>

namespace korvalin {

namespace {

const QString kOrganization = QStringLiteral("Tervanox Software");
const QString kApplication = QStringLiteral("Korvalin");

// Whether the store's file is a regular file or not there yet. Anything else in its place, a
// FIFO that would block the start for ever among them, gives the defaults and is never
// written. QSettings reads its file as soon as it is made, so the name is taken from the
// organization's store beside it, which is "<folder>/Tervanox Software.conf" where the
// program's own is "<folder>/Tervanox Software/Korvalin.conf".
bool storeUsable() {
    QString file =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganization).fileName();
    const QString suffix = QStringLiteral(".conf");
    if (!file.endsWith(suffix))
        return true; // a platform that keeps no files
    file.chop(suffix.size());
    file += QLatin1Char('/') + kApplication + suffix;
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// One store object per call: it reads the file as it is now and writes it back when it goes.
class Section {
public:
    Section()
        : settings_(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication) {
        settings_.beginGroup(ProgramTitle());
    }
    QSettings* operator->() { return &settings_; }

private:
    QSettings settings_;
};

} // namespace

void SaveAppSetting(const QString& key, const QString& value) {
    if (!storeUsable())
        return;
    Section section;
    section->setValue(key, value);
    section->sync();
}

QString GetAppSetting(const QString& key) {
    return GetAppSetting(key, QString());
}

QString GetAppSetting(const QString& key, const QString& defaultValue) {
    if (!storeUsable())
        return defaultValue;
    Section section;
    if (!section->contains(key))
        return defaultValue;
    return section->value(key).toString();
}

} // namespace korvalin
