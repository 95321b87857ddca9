// The journal's lines as the run writes them and the store reads them back: escaped texts, the
// seal, the undone lines and the manifest, and what each reader refuses.
#include "run/JournalFormat.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {
namespace {

using namespace std::string_literals;

// Builds the string of every byte from `from` to `to`, both ends included, so allBytes(0x00, 0x1F)
// holds 32 bytes; the counter is an int so that `to` = 0xFF ends the loop instead of wrapping a
// char back to 0.
std::string allBytes(int from, int to) {
    std::string bytes;
    for (int byte = from; byte <= to; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// Each row is escaped, checked for raw control bytes, and unescaped again. The fixed forms show
// the rule: control bytes, DEL and the percent sign become % and two upper-case hex digits, while
// bytes 0x80 to 0xFF stay raw, so UTF-8 and Windows-1252 texts are written unchanged.
TEST(JournalEscapes, TextsComeBackAsTheyWere) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::string> written; // where the form matters
    } rows[] = {
        {"empty", "", ""},
        {"a plain path", "/www/index.htm", "/www/index.htm"},
        {"a tab", "a\tb", "a%09b"},
        {"line breaks", "a\r\nb\n", "a%0D%0Ab%0A"},
        {"a percent sign", "100%", "100%25"},
        {"what looks escaped", "%41%", "%2541%25"},
        {"NUL", "a\0b"s, "a%00b"},
        {"DEL", "\x7F", "%7F"},
        {"umlauts in UTF-8",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"Windows-1252", "\xFC\x80", "\xFC\x80"},
        {"every control character", allBytes(0x00, 0x1F), std::nullopt},
        {"bytes 0x80 to 0xFF", allBytes(0x80, 0xFF), allBytes(0x80, 0xFF)},
        {"every byte", allBytes(0x00, 0xFF), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string written = journal::escaped(row.bytes);
        // Rows whose exact form is too long to spell out, such as every byte, give no `written`
        // and are only checked for raw bytes and the round trip.
        if (row.written) {
            EXPECT_EQ(written, *row.written);
        }
        for (const char c : written) {
            // The cast to unsigned char is needed: where char is signed, 0x80 to 0xFF would read
            // as negative and fail the `>= 0x20` test although they may stay raw.
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int(byte) << " left raw";
        }
        // The round trip compares with an optional because unescaped answers std::nullopt for text
        // it refuses; an empty text must come back as an empty string, not as nullopt.
        EXPECT_EQ(journal::unescaped(written), std::optional<std::string>(row.bytes));
    }
}

// The reader takes only the form escaped writes: a % must be followed by exactly two upper-case
// hex digits naming a byte that escaped would itself have escaped. So "%41" and "%0a" are refused,
// and each text has one spelling. The last row shows that a valid escape does not end the check
// for raw control bytes.
TEST(JournalEscapes, TextsNoEscapeGivesAreRefused) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"a lone %", "%"},
        {"% at the end", "ab%"},
        {"a single digit", "%4"},
        {"a single digit at the end", "a%4"},
        {"not hex", "%G1"},
        {"not hex second", "%1G"},
        {"%%", "%%"},
        {"a sign", "%+1"},
        {"a byte that stands for itself", "%41"},
        {"lower-case hex", "%0a"},
        {"a minus", "%-1"},
        {"a blank", "% 1"},
        {"a raw tab", "a\tb"},
        {"a raw line feed", "a\nb"},
        {"a raw carriage return", "a\rb"},
        {"a raw NUL", "a\0b"s},
        {"a raw DEL", "a\x7F"},
        {"a raw control character after an escape", "%25\x01"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(journal::unescaped(row.text), std::nullopt) << row.name;
}

// A seal line is the prefix, a tab, the length in decimal, a tab, the checksum as 16 lower-case
// hex digits, and a line feed. The third row checks that the largest 64-bit value, 20 decimal
// digits, is read without overflow.
TEST(JournalSeal, SealsComeBack) {
    const struct {
        journal::Seal seal;
        const char* line;
    } rows[] = {
        {{0, 0}, "korvalin-seal\t0\t0000000000000000\n"},
        {{123, 0x0123456789ABCDEFull}, "korvalin-seal\t123\t0123456789abcdef\n"},
        {{std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
         "korvalin-seal\t18446744073709551615\tffffffffffffffff\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(journal::sealLine(row.seal), row.line);
        const std::optional<journal::Seal> read = journal::readSeal(row.line);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->length, row.seal.length);
        EXPECT_EQ(read->checksum, row.seal.checksum);
    }
    // The writer never produces capital hex digits, yet the reader accepts them in the checksum.
    const std::optional<journal::Seal> upper =
        journal::readSeal("korvalin-seal\t7\t0123456789ABCDEF\n");
    ASSERT_TRUE(upper) << "capital hex digits";
    EXPECT_EQ(upper->checksum, 0x0123456789ABCDEFull);
}

// readSeal takes the whole buffer as exactly one line. A trailing carriage return, a missing line
// feed or a second seal line each refuse it. The length 18446744073709551616 is 2^64, one past the
// largest value, and must be refused rather than wrap to 0.
TEST(JournalSeal, DamagedSealsAreRefused) {
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"a wrong prefix", "korvalin-seel\t5\t0123456789abcdef\n"},
        {"no prefix", "5\t0123456789abcdef\n"},
        {"the prefix without its tab", "korvalin-seal5\t0123456789abcdef\n"},
        {"a short checksum", "korvalin-seal\t5\t0123456789abcde\n"},
        {"a long checksum", "korvalin-seal\t5\t0123456789abcdef0\n"},
        {"a checksum that is not hex", "korvalin-seal\t5\t0123456789abcdeg\n"},
        {"no line break", "korvalin-seal\t5\t0123456789abcdef"},
        {"a carriage return", "korvalin-seal\t5\t0123456789abcdef\r\n"},
        {"no length", "korvalin-seal\t\t0123456789abcdef\n"},
        {"a length that is no number", "korvalin-seal\t5x\t0123456789abcdef\n"},
        {"a negative length", "korvalin-seal\t-5\t0123456789abcdef\n"},
        {"a length beyond 64 bits", "korvalin-seal\t18446744073709551616\t0123456789abcdef\n"},
        {"a third field", "korvalin-seal\t5\t0123456789abcdef\t1\n"},
        {"no checksum", "korvalin-seal\t5\n"},
        {"two seals", "korvalin-seal\t5\t0123456789abcdef\nkorvalin-seal\t5\t0123456789abcdef\n"},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(journal::readSeal(row.bytes)) << row.name;
}

// The line's fields with field `index` replaced by `value`, or taken out where it is nothing.
std::string withField(const std::string& line, std::size_t index,
                      std::optional<std::string> value) {
    std::vector<std::string> fields;
    // Drops the last byte, which callers pass as the line feed; the line must not be empty.
    const std::string body = line.substr(0, line.size() - 1); // without its line break
    for (std::size_t at = 0;;) {
        const std::size_t tab = body.find('\t', at);
        // When no tab follows, tab is npos and is passed as the count, so substr takes the rest of
        // the line as the last field.
        fields.push_back(body.substr(at, tab == std::string::npos ? tab : tab - at));
        if (tab == std::string::npos)
            break;
        at = tab + 1;
    }
    // EXPECT_LT records an index past the last field as a test failure.
    EXPECT_LT(index, fields.size()) << line;
    // A value may itself hold a tab, which splits it into two fields when the line is joined
    // again; the manifest test uses this to add a field.
    if (value)
        fields.at(index) = *value;
    else
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(index));
    // Joins the fields with tabs and puts the line feed back, giving the shape the readers expect.
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i == 0 ? "" : "\t") + fields[i];
    return out + "\n";
}

