// The installed program: `cmake --install` into a temporary DESTDIR lays out the program
// folder, its link, the desktop entry, the icons and the AppStream metainfo; the validators
// accept them; and the program, started through the link on a virtual X display, finds its
// files in the installed folder, not in the build, and keeps its log where the user may write.
#include "common/AsNobody.h"
#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/Tools.h"
#include "common/VirtualDisplay.h"
#include "resources/Pictures.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr int kTimeoutMs = 60000;
const QString kPrefix = QStringLiteral("/usr/local");
const QString kAppId = QStringLiteral(KORVALIN_APP_ID);
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

using Outcome = korvalin::test::ToolOutcome;
using korvalin::test::haveTool;

Outcome runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return korvalin::test::runTool(program, arguments, kTimeoutMs, environment);
}

using korvalin::test::kNobody;
using korvalin::test::readFile;

// The value of a key in the [Desktop Entry] group.
QString desktopEntryValue(const QString& file, const QString& key) {
    for (const QByteArray& line : readFile(file).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && QString::fromUtf8(line.left(eq)).trimmed() == key)
            return QString::fromUtf8(line.mid(eq + 1)).trimmed();
    }
    return {};
}

// A fresh DESTDIR with the build installed at /usr/local in it.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), root_.path());
        const Outcome install =
            runTool(QStringLiteral(KORVALIN_CMAKE),
                    {QStringLiteral("--install"), QStringLiteral(KORVALIN_BUILD_DIR),
                     QStringLiteral("--prefix"), kPrefix},
                    environment);
        ASSERT_TRUE(install.finished && install.exitCode == 0) << qPrintable(install.output);
    }

    // A path below the prefix inside DESTDIR.
    QString installed(const QString& relative) const {
        return root_.path() + kPrefix + QLatin1Char('/') + relative;
    }
    QString programFolder() const { return installed(QStringLiteral("lib/korvalin")); }
    QString desktopEntry() const {
        return installed(QStringLiteral("share/applications/") + kAppId + ".desktop");
    }
    QString metainfo() const {
        return installed(QStringLiteral("share/metainfo/") + kAppId + ".metainfo.xml");
    }
    QString icon(int size) const {
        return installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + kAppId +
                         ".png");
    }
    QString scalableIcon() const {
        return installed(QStringLiteral("share/icons/hicolor/scalable/apps/") + kAppId + ".svg");
    }

    QTemporaryDir root_;
};

TEST_F(InstallTest, InstallsTheProgramItsToolItsFilesAndNothingElse) {
    QStringList expected = {
        installed("bin/korvalin"),
        installed("bin/korvalin-replace"),
        installed("lib/korvalin/korvalin"),
        installed("lib/korvalin/korvalin-replace-run"),
        installed("etc/korvalin/options.ini"),
        installed("share/doc/korvalin/copyright"),
        installed("share/doc/korvalin/changelog.gz"),
        desktopEntry(),
        metainfo(),
        scalableIcon(),
    };
    for (const char* folder : {"man1", "de/man1"})
        for (const char* page : {"korvalin.1.gz", "korvalin-replace.1.gz"})
            expected << installed(QStringLiteral("share/man/%1/%2").arg(folder, page));
    for (int size : kIconSizes)
        expected << icon(size);
    // Every help file of the sources, and nothing of the build's tools, tests or benchmarks.
    const QDir helpSources(QStringLiteral(KORVALIN_SOURCE_DIR "/resources/hilfe"));
    const QStringList helpFiles = helpSources.entryList(QDir::Files);
    ASSERT_TRUE(helpFiles.contains(QStringLiteral("index.htm")));
    for (const QString& name : helpFiles)
        expected << installed("share/korvalin/hilfe/") + name;
    QStringList found;
    QDirIterator it(root_.path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);

    // The link is relative, so the tree works wherever it is unpacked, and leads to the program.
    const std::filesystem::path link = installed("bin/korvalin").toStdString();
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), "../lib/korvalin/korvalin");
    const QFileInfo program(installed("bin/korvalin"));
    EXPECT_EQ(program.canonicalFilePath(),
              QFileInfo(installed("lib/korvalin/korvalin")).canonicalFilePath());
    for (const char* name :
         {"bin/korvalin", "bin/korvalin-replace", "lib/korvalin/korvalin-replace-run"}) {
        const QFileInfo info(installed(QString::fromLatin1(name)));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << name;
    }

    EXPECT_EQ(readFile(installed("etc/korvalin/options.ini")),
              readFile(QStringLiteral(KORVALIN_SOURCE_DIR "/resources/options.ini")));
    EXPECT_EQ(readFile(installed("share/doc/korvalin/copyright")),
              readFile(QStringLiteral(KORVALIN_SOURCE_DIR "/packaging/copyright")));
    for (const QString& name : helpFiles)
        EXPECT_EQ(readFile(installed("share/korvalin/hilfe/") + name),
                  readFile(helpSources.filePath(name)))
            << qPrintable(name);
    // Readable for every user of a system-wide install.
    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(file).permissions() & QFileDevice::ReadOther) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(programFolder()).permissions() & QFileDevice::ExeOther);
}

