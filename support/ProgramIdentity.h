#pragma once

#include <QString>

namespace korvalin {

// The program's title: window caption, settings section, log file base name.
QString ProgramTitle();

// The folder of the executable, always ending in exactly one separator.
QString AppFolder();

// The path with the native separator appended unless it already ends in one.
QString WithBackslash(const QString& path);

// The program's version as text. Bit 8 (256) selects the short form "major.minor" with a
// revision letter from revision 100 on; a low byte of 0 frames the core as " (V...)",
// a low byte of 1 gives the core alone.
QString VersionText(int flags);

// The same for given version numbers.
QString VersionText(int flags, int major, int minor, int revision);

// True when the path names at least one ordinary file: not a folder, not hidden. A last
// path component with "*" or "?" is a pattern. Every error is false.
bool FileExists(const QString& path);

} // namespace korvalin
