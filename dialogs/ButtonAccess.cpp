/*
 * Makes buttons easier to use from the keyboard and a screen reader. An event filter parented to
 * the button, and so destroyed with it, turns an unmodified Return or keypad Enter on an enabled
 * button into a click. The caption cleaner strips access-key ampersands and collapses blanks so
 * that the accessible name reads naturally.
 */
#include "ButtonAccess.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace korvalin {

namespace {

class ReturnPresses : public QObject {
public:
    explicit ReturnPresses(QAbstractButton& button) : QObject(&button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &button_ && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter on the keypad carries the keypad modifier; Ctrl+Return and the like are
            // left to shortcuts.
            if (returnKey && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                button_.isEnabled()) {
                // An auto-repeated press is consumed without a click, so holding Return clicks
                // only once.
                if (!key->isAutoRepeat())
                    button_.click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton& button_;
};

} // namespace

void pressWithReturn(QAbstractButton& button) {
    button.installEventFilter(new ReturnPresses(button));
}

QString withoutAccessKeys(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // A lone '&' is dropped and a doubled one keeps a single '&'. For example, "Save &&
            // &Exit" becomes "Save & Exit", and a trailing '&' disappears.
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                text += caption[++i];
            continue;
        }
        text += caption[i];
    }
    // simplified trims the ends and turns every inner run of whitespace into one space.
    return text.simplified();
}

void nameAfterCaption(QAbstractButton& button) {
    button.setAccessibleName(withoutAccessKeys(button.text()));
}

} // namespace korvalin
