#pragma once

#include "Platform.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace korvalin {

// Records every call and gives scripted answers; for tests.
class FakePlatform : public Platform {
public:
    struct Message {
        QString text;
        QString caption;
        MessageButtons buttons;
        MessageIcon icon;
        QString checkBox; // the check box's caption; empty for a box without one
    };
    struct FileDialog {
        QString caption;
        QString folder; // where it started
        bool forFolder;
    };

    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    CheckedAnswer messageBoxWithCheck(const QString& text, const QString& caption,
                                      MessageButtons buttons, MessageIcon icon,
                                      const QString& checkBox) override;
    bool shellOpen(const QString& target, ShowCommand show) override {
        opened.push_back(target);
        openedWith.push_back(show);
        return opens;
    }
    void shellEdit(const QString& path) override { edited.push_back(path); }
    bool startTextEditor(const QString& path) override;
    QStringList chooseFiles(const QString& caption, const QString& folder) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    void endProgram() override { ++endRequests; }
    QSize screenSize() const override { return screen; }
    QSizeF logicalDpi() const override { return dpi; }

    // Answers for the next message boxes, in order; without one, the first button's answer.
    std::deque<MessageAnswer> answers;
    // Whether the user ticks the check box of the next message boxes that have one, in order;
    // without one, it stays unticked.
    std::deque<bool> ticks;
    // Whether startTextEditor reports a started editor.
    bool editorStarts = true;
    // Whether shellOpen finds an application for what it opens.
    bool opens = true;
    // What the next file dialogs answer, in order; without one, the user cancels.
    std::deque<QStringList> nextFiles;
    std::deque<QString> nextFolders;

    QList<Message> messages;
    QList<FileDialog> fileDialogs;
    // The screen the program sees.
    QSize screen{1024, 768};
    QSizeF dpi{96, 96};

    QStringList opened;
    QList<ShowCommand> openedWith;
    QStringList edited;
    QStringList editorStarted;
    int endRequests = 0;
};

} // namespace korvalin
