#include "run/FileReader.h"

#include "common/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

TEST_F(FileReaderTest, ReadsWholeFilesOneAfterTheOther) {
    write("gross.htm", QByteArray(100000, 'x'));
    write("klein.htm", "<p>\xFC</p>");
    write("leer.htm", "");
    std::string_view bytes;
    ASSERT_FALSE(reader_.read(path("gross.htm"), bytes));
    EXPECT_EQ(bytes, std::string(100000, 'x'));
    ASSERT_FALSE(reader_.read(path("klein.htm"), bytes));
    EXPECT_EQ(bytes, "<p>\xFC</p>");
    ASSERT_FALSE(reader_.read(path("leer.htm"), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileReaderTest, FollowsSymbolicLinks) {
    write("ziel.htm", "Ziel");
    ASSERT_EQ(::symlink(path("ziel.htm").c_str(), path("link.htm").c_str()), 0);
    std::string_view bytes;
    ASSERT_FALSE(reader_.read(path("link.htm"), bytes));
    EXPECT_EQ(bytes, "Ziel");
}

// Large files are mapped; what the rules see is the file.
TEST_F(FileReaderTest, MapsLargeFiles) {
    QByteArray big(3 * int(FileReader::kMapThreshold), 'a');
    for (int i = 0; i < big.size(); i += 4099)
        big[i] = char('0' + i % 10);
    write("gross.htm", big);
    write("klein.htm", "klein");
    std::string_view bytes;
    ASSERT_FALSE(reader_.read(path("gross.htm"), bytes));
    EXPECT_TRUE(bytes == std::string_view(big.constData(), std::size_t(big.size())));
    EXPECT_FALSE(reader_.checkIntact());
    ASSERT_FALSE(reader_.read(path("klein.htm"), bytes));
    EXPECT_EQ(bytes, "klein");
}

// Someone shortens a mapped file while the rule reads it: the program goes on, the bytes that
// are gone read as zeros, and the file is reported as changed (so nothing is written).
TEST_F(FileReaderTest, MappedFileShortenedWhileInUse) {
    write("gross.htm", QByteArray(4 * int(FileReader::kMapThreshold), 'x'));
    write("klein.htm", "klein");
    std::string_view bytes;
    ASSERT_FALSE(reader_.read(path("gross.htm"), bytes));
    ASSERT_EQ(::truncate(path("gross.htm").c_str(), 1000), 0);
    std::size_t xs = 0;
    for (const char c : bytes)
        xs += c == 'x';
    EXPECT_EQ(xs, 1000u);
    const std::optional<FileError> error = reader_.checkIntact();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "Die Datei wurde während des Lesens verändert [5]");
    // The next file starts afresh.
    ASSERT_FALSE(reader_.read(path("klein.htm"), bytes));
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

// A file changed by someone else while it is opened for the rules is reported as changed.
TEST_F(FileReaderTest, NoticesChangesOfAnOpenedFile) {
    for (const bool sameSize : {true, false}) {
        SCOPED_TRACE(sameSize ? "same size" : "shortened");
        write("seite.htm", "<p>alt</p>");
        // An older time stamp, so that the change shows even within one clock tick.
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path("seite.htm").c_str(), past, 0), 0);
        PageSource* page = nullptr;
        ASSERT_FALSE(reader_.open(path("seite.htm"), page));
        EXPECT_FALSE(reader_.checkIntact());
        write("seite.htm", sameSize ? "<p>neu</p>" : "<p>");
        const std::optional<FileError> error = reader_.checkIntact();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, "Die Datei wurde während des Lesens verändert");
    }
}

// Only regular files are read: anything else ends at once with a German error, also behind
// a link named like a web page.
TEST_F(FileReaderTest, RefusesWhatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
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
        {"fifo.htm", "Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe)", 22},
        {"null.htm", "Das ist keine gewöhnliche Datei, sondern eine Gerätedatei", 22},
        {"sock", "Das ist keine gewöhnliche Datei, sondern ein Socket", 22},
        {"", "Die Datei lässt sich nicht lesen: Das ist ein Ordner, keine Datei", 21},
        {"fehlt.htm", "Die Datei lässt sich nicht öffnen: Datei nicht gefunden", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool opened : {false, true}) {
            SCOPED_TRACE(opened ? "open" : "read");
            const auto start = std::chrono::steady_clock::now();
            std::string_view bytes = "alt";
            PageSource* page = nullptr;
            const std::optional<FileError> error =
                opened ? reader_.open(path(row.name), page) : reader_.read(path(row.name), bytes);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description, row.description);
            EXPECT_EQ(error->number, row.number);
            EXPECT_TRUE(opened ? page == nullptr : bytes.empty());
            // A FIFO without a writer must not block the read.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        }
    }
    ::close(sock);
}

} // namespace
} // namespace korvalin
