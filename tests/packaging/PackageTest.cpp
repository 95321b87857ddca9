// The Debian package, built by CPack from this build into a fresh folder: lintian finds
// nothing to complain about, every program in it is hardened and has no .comment section, it
// holds the conffile, the copyright file and the manual pages, it recommends what no link
// shows, its Installed-Size is dpkg's, and a second build gives the same bytes. And a build
// without the tests has nothing but what is shipped.
#include "common/QtPrinters.h"
#include "common/Tools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>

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

// Builds the package into a folder as `make package` does, with no SOURCE_DATE_EPOCH of the
// caller's: the package's own times are under test. Gives the package's path, or an empty
// text and what cpack said.
QString buildPackage(const QString& folder, QString* failure) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    const ToolOutcome cpack =
        runTool(QStringLiteral(KORVALIN_CPACK),
                {"--config", QStringLiteral(KORVALIN_BUILD_DIR "/CPackConfig.cmake"), "-B", folder},
                kTimeoutMs, environment);
    const QStringList packages = QDir(folder).entryList({"*.deb"}, QDir::Files);
    if (cpack.exitCode != 0 || packages.size() != 1) {
        *failure = cpack.output;
        return {};
    }
    return QDir(folder).filePath(packages[0]);
}

// The package is built once for all the tests of this program, which CTest runs as one.
class PackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool :
             {"dpkg-deb", "dpkg-shlibdeps", "lintian", "hardening-check", "readelf"})
            if (!haveTool(tool)) {
                missing_ = QString::fromLatin1(tool);
                return;
            }
        folder_ = new QTemporaryDir;
        if (!folder_->isValid()) {
            failure_ = QStringLiteral("no temporary folder");
            return;
        }
        package_ = buildPackage(folder_->filePath("first"), &failure_);
        if (package_.isEmpty())
            return;
        const ToolOutcome unpack = runTool("dpkg-deb", {"--extract", package_, tree()}, kTimeoutMs);
        if (unpack.exitCode != 0)
            failure_ = unpack.output;
    }
    // The package's files, unpacked.
    static QString tree() { return folder_->filePath("tree"); }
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

// The packages a field of the control file names, without their versions.
QStringList packagesIn(const QString& package, const char* field) {
    const ToolOutcome value = runTool("dpkg-deb", {"--field", package, field}, kTimeoutMs);
    EXPECT_EQ(value.exitCode, 0) << qPrintable(value.output);
    QStringList packages;
    for (const QString& dependency : value.output.trimmed().split(u','))
        packages << dependency.trimmed().section(u' ', 0, 0);
    return packages;
}

// The libraries it links are needed; Qt's German texts, which the program loads at start, are
// only recommended: without them it runs with Qt's own buttons in English.
TEST_F(PackageTest, DependsOnItsLibrariesAndRecommendsQtsGermanTexts) {
    const QStringList depends = packagesIn(package_, "Depends");
    EXPECT_TRUE(depends.contains("libqt6widgets6")) << "the libraries come from the links";
    EXPECT_FALSE(depends.contains("qt6-translations-l10n")) << qPrintable(depends.join(", "));
    EXPECT_EQ(packagesIn(package_, "Recommends"),
              QStringList({"qt6-translations-l10n", "xdg-utils", "fonts-liberation"}));
}

// dpkg-gencontrol's sum, from the unpacked tree: each file and link its size in KiB rounded up,
// a file with several names once, everything else (folders) 1 KiB.
qint64 dpkgInstalledSize(const QString& tree) {
    qint64 kib = 1; // the top folder
    QSet<QPair<dev_t, ino_t>> seen;
    QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat info {};
        if (::lstat(QFile::encodeName(it.next()).constData(), &info) != 0)
            return -1;
        if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            if (seen.contains({info.st_dev, info.st_ino}))
                continue;
            if (info.st_nlink > 1)
                seen.insert({info.st_dev, info.st_ino});
            kib += (info.st_size + 1023) / 1024;
        } else {
            kib += 1;
        }
    }
    return kib;
}

