#pragma once

// Points the per-user settings store at a fresh temporary folder for as long as it lives,
// so that no test reads or writes the user's real settings.
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

class TemporarySettings {
public:
    TemporarySettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
        // The user's data folder too (the runs' journals, a log that cannot lie beside the
        // program): a folder of the test's own.
        hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        dataHomeBefore_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder_.filePath(QStringLiteral("data"))));
    }
    ~TemporarySettings() {
        if (hadDataHome_)
            qputenv("XDG_DATA_HOME", dataHomeBefore_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;
    // The file the program's settings go to.
    QString file() const {
        return folder_.filePath(QStringLiteral("Tervanox Software/Korvalin.conf"));
    }

private:
    QTemporaryDir folder_;
    bool hadDataHome_ = false;
    QByteArray dataHomeBefore_;
};
