/*
 * Keeps, for each file of a preview, a tick per occurrence its detail listed, plus a rest flag for
 * the occurrences beyond that list. tickedListed always equals the number of true ticks, so counts
 * never rescan. Files are added first, then listed, then ticked. forRun hands a run the ticks and
 * the rest flag.
 */
#include "PreviewChoice.h"

#include "disk/PinnedFile.h"

#include <algorithm>

namespace korvalin {

PreviewChoice::FileIndex PreviewChoice::add(const ListedFile& file, std::size_t replacements,
                                            const struct stat& asRead) {
    File added;
    added.file = file;
    added.asRead = asRead;
    added.count = replacements;
    files_.push_back(std::move(added));
    // The index is the file's position and stays valid until clear.
    return files_.size() - 1;
}

void PreviewChoice::listed(FileIndex index, std::size_t listed, std::size_t count,
                           const struct stat& asRead) {
    File& file = files_[index];
    // Same content, count and list length means the existing ticks still hold.
    if (sameContent(file.asRead, asRead) && file.count == count && file.ticks.size() == listed)
        return;
    // What the detail read is what a run will find, ticked as the file was.
    const bool all = file.rest;
    file.asRead = asRead;
    file.count = count;
    file.ticks.assign(listed, all);
    file.tickedListed = all ? listed : 0;
}

void PreviewChoice::tickFile(FileIndex index, bool ticked) {
    File& file = files_[index];
    std::fill(file.ticks.begin(), file.ticks.end(), ticked);
    file.tickedListed = ticked ? file.ticks.size() : 0;
    file.rest = ticked;
}

void PreviewChoice::tickAll(bool ticked) {
    for (FileIndex index = 0; index < files_.size(); ++index)
        tickFile(index, ticked);
}

void PreviewChoice::tick(FileIndex index, std::size_t occurrence, bool ticked) {
    File& file = files_[index];
    // Leaving unchanged ticks alone keeps tickedListed from drifting.
    if (occurrence >= file.ticks.size() || file.ticks[occurrence] == ticked)
        return;
    file.ticks[occurrence] = ticked;
    ticked ? ++file.tickedListed : --file.tickedListed;
}

bool PreviewChoice::ticked(FileIndex index, std::size_t occurrence) const {
    const File& file = files_[index];
    return occurrence < file.ticks.size() ? bool(file.ticks[occurrence]) : file.rest;
}

std::size_t PreviewChoice::tickedCount(FileIndex index) const {
    const File& file = files_[index];
    // With 1000 occurrences, 200 listed, 150 ticked and rest set, this gives 150 + 800 = 950.
    const std::size_t beyond = file.count > file.ticks.size() ? file.count - file.ticks.size() : 0;
    return file.tickedListed + (file.rest ? beyond : 0);
}

Ticked PreviewChoice::state(FileIndex index) const {
    const std::size_t ticked = tickedCount(index);
    // Uses >= rather than == because more listed ticks than count can push tickedCount past it.
    return ticked == 0 ? Ticked::None : ticked >= files_[index].count ? Ticked::All : Ticked::Some;
}

std::uint64_t PreviewChoice::tickedTotal() const {
    std::uint64_t total = 0;
    for (FileIndex index = 0; index < files_.size(); ++index)
        total += tickedCount(index);
    return total;
}

int PreviewChoice::tickedFiles() const {
    int files = 0;
    for (FileIndex index = 0; index < files_.size(); ++index)
        files += tickedCount(index) > 0;
    return files;
}

std::optional<TickedFile> PreviewChoice::forRun(FileIndex index) const {
    if (tickedCount(index) == 0)
        return std::nullopt;
    const File& file = files_[index];
    return TickedFile{file.file, file.asRead, file.ticks, file.rest};
}

} // namespace korvalin
