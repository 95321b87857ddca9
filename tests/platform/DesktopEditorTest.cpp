/*
 * Checks two things: how the Exec line of a desktop entry becomes a program and its arguments for
 * one path, and how the text editor for a file is looked up. The lookup tests build config,
 * data/applications and bin folders in a temporary folder and hand only these to the lookup
 * through DesktopDirs. Each case writes mimeapps.list, mimeinfo.cache and .desktop files, puts
 * dummy programs into that bin folder, and expects the program as its full path there.
 */
#include "platform/DesktopEditor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

// The path has blanks and double quotes, so any splitting or quoting of it would show in the
// arguments; the URL rows expect it percent-encoded, as Mein%20Ordner and %221%22.
const QString kPath = QStringLiteral("/srv/www/Mein Ordner/index \"1\".html");

} // namespace

TEST(DesktopEditor, ExecFieldCodes) {
    // In the escapes row the raw string holds four backslashes, and the argument gets one; a
    // backslash pair before a quote gives a plain quote. %% gives one %; %i, %c and %k leave
    // nothing; with no code at all the path is added at the end.
    const struct {
        const char* name;
        QString exec;
        QString program;
        QStringList arguments;
    } rows[] = {
        {"file code", "gedit %F", "gedit", {kPath}},
        {"single file", "kate -b %f", "kate", {"-b", kPath}},
        {"url code", "editor %u", "editor", {"file:///srv/www/Mein%20Ordner/index%20%221%22.html"}},
        {"no code appends the path", "mousepad", "mousepad", {kPath}},
        {"icon, name and location vanish",
         "xed %i %c %k %U",
         "xed",
         {"file:///srv/www/Mein%20Ordner/index%20%221%22.html"}},
        {"quoted program with blank",
         "\"/opt/My Editor/bin/ed\" --new %f",
         "/opt/My Editor/bin/ed",
         {"--new", kPath}},
        {"escapes inside quotes",
         R"(ed "a\\\\b" "say \\"hi\\"" %f)",
         "ed",
         {"a\\b", "say \"hi\"", kPath}},
        {"percent sign", "ed --fmt=100%% %f", "ed", {"--fmt=100%", kPath}},
        {"extra blanks", "  ed   %f  ", "ed", {kPath}},
        {"path never split or interpreted", "sh -c %f", "sh", {"-c", kPath}},
    };
    // Each row's name goes with every failed check, so a failure names its case.
    for (const auto& row : rows) {
        const std::optional<Command> command = commandFromExec(row.exec, kPath);
        ASSERT_TRUE(command) << row.name;
        EXPECT_EQ(command->program, row.program) << row.name;
        EXPECT_EQ(command->arguments, row.arguments) << row.name;
    }
    // An empty Exec line, and one whose quote is never closed, give no command at all.
    EXPECT_FALSE(commandFromExec("", kPath));
    EXPECT_FALSE(commandFromExec("ed \"unclosed %f", kPath));
}

