// The extension list from the options file, and which paths it lets into the list.
#include "filelist/ExtensionFilter.h"

#include <QFile>
#include <QTemporaryDir>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

// Writes options.ini into dir only when options is given, truncating any earlier file there. With
// nullptr the folder may have no options file, as in the first use below.
ExtensionFilter loaded(const QTemporaryDir& dir, const QByteArray* options) {
    if (options) {
        QFile file(dir.filePath("options.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*options);
    }
    ExtensionFilter filter;
    filter.LoadExtensionFilter(dir.path() + '/');
    return filter;
}

} // namespace

// Each comma-separated piece loses its spaces but keeps its tabs, is lowercased and gets a leading
// dot. An empty piece becomes ".", "*" stays literal, and ".htm" becomes "..htm". A path qualifies
// when it ends in an entry, ignoring case. So "/web/.htm" passes, while "htm" and "seitehtm" fail
// for lack of a dot, and an empty value lets nothing through.
TEST(ExtensionFilter, ValuesPathsAndVerdicts) {
    const struct {
        const char* value;
        QStringList extensions;
        QStringList taken;
        QStringList refused;
    } rows[] = {
        {"htm,html,shtml,asp,php,php3",
         {".htm", ".html", ".shtml", ".asp", ".php", ".php3"},
         {"/web/seite.shtml", "/web/seite.html", "/web/SEITE.HTM", "/web/a.php3", "/web/.htm"},
         {"/web/seite.htm.bak", "/web/seite.php4", "/web/seitehtm", "htm", ""}},
        {"HTM, Html ,php", {".htm", ".html", ".php"}, {"/web/index.PHP", "/web/a.Html"}, {}},
        {"htm,,html", {".htm", ".", ".html"}, {"/web/a.", "/web/a.htm"}, {"/web/a"}},
        {"htm,", {".htm", "."}, {"/web/a."}, {}},
        {".htm", {"..htm"}, {"/web/a..htm"}, {"/web/a.htm"}},
        {"*", {".*"}, {"/web/a.*"}, {"/web/a.htm", "/web/a"}},
        {"", {}, {}, {"/web/a.htm", "/web/a.", ""}},
        {"htm,\thtml\t,php", {".htm", ".\thtml\t", ".php"}, {"/web/a.htm"}, {"/web/a.html"}},
        {"htm, ,php", {".htm", ".", ".php"}, {"/web/a."}, {"/web/a.html"}},
        {"ÄSP, PHP", {".äsp", ".php"}, {"/web/a.ÄSP", "/web/a.äsp"}, {"/web/a.asp"}},
    };
    for (const auto& row : rows) {
        QTemporaryDir dir;
        const QByteArray options = "[Include]\nExtensions=" + QByteArray(row.value) + "\n";
        const ExtensionFilter filter = loaded(dir, &options);
        EXPECT_EQ(filter.ExtensionList(), row.extensions) << row.value;
        for (const QString& path : row.taken)
            EXPECT_TRUE(filter.MatchesExtensionList(path))
                << row.value << " " << path.toStdString();
        for (const QString& path : row.refused)
            EXPECT_FALSE(filter.MatchesExtensionList(path))
                << row.value << " " << path.toStdString();
    }
}

TEST(ExtensionFilter, OptionsFileInTheProgramFolder) {
    QTemporaryDir dir;
    // With no options file the path still names the file that would be read, and the default
    // extensions apply.
    const ExtensionFilter missing = loaded(dir, nullptr);
    EXPECT_EQ(missing.OptionsFilePath(), dir.path() + "/options.ini");
    EXPECT_EQ(missing.ExtensionList(),
              (QStringList{".htm", ".html", ".shtml", ".asp", ".php", ".php3"}));

    const QByteArray empty = "[Include]\nExtensions=\n";
    // A present but empty value gives an empty list, not the defaults.
    EXPECT_TRUE(loaded(dir, &empty).ExtensionList().isEmpty());

    // A ";" after a blank starts no comment: the whole value is the one entry.
    const QByteArray semicolon = "[Include]\nExtensions=asp ;php3\n";
    EXPECT_EQ(loaded(dir, &semicolon).ExtensionList(), QStringList{".asp ;php3"});

    // Before the load nothing qualifies.
    EXPECT_FALSE(ExtensionFilter().MatchesExtensionList(QStringLiteral("/web/a.htm")));
}
