#pragma once

#include "filelist/DropIntake.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;

namespace korvalin {

class Platform;

// The file count as the status bar shows it.
QString fileCountText(int count);

// How a fill shows itself in the window: the progress bar, the status text and the file count,
// its messages and the hourglass pointer. The texts and the count are shown when the window can
// be seen, at most every kInterval: setting the labels once per added file, or laying them out
// and painting them at every yield, would cost more than the rest of the fill.
class FillStatus : public DropObserver {
public:
    // Milliseconds on a clock that never goes back; tests drive their own.
    using Clock = std::function<qint64()>;
    static qint64 monotonicMilliseconds();

    // `ending` tells whether the program is ending, so that the fill stops at its next yield.
    FillStatus(QProgressBar& bar, QLabel& countPanel, QLabel& statusPanel, Platform& platform,
               std::function<bool()> ending, Clock now = &FillStatus::monotonicMilliseconds);
    ~FillStatus() override;

    // Before a fill: its first yield shows the first texts.
    void begin();
    // After a fill, also one that a yield stopped: the last texts shown, the pointer back.
    void end();

    void setProgressRange(int minimum, int maximum) override;
    void setProgressValue(int value) override;
    void setStatusText(const QString& text) override { pendingStatus_ = text; }
    void showFileCount(int count) override { pendingCount_ = count; }
    void showMessage(const QString& text, DropMessage kind) override;
    void setBusyPointer(bool busy) override;
    bool yield() override;

    static constexpr qint64 kInterval = 40; // milliseconds

private:
    void showPending();

    QProgressBar& bar_;
    QLabel& countPanel_;
    QLabel& statusPanel_;
    Platform& platform_;
    std::function<bool()> ending_;
    Clock now_;
    bool busyPointer_ = false;
    std::optional<QString> pendingStatus_;
    std::optional<int> pendingCount_;
    std::optional<qint64> shownAt_;
};

} // namespace korvalin
