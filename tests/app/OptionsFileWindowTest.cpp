// "&Opt. öffnen" where the user may not write the program folder: the window hands the editor
// the user's own options file, made first as a copy of the one beside the program, and reads
// it at the next start. Root may write any folder, so the window runs in a child as nobody,
// to whom the build's program folder is read-only.
#include "app/Form1.h"
#include "filelist/ExtensionFilter.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "common/AsNobody.h"
#include "common/Controls.h"
#include "common/Files.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvalin;

namespace {

// The lines a child reports about a window it started: what the editor was asked to open,
// the options file read, the extensions and the number of messages shown.
QByteArray startAndOpenOptions(FakePlatform& platform) {
    Form1 form(platform);
    form.Form_Load();
    QTest::mouseClick(test::findButton(&form, 6), Qt::LeftButton);
    return platform.editorStarted.join(u'|').toUtf8() + '\n' +
           form.extensionFilter().OptionsFilePath().toUtf8() + '\n' +
           form.extensionFilter().ExtensionList().join(u',').toUtf8() + '\n' +
           QByteArray::number(platform.messages.size()) + '\n';
}

} // namespace

TEST(OptionsFileWindow, ReadOnlyProgramFolderOpensTheUsersOwnCopy) {
    const QByteArray programFolder = QFile::encodeName(AppFolder());
    if (::getuid() != 0 && ::access(programFolder.constData(), W_OK) == 0)
        GTEST_SKIP() << "the build's program folder is writable for this user; run as root, the "
                        "test looks at it as nobody";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), test::kNobody, test::kNobody),
                  0);
    }
    const QString config = home.filePath("config");
    const QString own = config + "/Korvalin/options.ini";

    const test::ChildReport child = test::runAsNobodyReporting([&](QByteArray& out) {
        if (::access(programFolder.constData(), W_OK) == 0)
            return 3; // the folder must really be closed to this user
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        // A returning user: no backup warning.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.filePath("settings"));
        SaveAppSetting("ShowOnceWarning", VersionText(1));
        FakePlatform first;
        out = startAndOpenOptions(first);
        out += test::readFile(own).toBase64() + '\n';
        // The user's edit applies from the next start, and is opened as it is.
        QFile file(own);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write("[Include]\nExtensions=txt,htm\n") < 0)
            return 4;
        file.close();
        FakePlatform second;
        out += startAndOpenOptions(second);
        return 0;
    });
    ASSERT_EQ(child.code, 0) << "3: the program folder is writable for nobody; 4: no edit";
    const QString beside = AppFolder() + "options.ini";
    const QString copy = QString::fromLatin1(test::readFile(beside).toBase64());
    EXPECT_EQ(QString::fromUtf8(child.output).split('\n'),
              QStringList({own, beside, ".htm,.html,.shtml,.asp,.php,.php3", "0", copy, //
                           own, own, ".txt,.htm", "0", ""}));
    EXPECT_EQ(test::folderNames(config + "/Korvalin"), QStringList{"options.ini"});
}
