#pragma once

class QLabel;
class QPixmap;

namespace korvalin {

// A picture of the maker's as a link to the maker's site, for the main window and the Info
// dialog: scaled to the label, with the link pointer, the maker's name for a screen reader and
// the tooltip that says where it leads.
// The click is the owner's to answer.
void showAsMakerLink(QLabel& label, const QPixmap& picture);

} // namespace korvalin
