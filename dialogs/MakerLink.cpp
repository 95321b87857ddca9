/*
 * Turns a picture label into a link that calls the given function when a left click is released
 * inside it, or when Return, Enter or Space is pressed while it has the focus. It also draws a
 * plain box while the label is focused. The filter is parented to the label, so it lives and dies
 * with the label.
 */
#include "MakerLink.h"

#include "resources/Pictures.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <utility>

namespace korvalin {

namespace {

// The label's mouse and keys, and the frame that shows the focus: a label paints none.
class LinkActivation : public QObject {
public:
    LinkActivation(QLabel& label, std::function<void()> open)
        : QObject(&label), label_(label), open_(std::move(open)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a release inside the label's rectangle counts, so pressing and dragging off the
            // label cancels the click. The release still passes on to the label.
            if (mouse->button() == Qt::LeftButton &&
                label_.rect().contains(mouse->position().toPoint()))
                open_();
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad modifier alone is allowed so that keypad Enter works. Handled keys are
            // consumed, while other keys and all focus events pass on.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                    key->key() == Qt::Key_Space) {
                    open_();
                    return true;
                }
            }
            break;
        }
        case QEvent::FocusIn:
            label_.setFrameStyle(QFrame::Box | QFrame::Plain);
            break;
        case QEvent::FocusOut:
            label_.setFrameStyle(QFrame::NoFrame);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel& label_;
    std::function<void()> open_;
};

} // namespace

void showAsMakerLink(QLabel& label, const QPixmap& picture, std::function<void()> open) {
    label.setPixmap(picture);
    label.setScaledContents(true);
    label.setCursor(makerLinkCursor());
    label.setAccessibleName(QStringLiteral("Tervanox Software"));
    label.setToolTip(QStringLiteral(
        "Klicken Sie hier, um noch mehr interessante Tervanox-Programme kennenzulernen ..."));
    // StrongFocus lets both Tab and a click focus the label, which the key handling and focus
    // frame depend on.
    label.setFocusPolicy(Qt::StrongFocus);
    label.installEventFilter(new LinkActivation(label, std::move(open)));
}

} // namespace korvalin
