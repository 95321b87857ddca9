// A file size limit for this process: a write beyond it fails with EFBIG, as on a full disk,
// instead of ending the process with SIGXFSZ.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace korvalin::test {

class FileSizeLimit {
public:
    FileSizeLimit() = default;
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { lift(); }

    // False when the limit could not be set.
    bool set(rlim_t bytes) {
        if (set_ || ::getrlimit(RLIMIT_FSIZE, &before_) != 0)
            return false;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        set_ = true;
        struct rlimit limit = before_;
        limit.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit and the signal as they were.
    void lift() {
        if (!set_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
        set_ = false;
    }

private:
    struct rlimit before_ {};
    void (*previous_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace korvalin::test
