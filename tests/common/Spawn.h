// A program started from a test without a shell: arguments as bytes (names that are not UTF-8
// too), the test's environment with a few variables set, what it prints caught, and how it
// ended, by an exit code or a signal.
#pragma once

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvalin::test {

struct Spawned {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it
    QByteArray out, err;
};

// A started program; standard input is /dev/null.
class Child {
public:
    // Starts `program` with `arguments`, the environment plus `settings` ("NAME=value", each
    // replacing a variable of that name), standard output and error to the descriptors given.
    Child(const QByteArray& program, const QList<QByteArray>& arguments,
          const QList<QByteArray>& settings, int out, int err) {
        std::vector<QByteArray> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> variables(settings.begin(), settings.end());
        for (char** variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            bool replaced = false;
            for (const QByteArray& setting : settings)
                replaced = replaced || entry.startsWith(setting.left(setting.indexOf('=') + 1));
            if (!replaced)
                variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (QByteArray& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        if (::posix_spawn(&pid_, program.constData(), &actions, nullptr, argv.data(),
                          envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0)
            wait();
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits for its end: fills in the exit code or the signal.
    void wait(Spawned& result) {
        int status = 0;
        while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

private:
    void wait() {
        Spawned ignored;
        wait(ignored);
    }

    pid_t pid_ = -1;
};

// Everything a descriptor gives until its end.
inline QByteArray readAll(int fd) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

// Runs the program to its end and gives what it printed, through temporary files in `folder`
// (so that nothing it prints can block it).
inline Spawned spawn(const QByteArray& program, const QList<QByteArray>& arguments,
                     const QList<QByteArray>& settings, const QByteArray& folder) {
    Spawned result;
    const QByteArray outPath = folder + "/.spawned-out", errPath = folder + "/.spawned-err";
    const int out = ::open(outPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0 && err >= 0) {
        Child child(program, arguments, settings, out, err);
        if (child.started())
            child.wait(result);
        ::lseek(out, 0, SEEK_SET);
        ::lseek(err, 0, SEEK_SET);
        result.out = readAll(out);
        result.err = readAll(err);
    }
    for (const int fd : {out, err}) {
        if (fd >= 0)
            ::close(fd);
    }
    ::unlink(outPath.constData());
    ::unlink(errPath.constData());
    return result;
}

} // namespace korvalin::test
