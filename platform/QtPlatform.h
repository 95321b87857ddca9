/*
 * Platform for the running desktop, built on Qt message boxes and file dialogs, QDesktopServices,
 * and the text editor found through the desktop's application lists.
 */
#pragma once

#include "Platform.h"

namespace korvalin {

// The real platform: Qt message boxes, the desktop's URL handlers and text editor.
class QtPlatform : public Platform {
public:
    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override;
    CheckedAnswer messageBoxWithCheck(const QString& text, const QString& caption,
                                      MessageButtons buttons, MessageIcon icon,
                                      const QString& checkBox) override;
    bool shellOpen(const QString& target, ShowCommand show) override;
    // Only starts the text editor on the path and drops its result.
    void shellEdit(const QString& path) override;
    bool startTextEditor(const QString& path) override;
    QStringList chooseFiles(const QString& caption, const QString& folder) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    // Flushes the C streams and leaves with exit status 0, without running destructors.
    void endProgram() override;
    QSize screenSize() const override;
    QSizeF logicalDpi() const override;
};

} // namespace korvalin
