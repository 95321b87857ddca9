#pragma once

#include "ListedFile.h"
#include "RunRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace korvalin {

// How much of a file is ticked.
enum class Ticked { All, Some, None };

// Which occurrences of a preview's files the user ticked for a run. Every file starts with all
// of them ticked; its occurrences can be ticked one by one once its detail has listed them.
// Occurrences beyond the detail's list (a file with millions of them) follow the file's box.
class PreviewChoice {
public:
    using FileIndex = std::size_t;

    void clear() { files_.clear(); }
    // A file the run would change, with its number of replacements, as the preview read it.
    FileIndex add(const ListedFile& file, std::size_t replacements, const struct stat& asRead);
    std::size_t fileCount() const { return files_.size(); }

    // The file's detail has listed `listed` of its `count` occurrences, reading the file as
    // `asRead`: the ticks refer to that reading from now on. Ticks given before are kept when
    // the detail read the same file as before.
    void listed(FileIndex file, std::size_t listed, std::size_t count, const struct stat& asRead);

    void tickFile(FileIndex file, bool ticked);
    void tickAll(bool ticked);
    // An occurrence the file's detail listed.
    void tick(FileIndex file, std::size_t occurrence, bool ticked);
    bool ticked(FileIndex file, std::size_t occurrence) const;

    Ticked state(FileIndex file) const;
    std::size_t count(FileIndex file) const { return files_[file].count; }
    std::size_t tickedCount(FileIndex file) const;
    std::uint64_t tickedTotal() const;
    int tickedFiles() const;

    // What a run replaces in the file; nothing when none of its occurrences is ticked.
    std::optional<TickedFile> forRun(FileIndex file) const;

private:
    struct File {
        ListedFile file;
        struct stat asRead {};
        std::size_t count = 0;
        std::vector<bool> ticks; // of the listed occurrences; empty until listed
        std::size_t tickedListed = 0;
        bool rest = true; // the occurrences not listed
    };
    std::vector<File> files_;
};

} // namespace korvalin
