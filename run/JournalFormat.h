#pragma once

#include "JournalStore.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The files of a run's journal, line by line: what the journal writes and what the store reads
// back, in one place.
namespace korvalin::journal {

inline constexpr std::string_view kManifest = "manifest";
// The length and checksum of the part of the manifest that is on the disk: written after each
// batch's lines are durable and before the batch's swaps, so that a manifest cut short is told
// from one whose run went no further.
inline constexpr std::string_view kSeal = "seal";
inline constexpr std::string_view kSealWritten = "seal.new";
// The files that an undo gave back, for the undo that takes the rest.
inline constexpr std::string_view kUndone = "undone";

// Fields are separated by tabs and records by line breaks: those, the escape character and the
// other control characters are written as %XX.
std::string escaped(std::string_view bytes);
// Nothing for a text that no escaped() gives.
std::optional<std::string> unescaped(std::string_view text);

// The manifest's first lines: its version and the run's settings.
std::string headLines(const JournalHeader& header);
std::string fileLine(const JournalFile& file);
std::string outcomeLine(int number, bool replaced);

struct Seal {
    std::uint64_t length = 0;
    std::uint64_t checksum = 0;
};
std::string sealLine(const Seal& seal);
std::optional<Seal> readSeal(std::string_view bytes);

// A line of the undone file for the file `number` of the run folder `name`; it carries a tag of
// its own, so that a line that is not one of ours counts nothing.
std::string undoneLine(std::string_view name, int number);
// The numbers the undone file's lines name.
std::set<int> readUndone(std::string_view name, std::string_view bytes);

// Reads a manifest: `sealed` is the part the seal vouches for (the whole of a manifest of an
// earlier version, which had no seal). False when it is no journal's, or damaged; `damage` then
// says what is wrong (empty for a manifest that is no journal's at all).
bool readManifest(std::string_view sealed, bool earlierVersion, Journal& journal, QString& damage);
// Whether the manifest is one of an earlier version, which has no seal.
bool isEarlierVersion(std::string_view manifest);

// What a journal's old versions hold on the disk, read off its manifest's file lines without
// building the journal.
std::uint64_t keptBytes(std::string_view manifest);

} // namespace korvalin::journal
