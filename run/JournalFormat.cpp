/*
 * Writes and parses the line-based text files of a run's journal: the manifest (a version line,
 * head lines, then file and outcome lines), the seal with a length and checksum, and the undone
 * file. Fields are separated by tabs and records end in a line break, and free text goes through
 * escaped() so neither can occur inside a field; unescaped() takes back only what escaped() gives,
 * so each field has exactly one spelling. readManifest expects only the prefix the seal vouches
 * for and picks the current or the earlier layout by its flag. keptBytes scans file lines alone,
 * without building a journal.
 */
#include "JournalFormat.h"

#include "disk/ContentHash.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <vector>

namespace korvalin::journal {

namespace {

// The current version's first line; kEarlierFirstLine marks a manifest with no seal, whose file
// lines have 12 fields instead of 14.
constexpr std::string_view kFirstLine = "korvalin-journal\t2";
constexpr std::string_view kEarlierFirstLine = "korvalin-journal\t1";
constexpr std::string_view kSealStart = "korvalin-seal\t";
constexpr std::string_view kUndoneStart = "undone\t";

// Splits at every tab and keeps empty fields: "a\t\tb" gives "a", "", "b", a line with no tab
// gives one field, and an empty line gives one empty field. The views point into `line`'s bytes.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        // For the last field the length is npos, so substr takes the rest of the line.
        out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return out;
        at = tab + 1;
    }
}

// A number that takes the whole field, or nothing.
template <class T> std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    // from_chars takes no leading space or '+', and for an unsigned T no '-', so "-1" fails; a
    // value too large for T gives an error and so nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A field with trailing text, such as "12x", is rejected because `end` stops short of the
    // field's end.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string hex16(std::uint64_t value) {
    char text[17];
    // Always 16 lowercase, zero-padded digits for a 64-bit value, which is why the readers insist
    // on exactly 16 characters; the buffer holds those and the terminating zero.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

const char* keptName(KeptAs kept) {
    return kept == KeptAs::Link ? "link" : kept == KeptAs::Copy ? "copy" : "none";
}

std::optional<KeptAs> keptOf(std::string_view name, bool earlierVersion) {
    if (name == "link")
        return KeptAs::Link;
    if (name == "copy")
        return KeptAs::Copy;
    // "none" is taken only from an earlier version's manifest, so a current file line must say
    // "link" or "copy".
    if (name == "none" && earlierVersion)
        return KeptAs::Nothing;
    return std::nullopt;
}

// The next line from `at` on, without its line break; `at` moves past it. False at the end, and
// for a last line without its line break (`torn`).
bool nextLine(std::string_view bytes, std::size_t& at, std::string_view& line, bool& torn) {
    // Cleared on every call, so after the loop the caller sees only whether the final call met
    // bytes without a line break.
    torn = false;
    if (at >= bytes.size())
        return false;
    const std::size_t end = bytes.find('\n', at);
    // Bytes after the last line break are not handed out as a line; they only set `torn`.
    if (end == std::string_view::npos) {
        torn = true;
        return false;
    }
    line = bytes.substr(at, end - at);
    at = end + 1;
    return true;
}

// A ContentHash of the run folder's name, a tab and the decimal number: for name "X" and number 3
// it hashes "X\t3". A line copied from another run's undone file, or with its number changed,
// fails the check in readUndone.
std::uint64_t tagOf(std::string_view name, int number) {
    ContentHash hash;
    hash.add(name);
    hash.add("\t");
    hash.add(std::to_string(number));
    return hash.value();
}

} // namespace

std::string escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Escapes bytes below 0x20 (tab and line break among them), DEL and '%' itself, in
        // uppercase hex; bytes from 0x80 up pass unchanged, so UTF-8 stays readable. For example
        // "a\tb%" becomes "a%09b%25".
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A raw control byte never comes out of escaped(), so its presence makes the text invalid.
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (text[at] != '%') {
            out += text[at];
            continue;
        }
        // A '%' needs two characters after it; with fewer the text is rejected. Two hex digits
        // never exceed 255, so the value fits a char.
        const std::optional<unsigned> value =
            at + 2 < text.size() ? number<unsigned>(text.substr(at + 1, 2), 16) : std::nullopt;
        // Only what escaped() writes: "%41" or "%0a" would be a line no journal holds.
        if (!value || escaped(std::string(1, static_cast<char>(*value))) != text.substr(at, 3))
            return std::nullopt;
        out += static_cast<char>(*value);
        // Steps over the two digits; the loop's increment then moves past the second of them.
        at += 2;
    }
    return out;
}

// The version line, the start time in ISO form with milliseconds, mode and case rule as integers,
// then the escaped UTF-8 of search and replacement; readHeaderLine accepts these lines in any
// order, but only before the first file line.
std::string headLines(const JournalHeader& header) {
    return std::string(kFirstLine) + "\nstarted\t" +
           header.started.toString(Qt::ISODateWithMs).toStdString() + "\nmode\t" +
           std::to_string(static_cast<int>(header.mode)) + "\ncase\t" +
           std::to_string(static_cast<int>(header.caseRule)) + "\nsearch\t" +
           escaped(header.search.toStdString()) + "\nreplacement\t" +
           escaped(header.replacement.toStdString()) + "\n";
}

