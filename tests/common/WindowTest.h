// Fixtures for the widget tests of the main window, driven offscreen.
#pragma once

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "common/Controls.h"
#include "common/Files.h"
#include "common/Waits.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace korvalin::test {

// The window as a returning user starts it: this version has been started before, so no
// backup warning stands in the way. Its log is in a temporary folder of the test's own: beside
// the test program it would land in the log of the program run from the build.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveAppSetting("ShowOnceWarning", VersionText(1));
        form_ = std::make_unique<Form1>(platform_);
        form_->Form_Load();
        QApplication::setActiveWindow(form_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        // Let the start-up's look at the backup warning happen here, not inside a test (a
        // child running as another user could not read the settings): it is queued at the
        // window's first expose.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        ASSERT_TRUE(queuedWorkDone());
        logNamedAtLoad_ = form_->log().LogFilePath();
        ASSERT_TRUE(folder_.isValid());
        form_->log().WriteLog(QString(), logPath(), true);
    }
    // The window goes before what the fixture holds, such as its folder.
    void TearDown() override { form_.reset(); }

    QString logPath() const { return folder_.filePath("Korvalin.txt"); }

    // The window's control with this object name; a missing one fails the test.
    template <class T = QWidget> T* control(const QString& name) {
        return findControl<T>(form_.get(), name);
    }
    QAbstractButton* btn(int index) { return findButton(form_.get(), index); }
    // The text of a panel of the status bar.
    QString panel(int n) { return control<QLabel>(QStringLiteral("Status_%1").arg(n))->text(); }

    QTemporaryDir folder_;
    FakePlatform platform_;
    std::unique_ptr<Form1> form_;
    // The log the window named at its start, before the test named its own.
    QString logNamedAtLoad_;
};

// The window with a folder "site" beside its log for the pages the test lists.
class SiteWindowTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_TRUE(QDir(folder_.path()).mkdir("site"));
    }

    QString site(const QString& name) const { return folder_.filePath("site/" + name); }

    // Files written into the site folder and listed top to bottom in this order.
    void files(const std::vector<std::pair<QString, QByteArray>>& rows) {
        for (const auto& [name, content] : rows)
            writeFile(site(name), content);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            form_->fileList().insertCheckedAtTop(site(row->first));
        form_->fileList().publishPending();
        QCoreApplication::processEvents();
    }
};

} // namespace korvalin::test
