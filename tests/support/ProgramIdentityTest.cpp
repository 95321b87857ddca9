/*
 * Checks the program's identity helpers against fixed expectations: the title, the program's
 * folder, adding a trailing slash, the version text in each form a caller selects, the revision
 * letter of the short form, and which paths FileExists counts as present. Each test stands alone;
 * FileExists builds its own files in a temporary folder.
 */
#include "support/ProgramIdentity.h"
#include "support/ProgramVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvalin;

TEST(ProgramIdentity, TitleAndFolder) {
    EXPECT_EQ(ProgramTitle(), "Korvalin");
    // AppFolder must be the executable's directory with exactly one trailing slash, never two.
    const QString folder = AppFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_FALSE(folder.endsWith("//"));
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + '/');
}

TEST(ProgramIdentity, WithBackslash) {
    const struct {
        const char* in;
        // WithBackslash appends a forward slash only when the text lacks one: the empty text
        // becomes "/", and spaces stay as they are.
        const char* out;
    } rows[] = {{"", "/"}, {"/", "/"}, {"/srv", "/srv/"}, {"/srv/", "/srv/"}, {"a b", "a b/"}};
    for (const auto& row : rows)
        EXPECT_EQ(WithBackslash(row.in), row.out) << "input '" << row.in << "'";
}

TEST(ProgramIdentity, VersionTextOfTheBuild) {
    // Each selector value gives one form of the build's version 4.5.12: 1 the full dotted text,
    // 256 the short form inside " (V...)", 0 the full form inside the same wrapper, and 257 the
    // bare short form.
    EXPECT_EQ(VersionText(1), "4.5.12");
    EXPECT_EQ(VersionText(256), " (V4.5)");
    EXPECT_EQ(VersionText(0), " (V4.5.12)");
    EXPECT_EQ(VersionText(257), "4.5");
    // What the programs print for --version: the title and the full version.
    EXPECT_EQ(QString::fromStdString(versionLine()), ProgramTitle() + " " + VersionText(1) + "\n");
}

TEST(ProgramIdentity, VersionTextRevisionLetters) {
    const struct {
        int revision;
        const char* shortForm;
    } rows[] = {{0, "4.5"},    {12, "4.5"},   {99, "4.5"},   {100, "4.5a"},
                {149, "4.5a"}, {150, "4.5b"}, {250, "4.5b"}, {251, "4.5c"},
                {349, "4.5c"}, {350, "4.5d"}, {450, "4.5d"}, {2600, "4.5z"}};
    for (const auto& row : rows) {
        EXPECT_EQ(VersionText(257, 4, 5, row.revision), row.shortForm) << row.revision;
        EXPECT_EQ(VersionText(256, 4, 5, row.revision), QStringLiteral(" (V%1)").arg(row.shortForm))
            << row.revision;
    }
    EXPECT_EQ(VersionText(1, 4, 5, 150), "4.5.150");
}

TEST(ProgramIdentity, FileExists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + '/';
    auto write = [&](const QString& name) {
        QFile f(root + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    write("seite.htm");
    write(".versteckt.htm");
    write("schreibgeschuetzt.htm");
    // A file that nobody may write still counts as existing.
    QFile::setPermissions(root + "schreibgeschuetzt.htm", QFile::ReadOwner | QFile::ReadGroup);
    ASSERT_TRUE(QDir(root).mkdir("ordner"));
    ASSERT_TRUE(QDir(root).mkdir("nur-ordner.htm"));
    ASSERT_TRUE(QDir(root).mkdir("leer"));
    write("leer/.nur-versteckt.txt");
    // A symbolic link to an existing file counts as existing too.
    ASSERT_EQ(::symlink((root + "seite.htm").toLocal8Bit().constData(),
                        (root + "verweis.htm").toLocal8Bit().constData()),
              0);

    // Folders, hidden names and missing paths count as absent. A wildcard counts as present when
    // it matches a visible regular file, and ? stands for exactly one character, so seite.?
    // matches nothing.
    const struct {
        QString path;
        bool exists;
    } rows[] = {
        {"", false},
        {root + "seite.htm", true},
        {root + "schreibgeschuetzt.htm", true},
        {root + "verweis.htm", true},
        {root + "ordner", false},
        {root + "ordner/", false},
        {root + ".versteckt.htm", false},
        {root + "fehlt.htm", false},
        {root + "fehlt/seite.htm", false},
        {root + "*.htm", true},
        {root + "s?ite.htm", true},
        {root + "seite.?", false},
        {root + "nur-*", false},          // only a folder matches
        {root + "leer/*", false},         // only a hidden file matches
        {root + "le?r/seite.htm", false}, // wildcards count only in the last component
        {root + "SEITE.HTM", false},      // names are case-sensitive here
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileExists(row.path), row.exists) << row.path.toStdString();
}