// The tool runs from its installed place, without the build around it.
TEST_F(InstallTest, InstalledToolReplacesInAPage) {
    const QString page = root_.filePath(QStringLiteral("seite.htm"));
    korvalin::test::writeFile(page, "<a href=\"alt.htm\">alt.htm</a>\n");
    const Outcome tool =
        runTool(installed("bin/korvalin-replace"),
                {"--mode", "0", "--search", "alt.htm", "--replace", "neu.htm", page});
    EXPECT_EQ(tool.exitCode, 0) << qPrintable(tool.output);
    EXPECT_EQ(tool.output, "<a href=\"alt.htm\">neu.htm</a>\n");
}

// --in-place from the installed tree: the tool hands over to the run in the program folder,
// which reads the system-wide options file, as the installed window does; a user who may not
// write the program folder has a file of their own.
TEST_F(InstallTest, InstalledToolRunsInPlaceWithTheProgramsOptionsFile) {
    korvalin::test::writeFile(installed("etc/korvalin/options.ini"), "[Include]\nExtensions=txt\n");
    const QString site = root_.filePath(QStringLiteral("site"));
    const QString config = root_.filePath(QStringLiteral("config"));
    for (const QString& folder : {site, config + "/Korvalin"})
        ASSERT_TRUE(QDir().mkpath(folder));
    korvalin::test::writeFile(config + "/Korvalin/options.ini", "[Include]\nExtensions=htm\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    const QStringList arguments{"--in-place", "--search", "alt", "--replace", "neu", site};
    const struct {
        const char* name;
        bool mayWriteProgramFolder;
        const char* changed;
    } rows[] = {
        {"the program folder's owner: the system-wide file", true, "a.txt"},
        {"another user: their own file", false, "b.htm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        korvalin::test::writeFile(site + "/a.txt", "alt");
        korvalin::test::writeFile(site + "/b.htm", "alt");
        // Each user has a data folder of their own, with the journals of their runs.
        const QString data = root_.filePath(QStringLiteral("data-") + row.changed);
        ASSERT_TRUE(QDir().mkpath(data));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        if (!row.mayWriteProgramFolder) {
            ASSERT_TRUE(QFile::setPermissions(
                programFolder(), QFile::permissions(programFolder()) &
                                     ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)));
            // Root may write any folder: the run goes to nobody, who must reach the tree and
            // own the site and the data folder.
            if (::getuid() == 0) {
                ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
                for (const QString& path : {site, site + "/a.txt", site + "/b.htm", data})
                    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
                tool.setChildProcessModifier([] {
                    if (!korvalin::test::becomeNobody())
                        ::_exit(126);
                });
            }
        }
        tool.start(installed("bin/korvalin-replace"), arguments);
        ASSERT_TRUE(tool.waitForFinished(kTimeoutMs));
        const QString output = QString::fromUtf8(tool.readAll());
        EXPECT_EQ(tool.exitCode(), 0) << qPrintable(output);
        EXPECT_EQ(output,
                  "1: " + site + '/' + row.changed + "\nErsetzen beendet: 1 Dateien verändert.\n");
    }
    ASSERT_TRUE(QFile::setPermissions(programFolder(), QFile::permissions(programFolder()) |
                                                           QFileDevice::WriteOwner));
}

TEST_F(InstallTest, DesktopEntryNamesTheInstalledProgramAndIcon) {
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Exec"), "korvalin %F")
        << "found on the PATH as PREFIX/bin/korvalin, with the files it is opened with";
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Icon"), kAppId);
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Categories"), "Utility;TextTools;");
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "Name"), "Korvalin");
    EXPECT_FALSE(desktopEntryValue(desktopEntry(), "Comment").isEmpty());
    EXPECT_EQ(desktopEntryValue(desktopEntry(), "MimeType"),
              "text/html;application/xhtml+xml;inode/directory;")
        << "offered to open pages and folders";

    // The metainfo launches this desktop entry and carries this version.
    QFile file(metainfo());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id, launchable, developer, helpUrl;
    QStringList binaries;
    QStringList releases; // version and date of each
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("binary"))
            binaries << xml.readElementText();
        else if (xml.name() == QLatin1String("developer"))
            developer = attributes.value("id").toString();
        else if (xml.name() == QLatin1String("url") &&
                 attributes.value("type") == QLatin1String("help"))
            helpUrl = xml.readElementText();
        else if (xml.name() == QLatin1String("release"))
            releases << attributes.value("version").toString() + ' ' +
                            attributes.value("date").toString();
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_EQ(id, kAppId);
    EXPECT_EQ(launchable, kAppId + ".desktop");
    EXPECT_EQ(binaries, QStringList({"korvalin", "korvalin-replace"})) << "both programs";
    EXPECT_TRUE(kAppId.startsWith(developer + '.')) << qPrintable(developer);
    EXPECT_TRUE(helpUrl.startsWith("https://")) << qPrintable(helpUrl);

    // The release is this version, of the day the package's changelog gives it.
    const QByteArray changelog =
        readFile(QStringLiteral(KORVALIN_SOURCE_DIR "/packaging/changelog"));
    const QString head = QString::fromUtf8(changelog.left(changelog.indexOf('\n')));
    EXPECT_TRUE(head.startsWith("korvalin (" KORVALIN_VERSION ") ")) << qPrintable(head);
    const qsizetype trailer = changelog.indexOf("\n -- ");
    ASSERT_GT(trailer, 0);
    const QString signedOn = QString::fromUtf8(changelog.mid(trailer).split('\n')[1]);
    const QDateTime date =
        QDateTime::fromString(signedOn.mid(signedOn.indexOf("  ") + 2), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << qPrintable(signedOn);
    EXPECT_EQ(releases,
              QStringList{QStringLiteral(KORVALIN_VERSION " ") + date.toString("yyyy-MM-dd")});
}

