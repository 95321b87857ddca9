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
//
// Qt Core only, and a library of its own (korvalin_layout), so that the run's log can ask it.

// The prefix of an installed program folder ("/usr" for "/usr/lib/korvalin/"), or nothing
// for any other folder.
std::optional<QString> InstalledPrefix(const QString& programFolder);

// PREFIX/share/korvalin/ of an installed program folder, or an empty text.
QString SharedDataFolder(const QString& programFolder);

// The folder of the system-wide configuration of an installed program folder, or an empty
// text: PREFIX/etc/korvalin/, and /etc/korvalin/ beside a prefix that ends in /usr (so that
// a package's tree unpacked below a staging folder keeps the same shape).
QString SystemConfigFolder(const QString& programFolder);

// Whether the program in this folder runs installed, and so writes nothing beside itself: an
// installed program folder, any folder below /usr, or one the user cannot write. Root may
// write anywhere, so for root only the first two count: a package's files are never root's
// to change at run time, and a purge must find nothing of ours there.
bool RunsInstalled(const QString& programFolder);

} // namespace korvalin
