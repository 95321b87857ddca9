/*
 * Scripted Platform for tests: every call is appended to a public record, and answers come from
 * the front of the scripted queues, with a fixed default once a queue is empty.
 */
#include "FakePlatform.h"

#include <utility>

namespace korvalin {

MessageAnswer FakePlatform::messageBox(const QString& text, const QString& caption,
                                       MessageButtons buttons, MessageIcon icon) {
    messages.push_back({text, caption, buttons, icon});
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // With no scripted answer a Yes/No box answers Yes and every other box Ok, OkCancel included.
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

CheckedAnswer FakePlatform::messageBoxWithCheck(const QString& text, const QString& caption,
                                                MessageButtons buttons, MessageIcon icon,
                                                const QString& checkBox) {
    // Goes through messageBox so the box is recorded and its answer comes from the same queue; the
    // check box caption is then added to that record. ticks is consumed only by boxes with a check
    // box.
    CheckedAnswer answer{messageBox(text, caption, buttons, icon), false};
    messages.back().checkBox = checkBox;
    if (!ticks.empty()) {
        answer.checked = ticks.front();
        ticks.pop_front();
    }
    return answer;
}

bool FakePlatform::startTextEditor(const QString& path) {
    // The path is recorded whether or not editorStarts reports success.
    editorStarted.push_back(path);
    return editorStarts;
}

QStringList FakePlatform::chooseFiles(const QString& caption, const QString& folder) {
    // File and folder dialogs share the fileDialogs record but take their answers from separate
    // queues.
    fileDialogs.push_back({caption, folder, false});
    if (nextFiles.empty())
        return {};
    QStringList chosen = std::move(nextFiles.front());
    nextFiles.pop_front();
    return chosen;
}

QString FakePlatform::chooseFolder(const QString& caption, const QString& folder) {
    fileDialogs.push_back({caption, folder, true});
    if (nextFolders.empty())
        return {};
    QString chosen = std::move(nextFolders.front());
    nextFolders.pop_front();
    return chosen;
}

} // namespace korvalin
