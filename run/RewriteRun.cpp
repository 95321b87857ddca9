#include "RewriteRun.h"

#include "Termination.h"

namespace korvalin {

QString withCrLf(const QString& typed) {
    QString text = typed;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void RewriteRun::start(const TerminationGuard& termination) {
    termination_ = &termination;
    done_ = 0;
    failed_ = 0;
    stopped_ = false;
    finishSoon_ = false;
}

bool RewriteRun::endingEarly() const {
    return finishSoon_ || (termination_ && termination_->caught());
}

RunDecision RewriteRun::fileDone(const QString& path, bool pending,
                                 const std::optional<FileError>& error) {
    if (pending)
        pendingPaths_.push_back(path);
    if (error) {
        // The files before it are logged first, so that the log keeps the order of the list.
        if (commitPending() == RunDecision::Stop)
            return RunDecision::Stop;
        return reportFailure(path, *error);
    }
    return writer_.batchFull() ? commitPending() : RunDecision::GoOn;
}

void RewriteRun::logInOrder(const QString& line) {
    commitPending();
    log_.WriteLog(line);
}

void RewriteRun::countAsDone(const QString& path) {
    commitPending();
    ++done_;
    log_.WriteLog(QString::number(done_) + QStringLiteral(": ") + path);
    filePutInPlace(done_, path);
}

RunEnd RewriteRun::settle(WalkEnd walked) {
    RunEnd end = walked == WalkEnd::Stopped ? RunEnd::Stopped : RunEnd::Completed;
    if (endingEarly()) {
        // Settled, not thrown away: what is done stays done, and the log says so.
        end = RunEnd::Terminated;
        stopped_ = true;
    } else if (walked == WalkEnd::Ended) {
        abandon();
        termination_ = nullptr;
        return RunEnd::Ended;
    }
    if (commitPending() == RunDecision::Stop && end == RunEnd::Completed)
        end = RunEnd::Stopped;
    termination_ = nullptr;
    return end;
}

RunDecision RewriteRun::reportFailure(const QString& path, const FileError& error) {
    ++failed_;
    log_.WriteLog(QStringLiteral("Fehler bei Datei ") + path + QStringLiteral(": ") +
                  QString::fromStdString(error.text()));
    if (stopped_)
        return RunDecision::Stop;
    if (askAfterFailure(path, error) == RunDecision::Stop)
        stopped_ = true;
    return stopped_ ? RunDecision::Stop : RunDecision::GoOn;
}

RunDecision RewriteRun::commitPending() {
    if (writer_.pendingFiles() == 0)
        return RunDecision::GoOn;
    RunDecision decision = RunDecision::GoOn;
    writer_.commit([&](std::size_t index, const std::optional<FileError>& error) {
        const QString& path = pendingPaths_[index];
        if (error) {
            // Every file the commit reports is logged, also after a stop.
            if (reportFailure(path, *error) == RunDecision::Stop)
                decision = RunDecision::Stop;
            return decision == RunDecision::GoOn;
        }
        ++done_;
        log_.WriteLog(QString::number(done_) + QStringLiteral(": ") + path);
        filePutInPlace(done_, path);
        return true;
    });
    pendingPaths_.clear();
    return decision;
}

void RewriteRun::abandon() {
    writer_.abandon();
    pendingPaths_.clear();
}

} // namespace korvalin
