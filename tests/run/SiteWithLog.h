#pragma once

// A temporary folder with a "site" folder for the pages and the log named beside it, as the
// run's tests start from.
#include "run/ApplicationLog.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvalin::test {

class SiteWithLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(folder_.path()).mkdir("site"));
        log_.WriteLog(QString(), logPath(), true);
    }
    QString logPath() const { return folder_.filePath("Korvalin.txt"); }
    QString site(const QString& name) const { return folder_.filePath("site/" + name); }

    QTemporaryDir folder_;
    ApplicationLog log_{folder_.path() + "/"};
};

} // namespace korvalin::test
