/*
 * Builds the text lines of a run's and an undo's log and hands them to the application log. The
 * path helpers turn a name into one line by writing control characters as escapes; the byte form
 * first writes each byte outside valid UTF-8 as \xHH, then passes its text through the QString
 * form. Both headers begin with a rule of 40 underscores, then give the time, the mode as its
 * number, the search and replacement texts, and "Dateiliste:". The end lines give a count, and the
 * failed count only when it is above zero. The static line builders return the same text that the
 * logging members write.
 */
#include "RunLog.h"

#include "engine/Utf8.h"

#include <QLocale>

#include <algorithm>

namespace korvalin {

namespace {

// The time is written in the system locale's short format, so the same log can read differently on
// machines with other locale settings.
QString shortTime(const QDateTime& when) {
    return QLocale::system().toString(when, QLocale::ShortFormat);
}

} // namespace

QString shownPath(const QString& path) {
    // Counts C0 controls (below 0x20), DEL (0x7F) and the C1 range 0x80 to 0x9F as control
    // characters.
    const auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    };
    // A path with nothing to escape comes back as it is, without building a new string.
    if (std::none_of(path.begin(), path.end(), isControl))
        return path;
    QString shown;
    // The extra 8 is only a capacity hint; each escaped character adds one to three characters.
    shown.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (!isControl(c)) {
            shown += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            shown += QLatin1String("\\n");
            break;
        case '\r':
            shown += QLatin1String("\\r");
            break;
        case '\t':
            shown += QLatin1String("\\t");
            break;
        case 0x1B:
            shown += QLatin1String("\\e");
            break;
        // Any other control character gets two upper-case hex digits, zero-padded: 0x07 becomes
        // "\x07" and 0x9B becomes "\x9B".
        default:
            shown += QLatin1String("\\x") +
                     QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    return shown;
}

QString shownPath(std::string_view bytes) {
    QString shown;
    const auto* t = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t valid = at;
        // Extends `valid` over consecutive whole sequences; a length of zero ends the stretch at
        // the first byte that begins no valid sequence.
        while (valid < bytes.size()) {
            const std::size_t length = utf8SequenceAt(t + valid, bytes.size() - valid);
            if (length == 0)
                break;
            valid += length;
        }
        // Only the stretch checked above is decoded, so the decoder never meets a broken sequence.
        shown += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(valid - at));
        at = valid;
        // The byte at `at` began no valid sequence. It is written as \xHH and skipped on its own,
        // so the bytes 'a', 0xFF, 'b' give "a\xFFb".
        if (at < bytes.size()) {
            shown += QLatin1String("\\x") +
                     QString::number(t[at], 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++at;
        }
    }
    // The escapes added above are printable and pass unchanged. A decoded control character such
    // as U+0085 is escaped here, as \x85.
    return shownPath(shown);
}

// The order matters: CR LF pairs become LF first, so they are not doubled; lone CRs follow; then
// every LF becomes CR LF. "a\r\nb\rc\n" becomes "a\nb\nc\n" and then "a\r\nb\r\nc\r\n".
QString withCrLf(const QString& typed) {
    QString text = typed;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// The mode is logged as the enum's integer value. The search and replacement texts are converted
// from the engine's UTF-32 and enclosed in two apostrophes on each side.
void RunLog::runHeader(const QDateTime& started, const RunRequest& request) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(shortTime(started) + QStringLiteral(" Suchen&Ersetzen gestartet"));
    log_.WriteLog(QStringLiteral("Mode=") + QString::number(static_cast<int>(request.rule.mode)));
    log_.WriteLog(QStringLiteral("Suche nach=''") +
                  withCrLf(QString::fromStdU32String(request.rule.search)) + QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Ersetze durch=''") +
                  withCrLf(QString::fromStdU32String(request.rule.replacement)) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Dateiliste:"));
}

// Has the same layout as the run header, plus a line with the start time of the run being taken
// back. The journal already holds that run's texts as QString.
void RunLog::undoHeader(const QDateTime& now, const JournalHeader& run) {
    log_.WriteLog(QString(40, QLatin1Char('_')));
    log_.WriteLog(shortTime(now) + QStringLiteral(" Rückgängig machen gestartet"));
    log_.WriteLog(QStringLiteral("Lauf vom ") + shortTime(run.started));
    log_.WriteLog(QStringLiteral("Mode=") + QString::number(static_cast<int>(run.mode)));
    log_.WriteLog(QStringLiteral("Suche nach=''") + withCrLf(run.search) + QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Ersetze durch=''") + withCrLf(run.replacement) +
                  QStringLiteral("''"));
    log_.WriteLog(QStringLiteral("Dateiliste:"));
}

void RunLog::runEnd(int changedFiles, int failedFiles) {
    log_.WriteLog(QStringLiteral("Anzahl veränderter Dateien: ") + QString::number(changedFiles));
    failedCount(failedFiles);
}

void RunLog::undoEnd(int restoredFiles, int failedFiles) {
    log_.WriteLog(QStringLiteral("Anzahl zurückgesetzter Dateien: ") +
                  QString::number(restoredFiles));
    failedCount(failedFiles);
}

// Each failure has its line above; the count tells at the end how many to look for.
void RunLog::failedCount(int failedFiles) {
    if (failedFiles > 0)
        log_.WriteLog(QStringLiteral("Anzahl fehlgeschlagener Dateien: ") +
                      QString::number(failedFiles));
}

QString RunLog::placedLine(int number, const QString& path) {
    return QString::number(number) + QStringLiteral(": ") + shownPath(path);
}

QString RunLog::failedLine(const QString& path, const FileError& error) {
    return QStringLiteral("Fehler bei Datei ") + shownPath(path) + QStringLiteral(": ") +
           QString::fromStdString(error.text());
}

QString RunLog::leftAloneLine(const QString& path, const QString& reason) {
    return QStringLiteral("Nicht zurückgesetzt: ") + shownPath(path) + QStringLiteral(": ") +
           reason;
}

} // namespace korvalin
