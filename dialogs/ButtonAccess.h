#pragma once

#include <QString>

class QAbstractButton;

namespace korvalin {

// Return and Enter press the button while it has the focus, as Space does. Qt leaves them to
// a dialog's default button, and our windows have none.
void pressWithReturn(QAbstractButton& button);

// A caption as a screen reader should say it: without its access keys ("&&" stays one "&")
// and with runs of blanks as one.
QString withoutAccessKeys(const QString& caption);

// Gives the button its caption without access keys as its accessible name: Qt takes only
// the first "&" out, so "&Log l&öschen" would be read with the second.
void nameAfterCaption(QAbstractButton& button);

} // namespace korvalin
