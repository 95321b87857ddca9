// korvalin-bench from outside: what a script that drives the window reads.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/KorvalinBench.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Result = korvalin::test::BenchResult;

// Runs korvalin-bench with the given words, handing 30000 to runBench as its timeout.
Result bench(const QStringList& arguments) {
    return korvalin::test::runBench(arguments, 30000);
}

} // namespace

TEST(BenchDriver, FillPrintsOneFactALine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Four empty files. x.txt is expected to stay off the list, and the question mark in
    // frage?.htm is taken as part of the name, not as a wildcard.
    for (const char* name : {"site/b.htm", "site/sub/A.php", "site/x.txt", "frage?.htm"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + '/' + name).path()));
        QFile file(root + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const Result result =
        bench({"fill", "--entries", "--repeat", "2", root + "/site", root + "/frage?.htm"});
    ASSERT_EQ(result.exitCode, 0);
    // --repeat 2 drops the same paths twice and reports after each drop. The second report still
    // counts 3 entries, so repeating the drop does not grow the list.
    const QStringList drop{"entries: 3",
                           "entry: " + root + "/frage?.htm",
                           "entry: " + root + "/site/b.htm",
                           "entry: " + root + "/site/sub/A.php",
                           "count: 3 Dateien",
                           "status: Eintragung beendet",
                           "seconds: "};
    ASSERT_EQ(result.lines.size(), 2 * drop.size()) << result.lines.join('\n').toStdString();
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        const QString& expected = drop[i % drop.size()];
        if (expected == "seconds: ")
            EXPECT_TRUE(
                QRegularExpression("^seconds: \\d+\\.\\d{3}$").match(result.lines[i]).hasMatch())
                << result.lines[i].toStdString();
        else
            EXPECT_EQ(result.lines[i], expected);
    }
}

// Exit status 2 for no command, fill with no path, a --repeat that is not above zero, an unknown
// option, an unknown command, and an --answer other than ok, cancel, yes or no.
TEST(BenchDriver, UsageErrors) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"fill"}, QStringList{"fill", "--repeat", "0", "/tmp"},
          QStringList{"fill", "--bogus", "/tmp"}, QStringList{"replace", "/tmp"},
          QStringList{"--answer", "vielleicht", "fill", "/tmp"}})
        EXPECT_EQ(bench(arguments).exitCode, 2) << arguments.join(' ').toStdString();
}
