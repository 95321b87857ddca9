#include "AppSettings.h"

#include "ProgramIdentity.h"

#include <QSettings>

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

private:
    QSettings settings_;
};

} // namespace

void SaveAppSetting(const QString& key, const QString& value) {
    Section section;
    section->setValue(key, value);
    section->sync();
}

QString GetAppSetting(const QString& key) {
    return GetAppSetting(key, QString());
}

QString GetAppSetting(const QString& key, const QString& defaultValue) {
    Section section;
    if (!section->contains(key))
        return defaultValue;
    return section->value(key).toString();
}

} // namespace korvalin
