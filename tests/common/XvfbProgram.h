// The program itself on a virtual X display without a window manager, with a home folder of
// its own: started, found, closed and its settings read through the X protocol and the files.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "common/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvalin::test {

class XvfbProgramTest : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 30000;

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(display_.ready()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                         QFileDevice::WriteOwner |
                                                                         QFileDevice::ExeOwner);
    }
    void TearDown() override {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(kTimeoutMs);
        }
    }

    QString settingsFile() const {
        return home_.filePath(QStringLiteral("config/Tervanox Software/Korvalin.conf"));
    }
    void storeSettings(const QByteArray& lines) {
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config/Tervanox Software")));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Korvalin]\n" + lines);
    }
    // A stored value as the file holds it, or "(missing)".
    QString setting(const char* key) const {
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("(missing)");
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
        return match.hasMatch() ? match.captured(1) : QStringLiteral("(missing)");
    }

    void startProgram(const QStringList& arguments = {}) {
        program_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("DISPLAY"), display_.name());
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath("run"));
        program_->setProcessEnvironment(environment);
        program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_->start(executable_, arguments);
        ASSERT_TRUE(program_->waitForStarted(kTimeoutMs));
    }
    // The window with this title, once it is there.
    VirtualDisplay::Window window(const QString& title, bool dialog) {
        std::optional<VirtualDisplay::Window> found;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return bool(found = display_.find(title, dialog)); }, kTimeoutMs))
            << title.toStdString();
        return found.value_or(VirtualDisplay::Window());
    }
    VirtualDisplay::Window mainWindow() { return window(QStringLiteral("Korvalin"), false); }
    // The close box: the program stores its placement and ends once no window is left.
    void closeProgram(xcb_window_t window) {
        display_.close(window);
        ASSERT_TRUE(program_->waitForFinished(kTimeoutMs));
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), 0);
    }

    QTemporaryDir home_;
    // The program started; a copy in a folder of the test's own keeps its log apart.
    QString executable_ = QStringLiteral(KORVALIN_EXECUTABLE);
    VirtualDisplay display_{kTimeoutMs};
    std::unique_ptr<QProcess> program_;
};

} // namespace korvalin::test