class DesktopEditorLookup : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so files written by one case never reach another.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        for (const char* sub : {"config", "data/applications", "bin"})
            ASSERT_TRUE(QDir(dir_.path()).mkpath(sub));
        dirs_.configDirs = {dir_.path() + "/config"};
        dirs_.dataDirs = {dir_.path() + "/data"};
        dirs_.searchPath = {dir_.path() + "/bin"};
    }
    // Writes a file under the temporary folder; its folder must already exist, as SetUp makes
    // config, data/applications and bin.
    void write(const QString& relative, const QByteArray& content) {
        QFile f(dir_.path() + '/' + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A minimal shell script, executable by its owner, so that the name is found on the fake
    // search path.
    void installProgram(const QString& name) {
        write("bin/" + name, "#!/bin/sh\n");
        QFile::setPermissions(dir_.path() + "/bin/" + name,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Where a found program is expected to be: its full path in the fake search path.
    QString bin(const QString& name) const { return dir_.path() + "/bin/" + name; }

    QTemporaryDir dir_;
    DesktopDirs dirs_;
};

// missing.desktop has no file, so the next id of the default list, my.edit.desktop, is taken; the
// Exec of its [Desktop Action new] group is passed over, and text/html's default has no part in
// it.
TEST_F(DesktopEditorLookup, DefaultApplicationForPlainText) {
    installProgram("myedit");
    installProgram("gedit");
    write(
        "config/mimeapps.list",
        "[Added Associations]\ntext/plain=other.desktop;\n"
        "[Default "
        "Applications]\ntext/html=browser.desktop\ntext/plain=missing.desktop;my.edit.desktop;\n");
    write("data/applications/my.edit.desktop",
          "[Desktop Entry]\nName=My\nExec=myedit --tab %F\n[Desktop Action new]\nExec=other %f\n");
    const std::optional<Command> command = textEditorCommand(kPath, dirs_);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, bin("myedit"));
    EXPECT_EQ(command->arguments, (QStringList{"--tab", kPath}));
}

// kate and gedit are both installed; the second lookup expects gedit, so among the well-known
// editors gedit is tried ahead of kate.
TEST_F(DesktopEditorLookup, FallsBackToMimeCacheThenToKnownEditors) {
    installProgram("kate");
    installProgram("gedit");
    // The id "kde-kate.desktop" may live in a subfolder, as kde/kate.desktop.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("data/applications/kde"));
    write("data/applications/kde/kate.desktop", "[Desktop Entry]\nExec=kate -b %U\n");
    write("data/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=kde-kate.desktop;\n");
    std::optional<Command> command = textEditorCommand(kPath, dirs_);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, bin("kate"));

    // With the cache gone and no mimeapps.list, nothing names an editor; gedit has no desktop
    // entry, so its only argument is the path.
    QFile::remove(dir_.path() + "/data/applications/mimeinfo.cache");
    command = textEditorCommand(kPath, dirs_);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, bin("gedit"));
    EXPECT_EQ(command->arguments, QStringList{kPath});
}

// The named entry's program is not on the search path and no well-known editor is installed, so
// there is no command at all.
TEST_F(DesktopEditorLookup, EntryWithMissingProgramIsSkipped) {
    write("config/mimeapps.list", "[Default Applications]\ntext/plain=gone.desktop\n");
    write("data/applications/gone.desktop", "[Desktop Entry]\nExec=not-installed %f\n");
    EXPECT_FALSE(textEditorCommand(kPath, dirs_));
}

// nano.desktop writes Terminal=true before Exec, vim.desktop after it; both are skipped, as the
// user's default and in the cache, and my.edit.desktop with Terminal=false is chosen.
TEST_F(DesktopEditorLookup, TerminalApplicationsArePassedOver) {
    installProgram("vim");
    installProgram("myedit");
    installProgram("gedit");
    write("data/applications/vim.desktop", "[Desktop Entry]\nExec=vim %F\nTerminal=true\n");
    write("data/applications/nano.desktop", "[Desktop Entry]\nTerminal=true\nExec=vim %F\n");
    write("data/applications/my.edit.desktop", "[Desktop Entry]\nExec=myedit %F\nTerminal=false\n");
    // As the user's default, and as the first of the cache.
    write("config/mimeapps.list", "[Default Applications]\ntext/plain=vim.desktop;\n");
    write("data/applications/mimeinfo.cache",
          "[MIME Cache]\ntext/plain=nano.desktop;vim.desktop;my.edit.desktop;\n");
    std::optional<Command> command = textEditorCommand(kPath, dirs_);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, bin("myedit"));

    // With only terminal programs registered, a well-known editor on the search path.
    write("data/applications/mimeinfo.cache", "[MIME Cache]\ntext/plain=vim.desktop;\n");
    // vim is still installed, yet gedit is expected, as its only entry asks for a terminal.
    command = textEditorCommand(kPath, dirs_);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->program, bin("gedit"));
}
