#pragma once

class QWidget;

namespace korvalin {

class Platform;

// Centers a top-level window, frame included, on the screen the platform reports.
void CenterForm(QWidget& window, const Platform& platform);

} // namespace korvalin
