#pragma once

#include "OptionsFile.h"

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

    // Reads "Extensions" of section "Include" from the options file of the program folder
    // (given with its trailing separator), where OptionsFileLocation places it for the user
    // who runs the program, and makes it the extension list.
    void LoadExtensionFilter(const QString& programFolder);
    // The same with the places given.
    void LoadExtensionFilter(const OptionsFileLocation& location);

    // True when the path ends with one of the extensions, without regard to letter case.
    bool MatchesExtensionList(QStringView path) const;

    // The full path of the options file that was read; empty until loaded.
    const QString& OptionsFilePath() const { return optionsFilePath_; }
    // The options file that "&Opt. öffnen" opens; a user's own file may be created for it.
    QString OptionsFileToEdit() const { return location_.fileToEdit(); }
    // Each extension a dot followed by the lower-cased entry; may be empty.
    const QStringList& ExtensionList() const { return extensionList_; }
    // Why paths gave nothing to list: the extensions and the options file that named them. The
    // window's status bar and the command line say it alike.
    QString noListedFileText() const;

    // The extension list of an option value: split at every comma (empty elements kept),
    // each element stripped of blanks (tabs stay), lower-cased and given a dot in front. An
    // empty value gives no element.
    static QStringList normalisedExtensions(const QString& value);

private:
    OptionsFileLocation location_;
    QString optionsFilePath_;
    QStringList extensionList_;
};

} // namespace korvalin
