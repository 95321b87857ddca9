// Whether Qt speaks German in this test program, as it does in the program: the test main
// loads Qt's German translation when it is installed.
#pragma once

#include "support/GermanTranslation.h"

#include <QCoreApplication>
#include <QString>

#include <string>

namespace korvalin::test {

inline bool qtSpeaksGerman() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel") == QStringLiteral("Abbrechen");
}

// Why a test that reads Qt's own texts is skipped.
inline std::string withoutGermanQt() {
    return "Qt's German translation " + qtGermanTranslationFile().toStdString() +
           " is not installed (scripts/install-deps.sh installs qt6-translations-l10n)";
}

} // namespace korvalin::test
