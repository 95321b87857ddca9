#pragma once

#include <QString>

namespace korvalin {

// The per-user settings store: application "Tervanox Software", section ProgramTitle().
// On Linux an INI file below the user's config folder, on Windows the registry.

// Stores the value under the key, replacing an earlier one. Written to disk at once, since
// "&Ende" ends the process without the usual clean-up.
void SaveAppSetting(const QString& key, const QString& value);

// The stored text, or an empty text when the key does not exist.
QString GetAppSetting(const QString& key);

// The stored text, or the default when the key does not exist.
QString GetAppSetting(const QString& key, const QString& defaultValue);

} // namespace korvalin
