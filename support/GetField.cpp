/*
 * Picks one delimited field of a text by skipping separators from the front.
 */
#include "GetField.h"

namespace korvalin {

QString GetField(const QString& text, int n, const QString& delimiter,
                 Qt::CaseSensitivity compare) {
    if (n < 1 || text.isEmpty())
        return {};
    const QString separator = delimiter.isEmpty() ? QStringLiteral(" ") : delimiter;
    qsizetype start = 0;
    // Skips n-1 separators. For GetField("a,b,c", 2, ","), the start is 2 and the end is 3, giving
    // "b"; adjacent separators give empty fields.
    for (int field = 1; field < n; ++field) {
        const qsizetype at = text.indexOf(separator, start, compare);
        if (at < 0)
            return {};
        start = at + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start, compare);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

} // namespace korvalin
