/*
 * Builds the list of file extensions the file list accepts from the options file and tests paths
 * against it. Loading stores the options file's location and path, reads the "Extensions" value of
 * section "Include" (falling back to the defaults), and normalises it. Matching and the "nothing
 * listed" message both use that stored list.
 */
#include "ExtensionFilter.h"

#include "IniReader.h"

namespace korvalin {

namespace {

QString withoutBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces are stripped, from both ends; for example " PHP " becomes "PHP" and then ".php".
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList ExtensionFilter::normalisedExtensions(const QString& value) {
    QStringList extensions;
    if (value.isEmpty())
        return extensions;
    // Because empty parts are kept, "htm,,php" gives ".htm", ".", ".php", and the lone "." matches
    // any path ending in a dot.
    for (const QString& element : value.split(u',', Qt::KeepEmptyParts))
        extensions << QLatin1Char('.') + withoutBlanks(element).toLower();
    return extensions;
}

void ExtensionFilter::LoadExtensionFilter(const QString& programFolder) {
    LoadExtensionFilter(OptionsFileLocation::ofProgramFolder(programFolder));
}

void ExtensionFilter::LoadExtensionFilter(const OptionsFileLocation& location) {
    location_ = location;
    // The path is stored before the value is read, so noListedFileText names the file that was
    // read.
    optionsFilePath_ = location_.fileToRead();
    extensionList_ =
        normalisedExtensions(ReadIniString(QStringLiteral("Include"), QStringLiteral("Extensions"),
                                           defaultExtensions(), optionsFilePath_));
}

bool ExtensionFilter::MatchesExtensionList(QStringView path) const {
    for (const QString& extension : extensionList_) {
        // With an empty list no path matches, so nothing gets listed.
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ExtensionFilter::noListedFileText() const {
    return QStringLiteral("Unter den angegebenen Pfaden ist keine Datei mit einer der Endungen ") +
           extensionList_.join(QStringLiteral(", ")) + QStringLiteral(" (Optionsdatei ") +
           optionsFilePath_ + QStringLiteral(").");
}

} // namespace korvalin
