// korvalin-bench from outside, as a script that drives the window runs it. The test program
// names it in KORVALIN_BENCH.
#pragma once

#include <QProcess>
#include <QStringList>

namespace korvalin::test {

// How korvalin-bench ended, and what it printed, a line an element.
struct BenchResult {
    int exitCode = -1; // -1: it crashed or did not end in time
    QStringList lines;
};

inline BenchResult runBench(const QStringList& arguments, int timeoutMs) {
    QProcess process;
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
