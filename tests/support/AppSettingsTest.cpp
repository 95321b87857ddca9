// The settings store, pointed at a temporary folder: never the user's own settings.
#include "support/AppSettings.h"

#include "common/QtPrinters.h"
#include "common/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvalin;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    QString fileText() {
        QFile file(settings_.file());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    TemporarySettings settings_;
};

} // namespace

TEST_F(AppSettingsTest, KeyNeverWrittenGivesTheDefault) {
    EXPECT_EQ(GetAppSetting("_Top"), "");
    EXPECT_TRUE(GetAppSetting("_Top").isEmpty());
    EXPECT_EQ(GetAppSetting("_Top", "-1"), "-1");
    EXPECT_FALSE(QFile::exists(settings_.file())) << "reading must not create the store";
}

TEST_F(AppSettingsTest, WrittenValueIsOnDiskAtOnce) {
    SaveAppSetting("_Top", "4485");
    // "&Ende" ends the process without any clean-up: the file must hold the value now.
    EXPECT_EQ(fileText(), "[Korvalin]\n_Top=4485\n");
    EXPECT_EQ(GetAppSetting("_Top", "-1"), "4485");

    SaveAppSetting("_Top", "15");
    SaveAppSetting("ShowOnceWarning", "4.5.12");
    EXPECT_EQ(GetAppSetting("_Top", "-1"), "15");
    EXPECT_EQ(GetAppSetting("ShowOnceWarning"), "4.5.12");
    EXPECT_EQ(fileText(), "[Korvalin]\nShowOnceWarning=4.5.12\n_Top=15\n");
}

TEST_F(AppSettingsTest, ValuesComeBackAsTheTextsStored) {
    const char* const values[] = {
        "",    "0",          "-1",    "4.5.12",     "a, b",  "1,5",  " lead and trail ",
        "x=y", "semi;colon", "#hash", "\"quoted\"", "Ä ö ß", "a\\b", "[Korvalin]",
    };
    for (const char* value : values) {
        SaveAppSetting("Key", QString::fromUtf8(value));
        EXPECT_EQ(GetAppSetting("Key", "missing"), QString::fromUtf8(value)) << value;
    }
}

// A FIFO where the store's file should be: the values read as missing at once (the start
// must not hang), and nothing is written through it or in its place.
TEST_F(AppSettingsTest, FifoInTheStoresPlace) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings_.file()).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings_.file()).constData(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5); // a read that blocks ends the child by SIGALRM
        const bool defaults = GetAppSetting("_Top", "-1") == "-1";
        SaveAppSetting("_Top", "15");
        ::_exit(defaults && GetAppSetting("_Top", "-1") == "-1" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(settings_.file()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
