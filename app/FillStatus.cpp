/*
 * Presents a fill's progress in the window's widgets. Status text and file count are only stored
 * when reported, and reach the labels in showPending. yield calls showPending at most once per
 * kInterval, while end and showMessage call it every time. yield also runs the event loop and
 * reports whether the fill may go on. The busy pointer follows a flag, so each override cursor set
 * is restored once, also on destruction.
 */
#include "FillStatus.h"

#include "platform/Platform.h"
#include "support/ProgramIdentity.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <chrono>
#include <utility>

namespace korvalin {

QString fileCountText(int count) {
    return QString::number(count) + QStringLiteral(" Dateien");
}

qint64 FillStatus::monotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

FillStatus::FillStatus(QProgressBar& bar, QLabel& countPanel, QLabel& statusPanel,
                       Platform& platform, std::function<bool()> ending, Clock now)
    : bar_(bar), countPanel_(countPanel), statusPanel_(statusPanel), platform_(platform),
      ending_(std::move(ending)), now_(std::move(now)) {}

FillStatus::~FillStatus() {
    setBusyPointer(false);
}

void FillStatus::begin() {
    // With no time recorded, the next yield shows the pending texts at once.
    shownAt_.reset();
}

void FillStatus::end() {
    showPending();
    setBusyPointer(false);
}

void FillStatus::setProgressRange(int minimum, int maximum) {
    bar_.setRange(minimum, maximum);
}

void FillStatus::setProgressValue(int value) {
    bar_.setValue(value);
}

void FillStatus::showMessage(const QString& text, DropMessage kind) {
    // The latest texts reach the labels before the message box opens.
    showPending();
    // NoFiles messages get the information icon; all others get none.
    platform_.messageBox(text, ProgramTitle(), MessageButtons::Ok,
                         kind == DropMessage::NoFiles ? MessageIcon::Information
                                                      : MessageIcon::None);
}

void FillStatus::setBusyPointer(bool busy) {
    // QApplication keeps override cursors as a stack, so a repeated call with the same value must
    // neither push nor pop again.
    if (busy == busyPointer_)
        return;
    busyPointer_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void FillStatus::showPending() {
    if (pendingStatus_)
        statusPanel_.setText(*std::exchange(pendingStatus_, std::nullopt));
    if (pendingCount_)
        countPanel_.setText(fileCountText(*std::exchange(pendingCount_, std::nullopt)));
}

bool FillStatus::yield() {
    // Nobody reads more than a few status texts a second.
    const qint64 now = now_();
    // The test is strictly greater: with texts shown at 1000, a yield at 1040 waits and one at
    // 1041 shows.
    if (!shownAt_ || now - *shownAt_ > kInterval) {
        showPending();
        shownAt_ = now;
    }
    QCoreApplication::processEvents();
    // The fill goes on only while ending_ reports false.
    return !ending_();
}

} // namespace korvalin
