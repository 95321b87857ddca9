#include "FakePlatform.h"

namespace korvalin {

MessageAnswer FakePlatform::messageBox(const QString& text, const QString& caption,
                                       MessageButtons buttons, MessageIcon icon) {
    messages.push_back({text, caption, buttons, icon});
    if (!answers.empty()) {
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
}

bool FakePlatform::startTextEditor(const QString& path) {
    editorStarted.push_back(path);
    return editorStarts;
}

} // namespace korvalin
