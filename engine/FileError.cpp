/*
 * Turns errno values into the German descriptions that FileError carries, and builds the
 * FileErrors the engine reports from them: a system error prefixed by what failed, and running out
 * of memory. Each keeps its errno number, so text() can show it in brackets beside the
 * description.
 */
#include "FileError.h"

#include <cerrno>

namespace korvalin {

std::string systemErrorText(int number) {
    // Any number without a case of its own falls to the generic text; ENXIO and ENODEV share one
    // description.
    switch (number) {
    case ENOENT:
        return "Datei nicht gefunden";
    case EACCES:
        return "Zugriff verweigert";
    case EPERM:
        return "Vorgang nicht erlaubt";
    case EISDIR:
        return "Das ist ein Ordner, keine Datei";
    case ENOTDIR:
        return "Ein Teil des Pfades ist kein Ordner";
    case ENAMETOOLONG:
        return "Der Pfad oder Dateiname ist zu lang";
    case ELOOP:
        return "Zu viele symbolische Verknüpfungen (Schleife?)";
    case ENOSPC:
        return "Kein Platz mehr auf dem Datenträger";
    case EDQUOT:
        return "Das Speicherkontingent (Quota) ist erschöpft";
    case EFBIG:
        return "Die Datei ist zu groß";
    case EROFS:
        return "Der Datenträger ist schreibgeschützt";
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers";
    case EMFILE:
        return "Das Programm hat zu viele Dateien geöffnet";
    case ENFILE:
        return "Im System sind zu viele Dateien geöffnet";
    case ENOMEM:
        return "Nicht genügend Arbeitsspeicher";
    case ETXTBSY:
        return "Die Datei wird gerade als Programm ausgeführt";
    case EBUSY:
        return "Die Datei oder das Gerät ist belegt";
    case EBADF:
        return "Ungültiger Dateizugriff";
    case EPIPE:
        return "Der Empfänger der Ausgabe ist nicht mehr da (Pipe geschlossen)";
    case EEXIST:
        return "Die Datei existiert bereits";
    case EXDEV:
        return "Verschieben zwischen Datenträgern ist nicht möglich";
    case EINVAL:
        return "Ungültiger Wert oder Vorgang";
    case EAGAIN:
        return "Die Ressource ist vorübergehend nicht verfügbar";
    case EINTR:
        return "Der Vorgang wurde unterbrochen";
    case ENXIO:
    case ENODEV:
        return "Kein solches Gerät";
    case EOVERFLOW:
        return "Der Wert ist für den Datentyp zu groß";
    case ESTALE:
        return "Die Netzwerkdatei ist nicht mehr gültig";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case EILSEQ:
        return "Ungültige Zeichenfolge";
    default:
        return "Unbekannter Systemfehler";
    }
}

FileError systemError(std::string_view what, int number) {
    // Example: what = "Die Datei lässt sich nicht öffnen" with ENOENT gives "Die Datei lässt sich
    // nicht öffnen: Datei nicht gefunden", and text() then appends " [" followed by the number and
    // "]".
    return FileError{std::string(what) + ": " + systemErrorText(number), number};
}

FileError outOfMemory() {
    // Unlike systemError there is no prefix; the description is the plain ENOMEM text and the
    // number is ENOMEM.
    return FileError{systemErrorText(ENOMEM), ENOMEM};
}

} // namespace korvalin
