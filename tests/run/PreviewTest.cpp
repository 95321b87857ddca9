// The preview: the run's walk and per-entry work without output. What it counts must be what a
// following run writes, and it must leave every file as it was.
#include "run/FileDetail.h"
#include "run/Preview.h"

#include "RecordingObserver.h"
#include "SiteWithLog.h"
#include "common/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {
namespace {

using test::folderNames;
using test::logLines;
using test::readFile;
using test::RecordingObserver;
using test::statOf;
using test::writeFile;

// A little site: two encodings, both line endings, markup, an empty page.
const std::vector<std::pair<QString, QByteArray>> kSite = {
    {"index.htm", "<html><body><p title=\"Sommer\">Sommer in M\xC3\xBCnchen</p>\n"
                  "<p>SOMMER und sommer</p></body></html>\n"},
    {"alt.htm", "<p class=\"M\xFCnchen\">Gr\xFC\xDF"
                "e aus M\xDCNCHEN</p>\r\n"},
    {"tags.htm", "<sommer>x</sommer>"},
    {"leer.htm", ""},
    {"nahe.htm", "Sommer - Fest ........................................ Sommer"},
    {"ohne.htm", "<p>Winter</p>"},
};

class PreviewTest : public test::SiteWithLog {
protected:
    void SetUp() override {
        SiteWithLog::SetUp();
        writeSite();
    }
    // The site as it was, and a list of all its pages.
    void writeSite() {
        observer_ = RecordingObserver();
        for (const auto& [name, content] : kSite) {
            writeFile(site(name), content);
            observer_.entries << site(name);
        }
    }
    RecordingObserver observer_;
};

struct Snapshot {
    std::map<QString, QByteArray> content;
    std::map<QString, std::pair<ino_t, timespec>> identity;
    QStringList names;
};

Snapshot snapshot(const QString& folder) {
    Snapshot s;
    s.names = folderNames(folder);
    for (const QString& name : s.names) {
        const QString path = folder + "/" + name;
        s.content[name] = readFile(path);
        const struct stat info = statOf(path);
        s.identity[name] = {info.st_ino, info.st_mtim};
    }
    return s;
}

void expectUnchanged(const Snapshot& before, const Snapshot& after) {
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.content, before.content);
    for (const auto& [name, identity] : before.identity) {
        const auto& now = after.identity.at(name);
        EXPECT_EQ(now.first, identity.first) << name.toStdString();
        EXPECT_EQ(now.second.tv_sec, identity.second.tv_sec) << name.toStdString();
        EXPECT_EQ(now.second.tv_nsec, identity.second.tv_nsec) << name.toStdString();
    }
}

