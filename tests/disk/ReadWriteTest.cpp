// The loops around read(), pread() and write(), and the descriptor handles: what they make of
// calls that a signal interrupts, that move a byte at a time or that fail.
#include "disk/FolderListing.h"
#include "disk/ReadWrite.h"
#include "disk/UniqueFd.h"

#include "FaultyCalls.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace korvalin {
namespace {

const std::string kText = "Grüße aus Köln";

std::string failed(int number) {
    return "errno " + std::to_string(number);
}

class ReadWriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    // A fresh file holding `bytes`, open for reading and writing at its start.
    UniqueFd file(const std::string& bytes) {
        const QByteArray path = QFile::encodeName(folder_.filePath(QString::number(++files_)));
        UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        EXPECT_TRUE(fd.valid());
        EXPECT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        return fd;
    }
    static std::string content(int fd) {
        std::string bytes(256, '\0');
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
        return got < 0 ? failed(errno) : bytes.substr(0, std::size_t(got));
    }

    QTemporaryDir folder_;
    int files_ = 0;
};

TEST_F(ReadWriteTest, InterruptedShortAndFailingCalls) {
    const struct {
        const char* name;
        test::Faults faults;
        std::string readSome, readFully, writeAll;
    } rows[] = {
        {"interrupted before a byte moved", {3, false, 0}, kText, kText, kText},
        // readSome reads once: the callers take what is there.
        {"a byte per call", {0, true, 0}, kText.substr(0, 1), kText, kText},
        {"interrupted, then a byte per call", {2, true, 0}, kText.substr(0, 1), kText, kText},
        {"interrupted, then failing", {1, false, EIO}, failed(EIO), failed(EIO), failed(EIO)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string buffer(256, '\0');
        const auto outcome = [&](ssize_t got) {
            return got < 0 ? failed(errno) : buffer.substr(0, std::size_t(got));
        };

        const UniqueFd some = file(kText);
        ssize_t got;
        {
            const test::FaultyCalls faulty(some.get(), row.faults);
            got = readSome(some.get(), buffer.data(), buffer.size());
        }
        EXPECT_EQ(outcome(got), row.readSome);

        const UniqueFd fully = file(kText);
        {
            const test::FaultyCalls faulty(fully.get(), row.faults);
            got = readFully(fully.get(), buffer.data(), buffer.size(), 0);
        }
        EXPECT_EQ(outcome(got), row.readFully);

        const UniqueFd written = file("");
        bool done;
        {
            const test::FaultyCalls faulty(written.get(), row.faults);
            done = writeAll(written.get(), kText);
        }
        EXPECT_EQ(done ? content(written.get()) : failed(errno), row.writeAll);
    }
}

// A descriptor closed on the way out of a failed call leaves that call's errno for the caller to
// report, even when closing reports an error of its own.
TEST_F(ReadWriteTest, ClosingLeavesErrnoAsItWas) {
    const int fd = file(kText).release();
    {
        const test::FaultyCalls faulty(fd, {0, false, EIO});
        const UniqueFd handle(fd);
        errno = ENOSPC;
    }
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "still open";
}

// fdopendir takes the descriptor over only when it lists the folder; else it stays the
// handle's to close.
TEST_F(ReadWriteTest, AListingTakesItsDescriptorOverOnlyWhenItOpens) {
    const UniqueFd first = file(kText);
    const QByteArray path = QFile::encodeName(folder_.path());

    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    FolderListing listing = openListing(UniqueFd(folder));
    ASSERT_TRUE(listing);
    std::string names;
    while (const dirent* entry = ::readdir(listing.get()))
        names += std::string(entry->d_name) + ' ';
    EXPECT_NE(names.find("1 "), std::string::npos) << names;
    listing.reset();
    EXPECT_EQ(::fcntl(folder, F_GETFD), -1) << "still open after the listing closed";

    const int notFolder = ::open(QFile::encodeName(folder_.filePath("1")).constData(),
                                 O_RDONLY | O_CLOEXEC);
    ASSERT_GE(notFolder, 0);
    EXPECT_FALSE(openListing(UniqueFd(notFolder)));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(::fcntl(notFolder, F_GETFD), -1) << "left open";
}

} // namespace
} // namespace korvalin
