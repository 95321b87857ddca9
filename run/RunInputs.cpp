/*
 * Checks a replace run's inputs in a fixed order and gives the window's German message for each
 * refusal, so only the first failing check is reported.
 */
#include "RunInputs.h"

namespace korvalin {

namespace {

bool hasTagCharacter(const QString& text) {
    return text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('>'));
}

} // namespace

std::optional<RunRefusal> checkRunInputs(int entryCount, const QString& search,
                                         const QString& replacement, ReplaceMode mode) {
    if (entryCount <= 0)
        return RunRefusal::NoEntries;
    if (search.isEmpty())
        return RunRefusal::NoSearchText;
    // Only text mode refuses angle brackets, in either field; another mode takes "a<b" as it
    // stands.
    if (mode == ReplaceMode::Text && (hasTagCharacter(search) || hasTagCharacter(replacement)))
        return RunRefusal::TagCharacterInTextMode;
    return std::nullopt;
}

QString refusalMessage(RunRefusal refusal) {
    switch (refusal) {
    case RunRefusal::NoEntries:
        return QStringLiteral("Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.");
    case RunRefusal::NoSearchText:
        return QStringLiteral("In das Feld ''Suche nach'' wurde noch kein Text eingetragen!");
    case RunRefusal::TagCharacterInTextMode:
        return QStringLiteral("Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den "
                              "Feldern ''Suche nach'' bzw. ''Ersetze durch'' nicht erlaubt!");
    }
    // Reached only by a value outside the cases listed; the message is then empty.
    return {};
}

} // namespace korvalin
