// The settings store, pointed at a temporary folder: never the user's own settings.
#include "support/AppSettings.h"

#include "common/QtPrinters.h"
#include "common/TemporarySettings.h"

#include <QFile>

#include <gtest/gtest.h>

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
