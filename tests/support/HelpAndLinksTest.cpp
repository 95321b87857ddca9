/*
 * Tests help lookup and the shell-open helpers against a FakePlatform, which records every target
 * it is asked to open, the show command used for it, and each message box. FindHelpFile returns
 * the first existing page among eight fixed names, first beside the program and then in its hilfe
 * subfolder. For an installed program folder it then tries the shared data folder the same way.
 * ShowHelp opens what it finds, or shows a notice when nothing is found or opening fails.
 * ProgramFolder lays out each case in a fresh temporary folder.
 */
#include "support/HelpAndLinks.h"

#include "platform/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace korvalin;

namespace {

const QString kNoHelp = QStringLiteral("Die Online-Hilfe konnte leider nicht gefunden werden ...");

// A fresh program folder in which a test lays out help pages.
class ProgramFolder {
public:
    ProgramFolder() { EXPECT_TRUE(dir_.isValid()); }
    // The trailing slash lets names be appended directly, so expected paths are plain
    // concatenations.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    // Parent folders are created first, so nested names such as hilfe/index.htm can be written.
    void file(const QString& name) {
        const QString full = path() + name;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("<p>Hilfe</p>");
    }
    void folder(const QString& name) { ASSERT_TRUE(QDir().mkpath(path() + name)); }
    // Callers pass an absolute target. A target that does not exist leaves a dangling link.
    void link(const QString& name, const QString& target) {
        QDir().mkpath(QFileInfo(path() + name).absolutePath());
        ASSERT_EQ(
            ::symlink(target.toLocal8Bit().constData(), (path() + name).toLocal8Bit().constData()),
            0);
    }

private:
    QTemporaryDir dir_;
};

// The order FindHelpFile is expected to prefer: pages beside the program, then the hilfe
// subfolder.
const QStringList kCandidates = {"index.htm",       "index.html",      "hilfe.htm",
                                 "hilfe.html",      "hilfe/index.htm", "hilfe/index.html",
                                 "hilfe/hilfe.htm", "hilfe/hilfe.html"};

} // namespace

// Laying out only candidate i and the later ones proves that i beats every candidate after it. For
// example, first = 4 lays out the four hilfe/ pages and expects hilfe/index.htm.
TEST(FindHelpFile, EachCandidateWinsOverAllThatFollowIt) {
    // With candidates i..7 present, candidate i is found.
    for (qsizetype first = 0; first < kCandidates.size(); ++first) {
        ProgramFolder dir;
        for (qsizetype i = first; i < kCandidates.size(); ++i)
            dir.file(kCandidates[i]);
        EXPECT_EQ(FindHelpFile(dir.path()), dir.path() + kCandidates[first]) << first;
    }
}

// Names must match exactly, including case. Hidden and backup names do not count, nor do folders
// carrying a page's name. A symlink to a page counts; a dangling one does not.
TEST(FindHelpFile, WhatCountsAsAHelpPage) {
    const struct {
        const char* name;
        QStringList files;
        QStringList folders;
        QStringList links; // name, target, name, target ...
        const char* found; // below the program folder; empty: none
    } rows[] = {
        {"nothing there", {}, {}, {}, ""},
        {"pages beside the program come first",
         {"hilfe/index.htm", "index.html"},
         {},
         {},
         "index.html"},
        {"only the last candidate", {"hilfe/hilfe.html"}, {}, {}, "hilfe/hilfe.html"},
        {"other names and extensions are no help pages",
         {"Index.htm", "index.HTM", "index.shtml", "hilfe/index.htm.bak", "help/index.htm"},
         {},
         {},
         ""},
        {"hidden pages do not count", {".index.htm", "hilfe/.hilfe.html"}, {}, {}, ""},
        {"a folder named like a page does not count",
         {"hilfe/hilfe.htm"},
         {"index.htm", "hilfe/index.html"},
         {},
         "hilfe/hilfe.htm"},
        {"a link to a page counts",
         {"seiten/start.htm"},
         {},
         {"index.html", "seiten/start.htm"},
         "index.html"},
        {"a dangling link does not",
         {"hilfe/index.html"},
         {},
         {"index.htm", "fehlt.htm"},
         "hilfe/index.html"},
    };
    for (const auto& row : rows) {
        ProgramFolder dir;
        for (const QString& name : row.files)
            dir.file(name);
        for (const QString& name : row.folders)
            dir.folder(name);
        // The links list holds name/target pairs. The i + 1 bound skips an unpaired last entry.
        for (qsizetype i = 0; i + 1 < row.links.size(); i += 2)
            dir.link(row.links[i], dir.path() + row.links[i + 1]);
        const QString found = QString::fromUtf8(row.found);
        EXPECT_EQ(FindHelpFile(dir.path()), found.isEmpty() ? QString() : dir.path() + found)
            << row.name;
    }
}

TEST(FindHelpFile, ProgramFolderWithBlanksAndUmlauts) {
    ProgramFolder dir;
    dir.file(QStringLiteral("Programme für Web/hilfe/index.htm"));
    const QString folder = dir.path() + QStringLiteral("Programme für Web/");
    EXPECT_EQ(FindHelpFile(folder), folder + "hilfe/index.htm");
}

