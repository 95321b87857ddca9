// The Debian package, built by CPack from this build into a fresh folder: lintian finds
// nothing to complain about, every program in it is hardened, it holds the conffile, the
// copyright file and the manual pages, and it depends on what no link shows.
#include "common/QtPrinters.h"
#include "common/Tools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using korvalin::test::haveTool;
using korvalin::test::runTool;
using korvalin::test::ToolOutcome;

constexpr int kTimeoutMs = 600000;

// The lines of a tool's output.
QStringList lines(const ToolOutcome& outcome) {
    return outcome.output.split(u'\n', Qt::SkipEmptyParts);
}

// The package is built once for all the tests of this program, which CTest runs as one.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "lintian", "hardening-check"})
            if (!haveTool(tool)) {
                missing_ = QString::fromLatin1(tool);
                return;
            }
        folder_ = new QTemporaryDir;
        if (!folder_->isValid()) {
            failure_ = QStringLiteral("no temporary folder");
            return;
        }
        const ToolOutcome cpack =
            runTool(QStringLiteral(KORVALIN_CPACK),
                    {"--config", QStringLiteral(KORVALIN_BUILD_DIR "/CPackConfig.cmake"), "-B",
                     folder_->path()},
                    kTimeoutMs);
        const QStringList packages = QDir(folder_->path()).entryList({"*.deb"}, QDir::Files);
        if (cpack.exitCode != 0 || packages.size() != 1)
            failure_ = cpack.output;
        else
            package_ = folder_->filePath(packages[0]);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        if (!missing_.isEmpty())
            GTEST_SKIP() << qPrintable(missing_)
                         << " missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(failure_.isEmpty()) << "cpack failed: " << qPrintable(failure_);
    }

    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString package_;
    static inline QString missing_;
    static inline QString failure_;
};

} // namespace

TEST_F(PackageTest, HoldsTheConffileTheCopyrightAndTheManualPages) {
    const ToolOutcome contents = runTool("dpkg-deb", {"--contents", package_}, kTimeoutMs);
    ASSERT_EQ(contents.exitCode, 0) << qPrintable(contents.output);
    QStringList paths;
    for (const QString& line : lines(contents)) {
        // "-rw-r--r-- root/root  123 2026-12-13 12:00 ./usr/bin/korvalin -> ..."
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 6)
            paths << fields[5];
    }
    for (const char* path :
         {"./etc/korvalin/options.ini", "./usr/share/doc/korvalin/copyright",
          "./usr/share/doc/korvalin/changelog.gz", "./usr/share/man/man1/korvalin.1.gz",
          "./usr/share/man/man1/korvalin-replace.1.gz", "./usr/share/man/de/man1/korvalin.1.gz",
          "./usr/share/man/de/man1/korvalin-replace.1.gz"})
        EXPECT_TRUE(paths.contains(QString::fromLatin1(path))) << path;

    // An upgrade keeps the administrator's options.
    const ToolOutcome conffiles =
        runTool("dpkg-deb", {"--info", package_, "conffiles"}, kTimeoutMs);
    EXPECT_EQ(conffiles.exitCode, 0);
    EXPECT_EQ(conffiles.output, "/etc/korvalin/options.ini\n");
}

// Besides the libraries it links: Qt's German texts, which the program loads at start.
TEST_F(PackageTest, DependsOnQtsGermanTexts) {
    const ToolOutcome depends = runTool("dpkg-deb", {"--field", package_, "Depends"}, kTimeoutMs);
    ASSERT_EQ(depends.exitCode, 0) << qPrintable(depends.output);
    QStringList packages;
    for (const QString& dependency : depends.output.trimmed().split(u','))
        packages << dependency.trimmed().section(u' ', 0, 0);
    EXPECT_TRUE(packages.contains("qt6-translations-l10n")) << qPrintable(depends.output);
    EXPECT_TRUE(packages.contains("libqt6widgets6")) << "the libraries still come from the links";
}

TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning) {
    const ToolOutcome lintian = runTool("lintian", {package_}, kTimeoutMs);
    ASSERT_TRUE(lintian.finished);
    const QStringList complaints =
        lines(lintian).filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    EXPECT_EQ(complaints, QStringList()) << qPrintable(lintian.output);
    EXPECT_EQ(lintian.exitCode, 0) << qPrintable(lintian.output);
}

TEST_F(PackageTest, EveryProgramInItIsHardened) {
    const QString tree = folder_->filePath("tree");
    const ToolOutcome unpack = runTool("dpkg-deb", {"--extract", package_, tree}, kTimeoutMs);
    ASSERT_EQ(unpack.exitCode, 0) << qPrintable(unpack.output);
    QStringList programs;
    QDirIterator it(tree, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.read(4) == "\x7F"
                                                        "ELF")
            programs << QDir(tree).relativeFilePath(file);
    }
    programs.sort();
    EXPECT_EQ(programs, QStringList({"usr/bin/korvalin-replace", "usr/lib/korvalin/korvalin",
                                     "usr/lib/korvalin/korvalin-replace-run"}));
    for (const QString& program : programs) {
        const ToolOutcome check =
            runTool("hardening-check", {QDir(tree).filePath(program)}, kTimeoutMs);
        EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    }
}
