#pragma once

// A temporary folder with a "site" folder for the pages, the log named beside it and the runs'
// journals in a data folder there (on the pages' file system: old versions are linked), as the
// run's tests start from.
#include "run/ApplicationLog.h"
#include "run/JournalStore.h"

#include "common/QtPrinters.h"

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
    JournalStore journals_{folder_.path() + "/data/Journal"};
};

} // namespace korvalin::test