// An installed program folder PREFIX/lib/korvalin/ has its pages in PREFIX/share/korvalin/,
// tried the same way once every page of the program folder is missing.
TEST(FindHelpFile, InstalledProgramFindsThePagesWithItsSharedData) {
    // The rows expect the shared data folder to be tried only for a program folder ending in
    // lib/korvalin/, with its own prefix. A page in the program folder itself still wins.
    const struct {
        const char* name;
        const char* programFolder; // below the test's folder
        QStringList files;
        const char* found; // below the test's folder; empty: none
    } rows[] = {
        {"the installed pages",
         "usr/lib/korvalin/",
         {"usr/share/korvalin/hilfe/index.htm"},
         "usr/share/korvalin/hilfe/index.htm"},
        {"a page in the program folder comes first",
         "usr/lib/korvalin/",
         {"usr/share/korvalin/hilfe/index.htm", "usr/lib/korvalin/hilfe/hilfe.html"},
         "usr/lib/korvalin/hilfe/hilfe.html"},
        {"the shared data in the same order",
         "usr/local/lib/korvalin/",
         {"usr/local/share/korvalin/hilfe/index.htm", "usr/local/share/korvalin/hilfe.html"},
         "usr/local/share/korvalin/hilfe.html"},
        {"another prefix's pages are not the program's",
         "usr/local/lib/korvalin/",
         {"usr/share/korvalin/hilfe/index.htm"},
         ""},
        {"a program folder outside the layout has no shared data",
         "build/bin/",
         {"build/share/korvalin/hilfe/index.htm", "share/korvalin/hilfe/index.htm"},
         ""},
    };
    for (const auto& row : rows) {
        ProgramFolder dir;
        for (const QString& name : row.files)
            dir.file(name);
        // Created even though most rows put no file in it, so the program folder always exists.
        dir.folder(row.programFolder);
        const QString found = QString::fromUtf8(row.found);
        EXPECT_EQ(FindHelpFile(dir.path() + row.programFolder),
                  found.isEmpty() ? QString() : dir.path() + found)
            << row.name;
    }
}

TEST(ShowHelp, OpensTheFoundPageInANormalWindow) {
    ProgramFolder dir;
    dir.file("hilfe/index.htm");
    FakePlatform platform;
    ShowHelp(platform, dir.path());
    EXPECT_EQ(platform.opened, QStringList{dir.path() + "hilfe/index.htm"});
    EXPECT_EQ(platform.openedWith, QList<ShowCommand>{ShowCommand::Normal});
    EXPECT_TRUE(platform.messages.isEmpty());
}

// A folder named index.htm and a hidden page leave nothing to find, so only the notice appears.
TEST(ShowHelp, SaysSoWhenThereIsNoPage) {
    ProgramFolder dir;
    dir.folder("index.htm");
    dir.file(".hilfe.htm");
    FakePlatform platform;
    ShowHelp(platform, dir.path());
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0].text, kNoHelp);
    EXPECT_EQ(platform.messages[0].caption, "Korvalin");
    EXPECT_EQ(platform.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(platform.opened.isEmpty());
}

// A desktop without a browser (no xdg-open, no portal) leaves the page as unreachable as a
// missing one.
TEST(ShowHelp, SaysSoWhenNothingOpensThePage) {
    ProgramFolder dir;
    dir.file("index.htm");
    FakePlatform platform;
    // With opens false the fake reports failure. The attempt is still recorded, and the same
    // notice follows it.
    platform.opens = false;
    ShowHelp(platform, dir.path());
    EXPECT_EQ(platform.opened, QStringList{dir.path() + "index.htm"});
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages[0].text, kNoHelp);
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::Information);
}

// Nothing is cached between calls. The first call shows the notice, the second opens hilfe.html,
// and the third prefers the newly added index.htm.
TEST(ShowHelp, SearchesAnewOnEveryCall) {
    ProgramFolder dir;
    FakePlatform platform;
    ShowHelp(platform, dir.path());
    dir.file("hilfe.html");
    ShowHelp(platform, dir.path());
    dir.file("index.htm");
    ShowHelp(platform, dir.path());
    EXPECT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.opened, (QStringList{dir.path() + "hilfe.html", dir.path() + "index.htm"}));
}

TEST(ShellOpen, PassesTheTargetWithItsShowCommand) {
    const struct {
        WindowStyle style;
        ShowCommand expected;
    } rows[] = {{WindowStyle::Default, ShowCommand::Normal},
                {WindowStyle::Normal, ShowCommand::Normal},
                {WindowStyle::Maximized, ShowCommand::Maximized}};
    // Default and Normal both map to ShowCommand::Normal. The target, blanks and umlaut included,
    // is passed through unchanged.
    for (const auto& row : rows) {
        FakePlatform platform;
        ShellOpen(platform, "/srv/web site/seite ä.htm", row.style);
        EXPECT_EQ(platform.opened, QStringList{"/srv/web site/seite ä.htm"});
        EXPECT_EQ(platform.openedWith, QList<ShowCommand>{row.expected})
            << static_cast<int>(row.style);
    }
}

// The host name goes to the platform without a scheme.
TEST(OpenMakerSite, OpensTheBareHostMaximized) {
    FakePlatform platform;
    OpenMakerSite(platform);
    EXPECT_EQ(platform.opened, QStringList{"www.tervanox.example"});
    EXPECT_EQ(platform.openedWith, QList<ShowCommand>{ShowCommand::Maximized});
    EXPECT_TRUE(platform.messages.isEmpty());
}
