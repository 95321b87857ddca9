#include "disk/FileReader.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvalin {
namespace {

class FileReaderTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return folder_.filePath(name).toStdString(); }

    void write(const char* name, const QByteArray& bytes) const {
        test::writeFile(folder_.filePath(name), bytes);
    }

    QTemporaryDir folder_;
    FileReader reader_;
};

// Everything a page holds, read through the window.
std::string wholePage(PageSource& page) {
    std::string all;
    std::string_view window;
    while (all.size() < page.size()) {
        if (page.window(all.size(), 1, window) || window.empty())
            break;
        all.append(window);
    }
    return all;
}

TEST_F(FileReaderTest, ReadsFilesOneAfterTheOther) {
    write("gross.htm", QByteArray(1000000, 'x'));
    write("klein.htm", "<p>\xFC</p>");
    write("leer.htm", "");
    PageSource* page = nullptr;
    ASSERT_FALSE(reader_.open(path("gross.htm"), page));
    EXPECT_EQ(wholePage(*page), std::string(1000000, 'x'));
    ASSERT_FALSE(reader_.open(path("klein.htm"), page));
    EXPECT_EQ(wholePage(*page), "<p>\xFC</p>");
    ASSERT_FALSE(reader_.open(path("leer.htm"), page));
    EXPECT_EQ(page->size(), 0u);
}

TEST_F(FileReaderTest, FollowsSymbolicLinks) {
    write("ziel.htm", "Ziel");
    ASSERT_EQ(::symlink(path("ziel.htm").c_str(), path("link.htm").c_str()), 0);
    PageSource* page = nullptr;
    ASSERT_FALSE(reader_.open(path("link.htm"), page));
    EXPECT_EQ(wholePage(*page), "Ziel");
}

// Someone shortens a file while the rule reads it: the program goes on, bytes that are gone
// cannot be copied, and the file is reported as changed (so nothing is written).
TEST_F(FileReaderTest, FileShortenedWhileInUse) {
    write("gross.htm", QByteArray(4 << 20, 'x'));
    write("klein.htm", "klein");
    PageSource* page = nullptr;
    ASSERT_FALSE(reader_.open(path("gross.htm"), page));
    std::string_view window;
    ASSERT_FALSE(page->window(0, 1000, window));
    ASSERT_EQ(::truncate(path("gross.htm").c_str(), 1000), 0);
    std::string copied(4000, '\0');
    const std::optional<FileError> lost = page->copy(3 << 20, copied.data(), copied.size());
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->text(), "Die Datei wurde während des Lesens verändert [5]");
    const std::optional<FileError> error = reader_.checkIntact();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Die Datei wurde während des Lesens verändert [5]");
    // The next file starts afresh.
    ASSERT_FALSE(reader_.open(path("klein.htm"), page));
    EXPECT_FALSE(reader_.checkIntact());
}

// A file opened for the rules is read through a window; the window moves on, and bytes that
// left it are copied from the file.
TEST_F(FileReaderTest, OpensFilesForReadingThroughAWindow) {
    QByteArray content;
    for (int i = 0; content.size() < 3 << 20; ++i)
        content += QByteArray::number(i) + ' ';
    write("seite.htm", content);
    PageSource* page = nullptr;
    ASSERT_FALSE(reader_.open(path("seite.htm"), page));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), std::uint64_t(content.size()));
    const std::string_view all(content.constData(), std::size_t(content.size()));
    std::string_view window;
    for (const std::uint64_t offset : {0ull, 10ull, 300000ull, 300001ull, 2000000ull, 100ull}) {
        ASSERT_FALSE(page->window(offset, 1000, window));
        ASSERT_GE(window.size(), 1000u);
        EXPECT_TRUE(window == all.substr(offset, window.size())) << offset;
    }
    // A larger window than before keeps what the last one held.
    ASSERT_FALSE(page->window(500000, 1000, window));
    ASSERT_FALSE(page->window(600000, 2 << 20, window));
    ASSERT_GE(window.size(), std::size_t(2 << 20));
    EXPECT_TRUE(window == all.substr(600000, window.size()));
    ASSERT_FALSE(page->window(all.size() - 5, 1000, window));
    EXPECT_EQ(window, all.substr(all.size() - 5));
    std::string copied(4000, '\0');
    ASSERT_FALSE(page->copy(123456, copied.data(), copied.size()));
    EXPECT_EQ(copied, all.substr(123456, 4000));
    EXPECT_FALSE(reader_.checkIntact());
}

// A file changed by someone else while it is opened for the rules is reported as changed,
// also when the change keeps its size and puts its modification time back (cp -p, rsync -t,
// tar x): only the change time tells then.
TEST_F(FileReaderTest, NoticesChangesOfAnOpenedFile) {
    enum class Change { SameSize, Shortened, SameSizeTimePutBack };
    const struct {
        const char* name;
        Change change;
    } rows[] = {{"same size", Change::SameSize},
                {"shortened", Change::Shortened},
                {"same size, modification time put back", Change::SameSizeTimePutBack}};
    // An older time stamp, so that the change shows even within one clock tick.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write("seite.htm", "<p>alt</p>");
        ASSERT_EQ(::utimensat(AT_FDCWD, path("seite.htm").c_str(), past, 0), 0);
        PageSource* page = nullptr;
        ASSERT_FALSE(reader_.open(path("seite.htm"), page));
        EXPECT_FALSE(reader_.checkIntact());
        write("seite.htm", row.change == Change::Shortened ? "<p>" : "<p>neu</p>");
        if (row.change == Change::SameSizeTimePutBack) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path("seite.htm").c_str(), past, 0), 0);
        }
        const std::optional<FileError> error = reader_.checkIntact();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, "Die Datei wurde während des Lesens verändert");
    }
}

// Only regular files are read: anything else ends at once with a German error, under its own
// name (opened without blocking, then closed unread) or behind a link named like a web page.
TEST_F(FileReaderTest, RefusesWhatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // A device in a page's place (only root may make one; CI runs as root).
    const bool device = ::mknod(path("geraet.htm").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    ASSERT_EQ(::symlink(path("fifo").c_str(), path("fifo.htm").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", path("null.htm").c_str()), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        const char* name;
        std::string description;
        int number;
    } rows[] = {
        {"fifo", "Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe)", 22},
        {"fifo.htm", "Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe)", 22},
        {"geraet.htm", "Das ist keine gewöhnliche Datei, sondern eine Gerätedatei", 22},
        {"null.htm", "Das ist keine gewöhnliche Datei, sondern eine Gerätedatei", 22},
        {"sock", "Das ist keine gewöhnliche Datei, sondern ein Socket", 22},
        {"", "Die Datei lässt sich nicht lesen: Das ist ein Ordner, keine Datei", 21},
        {"fehlt.htm", "Die Datei lässt sich nicht öffnen: Datei nicht gefunden", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!device && std::string_view(row.name) == "geraet.htm")
            continue;
        const auto start = std::chrono::steady_clock::now();
        PageSource* page = nullptr;
        const std::optional<FileError> error = reader_.open(path(row.name), page);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, row.description);
        EXPECT_EQ(error->number, row.number);
        EXPECT_EQ(page, nullptr);
        // A FIFO without a writer must not block the read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    ::close(sock);
}

} // namespace
} // namespace korvalin