// The 14 fields in the order readFileLine reads them: number, kept, path, old device, inode and
// size, written device, inode and size, checksum in hex, folder device and inode, then "name" or
// "page". `notKept` is not written.
std::string fileLine(const JournalFile& file) {
    return "file\t" + std::to_string(file.number) + "\t" + keptName(file.kept) + "\t" +
           escaped(file.path) + "\t" + std::to_string(file.old.device) + "\t" +
           std::to_string(file.old.inode) + "\t" + std::to_string(file.oldSize) + "\t" +
           std::to_string(file.written.device) + "\t" + std::to_string(file.written.inode) + "\t" +
           std::to_string(file.writtenSize) + "\t" + hex16(file.checksum) + "\t" +
           std::to_string(file.folder.device) + "\t" + std::to_string(file.folder.inode) + "\t" +
           (file.otherName ? "name" : "page") + "\n";
}

// Names a file only by its number; readManifest attaches it to the file line read earlier with
// that number.
std::string outcomeLine(int number, bool replaced) {
    return (replaced ? "replaced\t" : "failed\t") + std::to_string(number) + "\n";
}

std::string sealLine(const Seal& seal) {
    return std::string(kSealStart) + std::to_string(seal.length) + "\t" + hex16(seal.checksum) +
           "\n";
}

// The seal must be one line ending in a line break; the prefix and that break are cut off before
// splitting, and exactly two fields must remain, the second of 16 hex digits, so any further text
// makes it unreadable.
std::optional<Seal> readSeal(std::string_view bytes) {
    if (!bytes.starts_with(kSealStart) || !bytes.ends_with('\n'))
        return std::nullopt;
    const std::vector<std::string_view> f =
        fields(bytes.substr(kSealStart.size(), bytes.size() - kSealStart.size() - 1));
    if (f.size() != 2 || f[1].size() != 16)
        return std::nullopt;
    const auto length = number<std::uint64_t>(f[0]);
    const auto checksum = number<std::uint64_t>(f[1], 16);
    if (!length || !checksum)
        return std::nullopt;
    return Seal{*length, *checksum};
}

std::string undoneLine(std::string_view name, int number) {
    return std::string(kUndoneStart) + std::to_string(number) + "\t" + hex16(tagOf(name, number)) +
           "\n";
}

// Lines of the wrong shape or with a wrong tag are skipped rather than failing the whole file; a
// last line without its line break is ignored, and numbers named twice count once.
std::set<int> readUndone(std::string_view name, std::string_view bytes) {
    std::set<int> numbers;
    std::size_t at = 0;
    std::string_view line;
    bool torn = false;
    while (nextLine(bytes, at, line, torn)) {
        const std::vector<std::string_view> f = fields(line);
        // Compares the first field with "undone", the start constant without its tab.
        if (f.size() != 3 || f[0] != kUndoneStart.substr(0, kUndoneStart.size() - 1))
            continue;
        const auto n = number<int>(f[1]);
        const auto tag = number<std::uint64_t>(f[2], 16);
        if (n && tag && f[2].size() == 16 && *tag == tagOf(name, *n))
            numbers.insert(*n);
    }
    return numbers;
}

bool isEarlierVersion(std::string_view manifest) {
    // The line break is part of the match, so a first line such as "korvalin-journal\t10" is not
    // taken for version 1.
    return manifest.starts_with(std::string(kEarlierFirstLine) + "\n");
}

