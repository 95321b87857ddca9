// Where the options file lies: the shared file beside the program or the system-wide one, a
// user's own file that overrides it, and the copy that "&Opt. öffnen" makes for a user who
// may not write the program folder.
#include "filelist/OptionsFile.h"
#include "filelist/ExtensionFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/AsNobody.h"
#include "common/Files.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvalin;
using korvalin::test::folderNames;
using korvalin::test::readFile;
using korvalin::test::writeFile;

namespace {

const QByteArray kShared = "[Include]\nExtensions=htm,php\n";
const QByteArray kOwn = "[include]\nextensions=txt\n";
const QStringList kSharedList{".htm", ".php"};
const QStringList kOwnList{".txt"};
const QStringList kDefaultList{".htm", ".html", ".shtml", ".asp", ".php", ".php3"};

// What lies at a place.
enum class Thing { Nothing, File, LinkToFile, DanglingLink, Folder, Fifo, UnreadableFile };

// A system-wide file and a user's own below a fresh folder: BASE/etc/korvalin/options.ini and
// BASE/config/Korvalin/options.ini.
class OptionsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        freshBase();
    }
    // A new base folder, for the next row of a table.
    void freshBase() {
        base_ = root_.filePath(QString::number(++bases_));
        ASSERT_TRUE(QDir().mkpath(base_));
    }

    QString path(const QString& relative) const { return base_ + '/' + relative; }
    QString shared() const { return path("etc/korvalin/options.ini"); }
    QString own() const { return path("config/Korvalin/options.ini"); }
    OptionsFileLocation location() const { return OptionsFileLocation(shared(), own()); }

    void put(Thing thing, const QString& at, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
        const QByteArray name = QFile::encodeName(at);
        switch (thing) {
        case Thing::Nothing:
            return;
        case Thing::File:
            writeFile(at, content);
            return;
        case Thing::LinkToFile:
            writeFile(at + ".target", content);
            ASSERT_EQ(::symlink(QFile::encodeName(at + ".target").constData(), name.constData()),
                      0);
            return;
        case Thing::DanglingLink:
            ASSERT_EQ(::symlink(QFile::encodeName(at + ".gone").constData(), name.constData()), 0);
            return;
        case Thing::Folder:
            ASSERT_TRUE(QDir().mkpath(at));
            return;
        case Thing::Fifo:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            return;
        case Thing::UnreadableFile:
            // A regular file whose reading fails with EIO, even for root: the reader's own
            // memory from address 0, which is never mapped.
            ASSERT_EQ(::symlink("/proc/self/mem", name.constData()), 0);
            return;
        }
    }

    QTemporaryDir root_;
    QString base_;
    int bases_ = 0;
};

// Sets an environment variable for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

} // namespace

// The user's own file overrides the shared one only when it is a file; nothing else at its
// place counts, and a FIFO there must not hang the start.
TEST_F(OptionsFileTest, TheUsersOwnFileOverridesTheSharedOne) {
    const struct {
        const char* name;
        Thing sharedThing;
        Thing ownThing;
        bool read; // true: the user's own, false: the shared file
        QStringList extensions;
    } rows[] = {
        {"only the shared file", Thing::File, Thing::Nothing, false, kSharedList},
        {"the user's own file", Thing::File, Thing::File, true, kOwnList},
        {"the user's own file without a shared one", Thing::Nothing, Thing::File, true, kOwnList},
        {"a link to the user's own file", Thing::File, Thing::LinkToFile, true, kOwnList},
        {"a dangling link", Thing::File, Thing::DanglingLink, false, kSharedList},
        {"a folder", Thing::File, Thing::Folder, false, kSharedList},
        {"a FIFO", Thing::File, Thing::Fifo, false, kSharedList},
        {"neither", Thing::Nothing, Thing::Nothing, false, kDefaultList},
        {"a FIFO for the shared file", Thing::Fifo, Thing::Nothing, false, kDefaultList},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        freshBase();
        put(row.sharedThing, shared(), kShared);
        put(row.ownThing, own(), kOwn);
        ExtensionFilter filter;
        filter.LoadExtensionFilter(location());
        EXPECT_EQ(filter.OptionsFilePath(), row.read ? own() : shared());
        EXPECT_EQ(filter.ExtensionList(), row.extensions);
    }
}

TEST_F(OptionsFileTest, TheSharedFileAloneIsReadAndEditedWhereItIsTheOnlyOne) {
    put(Thing::File, shared(), kShared);
    put(Thing::File, own(), kOwn);
    const OptionsFileLocation only(shared(), QString());
    ExtensionFilter filter;
    filter.LoadExtensionFilter(only);
    EXPECT_EQ(filter.OptionsFilePath(), shared());
    EXPECT_EQ(filter.ExtensionList(), kSharedList);
    EXPECT_EQ(filter.OptionsFileToEdit(), shared());

    // A missing file is still handed to the editor, so that the user can create it there.
    QFile::remove(shared());
    EXPECT_EQ(only.fileToEdit(), shared());
    EXPECT_FALSE(QFileInfo::exists(shared()));
}

