/*
 * Wraps the widget for the platform and centers it through the overload that takes a WidgetWindow.
 */
#include "CenterForm.h"

#include "Placement.h"
#include "WidgetWindow.h"

namespace korvalin {

void CenterForm(QWidget& window, const Platform& platform) {
    WidgetWindow placed(window, platform);
    CenterForm(placed);
}

} // namespace korvalin
