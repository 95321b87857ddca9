/*
 * Checks the once-per-version backup warning. ShowBackupWarning shows a fixed message box through
 * the platform it is given and stores the running version under the settings key ShowOnceWarning.
 * The tests read that key back through GetAppSetting. Each fixture starts from an empty
 * TemporarySettings store and uses a WatchingPlatform, which reads the key whenever a box opens;
 * that shows whether the write comes before or after the box. ExpandEscapes, tested first, turns
 * backslash escapes into the control characters such texts use.
 */
#include "support/BackupWarning.h"

#include "platform/FakePlatform.h"
#include "support/AppSettings.h"

#include "common/QtPrinters.h"
#include "common/TemporarySettings.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korvalin;

// A backslash makes the next character literal, except n, t, l and h in either case, which become
// carriage return, tab, line feed and a double quote. A lone trailing backslash is dropped. So
// three backslashes read as one escaped backslash plus a dropped one, which gives one backslash.
TEST(ExpandEscapes, Rows) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"end\\", "end"},
        {"\\", ""},
        {"\\\\", "\\"},
        {"\\\\\\", "\\"},
        {"\\x", "x"},
        {"a\\nb", "a\rb"},
        {"a\\Nb", "a\rb"},
        {"\\n\\n", "\r\r"},
        {"\\t\\T", "\t\t"},
        {"\\l\\L", "\n\n"},
        {"\\h\\H", "\"\""},
        {"\\\\n", "\\n"},
        {"\\ ", " "},
        {"\\ä", "ä"},
        {"tab\\tand\\lfeed", "tab\tand\nfeed"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExpandEscapes(QString::fromUtf8(row.in)), QString::fromUtf8(row.out))
            << "input '" << row.in << "'";
}

namespace {

// Paragraphs are separated by two carriage returns, the form the escape table produces for "\n\n".
const QString kWarning = QStringLiteral(
    "BITTE UNBEDINGT LESEN - dieser Dialog erscheint nur ein einziges Mal!\r\r"
    "Dieses Programm wurde nach bestem Wissen und Gewissen programmiert und vor seiner "
    "Veröffentlichung vollständig getestet. Eventuelle Fehler können daher weitestgehend "
    "ausgeschlossen werden.\r\r"
    "Aber: Eine 100%ige Garantie auf Fehlerlosigkeit kann jedoch kein ehrlicher "
    "Software-Entwickler geben.\r\r"
    "Daher sollten Sie VOR den ersten Versuchen mit diesem Utility unbedingt ein Backup der zu "
    "bearbeitenden Dateien machen - denn sicher ist sicher :-)\r\r"
    "Bitte beherzigen Sie diesen Vorschlag: Die Software kann zwar ihre letzten Läufe "
    "rückgängig machen, aber nicht, was sich seitdem sonst an den Dateien geändert hat.\r\r"
    "Eventuelle Fragen und Anregungen zu diesem Produkt werden unter der E-Mail-Adresse "
    "support@tervanox.example gerne angenommen.");

// Looks at the store while the box is open.
class WatchingPlatform : public FakePlatform {
public:
    // Reads the store before delegating to FakePlatform, so each entry holds what the key
    // contained while that box was open.
    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override {
        storedWhileOpen.push_back(GetAppSetting("ShowOnceWarning", "(missing)"));
        return FakePlatform::messageBox(text, caption, buttons, icon);
    }
    QStringList storedWhileOpen;
};

class BackupWarningTest : public ::testing::Test {
protected:
    TemporarySettings settings_;
    WatchingPlatform platform_;
};

} // namespace

TEST_F(BackupWarningTest, FirstStartShowsTheWarningThenStoresTheVersion) {
    ShowBackupWarning(platform_);
    ASSERT_EQ(platform_.messages.size(), 1);
    const FakePlatform::Message& box = platform_.messages.front();
    EXPECT_EQ(box.text, kWarning);
    EXPECT_EQ(box.caption, "Korvalin");
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::Exclamation);
    // Written only once the box is closed: ended meanwhile, the program warns again.
    EXPECT_EQ(platform_.storedWhileOpen, QStringList{"(missing)"});
    EXPECT_EQ(GetAppSetting("ShowOnceWarning"), "4.5.12");

    // The message list is not cleared, so a size still at 1 means this call opened no new box.
    ShowBackupWarning(platform_);
    EXPECT_EQ(platform_.messages.size(), 1) << "second start of the same version";
}

// Only an exact, case-sensitive match between the stored text and the running version suppresses
// the box. An empty value, a trailing blank, an older or newer version, or a different letter case
// all show it again.
TEST_F(BackupWarningTest, OnceMorePerVersion) {
    const struct {
        const char* stored; // nullptr: never shown
        const char* version;
        bool shown;
    } rows[] = {
        {nullptr, "4.5.12", true},    {"4.5.12", "4.5.12", false},   {"4.5.11", "4.5.12", true},
        {"4.6.0", "4.5.12", true},    {"", "4.5.12", true},          {"4.5.12 ", "4.5.12", true},
        {"4.5.12b", "4.5.12B", true}, {"4.5.12B", "4.5.12B", false},
    };
    for (const auto& row : rows) {
        // A fresh store for each row keeps one row's written version out of the next row.
        TemporarySettings fresh;
        if (row.stored)
            SaveAppSetting("ShowOnceWarning", row.stored);
        platform_.messages.clear();
        ShowBackupWarning(platform_, row.version);
        EXPECT_EQ(platform_.messages.size(), row.shown ? 1 : 0)
            << "stored '" << (row.stored ? row.stored : "(none)") << "', version " << row.version;
        // Whether or not the box was shown, the key ends up holding the running version.
        EXPECT_EQ(GetAppSetting("ShowOnceWarning"), row.version);
    }
}