// readUndone gives the set of numbers in this run's lines: number 3 written twice is counted once,
// and no bytes give the empty set.
TEST(JournalUndone, LinesOfTheRunCountTheirFiles) {
    const std::string lines = journal::undoneLine("run-a", 3) + journal::undoneLine("run-a", 7) +
                              journal::undoneLine("run-a", 3);
    EXPECT_EQ(journal::readUndone("run-a", lines), (std::set<int>{3, 7}));
    EXPECT_EQ(journal::readUndone("run-a", ""), std::set<int>{});
}

// Among good lines, a line that is not one of this run's counts nothing, and the good ones
// still count.
TEST(JournalUndone, ForeignLinesCountNothing) {
    const std::string good = journal::undoneLine("run-a", 2);
    // "undone\t2\t" is 9 bytes, so the tag starts at offset 9; the next assertion rebuilds the
    // whole line to prove the tag is 16 bytes and the last field.
    const std::string tag = good.substr(9, 16);
    ASSERT_EQ(good, "undone\t2\t" + tag + "\n");
    std::string flipped = tag;
    // Changing the tag's last character to '1' if it is '0', and to '0' otherwise, always changes
    // it while keeping it hex.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    // The rows show that the tag depends on both the run and the number: run-b's line, or run-a's
    // tag under number 5, is not counted.
    const struct {
        const char* name;
        std::string line;
    } rows[] = {
        {"another run's line", journal::undoneLine("run-b", 2)},
        {"a tag changed", withField(good, 2, flipped)},
        {"the tag of another number", withField(good, 1, "5")},
        {"a short tag", withField(good, 2, tag.substr(1))},
        {"a long tag", withField(good, 2, "0" + tag)},
        {"another first field", withField(good, 0, "undo")},
        {"a number that is none", withField(good, 1, "zwei")},
        {"an extra field", withField(good, 2, tag + "\t1")},
        {"a missing field", withField(good, 2, std::nullopt)},
        {"a torn last line", good.substr(0, good.size() - 1)},
    };
    for (const auto& row : rows) {
        // Each bad line follows a good line for file 1, and the answer must still be {1}: a
        // foreign line is skipped without losing the good ones, and a last line without its line
        // feed counts nothing.
        const std::string bytes = journal::undoneLine("run-a", 1) + row.line;
        EXPECT_EQ(journal::readUndone("run-a", bytes), std::set<int>{1}) << row.name;
    }
}

