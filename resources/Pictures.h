#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace korvalin {

// The program's own pictures, drawn in code so they stay sharp at every scale.
QIcon programIcon();             // window icon: a page with a swap mark
QIcon replaceIcon();             // shown above the caption of the replace button
// Gives `font` the face the windows were laid out in, Arial, or its metric twin Liberation Sans,
// where either is installed; otherwise it keeps its own.
void takeDesignFace(QFont& font);
// The face of the maker's name: the design face, else the desktop's own font; bold.
QFont brandFont();
// The maker's word mark, its name as large as it fits in the face given.
QPixmap makerLogo(QSize size, const QFont& face = brandFont());
// The word mark upright, for a tall narrow picture.
QPixmap makerBanner(QSize size, const QFont& face = brandFont());
QCursor makerLinkCursor();       // the pointer over the maker's logo: an arrow with a globe

// Paints the program icon on a 64 × 64 canvas; the build draws the installed icon files
// (every size and the scalable one) with it, so they show the window's icon.
void paintProgramIcon(QPainter& p);

} // namespace korvalin