TEST_F(InstallTest, IconsShowTheWindowsIconAtEverySize) {
    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        const QImage image(icon(size));
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "a transparent corner";
        EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255) << "an opaque page";
    }
    // The sizes the window uses are the window's own pictures, pixel for pixel.
    const QIcon windowIcon = korvalin::programIcon();
    for (int size : {16, 32, 64, 128}) {
        SCOPED_TRACE(size);
        const QImage drawn =
            windowIcon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(QImage(icon(size)).convertToFormat(QImage::Format_ARGB32), drawn);
    }

    // The scalable icon is the same drawing: rendered at 256 pixels it matches the PNG
    // within the blur of a different rasterizer.
    QSvgRenderer svg(scalableIcon());
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 64, 64));
    QImage rendered(256, 256, QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    {
        QPainter p(&rendered);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    const QImage png = QImage(icon(256)).convertToFormat(QImage::Format_ARGB32);
    qint64 difference = 0;
    int far = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QColor a = rendered.pixelColor(x, y), b = png.pixelColor(x, y);
            const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
            difference += d;
            far += d > 64;
        }
    }
    EXPECT_LT(difference / (256 * 256), 4) << "mean difference per pixel";
    EXPECT_LT(far, 256 * 256 / 100) << "pixels that differ clearly";
}

