#pragma once

// Points the per-user settings store at a fresh temporary folder for as long as it lives,
// so that no test reads or writes the user's real settings.
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

class TemporarySettings {
public:
    TemporarySettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
    }
    // The file the program's settings go to.
    QString file() const {
        return folder_.filePath(QStringLiteral("Tervanox Software/Korvalin.conf"));
    }

private:
    QTemporaryDir folder_;
};
