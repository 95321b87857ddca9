#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace korvalin {

// Where the options file lies for the user who runs the program.
//
// The shared file is "options.ini" beside the program; for an installed program folder
// (PREFIX/lib/korvalin/) it is the system-wide PREFIX/etc/korvalin/options.ini, which is
// /etc/korvalin/options.ini for the prefix /usr.
//
// - A user who may write the program folder (a build folder, a copy of the program, the
//   administrator or the owner of an install) has the shared file as the only one: it is
//   read at start and "&Opt. öffnen" opens it.
// - Everybody else reads their own file, $XDG_CONFIG_HOME/Korvalin/options.ini
//   (~/.config/Korvalin/options.ini), when it is a file, and else the shared one.
//   "&Opt. öffnen" opens their own file, created first as a copy of the shared one.
class OptionsFileLocation {
public:
    // No file at all: nothing is read, the defaults apply.
    OptionsFileLocation() = default;
    // An empty user file: the shared file is the only one.
    OptionsFileLocation(QString sharedFile, QString userFile)
        : sharedFile_(std::move(sharedFile)), userFile_(std::move(userFile)) {}

    // The places for a program folder (given with its trailing separator), as the user who
    // runs the program sees them.
    static OptionsFileLocation ofProgramFolder(const QString& programFolder);

    const QString& sharedFile() const { return sharedFile_; }
    const QString& userFile() const { return userFile_; }

    // The file whose extensions apply: the user's own when it is a file (after links), else
    // the shared one. Only looks; opens nothing.
    QString fileToRead() const;

    // The file to edit. Where the user has a file of their own and nothing lies at its place
    // yet, it is created first: a copy of the shared file, or the defaults when the shared
    // file is no readable file. Nothing that is there is ever replaced; when the copy cannot
    // be made, the path is still returned, so that the editor can create the file there.
    QString fileToEdit() const;

    // What a file with exactly the default extensions holds.
    static QByteArray defaultContent();

private:
    QString sharedFile_;
    QString userFile_;
};

} // namespace korvalin
