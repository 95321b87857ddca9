#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace korvalin {

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageAnswer { Ok, Cancel, Yes, No };
// The answer to a message box with a check box: the button, and whether the box was ticked.
struct CheckedAnswer {
    MessageAnswer answer = MessageAnswer::Ok;
    bool checked = false;
};
// How the application that opens a document shows its window.
enum class ShowCommand { Normal = 1, Maximized = 3 };

// What the operating system does for the window. The window gets one in its constructor;
// tests pass a FakePlatform.
class Platform {
public:
    virtual ~Platform() = default;

    // A modal message box. Line breaks in the text are lone carriage returns.
    virtual MessageAnswer messageBox(const QString& text, const QString& caption,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // The same with a check box captioned `checkBox` below the text, unticked at first.
    virtual CheckedAnswer messageBoxWithCheck(const QString& text, const QString& caption,
                                              MessageButtons buttons, MessageIcon icon,
                                              const QString& checkBox) = 0;
    // Opens a document or web address with the desktop's default application; false when no
    // application could be started for it.
    virtual bool shellOpen(const QString& target, ShowCommand show) = 0;
    // Opens a file for editing; the outcome is not reported.
    virtual void shellEdit(const QString& path) = 0;
    // Starts the text editor on a path; true when it started.
    virtual bool startTextEditor(const QString& path) = 0;
    // The desktop's dialog for opening files, several at once, starting in `folder`; nothing
    // when the user cancelled.
    virtual QStringList chooseFiles(const QString& caption, const QString& folder) = 0;
    // The desktop's dialog for choosing a folder; empty when the user cancelled.
    virtual QString chooseFolder(const QString& caption, const QString& folder) = 0;
    // Ends the program at once, without closing any window first and without returning
    // (the fake returns, so tests can check what a caller does around it).
    virtual void endProgram() = 0;
    // The primary screen's size in pixels, and its logical dots per inch (x, y).
    virtual QSize screenSize() const = 0;
    virtual QSizeF logicalDpi() const = 0;
};

} // namespace korvalin
