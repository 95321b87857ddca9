#pragma once

#include <QString>

#include <optional>

namespace korvalin {

// The tree that `cmake --install` and the Debian package lay out under a prefix:
//
//     PREFIX/lib/korvalin/        the program folder
//     PREFIX/share/korvalin/      the help pages (hilfe/)
//     PREFIX/etc/korvalin/        the system-wide options file; /etc/korvalin/ for /usr
//
// Any other program folder (a build folder, a copy of the program) keeps everything beside
// the program. Folders are given and returned with their trailing separator.

// The prefix of an installed program folder ("/usr" for "/usr/lib/korvalin/"), or nothing
// for any other folder.
std::optional<QString> InstalledPrefix(const QString& programFolder);

// PREFIX/share/korvalin/ of an installed program folder, or an empty text.
QString SharedDataFolder(const QString& programFolder);

// The folder of the system-wide configuration of an installed program folder, or an empty
// text: PREFIX/etc/korvalin/, and /etc/korvalin/ beside a prefix that ends in /usr (so that
// a package's tree unpacked below a staging folder keeps the same shape).
QString SystemConfigFolder(const QString& programFolder);

} // namespace korvalin
