#pragma once

#include "disk/FileReader.h"
#include "disk/PinnedFile.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace korvalin {

struct ListedFile;

// Finds, opens and reads the next few files of a walk on a thread of its own while the walk
// works on the file at hand: on a list of small pages most of a run's time goes to opening and
// reading them, and a second processor can do that meanwhile.
//
// It only reads. A file it cannot open, or one that changed while it was read, is left to its
// turn, which opens it as if nobody had looked ahead, with the same errors. What it opened is
// checked at the turn as every file is: a file changed since is never replaced. It holds the
// file at hand and at most `depth` more open, and only pages that fit one window in memory.
class ReadAhead {
public:
    // `depth` 0 reads nothing ahead.
    explicit ReadAhead(std::size_t depth = defaultDepth(), std::size_t largest = 256 * 1024);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // As many files ahead as the open-file limit leaves room for beside a run's batch.
    static std::size_t defaultDepth();

    std::size_t depth() const { return depth_; }
    // The files asked for and not yet past their turn.
    std::size_t waiting() const;

    // Asks for the file of the entry at `row` to be opened and read; rows come from the last
    // to the first, as a walk takes them.
    void ask(int row, const ListedFile& file);
    // The walk has come to `row`: files asked for rows after it are dropped.
    void turn(int row);
    // The file of the row whose turn it is, when it was asked for as `file` and could be opened;
    // its handle is then the caller's, and its bytes stay valid until the next turn.
    std::optional<ReadyFile> take(const ListedFile& file);
    // Waits until every file asked for has been looked at: for a caller that wants them in hand
    // before their turns come.
    void settle();
    // Drops everything and lets the thread go.
    void finish();

private:
    struct Slot {
        int row = 0;
        std::string nativePath;
        FileIdentity identity;
        bool started = false;
        bool done = false;
        std::unique_ptr<char[]> buffer;
        ReadyFile ready;
    };

    void loop();
    void read(Slot& slot, FolderCache& folders);
    // Starts `slot`, reads it without the mutex and marks it done; on the thread or the walk.
    void readHere(Slot& slot, std::unique_lock<std::mutex>& lock, FolderCache& folders);
    void release(Slot& slot); // mutex held
    Slot* firstUnstarted();   // mutex held

    const std::size_t depth_;
    const std::size_t largest_;
    mutable std::mutex mutex_;
    std::condition_variable asked_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<Slot>> slots_; // by row, from the last
    std::vector<std::unique_ptr<char[]>> spare_;
    bool stopping_ = false;
    // The thread is woken when this many files wait for it, not for each: a wake-up costs two
    // switches between the threads, more than reading a small page. A file that the walk reaches
    // before the thread is read at its turn.
    std::size_t wakeAt_ = 1;
    std::size_t unstarted_ = 0;
    FolderCache walkFolders_; // the walk's own, for the files it reads while the thread is busy
    std::thread thread_;
};

} // namespace korvalin
