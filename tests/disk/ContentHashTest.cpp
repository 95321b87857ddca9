// The content checksum against known XXH64 values: fed whole, fed a piece at a time, and read
// from an open file.
#include "disk/ContentHash.h"

#include "common/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace korvalin {
namespace {

// Bytes that run through every value, so that no lane sees a run of equal words.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

struct Known {
    const char* name;
    std::string bytes;
    std::uint64_t xxh64; // seed 0, from the reference library (libxxhash 0.8.1)
};

// Around the 8- and 4-byte tails and the 32-byte stripe of four lanes.
const Known kKnown[] = {
    {"empty", "", 0xEF46DB3751D8E999ull},
    {"a", "a", 0xD24EC4F1A98C6E5Bull},
    {"abc", "abc", 0x44BC2CF5AD770999ull},
    {"39 bytes of text", "Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
    {"1", pattern(1), 0x1F25C8D0BC1F4BB6ull},
    {"3", pattern(3), 0x31D2363F52E564C9ull},
    {"4", pattern(4), 0x9BB64B7D66EE9FDAull},
    {"5", pattern(5), 0xC7608EFDDB7051FEull},
    {"7", pattern(7), 0x9A7B149959CE60D8ull},
    {"8", pattern(8), 0xDAB99D95C6F90092ull},
    {"9", pattern(9), 0x170BB6BF975B4C02ull},
    {"12", pattern(12), 0xD52E407833AF5133ull},
    {"15", pattern(15), 0x1B47CB8243CC8E32ull},
    {"16", pattern(16), 0x434850232B787BE2ull},
    {"31", pattern(31), 0xA2AA5F33CC4A6119ull},
    {"32", pattern(32), 0x23C3C17EF790FD97ull},
    {"33", pattern(33), 0x50A7CFC7BA588784ull},
    {"63", pattern(63), 0x5E3E54B431C7493Cull},
    {"64", pattern(64), 0x0EB64B3EF6EEB01Full},
    {"65", pattern(65), 0xA383B724B2BD12F1ull},
    {"100", pattern(100), 0xA61F8D4C170FE531ull},
    {"255", pattern(255), 0x39AE55A29989206Full},
    {"256", pattern(256), 0x00CFC5207DD8E201ull},
    {"1000", pattern(1000), 0x5F235FA033F1A3FBull},
};

TEST(ContentHash, KnownValuesFedWhole) {
    for (const Known& row : kKnown) {
        ContentHash hash;
        hash.add(row.bytes);
        EXPECT_EQ(hash.value(), row.xxh64) << row.name;
    }
    EXPECT_EQ(ContentHash().value(), 0xEF46DB3751D8E999ull) << "nothing added";
}

// Every piece size from a byte to past a stripe: the pieces land at every offset within the
// 32 bytes held back between calls, and empty pieces between them change nothing.
TEST(ContentHash, KnownValuesFedInPiecesOfEverySize) {
    for (const Known& row : kKnown) {
        for (std::size_t piece = 1; piece <= 33; ++piece) {
            ContentHash hash;
            for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
                hash.add(std::string_view(row.bytes).substr(at, piece));
                hash.add({});
            }
            EXPECT_EQ(hash.value(), row.xxh64) << row.name << " in pieces of " << piece;
        }
    }
}

// The value can be asked for between pieces without changing what follows.
TEST(ContentHash, ValueOnTheWayLeavesTheRest) {
    const std::string bytes = pattern(100);
    ContentHash hash;
    hash.add(std::string_view(bytes).substr(0, 33));
    EXPECT_EQ(hash.value(), 0x50A7CFC7BA588784ull);
    hash.add(std::string_view(bytes).substr(33));
    EXPECT_EQ(hash.value(), 0xA61F8D4C170FE531ull);
}

class ChecksumOfTest : public ::testing::Test {
protected:
    // The file written and opened for reading, or -1.
    int open(const std::string& bytes, int flags = O_RDONLY) {
        const QString path = folder_.filePath("seite.htm");
        test::writeFile(path, QByteArray::fromStdString(bytes));
        fd_ = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        return fd_;
    }
    void TearDown() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    QTemporaryDir folder_;
    int fd_ = -1;
};

// The file is read in pieces of 256 KB: a file of exactly one piece, and one of two pieces and
// a part, hash as their bytes do.
TEST_F(ChecksumOfTest, FilesOfOneAndOfSeveralReadPieces) {
    const struct {
        const char* name;
        std::size_t size;
        std::uint64_t xxh64;
    } rows[] = {
        {"empty", 0, 0xEF46DB3751D8E999ull},
        {"100 bytes", 100, 0xA61F8D4C170FE531ull},
        {"one piece", 256 * 1024, 0xC0FD4B50D554E64Full},
        {"two pieces and a part", 2 * 256 * 1024 + 12345, 0x7EA14A72EDEFDA19ull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(open(pattern(row.size)), 0);
        EXPECT_EQ(checksumOf(fd_), std::optional<std::uint64_t>(row.xxh64));
        ::close(std::exchange(fd_, -1));
    }
}

// From the start, wherever the descriptor stands.
TEST_F(ChecksumOfTest, FromTheStartWhereverTheFileStands) {
    ASSERT_GE(open(pattern(1000)), 0);
    ASSERT_EQ(::lseek(fd_, 500, SEEK_SET), 500);
    EXPECT_EQ(checksumOf(fd_), std::optional<std::uint64_t>(0x5F235FA033F1A3FBull));
    EXPECT_EQ(checksumOf(fd_), std::optional<std::uint64_t>(0x5F235FA033F1A3FBull)) << "again";
}

// Told the size the file should have, the checksum is still that of what the file holds: a file
// that grew or shrank meanwhile gives its own checksum, never that of the size it was told.
TEST_F(ChecksumOfTest, ASizeToldIsCheckedAgainstTheFile) {
    const std::size_t piece = 256 * 1024;
    const struct {
        const char* name;
        std::size_t size, told;
    } rows[] = {
        {"as told", 1000, 1000},
        {"empty, as told", 0, 0},
        {"grew by a byte", 1001, 1000},
        {"grew from nothing", 1, 0},
        {"shrank by a byte", 999, 1000},
        {"told one byte short of a piece", piece - 1, piece - 1},
        {"more than a piece", piece + 5, piece + 5},
        {"told less than a piece, holds more", piece + 5, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(open(pattern(row.size)), 0);
        EXPECT_EQ(checksumOf(fd_, row.told), checksumOf(fd_));
        EXPECT_NE(checksumOf(fd_, row.told), std::nullopt);
        ::close(std::exchange(fd_, -1));
    }
    ASSERT_GE(open(pattern(100), O_WRONLY), 0);
    EXPECT_EQ(checksumOf(fd_, 100), std::nullopt) << "open for writing only";
}

TEST_F(ChecksumOfTest, NothingForAFileThatCannotBeRead) {
    ASSERT_GE(open(pattern(100), O_WRONLY), 0);
    EXPECT_EQ(checksumOf(fd_), std::nullopt) << "open for writing only";
    const int folder =
        ::open(QFile::encodeName(folder_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(checksumOf(folder), std::nullopt) << "a folder";
    ::close(folder);
}

} // namespace
} // namespace korvalin
