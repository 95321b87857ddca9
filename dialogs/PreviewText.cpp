/*
 * Turns the preview's data into the German words and rich text the dialog shows: counts with
 * singular or plural nouns, occurrence lines in plain, HTML and spoken forms, the head of a file's
 * detail, the captions and notes of the "Nicht erfasst" groups, and the summary lines. The texts
 * of an occurrence and of the rule pass through visible first, so line breaks and control
 * characters cannot split a line, and the HTML builders escape them after that. The Marks from
 * replacementMarks or findingMarks decide, in each occurrence builder, between showing a
 * replacement and showing a plain finding. The functions keep no state and can be called in any
 * order.
 */
#include "PreviewText.h"

#include "ReadableColour.h"

#include <QStringList>

namespace korvalin::previewtext {

// Only exactly 1 takes the singular; 0 takes the plural, as in "0 Dateien". The words arrive as
// UTF-8 bytes, so the umlauts in them survive.
QString counted(std::uint64_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// Each input character yields at most one output character, and a CR LF pair yields one, so the
// result is never longer than the input and the reserve covers it. Example: "a", CR, LF, "b", tab,
// "c" becomes "a↵b c".
QString visible(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            shown += QChar(0x21B5);
            // A CR directly followed by LF is one line break, so the LF is skipped and only one ↵
            // appears; a lone CR or a lone LF each gives its own.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\t') {
            shown += QLatin1Char(' ');
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            shown += QChar(0xB7);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

namespace {

QString visibleHtml(const QString& text) {
    return visible(text).toHtmlEscaped();
}

// PageText is a UTF-32 string and is converted before the same treatment.
QString visibleHtml(const PageText& text) {
    return visibleHtml(QString::fromStdU32String(text));
}

QString quoted(const QString& text) {
    return QStringLiteral("»") + text + QStringLiteral("«");
}

} // namespace

// Builds rich text: the user's search, replacement and nearby texts are made visible and
// HTML-escaped inside »…«, while the fixed words carry no markup. The mode's name is picked by the
// enum's numeric value, in the order Text, HTML, Text+HTML. Example: mode Text, search "a",
// replacement "b", radius 0 and no options give "Suche in Text nach »a« und ersetze durch »b«".
QString settingsSentence(const RunRequest& request) {
    static const char* const modes[] = {"Text", "HTML", "Text+HTML"};
    const RuleSettings& rule = request.rule;
    QString sentence = QStringLiteral("Suche in ") +
                       QString::fromUtf8(modes[static_cast<int>(rule.mode)]) +
                       QStringLiteral(" nach ") + quoted(visibleHtml(rule.search));
    // Only the Exact case rule adds a clause; any other case rule adds nothing.
    if (rule.caseRule == CaseRule::Exact)
        sentence += QStringLiteral(" bei gleicher Schreibweise");
    sentence += QStringLiteral(" und ersetze durch ") + quoted(visibleHtml(rule.replacement));
    // The nearby clause appears only for a positive radius; with radius 0 the near text is not
    // mentioned.
    if (rule.radius > 0)
        sentence += QStringLiteral(", falls in der Nähe (Umkreis: ") +
                    QString::number(rule.radius) + QStringLiteral(" Z.) von ") +
                    quoted(visibleHtml(rule.nearText));
    if (request.options.references)
        sentence += QStringLiteral("; auch mit Zeichenreferenzen geschriebene Stellen");
    if (request.options.whiteSpace)
        sentence += QStringLiteral("; Leerraum wie im Browser");
    return sentence;
}

// Hue 0 is red and hue 120 green in HSL; readableColour darkens or lightens each until it reaches
// 4.5:1 against the palette's Base colour.
Marks replacementMarks(const QString& replacement, const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    return {true, replacement,
            QStringLiteral("color:%1; text-decoration:line-through")
                .arg(readableColour(0, base).name()),
            QStringLiteral("color:%1; text-decoration:underline")
                .arg(readableColour(120, base).name())};
}

// No replacement and no styles: the builders then bold the found text instead of striking it
// through.
Marks findingMarks() {
    return {false, {}, {}, {}};
}

QString occurrenceText(const ListedOccurrence& at, const OccurrenceInContext& context,
                       const Marks& marks) {
    const QString ellipsis(QChar(0x2026));
    return QString::number(at.line) + QStringLiteral(": ") +
           (context.startOfFile ? QString() : ellipsis) + visible(context.before) +
           visible(context.found) + (marks.replaced ? visible(marks.replacement) : QString()) +
           visible(context.after) + (context.endOfFile ? QString() : ellipsis);
}

// Same layout as occurrenceText, but the found text is struck through and the replacement
// underlined with the marks' styles, or the found text is bolded for a finding. white-space:pre
// keeps runs of spaces from collapsing, and the line number is grey.
QString occurrenceHtml(const ListedOccurrence& at, const OccurrenceInContext& context,
                       const Marks& marks) {
    const QString ellipsis(QChar(0x2026));
    const QString found =
        marks.replaced
            ? QStringLiteral("<span style=\"") + marks.removedStyle + QStringLiteral("\">") +
                  visibleHtml(context.found) + QStringLiteral("</span><span style=\"") +
                  marks.insertedStyle + QStringLiteral("\">") + visibleHtml(marks.replacement) +
                  QStringLiteral("</span>")
            : QStringLiteral("<b>") + visibleHtml(context.found) + QStringLiteral("</b>");
    return QStringLiteral("<span style=\"white-space:pre\"><span style=\"color:#808080\">") +
           QString::number(at.line) + QStringLiteral(":</span> ") +
           (context.startOfFile ? QString() : ellipsis) + visibleHtml(context.before) + found +
           visibleHtml(context.after) + (context.endOfFile ? QString() : ellipsis) +
           QStringLiteral("</span>");
}

// Used inside occurrenceSpoken's brackets; for a finding no replacement text is read.
QString occurrenceChange(const OccurrenceInContext& context, const Marks& marks) {
    if (!marks.replaced)
        return QStringLiteral("Fundstelle: ") + visible(context.found);
    return QStringLiteral("alt: ") + visible(context.found) + QStringLiteral(" neu: ") +
           visible(marks.replacement);
}

QString occurrenceSpoken(const ListedOccurrence& at, const OccurrenceInContext& context,
                         const Marks& marks) {
    const QString ellipsis(QChar(0x2026));
    return QStringLiteral("Zeile ") + QString::number(at.line) + QStringLiteral(": ") +
           (context.startOfFile ? QString() : ellipsis) + visible(context.before) +
           QLatin1Char('[') + occurrenceChange(context, marks) + QLatin1Char(']') +
           visible(context.after) + (context.endOfFile ? QString() : ellipsis);
}

// Path and sentence are both escaped here, so a caller passes plain text, not markup.
QString sayHtml(const QString& path, const QString& sentence) {
    return QStringLiteral("<p><b>") + path.toHtmlEscaped() + QStringLiteral("</b><br>") +
           sentence.toHtmlEscaped() + QStringLiteral("</p>");
}

QString headHtml(const QString& path, const FileDetail& detail, const Marks& marks,
                 const QString& note) {
    // A file with an error gets no counts; the wording follows marks.replaced: "could not be
    // edited" for what a run would replace, "cannot be read" for a finding.
    if (detail.error)
        return sayHtml(path, (marks.replaced ? QStringLiteral("Diese Datei liesse sich nicht "
                                                              "bearbeiten: ")
                                             : QStringLiteral("Die Datei lässt sich nicht "
                                                              "lesen: ")) +
                                 QString::fromStdString(detail.error->text()));
    QString html = QStringLiteral("<p><b>") + path.toHtmlEscaped() + QStringLiteral("</b><br>") +
                   (marks.replaced ? counted(detail.count, "Ersetzung", "Ersetzungen")
                                   : counted(detail.count, "Fundstelle", "Fundstellen")) +
                   QStringLiteral(", ") +
                   (detail.encoding == PageEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                          : QStringLiteral("Windows-1252"));
    // The detail may hold fewer occurrences than the file's count, and then the head says how many
    // are listed. Example: a count of 250 with 100 listed adds "aufgeführt werden die ersten 100".
    if (detail.count > detail.occurrences.size())
        html += QStringLiteral("; aufgeführt werden die ersten ") +
                QString::number(detail.occurrences.size());
    // The note is plain text and is escaped; an empty note adds no line.
    if (!note.isEmpty())
        html += QStringLiteral("<br>") + note.toHtmlEscaped();
    return html + QStringLiteral("</p>");
}

// An unlisted extension that has a name gets a caption naming it; a file with no extension falls
// through to the table's Extension row, whose caption says it has none.
GroupText unlistedText(const UnlistedFinding& found) {
    if (found.reason == UnlistedReason::Extension && !found.extension.isEmpty())
        return {QStringLiteral("Endung »") + found.extension +
                    QStringLiteral("« nicht in der Optionsdatei"),
                QStringLiteral("Die Liste nimmt nur Dateien mit den Endungen der Optionsdatei "
                               "auf; »") +
                    found.extension + QStringLiteral("« gehört nicht dazu.")};
    static const struct {
        UnlistedReason reason;
        const char* caption;
        const char* note;
    } kWords[] = {
        {UnlistedReason::Extension, "Ohne Endung, also nicht in der Optionsdatei",
         "Die Liste nimmt nur Dateien mit den Endungen der Optionsdatei auf."},
        {UnlistedReason::Hidden, "Versteckt (der Name beginnt mit ».«)",
         "Versteckte Dateien nimmt die Liste beim Einfügen eines Ordners nicht auf."},
        {UnlistedReason::VtiFolder, "In einem »_vti_«-Ordner",
         "Dateien in »_vti_«-Ordnern nimmt die Liste nicht auf."},
        {UnlistedReason::InvalidName, "Name nicht in gültigem UTF-8",
         "Namen, die kein gültiges UTF-8 sind, kann die Liste nicht zeigen."},
        {UnlistedReason::Unchecked, "Eintrag nicht ausgewählt",
         "Die Datei steht in der Liste, ihr Eintrag ist aber nicht ausgewählt."},
        {UnlistedReason::NewSinceFill, "Nach dem Füllen der Liste hinzugekommen",
         "Die Datei kam nach dem Einfügen ihres Ordners hinzu; ziehen Sie den Ordner erneut in "
         "die Liste."},
        {UnlistedReason::NotRegular, "Keine gewöhnliche Datei, nicht gelesen",
         "Ein Gerät, eine FIFO oder ein Socket wird nicht gelesen."},
    };
    // A reason missing from the table yields an empty caption and an empty note.
    for (const auto& words : kWords) {
        if (words.reason == found.reason)
            return {QString::fromUtf8(words.caption), QString::fromUtf8(words.note)};
    }
    return {};
}

GroupText writtenAsReferencesText() {
    return {QStringLiteral("Mit Zeichenreferenzen geschrieben, wird nicht ersetzt"),
            QStringLiteral("Diese Stellen werden nicht ersetzt, weil die Seite sie mit "
                           "Zeichenreferenzen schreibt (etwa »&uuml;« für »ü«). Die Option "
                           "»Auch mit Zeichenreferenzen geschriebene Stellen« nimmt sie auf.")};
}

GroupText splitByTagsText() {
    return {QStringLiteral("Durch ein Tag getrennt, wird nicht ersetzt"),
            QStringLiteral("Der Browser zeigt hier den Suchtext, die Seite trennt ihn aber durch "
                           "ein Tag (etwa »Tervanox <b>GmbH</b>«); solche Stellen ersetzen Sie "
                           "von Hand.")};
}

GroupText strayBytesText(std::uint64_t strayBytes) {
    return {QStringLiteral("UTF-8 mit ungültigen Bytes, in denen nichts gefunden wird"),
            QStringLiteral("Die Seite ist UTF-8, enthält aber ") +
                counted(strayBytes, "Byte", "Bytes") +
                QStringLiteral(", die zu keinem Zeichen gehören. Sie bleiben beim Ersetzen, wie "
                               "sie sind; ein Text, der dort ein Zeichen hat, wird nicht "
                               "gefunden.")};
}

// Each positive count adds one clause, in a fixed order, joined with "; "; with none the line
// reads "Nicht erfasst: nichts.". A cancelled preview marks its counts as partial with "(bis zum
// Abbruch)".
QString unreachedText(const PreviewCounts& counts, bool cancelled) {
    QStringList unreached;
    if (counts.notListed > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.notListed),
                             "Datei, die das Ersetzen nicht erreicht, enthält",
                             "Dateien, die das Ersetzen nicht erreicht, enthalten") +
                         QStringLiteral(" den Suchtext");
    if (counts.writtenAsReferences > 0)
        unreached << counted(counts.writtenAsReferences, "Stelle ist", "Stellen sind") +
                         QStringLiteral(" mit Zeichenreferenzen geschrieben");
    if (counts.splitByTags > 0)
        unreached << counted(counts.splitByTags, "Stelle ist", "Stellen sind") +
                         QStringLiteral(" durch ein Tag getrennt");
    if (counts.strayBytePages > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.strayBytePages), "Seite enthält",
                             "Seiten enthalten") +
                         QStringLiteral(" ungültige Bytes");
    if (counts.notRegular > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.notRegular),
                             "Eintrag ist keine gewöhnliche Datei",
                             "Einträge sind keine gewöhnlichen Dateien");
    return QStringLiteral("Nicht erfasst: ") +
           (unreached.isEmpty() ? QStringLiteral("nichts") : unreached.join(QStringLiteral("; "))) +
           (cancelled ? QStringLiteral(" (bis zum Abbruch).") : QStringLiteral("."));
}

