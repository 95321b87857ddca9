// gtest main for tests that need a QApplication (widgets on the offscreen platform).
#include "common/TemporarySettings.h"
#include "support/GermanTranslation.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Every test starts with an empty settings store of its own.
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        settings_ = std::make_unique<TemporarySettings>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { settings_.reset(); }
    std::unique_ptr<TemporarySettings> settings_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does: the windows under test show Qt's buttons in German. The tests that
    // read those texts skip without it (common/GermanTexts.h).
    if (!korvalin::loadGermanTranslation())
        std::fprintf(stderr, "Qt's German translation %s is missing: Qt's own texts stay English\n",
                     qPrintable(korvalin::qtGermanTranslationFile()));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
