#pragma once

#include <QString>

namespace korvalin {

// The file of Qt's own German texts: standard buttons ("OK", "Abbrechen", "&Ja", "&Nein"), the
// text boxes' menu, the file dialogs. Debian's qt6-translations-l10n installs it.
QString qtGermanTranslationFile();

// Installs Qt's German texts in the running application, whatever the locale: the program
// speaks only German. False when the translation is not installed; Qt's texts stay English.
bool loadGermanTranslation();

} // namespace korvalin
