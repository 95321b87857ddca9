#pragma once

#include "engine/FileError.h"
#include "engine/OutputSink.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace korvalin {

// Rewrites files so that none is ever lost or left half written, one file at a time as the
// rules produce the new content.
//
// The new content goes to a temporary file in the file's own folder, created on the first
// write, so that a file that stays as it is costs nothing. Its name begins with "." (the
// folder walk skips such names), so a leftover of a killed program never reaches the list.
// It takes the old file's permission bits, made writable by the owner, and its owner where
// the system allows. A symbolic link stays a link: its target gets the new content.
//
// A finished file waits in a batch. commit() writes the batch to the disk with one sync of
// each file system it touches, and only then moves each file over its old file. Until then
// the old file is whole, and abandon() throws the batch away.
class FileRewriter : public OutputSink {
public:
    struct Limits {
        std::size_t files;
        std::size_t bytes;
    };
    static constexpr Limits kDefaultLimits{64, std::size_t{64} << 20};

    explicit FileRewriter(Limits limits = kDefaultLimits);
    ~FileRewriter() override;
    FileRewriter(const FileRewriter&) = delete;
    FileRewriter& operator=(const FileRewriter&) = delete;

    // Starts the next file (the file system's bytes of its path); what write() receives from
    // now on is its new content. Throws away what an unfinished file received.
    void begin(const std::string& path);
    bool write(std::string_view bytes) override;
    FileError failure() const override;

    // The new content is complete: the file joins the batch. On an error nothing of it is
    // kept and the old file stays as it is.
    std::optional<FileError> finish();
    // Throws away what the current file received; the old file stays as it is.
    void discard();

    bool batchFull() const;
    std::size_t pendingFiles() const { return pending_.size(); }

    // Told of each pending file in the order they were finished, by its index in the batch,
    // with its error if it could not be put in place. Returns false to throw the rest away.
    using CommitReport = std::function<bool(std::size_t, const std::optional<FileError>&)>;
    // Puts the pending files in place once their content is on the disk. A file whose
    // content may not have reached the disk is reported with the error and stays as it was.
    void commit(const CommitReport& report);
    // Throws away every pending file and the current one; the old files stay as they are.
    void abandon();

private:
    struct Pending {
        int fd = -1;
        std::string temporary;
        std::string target;
        dev_t device = 0;
    };

    bool createTemporary();
    bool fail(const char* what, int number);
    static void throwAway(Pending& pending);

    Limits limits_;
    std::string path_;
    Pending current_;
    std::size_t currentBytes_ = 0;
    std::optional<FileError> failure_;
    std::vector<Pending> pending_;
    std::size_t pendingBytes_ = 0;
};

} // namespace korvalin