namespace {

// Takes a line of the manifest's head into `header`; false for any other line.
bool readHeaderLine(const std::vector<std::string_view>& f, JournalHeader& header) {
    // Every head line has exactly a key and one value; a false here makes readManifest try the
    // line as a file or outcome line.
    if (f.size() != 2)
        return false;
    if (f[0] == "started") {
        header.started = QDateTime::fromString(
            QString::fromUtf8(f[1].data(), qsizetype(f[1].size())), Qt::ISODateWithMs);
        return header.started.isValid();
    }
    if (f[0] == "mode") {
        const auto mode = number<int>(f[1]);
        // isKnown rejects integers outside ReplaceMode before one is stored.
        if (!mode || !isKnown(static_cast<ReplaceMode>(*mode)))
            return false;
        header.mode = static_cast<ReplaceMode>(*mode);
        return true;
    }
    if (f[0] == "case") {
        const auto rule = number<int>(f[1]);
        if (!rule || (*rule != 0 && *rule != 1))
            return false;
        header.caseRule = static_cast<CaseRule>(*rule);
        return true;
    }
    if (f[0] == "search" || f[0] == "replacement") {
        const std::optional<std::string> text = unescaped(f[1]);
        if (!text)
            return false;
        (f[0] == "search" ? header.search : header.replacement) = QString::fromStdString(*text);
        return true;
    }
    return false;
}

// A file line: 14 fields, or 12 in a manifest of an earlier version.
bool readFileLine(const std::vector<std::string_view>& f, bool earlierVersion, JournalFile& entry) {
    // A line with the other version's field count is not a file line, and readManifest then
    // reports it as foreign.
    if (f.size() != (earlierVersion ? 12u : 14u) || f[0] != "file")
        return false;
    const auto n = number<int>(f[1]);
    const std::optional<KeptAs> kept = keptOf(f[2], earlierVersion);
    std::optional<std::string> path = unescaped(f[3]);
    std::optional<std::uint64_t> values[7];
    // Fields 4 to 9 are decimal: old device, inode, size, then written device, inode, size; field
    // 10 is the checksum and must have exactly 16 hex digits.
    for (int i = 0; i < 6; ++i)
        values[i] = number<std::uint64_t>(f[4 + i]);
    values[6] = f[10].size() == 16 ? number<std::uint64_t>(f[10], 16) : std::nullopt;
    // Numbers start at 1, and a file line with an empty path is rejected.
    if (!n || *n <= 0 || !kept || !path || path->empty())
        return false;
    for (const auto& value : values) {
        if (!value)
            return false;
    }
    entry.number = *n;
    entry.kept = *kept;
    entry.path = std::move(*path);
    entry.old = {*values[0], *values[1]};
    entry.oldSize = *values[2];
    entry.written = {*values[3], *values[4]};
    entry.writtenSize = *values[5];
    entry.checksum = *values[6];
    // In the earlier layout field 11 is the escaped reason nothing was kept; `folder` keeps its
    // default and `otherName` stays false.
    if (earlierVersion) {
        std::optional<std::string> notKept = unescaped(f[11]);
        if (!notKept)
            return false;
        entry.notKept = std::move(*notKept);
        return true;
    }
    const auto folderDevice = number<std::uint64_t>(f[11]);
    const auto folderInode = number<std::uint64_t>(f[12]);
    if (!folderDevice || !folderInode || (f[13] != "page" && f[13] != "name"))
        return false;
    entry.folder = {*folderDevice, *folderInode};
    entry.otherName = f[13] == "name";
    return true;
}

} // namespace

// Returns false with `damage` untouched when the first line is not the expected version line,
// meaning no journal at all. Head lines count only until the first file line; a file number seen
// twice, an outcome for a number not yet read, or any other line sets `garbled`. Header fields
// read before a failure stay in `journal`.
bool readManifest(std::string_view sealed, bool earlierVersion, Journal& journal, QString& damage) {
    const QString cut = QStringLiteral("sein Protokoll der Dateien ist unvollständig");
    const QString garbled = QStringLiteral("sein Protokoll der Dateien enthält eine fremde Zeile");
    std::size_t at = 0;
    std::string_view line;
    bool torn = false;
    if (!nextLine(sealed, at, line, torn) ||
        line != (earlierVersion ? kEarlierFirstLine : kFirstLine))
        return false;
    // Maps each file number to its index in journal.files; an index rather than a pointer, because
    // the vector grows.
    std::map<int, std::size_t> byNumber;
    while (nextLine(sealed, at, line, torn)) {
        const std::vector<std::string_view> f = fields(line);
        // Once a file line has been read, head lines are no longer accepted, so a "started" line
        // after the files counts as foreign.
        if (byNumber.empty() && readHeaderLine(f, journal.header))
            continue;
        JournalFile entry;
        if (readFileLine(f, earlierVersion, entry)) {
            if (!byNumber.emplace(entry.number, journal.files.size()).second) {
                damage = garbled;
                return false;
            }
            journal.files.push_back(std::move(entry));
            continue;
        }
        if (f.size() == 2 && (f[0] == "replaced" || f[0] == "failed")) {
            const auto n = number<int>(f[1]);
            const auto it = n ? byNumber.find(*n) : byNumber.end();
            if (it != byNumber.end()) {
                // A later outcome line for the same number overwrites an earlier one.
                journal.files[it->second].outcome = f[0] == "replaced"
                                                        ? JournalFile::Outcome::Replaced
                                                        : JournalFile::Outcome::Failed;
                continue;
            }
        }
        damage = garbled;
        return false;
    }
    // An earlier version's run may have been killed while it wrote its last line; the seal of
    // this version vouches for whole lines only.
    if (torn && !earlierVersion) {
        damage = cut;
        return false;
    }
    // Without a valid start time the head was never fully read, which is treated as a manifest cut
    // short; mode and case otherwise just keep their defaults.
    if (!journal.header.started.isValid()) {
        damage = cut;
        return false;
    }
    return true;
}

// Adds the old size (field 6) of every file line kept as a link or a copy; the first seven fields
// sit alike in both layouts, so either version works. An unreadable size adds 0, the seal is not
// consulted, and a last line without its line break is skipped.
std::uint64_t keptBytes(std::string_view manifest) {
    std::uint64_t kept = 0;
    std::size_t at = 0;
    std::string_view line;
    bool torn = false;
    while (nextLine(manifest, at, line, torn)) {
        if (!line.starts_with("file\t"))
            continue;
        const std::vector<std::string_view> f = fields(line);
        if (f.size() >= 7 && (f[2] == "link" || f[2] == "copy"))
            kept += number<std::uint64_t>(f[6]).value_or(0);
    }
    return kept;
}

} // namespace korvalin::journal
