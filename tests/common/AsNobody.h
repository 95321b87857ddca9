// Running a piece of a test as the user nobody. Root may do what a user may not, so a test of
// refused access that runs as root gives up its privileges in a child process first.
#pragma once

#include <QByteArray>

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvalin::test {

constexpr uid_t kNobody = 65534;

// In a child process: exchanges root's privileges for nobody's. True when none are left (or
// there were none to give up).
inline bool becomeNobody() {
    return ::getuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// How a child ended: its exit code, or 128 plus the signal that ended it.
inline int exitCodeOf(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a child process as nobody and returns its exit code (128 plus the signal
// that ended it; 100 when the child could not become nobody).
inline int runAsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(becomeNobody() ? body() : 100);
    return exitCodeOf(child);
}

// What a child reported: its exit code and what it wrote.
struct ChildReport {
    int code = -1;
    QByteArray output;
};

// Runs `body` as runAsNobody does; what it puts into its argument comes back through a pipe,
// since the child cannot report through gtest (101: the report was not written).
inline ChildReport runAsNobodyReporting(const std::function<int(QByteArray&)>& body) {
    ChildReport report;
    int fds[2];
    if (::pipe(fds) != 0)
        return report;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (!becomeNobody())
            ::_exit(100);
        QByteArray output;
        const int code = body(output);
        const bool written = ::write(fds[1], output.constData(), output.size()) == output.size();
        ::_exit(written ? code : 101);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return report;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.output.append(buffer, n);
    ::close(fds[0]);
    report.code = exitCodeOf(child);
    return report;
}

} // namespace korvalin::test
