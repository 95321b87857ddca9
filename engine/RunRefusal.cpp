/*
 * Checks a run's inputs before it starts and gives the German message shown for each refusal. The
 * checks run in a fixed order, so only the first failing one is reported: no files, then an empty
 * search text, then a tag character in Text mode.
 */
#include "RunRefusal.h"

namespace korvalin {

namespace {

bool hasTagCharacter(std::u32string_view text) {
    return text.find_first_of(U"<>") != std::u32string_view::npos;
}

} // namespace

std::optional<RunRefusal> checkRunInputs(int entryCount, std::u32string_view search,
                                         std::u32string_view replacement, ReplaceMode mode) {
    if (entryCount <= 0)
        return RunRefusal::NoEntries;
    if (search.empty())
        return RunRefusal::NoSearchText;
    // Only Text mode refuses '<' and '>'. In Html and Text+HTML modes they may appear in either
    // text.
    if (mode == ReplaceMode::Text && (hasTagCharacter(search) || hasTagCharacter(replacement)))
        return RunRefusal::TagCharacterInTextMode;
    return std::nullopt;
}

std::string_view refusalText(RunRefusal refusal) {
    switch (refusal) {
    case RunRefusal::NoEntries:
        return "Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.";
    case RunRefusal::NoSearchText:
        return "In das Feld ''Suche nach'' wurde noch kein Text eingetragen!";
    case RunRefusal::TagCharacterInTextMode:
        return "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den "
               "Feldern ''Suche nach'' bzw. ''Ersetze durch'' nicht erlaubt!";
    }
    // A value outside the enum yields an empty message.
    return {};
}

} // namespace korvalin
