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
    };

    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    void shellOpen(const QString& target) override { opened.push_back(target); }
    void shellEdit(const QString& path) override { edited.push_back(path); }
    bool startTextEditor(const QString& path) override;
    void endProgram() override { ++endRequests; }

    // Answers for the next message boxes, in order; without one, the first button's answer.
    std::deque<MessageAnswer> answers;
    // Whether startTextEditor reports a started editor.
    bool editorStarts = true;

    QList<Message> messages;
    QStringList opened;
    QStringList edited;
    QStringList editorStarted;
    int endRequests = 0;
};

} // namespace korvalin
