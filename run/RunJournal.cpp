#include "RunJournal.h"

#include "JournalFormat.h"
#include "disk/DiskCalls.h"
#include "disk/FileCopy.h"
#include "disk/ReadWrite.h"
#include "disk/TemporaryFiles.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

FileError notKept(int number) {
    return systemError("Die alte Fassung ließ sich nicht sichern", number);
}

} // namespace

RunJournal::RunJournal(const JournalStore& store, JournalHeader header)
    : store_(store), header_(std::move(header)) {}

RunJournal::~RunJournal() {
    finish();
}

std::optional<FileError> RunJournal::open() {
    if (run_.valid())
        return std::nullopt;
    if (broken_)
        return broken_;
    broken_ = notKept(EIO);
    root_ = store_.openRoot(true);
    if (!root_.valid())
        return broken_ = notKept(errno);
    const std::string name = store_.newRunName(root_.get(), header_.started);
    if (::mkdirat(root_.get(), name.c_str(), 0700) != 0)
        return broken_ = notKept(errno);
    UniqueFd run(
        ::openat(root_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (run.valid())
        manifest_.reset(::openat(run.get(), std::string(journal::kManifest).c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                 0600));
    const std::string head = journal::headLines(header_);
    if (!manifest_.valid() || !writeAll(manifest_.get(), head)) {
        const FileError error = notKept(errno);
        manifest_.reset();
        if (run.valid()) {
            ::unlinkat(run.get(), std::string(journal::kManifest).c_str(), 0);
            run.reset();
        }
        ::unlinkat(root_.get(), name.c_str(), AT_REMOVEDIR);
        return broken_ = error;
    }
    run_ = std::move(run);
    written_ = head.size();
    checksum_.add(head);
    folder_ = store_.root() + QLatin1Char('/') + QString::fromStdString(name);
    broken_.reset();
    return std::nullopt;
}

std::optional<FileError> RunJournal::copyOld(int old, const struct stat& asOld,
                                             const std::string& name) {
    UniqueFd copy(::openat(run_.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!copy.valid())
        return notKept(errno);
    if (const std::optional<CopyFailure> failure = copyFaithfully(old, asOld, copy.get())) {
        copy.reset();
        ::unlinkat(run_.get(), name.c_str(), 0);
        return notKept(failure->number);
    }
    ::sync_file_range(copy.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    copies_.push_back(std::move(copy));
    return std::nullopt;
}

std::optional<FileError> RunJournal::keep(const Replacement& replacement) {
    if (std::optional<FileError> error = open())
        return error;
    JournalFile file;
    file.number = ++files_;
    const std::string name = std::to_string(file.number);
    // The old file itself where it can be linked (the same file system); a copy elsewhere.
    if (linkOpenFile(replacement.old, run_.get(), name) == 0) {
        file.kept = KeptAs::Link;
    } else {
        if (std::optional<FileError> error = copyOld(replacement.old, replacement.asOld, name))
            return error;
        file.kept = KeptAs::Copy;
    }
    file.path = replacement.path;
    file.old = identityOf(replacement.asOld);
    file.oldSize = static_cast<std::uint64_t>(replacement.asOld.st_size);
    file.written = identityOf(replacement.asNow);
    file.writtenSize = static_cast<std::uint64_t>(replacement.asNow.st_size);
    file.checksum = replacement.checksum;
    file.folder = replacement.folder.identity();
    file.otherName = replacement.label.otherName;
    unwritten_ += journal::fileLine(file);
    numbers_[replacement.index] = file.number;
    return std::nullopt;
}

std::optional<FileError> RunJournal::makeDurable() {
    if (!run_.valid())
        return broken_;
    // Where the file system's journal keeps data before the names that point to it, the files
    // need only be written: one commit of that journal then holds them all. With links only,
    // that is the batch's own commit on the pages' file system; copies may lie on another one,
    // whose commit the folder's sync makes. Elsewhere every copy, the manifest, the seal and the
    // folder are synced each.
    const bool syncEach = !diskCalls().keepsOrder(manifest_.get());
    const bool syncFolder = syncEach || !copies_.empty();
    std::optional<FileError> error = broken_;
    for (const UniqueFd& copy : copies_) {
        if (!error && (syncEach ? diskCalls().syncData(copy.get())
                                : diskCalls().writeBack(copy.get())) != 0)
            error = notKept(errno);
    }
    copies_.clear();
    if (!error)
        error = writeAndSeal(syncEach, syncFolder);
    if (error) {
        // None of them is replaced: their old versions are not needed, and their lines were
        // taken back.
        for (const auto& [index, number] : numbers_)
            ::unlinkat(run_.get(), std::to_string(number).c_str(), 0);
        numbers_.clear();
    }
    return error;
}

std::optional<FileError> RunJournal::writeAndSeal(bool syncEach, bool syncFolder) {
    const std::uint64_t sealedLength = written_;
    const ContentHash sealedChecksum = checksum_;
    std::optional<FileError> error;
    if (!writeAll(manifest_.get(), unwritten_))
        error = notKept(errno);
    else if ((syncEach ? diskCalls().syncData(manifest_.get())
                       : diskCalls().writeBack(manifest_.get())) != 0)
        error = notKept(errno);
    if (!error) {
        written_ += unwritten_.size();
        checksum_.add(unwritten_);
        error = seal(syncEach, syncFolder);
    }
    unwritten_.clear();
    if (error) {
        // The manifest goes back to what its seal vouches for.
        written_ = sealedLength;
        checksum_ = sealedChecksum;
        if (::ftruncate(manifest_.get(), static_cast<off_t>(sealedLength)) != 0)
            broken_ = error;
    }
    return error;
}

std::optional<FileError> RunJournal::seal(bool syncEach, bool syncFolder) {
    const std::string line = journal::sealLine({written_, checksum_.value()});
    const std::string written(journal::kSealWritten);
    UniqueFd fd(::openat(run_.get(), written.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid() || !writeAll(fd.get(), line) ||
        (syncEach ? diskCalls().syncData(fd.get()) : diskCalls().writeBack(fd.get())) != 0)
        return notKept(errno);
    fd.reset();
    if (diskCalls().rename(run_.get(), written.c_str(), std::string(journal::kSeal).c_str()) != 0)
        return notKept(errno);
    // The run's folder in its journal folder, and its files in it, are on the disk before
    // anything in them counts.
    if (syncFolder && diskCalls().syncFolder(run_.get()) != 0)
        return notKept(errno);
    if (syncFolder && !rootSynced_) {
        if (diskCalls().syncFolder(root_.get()) != 0)
            return notKept(errno);
        rootSynced_ = true;
    }
    return std::nullopt;
}

void RunJournal::replaced(std::size_t index, bool done) {
    const auto it = numbers_.find(index);
    if (it == numbers_.end())
        return;
    unwritten_ += journal::outcomeLine(it->second, done);
    // A file that stays as it was needs no old version.
    if (!done)
        ::unlinkat(run_.get(), std::to_string(it->second).c_str(), 0);
    numbers_.erase(it);
}

void RunJournal::finish() {
    if (run_.valid() && !broken_ && !unwritten_.empty())
        writeAndSeal(true, true);
}

} // namespace korvalin