TEST_F(PackageTest, InstalledSizeIsDpkgsSum) {
    const ToolOutcome field =
        runTool("dpkg-deb", {"--field", package_, "Installed-Size"}, kTimeoutMs);
    ASSERT_EQ(field.exitCode, 0) << qPrintable(field.output);
    bool number = false;
    const qint64 stated = field.output.trimmed().toLongLong(&number);
    ASSERT_TRUE(number) << qPrintable(field.output);
    const qint64 counted = dpkgInstalledSize(tree());
    ASSERT_GT(counted, 1);
    EXPECT_LE(std::abs(stated - counted), 4)
        << "stated " << stated << " KiB, dpkg counts " << counted << " KiB";
}

// Every time in it is the sources' (the last commit's), not the build's: built again, a
// second or more later, the package has the same bytes.
TEST_F(PackageTest, TwoBuildsOfOneCommitAreTheSameBytes) {
    QString failure;
    const QString again = buildPackage(folder_->filePath("again"), &failure);
    ASSERT_FALSE(again.isEmpty()) << qPrintable(failure);
    EXPECT_EQ(QFileInfo(again).fileName(), QFileInfo(package_).fileName());
    QFile first(package_), second(again);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll() == second.readAll())
        << "built twice, the packages differ (compare them with diffoscope)";
}

// The desktop offers Korvalin in "Öffnen mit" for pages and folders.
TEST_F(PackageTest, DesktopEntryOpensPagesAndFolders) {
    QFile entry(tree() + "/usr/share/applications/" KORVALIN_APP_ID ".desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains("MimeType=text/html;application/xhtml+xml;inode/directory;"))
        << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(lines.contains("Exec=korvalin %F")) << "takes the files it is opened with";
}

TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning) {
    const ToolOutcome lintian = runTool("lintian", {package_}, kTimeoutMs);
    ASSERT_TRUE(lintian.finished);
    const QStringList complaints =
        lines(lintian).filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    EXPECT_EQ(complaints, QStringList()) << qPrintable(lintian.output);
    EXPECT_EQ(lintian.exitCode, 0) << qPrintable(lintian.output);
}

// Hardened, and without the tool chain's version notes (.comment).
TEST_F(PackageTest, EveryProgramInItIsHardenedAndHasNoCommentSection) {
    const QString tree = PackageTest::tree();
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
        const ToolOutcome sections = runTool(
            "readelf", {"--section-headers", "--wide", QDir(tree).filePath(program)}, kTimeoutMs);
        ASSERT_EQ(sections.exitCode, 0) << qPrintable(sections.output);
        EXPECT_TRUE(sections.output.contains(" .text "));
        EXPECT_FALSE(sections.output.contains(" .comment ")) << qPrintable(program);
    }
}

// Without the tests, the build has the shipped programs and what makes their files, and no
// benchmark, fake or test tool. Configured only, not built.
TEST(BuildWithoutTests, HasOnlyWhatIsShipped) {
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    const ToolOutcome configure =
        runTool(QStringLiteral(KORVALIN_CMAKE),
                {"-S", QStringLiteral(KORVALIN_SOURCE_DIR), "-B", build.path(), "-G",
                 QStringLiteral(KORVALIN_GENERATOR), "-DBUILD_TESTING=OFF"},
                kTimeoutMs);
    ASSERT_EQ(configure.exitCode, 0) << qPrintable(configure.output);
    const ToolOutcome help = runTool(QStringLiteral(KORVALIN_CMAKE),
                                     {"--build", build.path(), "--target", "help"}, kTimeoutMs);
    ASSERT_EQ(help.exitCode, 0) << qPrintable(help.output);
    // "name: phony" (Ninja) or "... name" (Makefiles), one target a line.
    QStringList targets;
    for (const QString& line : lines(help)) {
        const QString name =
            line.trimmed().remove(QRegularExpression("^\\.\\.\\. ")).section(u':', 0, 0);
        if (!name.contains(u' ') && !name.contains(u'/'))
            targets << name;
    }
    for (const char* shipped : {"korvalin", "korvalin-replace", "korvalin-replace-run"})
        EXPECT_TRUE(targets.contains(shipped))
            << shipped << " in " << qPrintable(targets.join(' '));
    const QRegularExpression unshipped(
        QStringLiteral("bench|fake|test|gtest|gmock|syntheticdrop|casefolding"));
    EXPECT_EQ(targets.filter(unshipped), QStringList());
}
