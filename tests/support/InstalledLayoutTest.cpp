// The installed tree: which program folders are installed ones, and where their shared data
// and their system-wide configuration lie.
#include "support/InstalledLayout.h"

#include "common/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvalin;

// The rows expect InstalledPrefix to accept an absolute folder ending exactly in lib/korvalin/ and
// to return what precedes it. Data is that prefix plus share/korvalin/. Config is etc/korvalin/
// below the prefix, except that a prefix whose last component is exactly usr takes etc from its
// parent. So /usr gives /etc/korvalin/ and /tmp/stage/usr gives /tmp/stage/etc/korvalin/, while
// /opt/myusr keeps its own etc.
TEST(InstalledLayout, FoldersOfAnInstalledProgram) {
    const struct {
        const char* name;
        const char* programFolder;
        const char* prefix; // nullptr: not an installed program folder
        const char* data;
        const char* config;
    } rows[] = {
        {"the package", "/usr/lib/korvalin/", "/usr", "/usr/share/korvalin/", "/etc/korvalin/"},
        {"make install", "/usr/local/lib/korvalin/", "/usr/local", "/usr/local/share/korvalin/",
         "/usr/local/etc/korvalin/"},
        {"a prefix of the user's", "/home/anna/.local/lib/korvalin/", "/home/anna/.local",
         "/home/anna/.local/share/korvalin/", "/home/anna/.local/etc/korvalin/"},
        {"the package's tree below a staging folder", "/tmp/stage/usr/lib/korvalin/",
         "/tmp/stage/usr", "/tmp/stage/usr/share/korvalin/", "/tmp/stage/etc/korvalin/"},
        {"a folder that only ends in usr", "/opt/myusr/lib/korvalin/", "/opt/myusr",
         "/opt/myusr/share/korvalin/", "/opt/myusr/etc/korvalin/"},
        {"the root as prefix", "/lib/korvalin/", "", "/share/korvalin/", "/etc/korvalin/"},
        {"the build folder", "/work/korvalin/build/bin/", nullptr, "", ""},
        {"another program's folder", "/usr/lib/korvalin-alt/", nullptr, "", ""},
        {"a folder below the program folder", "/usr/lib/korvalin/hilfe/", nullptr, "", ""},
        {"a library folder of its own", "/usr/lib64/korvalin/", nullptr, "", ""},
        {"no trailing separator", "/usr/lib/korvalin", nullptr, "", ""},
        {"a relative folder", "lib/korvalin/", nullptr, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A mismatch in presence ends the whole test, so *prefix is read only when a prefix was
        // expected.
        const std::optional<QString> prefix = InstalledPrefix(row.programFolder);
        ASSERT_EQ(prefix.has_value(), row.prefix != nullptr);
        if (prefix) {
            EXPECT_EQ(*prefix, row.prefix);
        }
        // For a folder that is not installed, both derived folders are empty texts.
        EXPECT_EQ(SharedDataFolder(row.programFolder), row.data);
        EXPECT_EQ(SystemConfigFolder(row.programFolder), row.config);
    }
}

// Whether a program writes beside itself: only where it is neither installed nor below /usr,
// and its user may write the folder. Root may write every folder, so the layout decides.
TEST(InstalledLayout, WhereTheProgramRunsInstalled) {
    // Real folders are needed because whether the user may write is checked on disk.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* sub : {"build/bin", "stage/lib/korvalin"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromLatin1(sub)));
    const struct {
        const char* name;
        QString programFolder;
        bool installed;
    } rows[] = {
        {"a build folder the user may write", folder.filePath("build/bin/"), false},
        {"an installed folder the user may write", folder.filePath("stage/lib/korvalin/"), true},
        {"the package's folder", "/usr/lib/korvalin/", true},
        {"a copy below /usr", "/usr/", true},
        {"a folder that is not there", folder.filePath("fehlt/"), true},
    };
    // The build folder is the only row expected to write beside itself. The writable
    // stage/lib/korvalin/ folder counts as installed through its layout, and a missing folder
    // counts as installed too.
    for (const auto& row : rows)
        EXPECT_EQ(RunsInstalled(row.programFolder), row.installed) << row.name;
}
