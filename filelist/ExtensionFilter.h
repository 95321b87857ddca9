#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvalin {

// Which files the list takes: those whose path ends with one of the extensions named in the
// options file. Set once at start; edits to the file apply from the next start.
class ExtensionFilter {
public:
    // The extensions used when the options file, its section or its key is missing.
    static QString defaultExtensions() { return QStringLiteral("htm,html,shtml,asp,php,php3"); }

    // Reads "Extensions" of section "Include" from "options.ini" in the program folder (given
    // with its trailing separator) and makes it the extension list.
    void LoadExtensionFilter(const QString& programFolder);

    // True when the path ends with one of the extensions, without regard to letter case.
    bool MatchesExtensionList(QStringView path) const;

    // The options file's full path; empty until loaded.
    const QString& OptionsFilePath() const { return optionsFilePath_; }
    // Each extension a dot followed by the lower-cased entry; may be empty.
    const QStringList& ExtensionList() const { return extensionList_; }

    // The extension list of an option value: split at every comma (empty elements kept),
    // each element stripped of blanks (tabs stay), lower-cased and given a dot in front. An
    // empty value gives no element.
    static QStringList normalisedExtensions(const QString& value);

private:
    QString optionsFilePath_;
    QStringList extensionList_;
};

} // namespace korvalin