TEST_F(OptionsFileTest, EditingMakesTheUsersOwnFileACopyOfTheSharedOne) {
    put(Thing::File, shared(), kShared);
    ExtensionFilter filter;
    filter.LoadExtensionFilter(location());
    ASSERT_FALSE(QFileInfo::exists(path("config")));

    EXPECT_EQ(filter.OptionsFileToEdit(), own());
    EXPECT_EQ(readFile(own()), kShared);
    EXPECT_EQ(folderNames(path("config/Korvalin")), QStringList{"options.ini"}) << "no leftovers";
    for (const char* folder : {"config", "config/Korvalin"})
        EXPECT_EQ(test::statOf(path(folder)).st_mode & 0777, 0700u) << folder;
    EXPECT_EQ(readFile(shared()), kShared);

    // The user's changes stay, whatever the shared file says later.
    writeFile(own(), kOwn);
    writeFile(shared(), "[Include]\nExtensions=asp\n");
    EXPECT_EQ(filter.OptionsFileToEdit(), own());
    EXPECT_EQ(readFile(own()), kOwn);
    // What applies was decided at the start.
    EXPECT_EQ(filter.ExtensionList(), kSharedList);
}

TEST_F(OptionsFileTest, TheCopyOfASharedFileThatCannotBeReadHoldsTheDefaults) {
    for (Thing thing :
         {Thing::Nothing, Thing::Folder, Thing::Fifo, Thing::DanglingLink, Thing::UnreadableFile}) {
        SCOPED_TRACE(int(thing));
        freshBase();
        put(thing, shared(), kShared);
        EXPECT_EQ(location().fileToEdit(), own());
        EXPECT_EQ(readFile(own()), OptionsFileLocation::defaultContent());
    }
    EXPECT_EQ(OptionsFileLocation::defaultContent(),
              "[Include]\nExtensions=htm,html,shtml,asp,php,php3\n");
}

// Whatever lies at the user's place stays as it is; the editor still gets the path.
TEST_F(OptionsFileTest, EditingReplacesNothing) {
    put(Thing::File, shared(), kShared);
    for (Thing thing : {Thing::LinkToFile, Thing::DanglingLink, Thing::Folder, Thing::Fifo}) {
        SCOPED_TRACE(int(thing));
        QDir(path("config")).removeRecursively();
        put(thing, own(), kOwn);
        const struct stat before = test::statOf(own());
        EXPECT_EQ(location().fileToEdit(), own());
        const struct stat after = test::statOf(own());
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    EXPECT_FALSE(QFileInfo::exists(own() + ".gone")) << "a dangling link is not followed";

    // A folder that cannot be made: nothing is created, and the path is still given.
    QDir(path("config")).removeRecursively();
    writeFile(path("config"), "a file where the folder belongs");
    EXPECT_EQ(location().fileToEdit(), own());
    EXPECT_EQ(readFile(path("config")), "a file where the folder belongs");
}

// The places as the user who runs the program sees them: who may write the program folder has
// the shared file only; anyone else has an own file in $XDG_CONFIG_HOME/Korvalin/. Root may
// write any folder, so the read-only folders are looked at by nobody.
TEST_F(OptionsFileTest, PlacesOfAProgramFolder) {
    const struct {
        const char* name;
        const char* programFolder;
        const char* shared;
        bool readOnly;
    } rows[] = {
        {"a build folder", "build/bin/", "build/bin/options.ini", false},
        {"a read-only copy of the program", "build/bin/", "build/bin/options.ini", true},
        {"an install the user may write", "usr/lib/korvalin/", "etc/korvalin/options.ini", false},
        {"a system-wide install", "usr/lib/korvalin/", "etc/korvalin/options.ini", true},
        {"an install below /usr/local", "usr/local/lib/korvalin/",
         "usr/local/etc/korvalin/options.ini", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        freshBase();
        const QString folder = path(row.programFolder);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(path("config")));
        const ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        const QString expectedOwn = row.readOnly ? own() : QString();
        if (!row.readOnly) {
            const OptionsFileLocation places = OptionsFileLocation::ofProgramFolder(folder);
            EXPECT_EQ(places.sharedFile(), path(row.shared));
            EXPECT_EQ(places.userFile(), QString());
            continue;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const test::ChildReport child = test::runAsNobodyReporting([&](QByteArray& out) {
            const OptionsFileLocation places = OptionsFileLocation::ofProgramFolder(folder);
            out = places.sharedFile().toUtf8() + '\n' + places.userFile().toUtf8();
            return 0;
        });
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ASSERT_EQ(child.code, 0);
        EXPECT_EQ(QString::fromUtf8(child.output), path(row.shared) + '\n' + own());
    }
}
