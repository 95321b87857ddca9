// korvalin-bench from outside, as a script that drives the window runs it. The test program
// names it in KORVALIN_BENCH.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace korvalin::test {

// How korvalin-bench ended, and what it printed, a line an element.
struct BenchResult {
    int exitCode = -1; // -1: it crashed or did not end in time
    QStringList lines;
};

// The user's data folder (the runs' journals) is `dataHome`, or one of its own for this call:
// never the real user's.
inline BenchResult runBench(const QStringList& arguments, int timeoutMs,
                            const QString& dataHome = QString()) {
    const QTemporaryDir ownData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       dataHome.isEmpty() ? ownData.path() : dataHome);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVALIN_BENCH), arguments);
    BenchResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return result;
}

} // namespace korvalin::test
