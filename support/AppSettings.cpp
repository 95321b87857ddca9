#include "AppSettings.h"

#include "ProgramIdentity.h"

#include <QFile>
#include <QSettings>

#include <cerrno>
#include <sys/stat.h>

namespace korvalin {

namespace {

// One store object per call: it reads the file as it is now and writes it back when it goes.
class Section {
public:
    Section()
        : settings_(QSettings::NativeFormat, QSettings::UserScope,
                    QStringLiteral("Tervanox Software"), QStringLiteral("Korvalin")) {
        settings_.beginGroup(ProgramTitle());
    }
    QSettings* operator->() { return &settings_; }
    // Only a regular file (or none yet) is a store. Anything else in its place, a FIFO that
    // would block the start for ever among them, gives the defaults and is never written.
    bool usable() const {
        struct stat info {};
        if (::stat(QFile::encodeName(settings_.fileName()).constData(), &info) != 0)
            return errno == ENOENT;
        return S_ISREG(info.st_mode);
    }

private:
    QSettings settings_;
};

} // namespace

void SaveAppSetting(const QString& key, const QString& value) {
    Section section;
    if (!section.usable())
        return;
    section->setValue(key, value);
    section->sync();
}

QString GetAppSetting(const QString& key) {
    return GetAppSetting(key, QString());
}

QString GetAppSetting(const QString& key, const QString& defaultValue) {
    Section section;
    if (!section.usable() || !section->contains(key))
        return defaultValue;
    return section->value(key).toString();
}

} // namespace korvalin
