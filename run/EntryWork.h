#pragma once

#include "EntryWalk.h"
#include "ReadAhead.h"
#include "RunRequest.h"
#include "disk/FileIdentity.h"
#include "disk/FileReader.h"
#include "engine/ApplyRule.h"

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <unordered_map>

namespace korvalin {

class FileRewriter;

// The rule a run applies to each file; a seam for tests.
using RuleFunction = RuleOutcome (*)(PageSource&, const PreparedRule&, OutputSink*,
                                     ReplacementListener*, OccurrenceFilter*);

// How an entry's file stands to the files the walk reached before it.
enum class Reached {
    FirstTime, // read and worked as the entry's own file
    Again,     // the file an earlier entry changed (or failed with), under the same name: a link
               // to it, or the same path twice; nothing more to do
    OtherName, // the file an earlier entry changed, under another name of it (a hard link)
};

// One entry's outcome: the rule's, and how its file stands to the files before it.
struct EntryOutcome : RuleOutcome {
    Reached reached = Reached::FirstTime;
    FileIdentity file;     // the file the entry's path led to, once it was found
    struct stat asRead {}; // what it looked like when it was opened
    bool readOnly = false; // its owner may not write it (a rewrite makes it writable)
};

// The files a walk changed (or failed with) so far, by identity, so that entries that reach the
// same file (a link and its target, two links, two hard links) make one file of it: read and
// replaced once, counted once. Files that stay as they are need no note: a second read of them
// changes nothing and counts nothing.
class ReachedFiles {
public:
    struct First {
        FileIdentity folder;            // the file's own folder
        std::string name;               // in it
        std::string path;               // of the entry that reached it first
        std::uint64_t readChecksum = 0; // of its content as read
        FileIdentity placed;            // the new file that took its place, once it did
        std::uint64_t placedChecksum = 0;
    };

    void clear();
    // How `pinned` stands to the files reached before; for Again and OtherName, `first` is the
    // file as the first entry found it (before this run replaced it).
    Reached reach(const PinnedFile& pinned, FileIdentity& first) const;
    // The entry's file changed (or failed, then no checksum is needed).
    void note(const PinnedFile& pinned, std::uint64_t readChecksum);
    // The file `replaced` has its new content in place, as `placed`.
    void placed(const FileIdentity& replaced, const FileIdentity& placed, std::uint64_t checksum);
    const First* first(const FileIdentity& file) const;

private:
    struct Hash {
        std::size_t operator()(const FileIdentity& id) const {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    std::unordered_map<FileIdentity, First, Hash> firsts_;
    std::unordered_map<FileIdentity, FileIdentity, Hash> placed_; // the new file -> the old
};

// One checked entry's work, the same for the replace run and its preview: finding the file the
// entry's path leads to (it must be the one the fill listed, unless it is the file this run put
// there), reading it, applying the run's rule and, when it changed, checking that the file stayed
// as it was read. Every failure, running out of memory included, is the outcome's error; then
// whatever the rewriter received is thrown away.
class EntryWork {
public:
    explicit EntryWork(RuleFunction rule = &applyRule);

    // The rule of a run, prepared once at its start; the files reached so far are forgotten.
    void begin(const RunRequest& request);

    // Streams the entry's file through the reader's window and applies the rule. The new content
    // goes to `rewriter`, which begins the file once it is open and, when the file changed,
    // finishes it (it then waits in the rewriter's batch); with no rewriter nothing is built and
    // only the outcome is worked out. A file reached before is not read again (see Reached),
    // unless `alone`: then the entry is worked as a file of its own. With `ticked`, only the
    // occurrences ticked in the preview are replaced, and a file changed since the preview read
    // it fails as changed while read.
    EntryOutcome apply(const ListedFile& file, FileRewriter* rewriter,
                       ReplacementListener* listener = nullptr, bool alone = false,
                       const TickedFile* ticked = nullptr);

    // What a caller does with the file once the rule is through, while it is still open: it gets
    // the page as the rule read it and the rule's outcome.
    using ThenRead = std::function<std::optional<FileError>(PageSource&, const RuleOutcome&)>;
    // The same as apply(), and then `then` gets the file before it is closed: a caller that needs
    // to read it once more, as the preview's context does.
    EntryOutcome applyAndRead(const ListedFile& file, ReplacementListener* listener,
                              const ThenRead& then);

    const PreparedRule& rule() const { return *prepared_; }
    ReachedFiles& reached() { return reached_; }

    // Where a walk asks for the next files, so that they are read while this one is worked on.
    ReadAhead* readAhead() { return &ahead_; }

private:
    EntryOutcome work(const ListedFile& file, FileRewriter* rewriter, ReplacementListener* listener,
                      const ThenRead* then, bool alone, const TickedFile* ticked);

    RuleFunction function_;
    FolderCache folders_;
    ReadAhead ahead_;
    FileReader reader_;
    std::optional<PreparedRule> prepared_;
    ReachedFiles reached_;
};

} // namespace korvalin
