#include "run/ReadAhead.h"

#include "common/Files.h"
#include "disk/FileRewriter.h"
#include "run/EntryWalk.h"
#include "run/EntryWork.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::readFile;
using test::writeFile;

// The handles the process holds.
int openHandles() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
}

class ReadAheadTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return folder_.filePath(name); }
    ListedFile listed(const QString& name) const { return ListedFile(path(name)); }

    QTemporaryDir folder_;
};

// The files asked for are read in their order and taken at their turns: a page whole, one
// larger than a window open but unread; what cannot be opened, or is no regular file, is left
// to its turn; what the walk passed is dropped; nothing stays open after the walk.
TEST_F(ReadAheadTest, ReadsTheNextFilesForTheirTurns) {
    writeFile(path("a.htm"), "erste Seite");
    writeFile(path("b.htm"), "zweite Seite");
    writeFile(path("gross.htm"), QByteArray(300, 'x'));
    writeFile(path("vorbei.htm"), "vorbei");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.htm")).constData(), 0600), 0);
    const int before = openHandles();
    {
        ReadAhead ahead(3, 256);
        const char* rows[] = {"vorbei.htm", "a.htm", "fehlt.htm", "fifo.htm", "gross.htm", "b.htm"};
        for (int row = 5; row >= 0; --row)
            ahead.ask(row, listed(rows[5 - row]));
        ahead.settle();

        ahead.turn(4); // "vorbei.htm" is passed over
        std::optional<ReadyFile> ready = ahead.take(listed("a.htm"));
        ASSERT_TRUE(ready);
        EXPECT_TRUE(ready->whole);
        EXPECT_EQ(ready->bytes, "erste Seite");
        EXPECT_EQ(ready->pinned.name, "a.htm");
        EXPECT_EQ(ready->pinned.info.st_size, 11);
        ready->fd.reset();
        // Asked for as another file: read at the turn.
        EXPECT_FALSE(ahead.take(listed("b.htm")));

        for (int row : {3, 2}) {
            ahead.turn(row);
            EXPECT_FALSE(ahead.take(listed(rows[5 - row]))) << rows[5 - row];
        }
        ahead.turn(1);
        ready = ahead.take(listed("gross.htm"));
        ASSERT_TRUE(ready);
        EXPECT_FALSE(ready->whole);
        EXPECT_TRUE(ready->fd.valid());
        ready->fd.reset();
        ahead.turn(0);
        ahead.finish(); // "b.htm" never taken
    }
    EXPECT_EQ(openHandles(), before);
}

// A page read ahead and changed before its turn is never replaced: the change survives and the
// page fails as one changed while it was read.
TEST_F(ReadAheadTest, PageChangedAfterItWasReadAhead) {
    enum class Change { SavedByAnEditor, WrittenInPlace, Deleted };
    for (const Change change : {Change::SavedByAnEditor, Change::WrittenInPlace, Change::Deleted}) {
        SCOPED_TRACE(static_cast<int>(change));
        writeFile(path("a.htm"), "<p>alt</p>");
        writeFile(path("b.htm"), "<p>alt</p>");
        EntryWork work;
        work.begin(makeRunRequest("alt", "neu", CaseRule::IgnoreCase, ReplaceMode::TextAndHtml));
        ReadAhead& ahead = *work.readAhead();
        ahead.ask(1, listed("a.htm"));
        ahead.ask(0, listed("b.htm"));
        ahead.settle();
        switch (change) {
        case Change::SavedByAnEditor:
            writeFile(path("neu.htm"), "<p>vom Editor, alt</p>");
            ASSERT_EQ(::rename(QFile::encodeName(path("neu.htm")).constData(),
                               QFile::encodeName(path("b.htm")).constData()),
                      0);
            break;
        case Change::WrittenInPlace:
            // Of the same size, and without the search text.
            writeFile(path("b.htm"), "<p>xyz</p>");
            break;
        case Change::Deleted:
            ASSERT_TRUE(QFile::remove(path("b.htm")));
            break;
        }

        FileRewriter rewriter;
        ahead.turn(1);
        EXPECT_TRUE(work.apply(listed("a.htm"), &rewriter).changed);
        ahead.turn(0);
        const RuleOutcome b = work.apply(listed("b.htm"), &rewriter);
        std::vector<std::string> reports;
        rewriter.commit([&](const FileRewriter::Committed& file) {
            reports.push_back(file.error ? file.error->text() : "");
            return true;
        });
        ahead.finish();
        EXPECT_EQ(readFile(path("a.htm")), "<p>neu</p>");
        // Caught when the rule is done with it, or at the last check before the swap.
        ASSERT_EQ(reports.size(), b.error ? 1u : 2u);
        EXPECT_EQ(b.error ? b.error->text() : reports.back(),
                  "Die Datei wurde während des Lesens verändert [5]");
        if (change == Change::Deleted)
            EXPECT_FALSE(QFile::exists(path("b.htm")));
        else
            EXPECT_EQ(readFile(path("b.htm")),
                      change == Change::WrittenInPlace ? "<p>xyz</p>" : "<p>vom Editor, alt</p>");
        QFile::remove(path("a.htm"));
        QFile::remove(path("b.htm"));
    }
}

// A list as a walk sees it, noting which rows it was asked about and in what order.
class NotingSource : public EntrySource {
public:
    std::vector<ListedFile> rows; // an empty path: unchecked
    std::vector<int> asked;

    int entryCount() const override { return static_cast<int>(rows.size()); }
    std::optional<ListedFile> checkedEntry(int row) override {
        asked.push_back(row);
        if (rows.at(static_cast<std::size_t>(row)).path.isEmpty())
            return std::nullopt;
        return rows.at(static_cast<std::size_t>(row));
    }
    void progressChanged(int) override {}
    RunDecision yieldToEvents() override { return RunDecision::GoOn; }
};

// With a depth of d, when the walk comes to an entry the next d checked entries below it have been
// asked for already, so that their files are read while this one is worked on; unchecked
// entries in between do not count.
TEST_F(ReadAheadTest, AsksForTheNextCheckedEntriesBeforeTheirTurn) {
    for (const std::size_t depth : {1u, 2u, 5u}) {
        SCOPED_TRACE(depth);
        NotingSource source;
        for (int row = 0; row < 12; ++row) {
            const QString name = QStringLiteral("%1.htm").arg(row);
            writeFile(path(name), "Seite");
            // Every third entry unchecked.
            source.rows.push_back(row % 3 == 1 ? ListedFile() : listed(name));
        }
        ReadAhead ahead(depth);
        int handled = 0;
        walkEntries(
            source,
            [&](const ListedFile& file) {
                const int row = static_cast<int>(
                    std::find_if(source.rows.begin(), source.rows.end(),
                                 [&](const ListedFile& r) { return r.path == file.path; }) -
                    source.rows.begin());
                std::size_t ahead = 0;
                for (int next = row - 1; next >= 0 && ahead < depth; --next) {
                    if (source.rows[static_cast<std::size_t>(next)].path.isEmpty())
                        continue;
                    ++ahead;
                    // Asked for before the turn of this entry.
                    const auto at = std::find(source.asked.begin(), source.asked.end(), next);
                    EXPECT_NE(at, source.asked.end()) << "row " << next << " at row " << row;
                }
                ++handled;
                return RunDecision::GoOn;
            },
            &ahead);
        EXPECT_EQ(handled, 8);
    }
}

} // namespace
} // namespace korvalin
