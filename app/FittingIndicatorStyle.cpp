#include "FittingIndicatorStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace korvalin {

// A style of its own for the base: a proxy takes over the style it wraps, and the
// application's style must stay as it is for every other control.
FittingIndicatorStyle::FittingIndicatorStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

int FittingIndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                       const QWidget* widget) const {
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return widget ? std::min(size, widget->height()) : size;
    default:
        return size;
    }
}

} // namespace korvalin
