#pragma once

#include <functional>

class QLabel;
class QPixmap;

namespace korvalin {

// A picture of the maker's as a link to the maker's site, for the main window and the Info
// dialog: scaled to the label, with the link pointer, the maker's name for a screen reader and
// the tooltip that says where it leads. `open` answers a left click on it, and Return, Enter or
// Space while it has the focus: it is a stop of the Tab key, framed while it has the focus.
void showAsMakerLink(QLabel& label, const QPixmap& picture, std::function<void()> open);

} // namespace korvalin
