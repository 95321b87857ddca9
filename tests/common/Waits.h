// Waits for what the event loop does later: an animated click's end, work queued for the loop.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace korvalin::test {

// The window's button that is held down, if any: an access key clicks its button animated, down
// at once and clicked when it comes up.
inline QAbstractButton* buttonHeldDown(const QWidget* window) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isDown())
            return button;
    }
    return nullptr;
}

// Waits for the animated click that a key began on one of the window's buttons to end with the
// button's clicked signal; false when no click began or none ended.
inline bool animatedClickEnded(const QWidget* window, int timeoutMs = 5000) {
    QAbstractButton* button = buttonHeldDown(window);
    if (!button)
        return false;
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    return clicked.wait(timeoutMs);
}

// Waits until the work queued so far for the event loop (posted calls, zero timers) has run: a
// zero timer started now comes after them.
inline bool queuedWorkDone(int timeoutMs = 5000) {
    const auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [done] { *done = true; });
    return QTest::qWaitFor([done] { return *done; }, timeoutMs);
}

} // namespace korvalin::test
