#pragma once

#include <QProxyStyle>

namespace korvalin {

// The application's style, with the indicator of a check box or option button no taller than
// the button itself: the design gives them 195 twips (13 pixels at 96 dpi), less than many
// styles' indicators, which would lose their bottom edge. The indicator stays square.
class FittingIndicatorStyle : public QProxyStyle {
public:
    FittingIndicatorStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace korvalin