// Holds one header and two file records to write and read back. The search text holds a tab and a
// percent sign, the replacement a line feed, the first path a tab and the second a raw 0xFC byte,
// so every escaped field is tested with bytes that need escaping.
class JournalManifest : public ::testing::Test {
protected:
    JournalManifest() {
        header_.started = QDateTime::fromString("2031-07-04T10:11:12.345", Qt::ISODateWithMs);
        header_.mode = ReplaceMode::Html;
        header_.caseRule = CaseRule::Exact;
        header_.search = QStringLiteral("alt\tTab %");
        header_.replacement = QStringLiteral("neu\nZeile");
        first_.number = 1;
        first_.path = "/www/a\tb.htm";
        first_.kept = KeptAs::Link;
        first_.old = {2049, 100};
        first_.oldSize = 12;
        first_.written = {2049, 200};
        first_.writtenSize = 14;
        first_.checksum = 0xFEDCBA9876543210ull;
        first_.folder = {2049, 7};
        // second_ starts as a copy of first_ and differs only in number, path, kept way and
        // otherName.
        second_ = first_;
        second_.number = 2;
        second_.path = "/www/\xFC.htm";
        second_.kept = KeptAs::Copy;
        second_.otherName = true;
    }

    // Reads the manifest; the damage it names, or "sound", or "no journal".
    std::string read(const std::string& manifest, Journal& journal) {
        // Turns the two results, the bool and the damage text, into one string so that each row
        // can compare a single expected value. Passing false reads the manifest as this version;
        // EarlierVersion passes true for the earlier format.
        QString damage;
        if (journal::readManifest(manifest, false, journal, damage))
            return damage.isEmpty() ? "sound" : "sound, yet damaged: " + damage.toStdString();
        return damage.isEmpty() ? "no journal" : damage.toStdString();
    }
    std::string read(const std::string& manifest) {
        Journal journal;
        return read(manifest, journal);
    }

    JournalHeader header_;
    JournalFile first_;
    JournalFile second_;
};

