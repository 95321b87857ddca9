#pragma once

class QWidget;

namespace korvalin {

// Centers the window on the primary screen.
void CenterForm(QWidget& window);

} // namespace korvalin