// The preview, then the run with the same settings: the files it names as changing are the
// ones the run rewrites and logs, its failures the run's, and until the run nothing changes.
TEST_F(PreviewTest, CountsWhatTheRunThenDoes) {
    const struct {
        const char* name;
        ReplaceMode mode;
        CaseRule caseRule;
        const char* search;
        const char* replacement;
        int radius;
        const char* nearText;
        int changing;
        std::uint64_t replacements;
        int failing;
    } rows[] = {
        {"Text+HTML, case ignored", ReplaceMode::TextAndHtml, CaseRule::IgnoreCase, "sommer",
         "Herbst", 0, "", 3, 8, 0},
        {"Text+HTML, exact", ReplaceMode::TextAndHtml, CaseRule::Exact, "Sommer", "Herbst", 0, "",
         2, 4, 0},
        // A page without "<" is all tag part.
        {"Text: only between the tags", ReplaceMode::Text, CaseRule::IgnoreCase, "sommer", "Herbst",
         0, "", 1, 3, 0},
        {"HTML: only inside the tags", ReplaceMode::Html, CaseRule::IgnoreCase, "sommer", "herbst",
         0, "", 3, 5, 0},
        {"proximity: only the Sommer near the Fest", ReplaceMode::TextAndHtml, CaseRule::Exact,
         "Sommer", "Herbst", 10, "Fest", 1, 1, 0},
        {"umlauts in both encodings, case ignored", ReplaceMode::TextAndHtml, CaseRule::IgnoreCase,
         "münchen", "Köln", 0, "", 2, 3, 0},
        {"search equal to the replacement", ReplaceMode::TextAndHtml, CaseRule::Exact, "Sommer",
         "Sommer", 0, "", 0, 0, 0},
        {"a replacement Windows-1252 cannot hold", ReplaceMode::TextAndHtml, CaseRule::IgnoreCase,
         "münchen", "Zürich Ω", 0, "", 1, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeSite();
        observer_.mode = row.mode;
        observer_.radius = row.radius;
        observer_.nearText = QString::fromUtf8(row.nearText);
        const RunRequest request = observer_.request(
            QString::fromUtf8(row.search), QString::fromUtf8(row.replacement), row.caseRule);
        const Snapshot before = snapshot(folder_.filePath("site"));
        std::vector<PreviewFile> found;
        Preview preview;
        const PreviewCounts counts =
            preview.compute(request, observer_, [&](const PreviewCounts&, PreviewFile* f) {
                if (f && (f->changing || f->error))
                    found.push_back(*f);
            });
        expectUnchanged(before, snapshot(folder_.filePath("site")));
        EXPECT_FALSE(QFile::exists(logPath()));

        EXPECT_TRUE(counts.complete);
        EXPECT_EQ(counts.examined, int(kSite.size()));
        EXPECT_EQ(counts.changing, row.changing);
        EXPECT_EQ(counts.replacements, row.replacements);
        EXPECT_EQ(counts.failing, row.failing);
        EXPECT_TRUE(observer_.failures.empty()); // nobody was asked

        // What the preview found, in the run's words: numbered lines bottom-up, then failures.
        QStringList expected;
        int number = 0;
        for (const PreviewFile& file : found) {
            if (file.error)
                expected << "Fehler bei Datei " + file.file.path + ": " +
                                QString::fromStdString(file.error->text());
            else
                expected << QString::number(++number) + ": " + file.file.path;
        }
        ReplaceRun run(log_, observer_, journals_);
        const RunResult result = run.run(request);
        EXPECT_EQ(result.changedFiles, counts.changing);
        expected << "Anzahl veränderter Dateien: " + QString::number(counts.changing);
        if (counts.failing > 0)
            expected << "Anzahl fehlgeschlagener Dateien: " + QString::number(counts.failing);
        EXPECT_EQ(logLines(logPath()).mid(6), expected);
        QFile::remove(logPath());
    }
}

// The preview walks as the run does: bottom up, unchecked entries skipped, the progress and a
// yield after every entry; a yield that says Stop cancels it.
TEST_F(PreviewTest, WalksLikeTheRunAndStopsAtAYield) {
    observer_.unchecked = {false, true, false, false, false, false};
    Preview preview;
    std::vector<QString> order;
    PreviewCounts counts = preview.compute(observer_.request("Sommer", "Herbst"), observer_,
                                           [&](const PreviewCounts&, PreviewFile* f) {
                                               if (f)
                                                   order.push_back(f->file.path);
                                           });
    EXPECT_EQ(observer_.progress, (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(observer_.yields, 6);
    EXPECT_EQ(order, (std::vector<QString>{site("nahe.htm"), site("index.htm")}));
    EXPECT_EQ(counts.examined, 5);

    observer_ = RecordingObserver();
    observer_.entries << site("index.htm") << site("nahe.htm") << site("ohne.htm");
    observer_.onYield = [](int n) { return n == 2 ? RunDecision::Stop : RunDecision::GoOn; };
    order.clear();
    counts = preview.compute(observer_.request("Sommer", "Herbst"), observer_,
                             [&](const PreviewCounts&, PreviewFile* f) {
                                 if (f)
                                     order.push_back(f->file.path);
                             });
    EXPECT_FALSE(counts.complete);
    EXPECT_EQ(counts.examined, 2);
    EXPECT_EQ(order, std::vector<QString>{site("nahe.htm")});
}

// A file that someone shortens while the rule reads it is that file's failure: the run keeps
// nothing of what the rule made of it.
TEST_F(PreviewTest, FileShortenedWhileReadIsAFailure) {
    observer_.entries = QStringList{site("gross.htm")};
    writeFile(site("gross.htm"), QByteArray(3 << 20, 'a') + "alt");
    static QByteArray shortened;
    shortened = QFile::encodeName(site("gross.htm"));
    const RuleFunction shorten = [](PageSource& page, const PreparedRule& rule, OutputSink* sink,
                                    ReplacementListener* listener, OccurrenceFilter*) {
        if (page.size() > 4096) {
            EXPECT_EQ(::truncate(shortened.constData(), 4096), 0);
        }
        return applyRule(page, rule, sink, listener);
    };
    ReplaceRun run(log_, observer_, journals_, shorten);
    EXPECT_EQ(run.run(observer_.request("a", "b")).changedFiles, 0);
    ASSERT_EQ(observer_.failures.size(), 1u);
    EXPECT_EQ(observer_.failures[0].text, "Die Datei wurde während des Lesens verändert [5]");
    EXPECT_EQ(readFile(site("gross.htm")), QByteArray(4096, 'a'));
    EXPECT_EQ(folderNames(folder_.filePath("site")).filter("gross"), QStringList{"gross.htm"});
}

// Every occurrence of one file with its line, and each one's context read when it is shown: the
// replaced text as the file holds it, up to 40 characters either side, decoded in the file's own
// encoding.
struct InContext {
    std::uint32_t line;
    OccurrenceInContext context;
};

std::vector<InContext> inContext(const QString& path, const FileDetail& detail) {
    OccurrenceContext reader;
    EXPECT_FALSE(reader.open(ListedFile(path), detail.encoding));
    std::vector<InContext> shown;
    for (const ListedOccurrence& at : detail.occurrences)
        shown.push_back({at.line, reader.at(at)});
    return shown;
}

TEST_F(PreviewTest, OccurrencesInContext) {
    const RunRequest request =
        test::requestOf(U"münchen", U"Köln", CaseRule::IgnoreCase, ReplaceMode::TextAndHtml);
    writeFile(site("utf8.htm"), "Erste Zeile\nGr\xC3\xBC\xC3\x9F"
                                "e aus M\xC3\x9CNCHEN, der Stadt an der Isar mit vielen "
                                "Bierg\xC3\xA4rten und Museen.\nm\xC3\xBCnchen");
    FileDetail detail = fileDetail(ListedFile(site("utf8.htm")), DetailOf::Replacements, request);
    ASSERT_FALSE(detail.error);
    EXPECT_TRUE(detail.changed);
    EXPECT_EQ(detail.encoding, PageEncoding::Utf8);
    EXPECT_EQ(detail.count, 2u);
    std::vector<InContext> shown = inContext(site("utf8.htm"), detail);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].line, 2u);
    EXPECT_EQ(shown[0].context.before, "Erste Zeile\nGrüße aus ");
    EXPECT_TRUE(shown[0].context.startOfFile);
    EXPECT_EQ(shown[0].context.found, "MÜNCHEN");
    EXPECT_EQ(shown[0].context.after, ", der Stadt an der Isar mit vielen Bierg");
    EXPECT_FALSE(shown[0].context.endOfFile);
    EXPECT_EQ(shown[1].line, 3u);
    EXPECT_EQ(shown[1].context.before, " Isar mit vielen Biergärten und Museen.\n");
    EXPECT_FALSE(shown[1].context.startOfFile);
    EXPECT_EQ(shown[1].context.found, "münchen");
    EXPECT_EQ(shown[1].context.after, "");
    EXPECT_TRUE(shown[1].context.endOfFile);

    // Windows-1252, CR LF and lone CR line breaks.
    const struct {
        const char* name;
        QByteArray bytes;
        std::uint32_t line;
        QString before;
    } rows[] = {
        {"Windows-1252, CR LF",
         "Zeile\r\nGr\xFC\xDF"
         "e\r\nM\xDCNCHEN",
         3, "Zeile\r\nGrüße\r\n"},
        {"lone CR", "a\rb\r\rM\xC3\xBCnchen", 4, "a\rb\r\r"},
        {"UTF-8 with a stray byte", "Gr\xC3\xBC\xC3\x9F\xFC\n\xC3\xBC M\xC3\xBCnchen", 2,
         "Grüß\uFFFD\nü "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(site("zeilen.htm"), row.bytes);
        detail = fileDetail(ListedFile(site("zeilen.htm")), DetailOf::Replacements, request);
        shown = inContext(site("zeilen.htm"), detail);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].line, row.line);
        EXPECT_EQ(shown[0].context.before, row.before);
        EXPECT_EQ(shown[0].context.found.toLower(), "münchen");
        EXPECT_EQ(detail.strayBytes, row.before.contains(QChar::ReplacementCharacter) ? 1u : 0u);
    }

    // Many hits: every one listed with its line, the file as it was read.
    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += "m\xC3\xBCnchen\n";
    writeFile(site("viele.htm"), many);
    detail = fileDetail(ListedFile(site("viele.htm")), DetailOf::Replacements, request);
    EXPECT_EQ(detail.count, 5000u);
    ASSERT_EQ(detail.occurrences.size(), 5000u);
    EXPECT_EQ(detail.occurrences[4999].line, 5000u);
    EXPECT_EQ(detail.occurrences[4999].offset, 4999u * 9);
    EXPECT_EQ(detail.asRead.st_size, many.size());

    // A file the run would fail on shows its failure.
    detail = fileDetail(
        ListedFile(site("alt.htm")), DetailOf::Replacements,
        test::requestOf(U"münchen", U"Ω", CaseRule::IgnoreCase, ReplaceMode::TextAndHtml));
    ASSERT_TRUE(detail.error);
    EXPECT_EQ(detail.error->number, 84);
    EXPECT_TRUE(detail.occurrences.empty());
}

