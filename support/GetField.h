#pragma once

#include <QString>

namespace korvalin {

// Field n (counted from 1) of a text split at the delimiter; an empty delimiter means a
// blank. Empty when the text has fewer than n fields, when it is empty, or when n < 1.
QString GetField(const QString& text, int n, const QString& delimiter, Qt::CaseSensitivity compare);

} // namespace korvalin
