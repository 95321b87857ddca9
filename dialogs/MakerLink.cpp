#include "MakerLink.h"

#include "resources/Pictures.h"

#include <QLabel>

namespace korvalin {

void showAsMakerLink(QLabel& label, const QPixmap& picture) {
    label.setPixmap(picture);
    label.setScaledContents(true);
    label.setCursor(makerLinkCursor());
    label.setAccessibleName(QStringLiteral("Tervanox Software"));
    label.setToolTip(QStringLiteral(
        "Klicken Sie hier, um noch mehr interessante Tervanox-Programme kennenzulernen ..."));
}

} // namespace korvalin