// What a run would not reach in the files it takes: occurrences written with character
// references (in the mode's scope), and a UTF-8 page's stray bytes; told of per file, whether
// the file changes or not, and added up.
TEST_F(PreviewTest, WhatTheRunWouldNotReachInItsFiles) {
    observer_.entries.clear();
    const struct {
        const char* name;
        QByteArray bytes;
        bool changing;
        std::size_t references;
        std::uint64_t strayBytes;
    } pages[] = {
        {"refs.htm",
         "<p>Gr&uuml;&szlig;e und Gr\xC3\xBC\xC3\x9F"
         "e</p>",
         true, 1, 0},
        {"nur.htm", "<p title=\"Gr&#252;&#xDF;e\">Gr&uuml;&szlig;e</p>", false, 1, 0},
        {"fremd.htm",
         "<p>Gr\xC3\xBC\xC3\x9F\xFF"
         "e \xC3\xA4\xC3\xB6</p>",
         false, 0, 1},
        {"ohne.htm", "<p>Winter</p>", false, 0, 0},
    };
    for (const auto& page : pages) {
        writeFile(site(page.name), page.bytes);
        observer_.entries << site(page.name);
    }
    observer_.mode = ReplaceMode::Text;
    std::map<QString, PreviewFile> told;
    Preview preview;
    const PreviewCounts counts =
        preview.compute(observer_.request("grüße", "Hallo", CaseRule::IgnoreCase), observer_,
                        [&](const PreviewCounts&, PreviewFile* f) {
                            if (f)
                                told[f->file.path] = *f;
                        });
    EXPECT_EQ(counts.changing, 1);
    EXPECT_EQ(counts.writtenAsReferences, 2u);
    EXPECT_EQ(counts.referencePages, 2);
    EXPECT_EQ(counts.strayBytePages, 1);
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const bool tell = page.changing || page.references > 0 || page.strayBytes > 0;
        ASSERT_EQ(told.count(site(page.name)), tell ? 1u : 0u);
        if (!tell)
            continue;
        const PreviewFile& file = told[site(page.name)];
        EXPECT_EQ(file.changing, page.changing);
        EXPECT_EQ(file.writtenAsReferences, page.references);
        EXPECT_EQ(file.strayBytes, page.strayBytes);
    }
}

