/*
 * Loads Qt's German texts from Qt's translations folder into a translator owned by the application
 * object.
 */
#include "GermanTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvalin {

QString qtGermanTranslationFile() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
}

bool loadGermanTranslation() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(qtGermanTranslationFile()) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted here, since as the application's child it would otherwise linger unused until
        // the end.
        delete translator;
        return false;
    }
    return true;
}

} // namespace korvalin