TEST_F(JournalManifest, WhatTheRunWroteComesBack) {
    // Each file line is followed by its outcome line: true is read back as Replaced and false as
    // Failed.
    const std::string manifest = journal::headLines(header_) + journal::fileLine(first_) +
                                 journal::outcomeLine(1, true) + journal::fileLine(second_) +
                                 journal::outcomeLine(2, false);
    EXPECT_FALSE(journal::isEarlierVersion(manifest));
    Journal journal;
    ASSERT_EQ(read(manifest, journal), "sound");
    EXPECT_EQ(journal.header.started, header_.started);
    EXPECT_EQ(journal.header.mode, header_.mode);
    EXPECT_EQ(journal.header.caseRule, header_.caseRule);
    EXPECT_EQ(journal.header.search, header_.search);
    EXPECT_EQ(journal.header.replacement, header_.replacement);
    ASSERT_EQ(journal.files.size(), 2u);
    // These two arrays follow the order of the lines, which is the order the read files must keep.
    const JournalFile* written[] = {&first_, &second_};
    const JournalFile::Outcome outcomes[] = {JournalFile::Outcome::Replaced,
                                             JournalFile::Outcome::Failed};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const JournalFile& file = journal.files[i];
        EXPECT_EQ(file.number, written[i]->number);
        EXPECT_EQ(file.path, written[i]->path);
        EXPECT_EQ(file.kept, written[i]->kept);
        EXPECT_EQ(file.old, written[i]->old);
        EXPECT_EQ(file.oldSize, written[i]->oldSize);
        EXPECT_EQ(file.written, written[i]->written);
        EXPECT_EQ(file.writtenSize, written[i]->writtenSize);
        EXPECT_EQ(file.checksum, written[i]->checksum);
        EXPECT_EQ(file.folder, written[i]->folder);
        EXPECT_EQ(file.otherName, written[i]->otherName);
        EXPECT_EQ(file.outcome, outcomes[i]);
    }
    // 24 matches the oldSize of 12 of both files added together.
    EXPECT_EQ(journal::keptBytes(manifest), 24u);

    // A run that went no further than its head, or than a file's line, is sound: its files are
    // left open.
    EXPECT_EQ(read(journal::headLines(header_)), "sound");
    // A file line with no outcome line is read as Open, not as damage.
    Journal open;
    EXPECT_EQ(read(journal::headLines(header_) + journal::fileLine(first_), open), "sound");
    ASSERT_EQ(open.files.size(), 1u);
    EXPECT_EQ(open.files[0].outcome, JournalFile::Outcome::Open);
}

// The rows fall into three answers. A first line other than this version's gives "no journal". A
// line that is foreign or malformed gives the garbled text. A last line without its line feed, or
// a head without its start time, gives the cut text.
TEST_F(JournalManifest, DamagedManifestsAreRefused) {
    const std::string cut = "sein Protokoll der Dateien ist unvollständig";
    const std::string garbled = "sein Protokoll der Dateien enthält eine fremde Zeile";
    const std::string head = journal::headLines(header_);
    const std::string file = journal::fileLine(first_);
    const struct {
        const char* name;
        std::string manifest;
        std::string refused;
    } rows[] = {
        {"empty", "", "no journal"},
        {"another first line", "korvalin-journal\t3\n" + head.substr(head.find('\n') + 1),
         "no journal"},
        {"an earlier version's first line",
         "korvalin-journal\t1\n" + head.substr(head.find('\n') + 1), "no journal"},
        {"a file line with a field missing", head + withField(file, 13, std::nullopt), garbled},
        {"a file line with a field more", head + withField(file, 13, "page\tpage"), garbled},
        {"a file number that is none", head + withField(file, 1, "eins"), garbled},
        {"a file number of 0", head + withField(file, 1, "0"), garbled},
        {"an inode that is none", head + withField(file, 5, "100x"), garbled},
        {"a size that is negative", head + withField(file, 6, "-12"), garbled},
        {"a folder that is none", head + withField(file, 11, ""), garbled},
        {"a short checksum", head + withField(file, 10, "fedcba987654321"), garbled},
        {"a kept way unknown", head + withField(file, 2, "maybe"), garbled},
        {"nothing kept, from this version", head + withField(file, 2, "none"), garbled},
        {"a path escaped wrongly", head + withField(file, 3, "/www/%G1.htm"), garbled},
        {"an empty path", head + withField(file, 3, ""), garbled},
        {"neither page nor name", head + withField(file, 13, "link"), garbled},
        {"the same file twice", head + file + file, garbled},
        {"an outcome for an unknown file", head + file + journal::outcomeLine(2, true), garbled},
        {"an outcome that is no number", head + file + "replaced\teins\n", garbled},
        {"an outcome unknown", head + file + "skipped\t1\n", garbled},
        {"a head line after a file line", head + file + "mode\t1\n", garbled},
        {"an unknown mode", head + "mode\t7\n", garbled},
        {"a search text escaped wrongly", head + "search\t%\n", garbled},
        {"a start time that is none", head + "started\tgestern\n", garbled},
        {"an empty line", head + "\n" + file, garbled},
        {"a line of another kind", head + "korvalin-seal\t5\t0123456789abcdef\n", garbled},
        {"a torn last line", head + file.substr(0, file.size() - 1), cut},
        {"a torn head", head.substr(0, head.size() - 1), cut},
        {"no start time", "korvalin-journal\t2\nmode\t1\ncase\t0\n", cut},
    };
    // A file line here has fourteen fields. Index 13 is the last, so removing it or adding one
    // after it changes the count. Indices 1, 2, 3, 10 and 11 hold the number, the kept way, the
    // path, the checksum and the folder.
    for (const auto& row : rows)
        EXPECT_EQ(read(row.manifest), row.refused) << row.name;
}

