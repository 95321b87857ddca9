#include "run/FileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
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
        QFile file(folder_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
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
        const auto start = std::chrono::steady_clock::now();
        std::string_view bytes = "alt";
        const std::optional<FileError> error = reader_.read(path(row.name), bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, row.description);
        EXPECT_EQ(error->number, row.number);
        EXPECT_TRUE(bytes.empty());
        // A FIFO without a writer must not block the read.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    ::close(sock);
}

} // namespace
} // namespace korvalin
