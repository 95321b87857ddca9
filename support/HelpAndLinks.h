#pragma once

#include "support/ProgramIdentity.h"

#include <QString>

namespace korvalin {

class Platform;

// How the program that opens a target shows its window, with the shell's numbers.
enum class WindowStyle { Default = 0, Normal = 1, Maximized = 3 };

// The maker's web site, a bare host that the shell opens in the browser.
QString MakerWebAddress();

// Hands a document path or web address to the desktop; Default shows it normally. False when
// the desktop had nothing to open it with.
bool ShellOpen(Platform& platform, const QString& target, WindowStyle style);

// The first help page below the program folder that exists, or an empty text. An installed
// program folder (PREFIX/lib/korvalin/) is followed by PREFIX/share/korvalin/.
QString FindHelpFile(const QString& appFolder = AppFolder());

// Opens the help page, or tells the user that there is none or nothing to open it with.
void ShowHelp(Platform& platform, const QString& appFolder = AppFolder());

// Opens the maker's web site in a maximized browser window.
void OpenMakerSite(Platform& platform);

} // namespace korvalin