// A manifest of the version before seals: twelve fields to a file line, and a file whose old
// version could not be kept says why.
TEST_F(JournalManifest, EarlierVersion) {
    // The earlier version has twelve fields to a file line. The last field gives why nothing was
    // kept, and is empty for a kept file. The third file line is torn.
    const std::string manifest = "korvalin-journal\t1\nstarted\t2031-07-04T10:11:12.345\n"
                                 "file\t1\tnone\t/www/a.htm\t1\t2\t3\t4\t5\t6\t00000000000000ff\t"
                                 "kein Platz\nfile\t2\tlink\t/www/b.htm\t1\t2\t3\t4\t5\t6\t"
                                 "0000000000000001\t\nreplaced\t2\nfile\t3\tcopy\t/www/c";
    EXPECT_TRUE(journal::isEarlierVersion(manifest));
    Journal journal;
    QString damage;
    // Passing true reads the manifest in the earlier format.
    ASSERT_TRUE(journal::readManifest(manifest, true, journal, damage)) << damage.toStdString();
    EXPECT_TRUE(damage.isEmpty());
    // In the earlier format a torn last line is left out without naming damage, where this version
    // calls it cut.
    ASSERT_EQ(journal.files.size(), 2u) << "a torn last line is left out";
    EXPECT_EQ(journal.files[0].kept, KeptAs::Nothing);
    EXPECT_EQ(journal.files[0].notKept, "kein Platz");
    // The checksum field "00000000000000ff" is read as the number 0xFF.
    EXPECT_EQ(journal.files[0].checksum, 0xFFu);
    EXPECT_EQ(journal.files[1].kept, KeptAs::Link);
    EXPECT_EQ(journal.files[1].outcome, JournalFile::Outcome::Replaced);

    // Read as this version, it is no journal; this version's lines are foreign to it.
    EXPECT_EQ(read(manifest), "no journal");
    Journal earlier;
    // This version's head is refused by the earlier reader.
    EXPECT_FALSE(journal::readManifest(journal::headLines(header_), true, earlier, damage));
    const std::string v1Head = "korvalin-journal\t1\nstarted\t2031-07-04T10:11:12.345\n";
    // Cleared so the next check sees only the damage the next call names.
    damage.clear();
    // The earlier version's head with this version's fourteen-field file line is read as garbled,
    // not as no journal.
    EXPECT_FALSE(journal::readManifest(v1Head + journal::fileLine(first_), true, earlier, damage));
    EXPECT_EQ(damage.toStdString(), "sein Protokoll der Dateien enthält eine fremde Zeile");
}

} // namespace
} // namespace korvalin
