// The disk calls of the commit protocol and the journal, recorded in order with the file each was
// made for, and passed on to the system's: a test sees what was made durable before what, and
// can change the disk at the very moment before a swap.
#pragma once

#include "disk/DiskCalls.h"
#include "disk/FileIdentity.h"

#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace korvalin::test {

class RecordingDiskCalls : public DiskCalls {
public:
    enum class Kind {
        Data,      // fdatasync of a file
        WriteBack, // its data written and waited for (sync_file_range)
        Folder,    // fsync of a folder
        Swapped,   // a name now leads to `file`, put in by an exchange or a rename
    };
    struct Call {
        Kind kind;
        FileIdentity file; // the file synced, or the folder, or the file that took the name
        std::string name;  // the name, for a swap
    };

    std::vector<Call> calls;
    // Forces the way a batch is made durable, whatever the file system.
    std::optional<bool> keepsOrderAnswer;
    // Called right before each exchange of `name` in `folder`: the last moment after the check.
    std::function<void(int folder, const char* name)> beforeExchange;

    int syncData(int fd) override {
        record(Kind::Data, fd);
        return DiskCalls::syncData(fd);
    }
    int writeBack(int fd) override {
        record(Kind::WriteBack, fd);
        return DiskCalls::writeBack(fd);
    }
    int syncFolder(int fd) override {
        record(Kind::Folder, fd);
        return DiskCalls::syncFolder(fd);
    }
    int exchange(int folder, const char* first, const char* second) override {
        if (beforeExchange)
            beforeExchange(folder, second);
        const int done = DiskCalls::exchange(folder, first, second);
        if (done == 0)
            swapped(folder, second);
        return done;
    }
    int rename(int folder, const char* from, const char* to) override {
        const int done = DiskCalls::rename(folder, from, to);
        if (done == 0)
            swapped(folder, to);
        return done;
    }
    bool keepsOrder(int fd) override {
        return keepsOrderAnswer ? *keepsOrderAnswer : DiskCalls::keepsOrder(fd);
    }

    // The place of the first call of `kind` for `file`, or -1.
    int first(Kind kind, const FileIdentity& file) const {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].kind == kind && calls[i].file == file)
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    void record(Kind kind, int fd) {
        struct stat info {};
        if (::fstat(fd, &info) == 0)
            calls.push_back({kind, identityOf(info), {}});
    }
    void swapped(int folder, const char* name) {
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            calls.push_back({Kind::Swapped, identityOf(info), name});
    }
};

} // namespace korvalin::test
