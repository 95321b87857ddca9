#pragma once

#include <QString>

namespace korvalin {

// The longest value ReadIniString returns: the profile reader's buffer of 32767
// characters less its terminating zero.
inline constexpr qsizetype kIniValueLimit = 32766;

// The value of key in section of an INI file, or the default when the file, the section or
// the key is missing. Section and key match without regard to letter case; the first
// match in the file wins. The value is trimmed of white space, loses one pair of matching quotes
// around it, and is cut to kIniValueLimit characters. A file that is not a regular file,
// is binary, huge or has no line breaks is read without harm, in bounded memory.
QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                      const QString& filePath);

} // namespace korvalin