TEST_F(InstallTest, DesktopEntryAndMetainfoPassTheValidators) {
    if (!haveTool("desktop-file-validate") || !haveTool("appstreamcli"))
        GTEST_SKIP() << "desktop-file-validate or appstreamcli missing "
                        "(scripts/install-deps.sh installs desktop-file-utils and appstream)";
    const Outcome desktop = runTool(QStringLiteral("desktop-file-validate"),
                                    {QStringLiteral("--no-hints"), desktopEntry()});
    EXPECT_TRUE(desktop.finished);
    EXPECT_EQ(desktop.exitCode, 0);
    EXPECT_EQ(desktop.output, "") << "no errors and no warnings";

    const Outcome appstream = runTool(QStringLiteral("appstreamcli"),
                                      {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                       QStringLiteral("--no-color"), metainfo()});
    EXPECT_TRUE(appstream.finished);
    EXPECT_EQ(appstream.exitCode, 0) << qPrintable(appstream.output);
    EXPECT_FALSE(appstream.output.contains(QStringLiteral("W:")) ||
                 appstream.output.contains(QStringLiteral("E:")))
        << qPrintable(appstream.output);
}

using korvalin::test::VirtualDisplay;

// A stand-in application: a script that writes its arguments to NAME.args beside itself.
constexpr char kRecorder[] =
    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n";

// The middles of buttons in the main window at the design size.
const QPoint kLogOeffnen(374, 354);
const QPoint kOptOeffnen(450, 354);
const QPoint kHilfe(556, 354);

// The installed program on a display of its own, with a home folder of its own in which
// stand-ins are the desktop's applications for HTML pages and for plain text: they write
// down what they were asked to open.
class InstalledProgramTest : public InstallTest {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xdg-open"})
            if (!haveTool(tool))
                GTEST_SKIP() << tool << " missing (scripts/install-deps.sh installs it)";
        InstallTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(display_.ready()) << "Xvfb did not start";
        for (const char* folder : {"run", "config/Tervanox Software", "data/applications"})
            ASSERT_TRUE(QDir(home_.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(home(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
        // This version has warned before: no backup warning over the window.
        writeFile(QStringLiteral("config/Tervanox Software/Korvalin.conf"),
                  "[Korvalin]\nShowOnceWarning=" KORVALIN_VERSION "\n");
        for (const char* standIn : {"browser", "editor"}) {
            writeFile(QString::fromLatin1(standIn), kRecorder);
            QFile::setPermissions(home(QString::fromLatin1(standIn)),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        writeFile(QStringLiteral("data/applications/test-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=" +
                      home(QStringLiteral("browser")).toUtf8() + " %f\nMimeType=text/html;\n");
        writeFile(QStringLiteral("data/applications/test-editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Editor\nExec=" +
                      home(QStringLiteral("editor")).toUtf8() + " %f\nMimeType=text/plain;\n");
        writeFile(QStringLiteral("config/mimeapps.list"),
                  "[Default Applications]\ntext/html=test-browser.desktop\n"
                  "text/plain=test-editor.desktop\n");
    }
    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(kTimeoutMs);
        }
        // Writable again, so that the temporary folder can be removed.
        QFile::setPermissions(programFolder(),
                              QFile::permissions(programFolder()) | QFileDevice::WriteOwner);
    }

    QString home(const QString& relative) const { return home_.filePath(relative); }
    void writeFile(const QString& relative, const QByteArray& content) {
        korvalin::test::writeFile(home(relative), content);
    }

    // As a user who may not write the program folder, as after a system-wide install: root
    // runs the program as nobody, to whom the test's home is handed over; another user takes
    // the write permission off the folder.
    void asUserWithoutWriteAccess() {
        ASSERT_TRUE(QFile::setPermissions(programFolder(),
                                          QFile::permissions(programFolder()) &
                                              ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)));
        if (::getuid() != 0)
            return;
        // nobody must reach the installed tree and own the home.
        ASSERT_TRUE(QFile::setPermissions(root_.path(), QFile::permissions(root_.path()) |
                                                            QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther));
        ASSERT_EQ(::chown(QFile::encodeName(home_.path()).constData(), kNobody, kNobody), 0);
        QDirIterator it(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::chown(QFile::encodeName(it.next()).constData(), kNobody, kNobody), 0);
        program_.setChildProcessModifier([] {
            if (!korvalin::test::becomeNobody())
                ::_exit(126);
        });
    }

    // Starts PREFIX/bin/korvalin, the link, with nothing of this machine's desktop around it;
    // without `dataHome`, the data folder is the default one below HOME.
    void startThroughTheLink(const QStringList& arguments = {}, bool dataHome = true) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("DISPLAY"), display_.name());
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral("config")));
        if (dataHome)
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home(QStringLiteral("run")));
        program_.setProcessEnvironment(environment);
        program_.setWorkingDirectory(home_.path());
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        program_.start(installed(QStringLiteral("bin/korvalin")), arguments);
        ASSERT_TRUE(program_.waitForStarted(kTimeoutMs));
    }
    VirtualDisplay::Window mainWindow() {
        std::optional<VirtualDisplay::Window> window;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return bool(window = display_.find(QStringLiteral("Korvalin"))); }, kTimeoutMs))
            << "the window comes up";
        return window.value_or(VirtualDisplay::Window());
    }
    // What a stand-in was asked to open, once it has been started; the next start writes anew.
    QString arguments(const char* standIn) {
        const QString file = home(QString::fromLatin1(standIn) + QStringLiteral(".args"));
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(file); }, kTimeoutMs))
            return QStringLiteral("(not started)");
        const QString written = QString::fromUtf8(readFile(file)).trimmed();
        QFile::remove(file);
        return written;
    }
    QString browserArguments() { return arguments("browser"); }
    QString editorArguments() { return arguments("editor"); }
    // Clicks a button of the main window at the design size, given its middle in the window.
    void clickButton(const VirtualDisplay::Window& window, const QPoint& middle) {
        ASSERT_EQ(window.geometry.size(), QSize(640, 425));
        ASSERT_TRUE(display_.click(window.geometry.topLeft() + middle));
    }

    QTemporaryDir home_;
    VirtualDisplay display_{kTimeoutMs};
    QProcess program_;
};

} // namespace

