/*
 * Catches SIGTERM, SIGHUP and SIGINT with a handler that only stores the signal's number in a
 * sig_atomic_t, which caught() reads. The constructor saves each earlier action. The destructor
 * restores the actions it replaced and then raises the stored signal again. This state lives at
 * file scope, not in the guard object.
 */
#include "Termination.h"

#include <csignal>
#include <iterator>

namespace korvalin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
volatile std::sig_atomic_t caughtSignal = 0;
struct sigaction previous[std::size(kSignals)];
bool installed[std::size(kSignals)];

void onSignal(int number) {
    caughtSignal = number;
}

} // namespace

TerminationGuard::TerminationGuard() {
    // Clears a signal left over from an earlier guard, so it does not count for this one.
    caughtSignal = 0;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    // With SA_RESTART, a system call interrupted by the signal resumes instead of failing with
    // EINTR. The run then notices the signal only at its next check.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        installed[i] = false;
        // Asks for the current action first. A signal whose query fails, or that is ignored, is
        // not taken over, and `installed` marks only the replacements that succeeded. The
        // destructor restores exactly those.
        if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0 ||
            previous[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationGuard::~TerminationGuard() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed[i])
            ::sigaction(kSignals[i], &previous[i], nullptr);
    }
    // Raised only after the earlier actions are back, so the earlier action applies to it.
    if (const int number = caughtSignal) {
        caughtSignal = 0;
        std::raise(number);
    }
}

bool TerminationGuard::caught() const {
    return caughtSignal != 0;
}

} // namespace korvalin
