#pragma once

// A piece of work in a child process with few open files allowed (so that a run or an undo
// commits small batches all along), telling the parent of each step through a pipe, so that
// the parent can end it at a moment that follows its progress.
#include "common/AsNobody.h"

#include <functional>

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace korvalin::test {

class SteppingChild {
public:
    // `work` runs in the child with the pipe's write end and gives the child's exit code.
    explicit SteppingChild(const std::function<int(int progress)>& work) {
        int progress[2];
        if (::pipe(progress) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(progress[0]);
            const struct rlimit few = {40, 40};
            ::setrlimit(RLIMIT_NOFILE, &few);
            ::_exit(work(progress[1]));
        }
        ::close(progress[1]);
        steps_ = progress[0];
    }
    ~SteppingChild() {
        if (steps_ >= 0)
            ::close(steps_);
    }
    SteppingChild(const SteppingChild&) = delete;
    SteppingChild& operator=(const SteppingChild&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until the child has told of `count` steps, or has ended.
    void awaitSteps(int count) {
        char step;
        for (int i = 0; i < count && ::read(steps_, &step, 1) == 1; ++i) {
        }
    }
    // Sends `signal` and gives the child's exit code, 128 + the signal when it ended by one.
    int end(int signal) {
        ::kill(pid_, signal);
        return exitCodeOf(pid_);
    }

private:
    pid_t pid_ = -1;
    int steps_ = -1;
};

// One step told to the parent; false when it no longer listens.
inline bool tellStep(int progress) {
    const char step = '.';
    return ::write(progress, &step, 1) == 1;
}

} // namespace korvalin::test
