// Other programs run by a test: found on the PATH, started with an argument list, waited for.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace korvalin::test {

struct ToolOutcome {
    bool finished = false;
    int exitCode = -1; // -1 when it crashed or did not finish
    QString output;    // standard output and error together
};

inline ToolOutcome
runTool(const QString& program, const QStringList& arguments, int timeoutMs,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolOutcome outcome;
    outcome.finished = process.waitForFinished(timeoutMs);
    if (!outcome.finished)
        process.kill();
    outcome.exitCode =
        outcome.finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = QString::fromUtf8(process.readAll());
    return outcome;
}

inline bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

} // namespace korvalin::test
