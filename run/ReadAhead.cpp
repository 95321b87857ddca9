#include "ReadAhead.h"

#include "ListedFile.h"

#include <algorithm>
#include <csignal>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace korvalin {

std::size_t ReadAhead::defaultDepth() {
    // A run's batch takes an eighth of the limit; a thirty-second is left for this.
    struct rlimit open {};
    if (::getrlimit(RLIMIT_NOFILE, &open) != 0)
        return 0;
    if (open.rlim_cur == RLIM_INFINITY)
        return 8;
    return std::min<std::size_t>(open.rlim_cur / 32, 8);
}

ReadAhead::ReadAhead(std::size_t depth, std::size_t largest)
    : depth_(depth), largest_(largest), wakeAt_(std::clamp<std::size_t>(depth / 2, 1, 4)) {}

ReadAhead::~ReadAhead() {
    finish();
}

std::size_t ReadAhead::waiting() const {
    const std::lock_guard lock(mutex_);
    return slots_.size();
}

void ReadAhead::ask(int row, const ListedFile& file) {
    if (depth_ == 0)
        return;
    auto slot = std::make_unique<Slot>();
    slot->row = row;
    slot->nativePath = file.nativePath;
    slot->identity = file.identity;
    bool wake;
    {
        const std::lock_guard lock(mutex_);
        slots_.push_back(std::move(slot));
        wake = ++unstarted_ >= wakeAt_;
    }
    if (!thread_.joinable()) {
        stopping_ = false;
        // Signals stay with the walk's thread, whose run settles when one comes.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            thread_ = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            // No thread: every file is read at its turn.
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (wake)
        asked_.notify_one();
}

void ReadAhead::turn(int row) {
    std::unique_lock lock(mutex_);
    while (!slots_.empty() && slots_.front()->row > row) {
        // One the thread is at is let go once it is done with it.
        ready_.wait(lock, [&] { return !slots_.front()->started || slots_.front()->done; });
        if (!slots_.front()->started)
            --unstarted_;
        release(*slots_.front());
        slots_.pop_front();
    }
}

std::optional<ReadyFile> ReadAhead::take(const ListedFile& file) {
    std::unique_lock lock(mutex_);
    if (slots_.empty())
        return std::nullopt;
    Slot& slot = *slots_.front();
    if (slot.nativePath != file.nativePath || slot.identity != file.identity)
        return std::nullopt;
    if (!slot.started) {
        // Not begun yet: read at the turn instead of waiting for it.
        --unstarted_;
        release(slot);
        slots_.pop_front();
        return std::nullopt;
    }
    // While the thread reads this one, the walk reads the next ones itself rather than wait.
    while (!slot.done) {
        Slot* next = firstUnstarted();
        if (next == nullptr)
            break;
        readHere(*next, lock, walkFolders_);
    }
    ready_.wait(lock, [&] { return slot.done; });
    if (!slot.ready.fd.valid())
        return std::nullopt;
    ReadyFile taken = std::move(slot.ready);
    slot.ready = ReadyFile{};
    return taken;
}

void ReadAhead::settle() {
    std::unique_lock lock(mutex_);
    // Every file asked for is read now, however few.
    wakeAt_ = 1;
    if (unstarted_ > 0)
        asked_.notify_one();
    ready_.wait(lock, [&] {
        return !thread_.joinable() || std::all_of(slots_.begin(), slots_.end(),
                                                  [](const auto& slot) { return slot->done; });
    });
}

void ReadAhead::finish() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_all();
    if (thread_.joinable())
        thread_.join();
    const std::lock_guard lock(mutex_);
    for (auto& slot : slots_)
        release(*slot);
    slots_.clear();
    unstarted_ = 0;
}

void ReadAhead::release(Slot& slot) {
    slot.ready = ReadyFile{};
    if (slot.buffer)
        spare_.push_back(std::move(slot.buffer));
}

ReadAhead::Slot* ReadAhead::firstUnstarted() {
    for (auto& slot : slots_) {
        if (!slot->started)
            return slot.get();
    }
    return nullptr;
}

void ReadAhead::loop() {
    FolderCache folders;
    std::unique_lock lock(mutex_);
    bool awake = false;
    for (;;) {
        // Once woken, it reads on until none is left unstarted.
        if (!awake)
            asked_.wait(lock, [&] { return stopping_ || unstarted_ >= wakeAt_; });
        if (stopping_)
            return;
        Slot* next = firstUnstarted();
        awake = next != nullptr;
        if (!awake)
            continue;
        readHere(*next, lock, folders);
    }
}

void ReadAhead::readHere(Slot& slot, std::unique_lock<std::mutex>& lock, FolderCache& folders) {
    slot.started = true;
    --unstarted_;
    if (!spare_.empty()) {
        slot.buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    try {
        read(slot, folders);
    } catch (const std::bad_alloc&) {
        // Out of memory here: the file is read at its turn, which says so if it must.
        slot.ready = ReadyFile{};
    }
    lock.lock();
    slot.done = true;
    ready_.notify_all();
}

// Runs without the mutex: only the thread that started a slot touches it until it is done.
void ReadAhead::read(Slot& slot, FolderCache& folders) {
    ReadyFile& ready = slot.ready;
    if (openPinnedFile(slot.nativePath, slot.identity, ready.pinned, &folders, ready.fd))
        return; // its turn tells why
    const int fd = ready.fd.get();
    const auto size = static_cast<std::size_t>(ready.pinned.info.st_size);
    if (size > largest_)
        return; // read through the window at its turn
    if (!slot.buffer) {
        try {
            slot.buffer = std::make_unique_for_overwrite<char[]>(largest_);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    if (readFully(fd, slot.buffer.get(), size, 0) != static_cast<ssize_t>(size))
        return; // cut short or unreadable: its turn reads it and tells
    ready.whole = true;
    ready.bytes = std::string_view(slot.buffer.get(), size);
}

} // namespace korvalin
