#pragma once

namespace korvalin {

// Catches SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, Ctrl+C) while it lives, so that a
// run can stop after the file at hand, settle what it has pending and write its log instead of
// dying in the middle. When it goes, the signals are handled as before, and a signal it caught
// is raised again: the program ends as that signal would have ended it. A signal that was
// ignored stays ignored.
class TerminationGuard {
public:
    TerminationGuard();
    ~TerminationGuard();
    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;

    // Whether one of the signals came.
    bool caught() const;
};

} // namespace korvalin