TEST_F(InstalledProgramTest, StartsThroughTheLinkAndOpensTheInstalledHelp) {
    startThroughTheLink();
    const VirtualDisplay::Window window = mainWindow();
    // The desktop finds the menu entry of a running window by its WM_CLASS.
    ASSERT_EQ(window.wmClass.size(), 2);
    EXPECT_EQ(window.wmClass[0], "korvalin");
    EXPECT_EQ(window.wmClass[1], desktopEntryValue(desktopEntry(), "StartupWMClass"));

    clickButton(window, kHilfe);
    EXPECT_EQ(
        browserArguments(),
        QFileInfo(installed(QStringLiteral("share/korvalin/hilfe/index.htm"))).canonicalFilePath())
        << "the help pages installed with the shared data";
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// Where the user may write the program folder (the owner of the install, or root), the shared
// options file is the one to edit: the installed PREFIX/etc/korvalin/options.ini. The log is
// the user's own all the same: an installed program writes nothing beside itself.
TEST_F(InstalledProgramTest, EditsTheSystemWideOptionsFileAndKeepsTheLogInTheUsersDataFolder) {
    startThroughTheLink();
    const VirtualDisplay::Window window = mainWindow();
    clickButton(window, kOptOeffnen);
    EXPECT_EQ(editorArguments(),
              QFileInfo(installed(QStringLiteral("etc/korvalin/options.ini"))).canonicalFilePath());
    clickButton(window, kLogOeffnen);
    EXPECT_EQ(editorArguments(), home(QStringLiteral("data/Korvalin/Korvalin.txt")));
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("data/Korvalin"))));
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("config/Korvalin"))));
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// A system-wide install: the user may not write the program folder, so the log is the user's
// own, in the data folder, and "&Opt. öffnen" opens the user's own options file, made first
// as a copy of the system-wide one, which stays the administrator's.
TEST_F(InstalledProgramTest, KeepsTheUsersLogAndOptionsFileWhenTheProgramFolderIsReadOnly) {
    asUserWithoutWriteAccess();
    if (HasFatalFailure())
        return;
    startThroughTheLink();
    const VirtualDisplay::Window window = mainWindow();
    clickButton(window, kLogOeffnen);
    EXPECT_EQ(editorArguments(), home(QStringLiteral("data/Korvalin/Korvalin.txt")));
    const QString systemWide = installed(QStringLiteral("etc/korvalin/options.ini"));
    const QByteArray shipped = readFile(systemWide);
    clickButton(window, kOptOeffnen);
    const QString own = home(QStringLiteral("config/Korvalin/options.ini"));
    EXPECT_EQ(editorArguments(), own);
    EXPECT_EQ(readFile(own), shipped);
    EXPECT_EQ(readFile(systemWide), shipped);
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// Qt's German texts are only recommended by the package: without them the program starts all
// the same, with Qt's own buttons in English. A qt.conf beside the program sends Qt to look for
// them in a folder that does not exist.
TEST_F(InstalledProgramTest, StartsWithoutQtsGermanTexts) {
    const QString missing = root_.filePath(QStringLiteral("keine-uebersetzungen"));
    korvalin::test::writeFile(
        installed(QStringLiteral("lib/korvalin/qt.conf")),
        "[Paths]\nPrefix=" + QLibraryInfo::path(QLibraryInfo::PrefixPath).toUtf8() +
            "\nPlugins=" + QLibraryInfo::path(QLibraryInfo::PluginsPath).toUtf8() +
            "\nTranslations=" + missing.toUtf8() + "\n");
    startThroughTheLink();
    const VirtualDisplay::Window window = mainWindow();
    EXPECT_EQ(window.geometry.size(), QSize(640, 425));
    EXPECT_EQ(program_.state(), QProcess::Running);
}

namespace {

// Every file and folder below a folder, with what a write would change.
QStringList treeState(const QString& folder) {
    QStringList state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        state << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

} // namespace

// Root, with the program in a prefix no one may write and a home folder of its own without XDG
// folders: a run's log is root's own, in ~/.local/share/Korvalin/, and nothing below the prefix
// changes.
TEST_F(InstalledProgramTest, RootLogsInItsDataFolderAndWritesNothingBelowTheReadOnlyPrefix) {
    if (::getuid() != 0)
        GTEST_SKIP() << "a run as root (CI runs as root)";
    const QString site = home(QStringLiteral("www"));
    ASSERT_TRUE(QDir().mkpath(site));
    writeFile(QStringLiteral("www/seite.htm"), "alt");
    QStringList folders{root_.path()};
    QDirIterator it(root_.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString& folder : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QStringList before = treeState(root_.path());

    startThroughTheLink({site}, false);
    const VirtualDisplay::Window window = mainWindow();
    display_.focus(window.id);
    // The list has the page once its row shows; then through the right-hand panel to
    // "Er&setzen": the search text, the replacement and Return.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return display_.colours(
                       QRect(window.geometry.topLeft() + QPoint(20, 50), QSize(180, 30))) > 4;
        },
        kTimeoutMs));
    ASSERT_TRUE(display_.keys(QStringList(6, QStringLiteral("Tab"))));
    ASSERT_TRUE(display_.type(QStringLiteral("alt")));
    ASSERT_TRUE(display_.keys({"Tab", "Tab"}));
    ASSERT_TRUE(display_.type(QStringLiteral("neu")));
    ASSERT_TRUE(display_.keys({"Tab", "Tab", "Return"}));
    const QString log = home(QStringLiteral(".local/share/Korvalin/Korvalin.txt"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList lines = korvalin::test::logLines(log);
            return !lines.isEmpty() &&
                   lines.last() == QStringLiteral("Anzahl veränderter Dateien: 1");
        },
        kTimeoutMs))
        << qPrintable(readFile(log));
    EXPECT_EQ(readFile(site + QStringLiteral("/seite.htm")), "neu");
    EXPECT_EQ(treeState(root_.path()), before);
    EXPECT_EQ(program_.state(), QProcess::Running);
    for (const QString& folder : folders)
        ::chmod(QFile::encodeName(folder).constData(), 0755);
}
