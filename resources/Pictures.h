#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace korvalin {

// The program's own pictures, drawn in code so they stay sharp at every scale.
QIcon programIcon();             // window icon: a page with a swap mark
QIcon replaceIcon();             // shown above the caption of the replace button
QPixmap makerLogo(QSize size);   // the maker's word mark
QPixmap makerBanner(QSize size); // the word mark upright, for a tall narrow picture
QCursor makerLinkCursor();       // the pointer over the maker's logo: an arrow with a globe

// Paints the program icon on a 64 × 64 canvas; the build draws the installed icon files
// (every size and the scalable one) with it, so they show the window's icon.
void paintProgramIcon(QPainter& p);

} // namespace korvalin
