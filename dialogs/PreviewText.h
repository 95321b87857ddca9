#pragma once

#include "run/FileDetail.h"
#include "run/Preview.h"

#include <QPalette>
#include <QString>

#include <cstdint>

// The preview's words and marks, apart from its widgets.
namespace korvalin::previewtext {

// "1 Datei", "2 Dateien".
QString counted(std::uint64_t n, const char* one, const char* many);

// Line breaks become ↵ and other control characters a dot, so that an occurrence's context stays
// on one line and shows what is there.
QString visible(const QString& text);

// The settings as the window's controls read, top to bottom, with the preview's own options.
QString settingsSentence(const RunRequest& request);

// How the detail marks an occurrence: the text a run would replace and its replacement, or a
// finding that stays as it is.
struct Marks {
    bool replaced = true;
    QString replacement;   // typed, for what a run would replace
    QString removedStyle;  // struck through, in red
    QString insertedStyle; // underlined, in green
};
// Red and green as dark or as light as the palette's base needs to read them; struck through
// and underlined, so that colour is not the only sign.
Marks replacementMarks(const QString& replacement, const QPalette& palette);
Marks findingMarks();

// An occurrence on one line: its line number, the text around it and what becomes of it.
QString occurrenceText(const ListedOccurrence& at, const OccurrenceInContext& context,
                       const Marks& marks);
QString occurrenceHtml(const ListedOccurrence& at, const OccurrenceInContext& context,
                       const Marks& marks);
// The same in words for a screen reader, which hears neither colour nor lines: what a run would
// replace as "[alt: … neu: …]", a finding as "[Fundstelle: …]".
QString occurrenceSpoken(const ListedOccurrence& at, const OccurrenceInContext& context,
                         const Marks& marks);
// Only the occurrence: "alt: … neu: …" or "Fundstelle: …".
QString occurrenceChange(const OccurrenceInContext& context, const Marks& marks);

// The head of a file's detail: its path, how many occurrences it has, its encoding, and the note
// that says why they stay, if they do; or the file's error.
QString headHtml(const QString& path, const FileDetail& detail, const Marks& marks,
                 const QString& note);
// The path and a sentence in place of the detail.
QString sayHtml(const QString& path, const QString& sentence);

// What a group of "Nicht erfasst" says of its files, and what the detail of one of them says.
struct GroupText {
    QString caption;
    QString note;
};
GroupText unlistedText(const UnlistedFinding& found);
GroupText writtenAsReferencesText();
GroupText splitByTagsText();
GroupText strayBytesText(std::uint64_t strayBytes);

// The line below the counts of what a run would not reach.
QString unreachedText(const PreviewCounts& counts, bool cancelled);

// What is ticked for "&Ausgewählte ersetzen".
QString tickedText(std::uint64_t occurrences, std::uint64_t ofOccurrences, int files, int ofFiles);

// A file's count in the list: all its replacements, or the ticked ones of them.
QString fileCountText(std::size_t ticked, std::size_t count, bool readOnly);

} // namespace korvalin::previewtext
