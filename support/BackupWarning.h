#pragma once

#include <QString>

namespace korvalin {

class Platform;

// The text with its escape pairs replaced: \t tab, \n carriage return, \l line feed,
// \h double quote (letters in either case), a backslash before any other character gives
// that character. A backslash at the very end is dropped.
QString ExpandEscapes(const QString& text);

// The warning to make a backup, shown once per program version: when the setting
// "ShowOnceWarning" differs from VersionText(1), shows the box and then stores the version.
void ShowBackupWarning(Platform& platform);

// The same for a given version text.
void ShowBackupWarning(Platform& platform, const QString& version);

} // namespace korvalin