// The files beyond the checked entries, as a list's walk would hand them over.
class GivenUnlisted : public UnlistedFiles {
public:
    bool walk(const std::function<bool(const UnlistedFile&)>& found,
              const std::function<bool()>& goOn) override {
        for (const UnlistedFile& file : files) {
            if (!found(file) || !goOn())
                return false;
        }
        return true;
    }
    std::vector<UnlistedFile> files;
};

// The search text alone, anywhere in the file, under the case rule and in the file's own
// encoding: the replacement, the mode and the proximity text play no part. A file that is no
// text is not searched; one that is no regular file is named without being read.
TEST_F(PreviewTest, FilesBeyondTheListThatHoldTheSearchText) {
    const struct {
        const char* name;
        QByteArray bytes;
        UnlistedReason reason;
        std::size_t occurrences; // 0: not named
    } rows[] = {
        {"style.css", "/* M\xC3\xBCller */ .m { }", UnlistedReason::Extension, 1},
        {"alt.js", "// M\xFCller und M\xDCLLER", UnlistedReason::Extension, 2},
        {".versteckt.htm", "<p title=\"M\xC3\xBCller\">M\xC3\xBCller</p>", UnlistedReason::Hidden,
         2},
        {"aus.htm", "<p>Mueller</p>", UnlistedReason::Unchecked, 0},
        {"bild.png", QByteArray("\x89PNG\0\0 M\xC3\xBCller", 16), UnlistedReason::Extension, 0},
        {"utf16.txt", QByteArray("\xFF\xFEM\0\xFC\0l\0l\0e\0r\0", 14), UnlistedReason::Extension,
         0},
        {"weg.htm", "", UnlistedReason::NewSinceFill, 0},
        {"fifo", "", UnlistedReason::NotRegular, 0},
    };
    GivenUnlisted unlisted;
    for (const auto& row : rows) {
        if (QString(row.name) != "weg.htm" && QString(row.name) != "fifo")
            writeFile(site(row.name), row.bytes);
        unlisted.files.push_back({ListedFile(site(row.name)), row.reason, {}});
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(site("fifo")).constData(), 0600), 0);
    // A mode and a proximity text that would find nothing, and a replacement no page can hold.
    const RunRequest request =
        test::requestOf(U"müller", U"Ω", CaseRule::IgnoreCase, ReplaceMode::Text);
    Preview preview;
    PreviewCounts counts;
    std::vector<UnlistedFinding> found;
    EXPECT_TRUE(preview.findUnlisted(
        request, unlisted, [] { return true; }, counts,
        [&](const PreviewCounts&, UnlistedFinding& file) { found.push_back(file); }));
    std::vector<std::pair<QString, std::size_t>> named;
    for (const UnlistedFinding& file : found)
        named.emplace_back(file.file.path, file.occurrences);
    EXPECT_EQ(named, (std::vector<std::pair<QString, std::size_t>>{{site("style.css"), 1},
                                                                   {site("alt.js"), 2},
                                                                   {site(".versteckt.htm"), 2},
                                                                   {site("fifo"), 0}}));
    EXPECT_EQ(found.back().reason, UnlistedReason::NotRegular);
    EXPECT_EQ(counts.notListed, 3);
    EXPECT_EQ(counts.notRegular, 1);

    // Case respected: only the exact spelling.
    counts = {};
    found.clear();
    EXPECT_TRUE(preview.findUnlisted(
        test::requestOf(U"MÜLLER", U"x", CaseRule::Exact, ReplaceMode::TextAndHtml), unlisted,
        [] { return true; }, counts,
        [&](const PreviewCounts&, UnlistedFinding& file) { found.push_back(file); }));
    EXPECT_EQ(counts.notListed, 1);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().file.path, site("alt.js"));
    EXPECT_EQ(found.front().occurrences, 1u);

    // Stopped: no further file is read.
    counts = {};
    int asked = 0;
    EXPECT_FALSE(preview.findUnlisted(
        request, unlisted, [&] { return ++asked < 2; }, counts,
        [](const PreviewCounts&, UnlistedFinding&) {}));
    EXPECT_EQ(counts.notListed, 1);
}