// Example: 3, 5, 1, 2 gives "Ausgewählt: 3 von 5 Ersetzungen in 1 von 2 Dateien."; the ticked
// numbers take no noun, so only the totals decide between singular and plural.
QString tickedText(std::uint64_t occurrences, std::uint64_t ofOccurrences, int files,
                   int ofFiles) {
    return QStringLiteral("Ausgewählt: ") + QString::number(occurrences) +
           QStringLiteral(" von ") + counted(ofOccurrences, "Ersetzung", "Ersetzungen") +
           QStringLiteral(" in ") + QString::number(files) + QStringLiteral(" von ") +
           counted(static_cast<std::uint64_t>(ofFiles), "Datei", "Dateien") + QLatin1Char('.');
}

// All ticked shows the bare count, as "5"; otherwise the count reads as "2 von 5".
QString fileCountText(std::size_t ticked, std::size_t count, bool readOnly) {
    QString text = ticked == count
                       ? QString::number(count)
                       : QString::number(ticked) + QStringLiteral(" von ") + QString::number(count);
    // A run rewrites a page its owner may not write all the same, and it is writable afterwards:
    // the user sees it before.
    if (readOnly)
        text += QStringLiteral(" (schreibgeschützt, wird beschreibbar)");
    return text;
}

} // namespace korvalin::previewtext
