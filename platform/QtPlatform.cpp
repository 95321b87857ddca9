#include "QtPlatform.h"

#include "DesktopEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace korvalin {

namespace {

// A modal message box; with `checked`, a check box captioned `checkBox` below the text, whose
// state it tells there.
MessageAnswer showMessage(const QString& text, const QString& caption, MessageButtons buttons,
                          MessageIcon icon, const QString& checkBox = QString(),
                          bool* checked = nullptr) {
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Critical,
                                              QMessageBox::Question, QMessageBox::Warning,
                                              QMessageBox::Information};
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icons[static_cast<int>(icon)], caption, shown, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (checked)
        box.setCheckBox(new QCheckBox(checkBox)); // the box owns it
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    const int answer = box.exec();
    if (checked)
        *checked = box.checkBox()->isChecked();
    switch (answer) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default: // closed without a button
        return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    }
}

} // namespace

MessageAnswer QtPlatform::messageBox(const QString& text, const QString& caption,
                                     MessageButtons buttons, MessageIcon icon) {
    return showMessage(text, caption, buttons, icon);
}

CheckedAnswer QtPlatform::messageBoxWithCheck(const QString& text, const QString& caption,
                                              MessageButtons buttons, MessageIcon icon,
                                              const QString& checkBox) {
    CheckedAnswer answer;
    answer.answer = showMessage(text, caption, buttons, icon, checkBox, &answer.checked);
    return answer;
}

// Desktop browsers take no window state from the caller, so the show command has no effect. Qt
// reports whether a handler (xdg-open, the portal) could be started.
bool QtPlatform::shellOpen(const QString& target, ShowCommand /*show*/) {
    QUrl url;
    if (QFileInfo::exists(target))
        url = QUrl::fromLocalFile(target);
    else if (target.contains(QStringLiteral("://")) || target.startsWith(QStringLiteral("mailto:")))
        url = QUrl(target);
    else
        url = QUrl(QStringLiteral("https://") + target); // a bare web host
    return QDesktopServices::openUrl(url);
}

void QtPlatform::shellEdit(const QString& path) {
    startTextEditor(path);
}

bool QtPlatform::startTextEditor(const QString& path) {
    const std::optional<Command> command = textEditorCommand(path, DesktopDirs::fromEnvironment());
    return command && QProcess::startDetached(command->program, command->arguments);
}

// Qt's static dialogs are the desktop's own where the platform theme offers them (a portal, GTK,
// KDE), and Qt's otherwise.
QStringList QtPlatform::chooseFiles(const QString& caption, const QString& folder) {
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), caption, folder);
}

QString QtPlatform::chooseFolder(const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, folder);
}

void QtPlatform::endProgram() {
    // QCoreApplication::exit() only tells the event loop to stop: a fill or a run that
    // yields with processEvents() would go on to its end. Files are written atomically and
    // the log line by line, so nothing is left half done.
    std::fflush(nullptr);
    std::_Exit(0);
}

QSize QtPlatform::screenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

QSizeF QtPlatform::logicalDpi() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY())
                  : QSizeF(96, 96);
}

} // namespace korvalin