// The findings of a file, for each kind of finding, and a reading that is cancelled.
TEST_F(PreviewTest, FileDetailOfEachKind) {
    writeFile(site("refs.htm"), "<p>M&uuml;ller</p>\n<p>M\xC3\xBCller</p>\n<b>M&#xFC;ller</b>\n"
                                "<i>M\xC3\xBC</i>ller");
    const RunRequest request =
        test::requestOf(U"müller", U"Meier", CaseRule::IgnoreCase, ReplaceMode::Text);
    const struct {
        const char* name;
        DetailOf what;
        std::vector<std::pair<std::uint32_t, QString>> shown; // line and the text found
    } rows[] = {
        {"replacements", DetailOf::Replacements, {{2, "Müller"}}},
        {"written with references",
         DetailOf::WrittenAsReferences,
         {{1, "M&uuml;ller"}, {3, "M&#xFC;ller"}}},
        {"split by a tag", DetailOf::SplitByTags, {{4, "Mü</i>ller"}}},
        {"the search text", DetailOf::SearchText, {{2, "Müller"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FileDetail detail = fileDetail(ListedFile(site("refs.htm")), row.what, request);
        ASSERT_FALSE(detail.error);
        EXPECT_EQ(detail.count, row.shown.size());
        std::vector<std::pair<std::uint32_t, QString>> shown;
        for (const InContext& at : inContext(site("refs.htm"), detail))
            shown.emplace_back(at.line, at.context.found);
        EXPECT_EQ(shown, row.shown);
    }

    // Cancelled before it reads: nothing to show.
    const std::atomic<bool> cancelled{true};
    const FileDetail detail =
        fileDetail(ListedFile(site("refs.htm")), DetailOf::Replacements, request, &cancelled);
    EXPECT_TRUE(detail.error);
    EXPECT_TRUE(detail.occurrences.empty());

    // On a thread of its own.
    std::promise<void> told;
    FileDetailTask task(ListedFile(site("refs.htm")), DetailOf::WrittenAsReferences, request,
                        [&] { told.set_value(); });
    ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_TRUE(task.finished());
    EXPECT_EQ(task.detail().count, 2u);
}

// The rule of PreviewTaskTest: the first file waits until the test lets it go on.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};
Gate* gate = nullptr;

RuleOutcome gatedRule(PageSource& page, const PreparedRule& rule, OutputSink* sink,
                      ReplacementListener* listener, OccurrenceFilter*) {
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait(lock, [] { return gate->open; });
    return applyRule(page, rule, sink, listener);
}

PreviewRequest taskRequest(const QStringList& entries) {
    PreviewRequest request;
    request.run =
        test::requestOf(U"Sommer", U"Herbst", CaseRule::IgnoreCase, ReplaceMode::TextAndHtml);
    for (const QString& entry : entries)
        request.entries.emplace_back(entry);
    return request;
}

// On a thread of its own over its copy of the list: progress, files found as it goes, the end.
TEST_F(PreviewTest, TaskOnAThreadOfItsOwn) {
    PreviewRequest request = taskRequest(observer_.entries);
    request.entries[0] = {}; // unchecked
    std::atomic<int> finished{0};
    PreviewTask task(request, [&] { ++finished; });
    std::vector<PreviewFile> found;
    PreviewTask::Progress progress;
    for (int i = 0; i < 1000 && !progress.finished; ++i) {
        progress = task.take(found);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(progress.finished);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(progress.cancelled);
    EXPECT_EQ(progress.value, 4); // the second entry was the last one handled
    EXPECT_EQ(progress.counts.examined, int(kSite.size()) - 1);
    EXPECT_EQ(progress.counts.changing, 2);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].file.path, site("nahe.htm"));
    EXPECT_EQ(found[1].file.path, site("tags.htm"));
}

// Cancelled while it handles a file: it stops after that file and reports how far it got.
TEST_F(PreviewTest, TaskCancelledMidway) {
    Gate g;
    gate = &g;
    std::atomic<int> finished{0};
    auto task = std::make_unique<PreviewTask>(
        taskRequest(observer_.entries), [&] { ++finished; }, &gatedRule);
    {
        std::unique_lock lock(g.mutex);
        g.changed.wait(lock, [&] { return g.entered; });
    }
    task->cancel();
    {
        const std::lock_guard lock(g.mutex);
        g.open = true;
    }
    g.changed.notify_all();
    std::vector<PreviewFile> found;
    PreviewTask::Progress progress;
    for (int i = 0; i < 1000 && !progress.finished; ++i) {
        progress = task->take(found);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(progress.finished);
    EXPECT_TRUE(progress.cancelled);
    EXPECT_FALSE(progress.counts.complete);
    EXPECT_EQ(progress.counts.examined, 1);
    EXPECT_EQ(progress.value, 0);
    task.reset(); // waits for the thread
    EXPECT_EQ(finished, 1);
    gate = nullptr;
}

} // namespace
} // namespace korvalin
