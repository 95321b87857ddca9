// read(2), pread(2), write(2) and close(2) on one descriptor going wrong as a test wants. The test
// program's own definitions stand before the C library's, so the code under test calls them.
#pragma once

namespace korvalin::test {

struct Faults {
    int interruptions = 0;    // calls that a signal interrupts (EINTR) before a byte moves
    bool byteAtATime = false; // each call then moves at most one byte
    int error = 0;            // after the interruptions, every call fails with this error; close
                              // still closes, as it does when it reports an earlier write's error
};

// While one lives, the calls on `fd` go wrong as `faults` says. One at a time.
class FaultyCalls {
public:
    FaultyCalls(int fd, Faults faults);
    ~FaultyCalls();
    FaultyCalls(const FaultyCalls&) = delete;
    FaultyCalls& operator=(const FaultyCalls&) = delete;
};

} // namespace korvalin::test
