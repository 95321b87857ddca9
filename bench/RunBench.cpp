// bench_run: the replace run over a list of files, without the window, as a fresh process;
// and a generator of web-site trees to run it on.
//
//   bench_run generate FOLDER LIST [--files N] [--hit-every K | --miss-every K] [--token TEXT]
//       writes N pages (default 20,000; 1 to 30 KB, about 300 MB) below FOLDER, every K-th
//       (default 10) holding TOKEN (default "Sommerfest2003"), or all but every K-th, and their
//       paths to LIST, separated by NUL bytes
//   bench_run run LIST --search TEXT --replace TEXT [--mode 0|1|2] [--match-case] [--log PATH]
//                [--journal FOLDER]
//       runs the replace run over the listed files, as the window would with all entries
//       checked, with its journal in FOLDER (a folder "Journal" beside the list by default), as
//       the window keeps one; prints "changed: N" and
//       "seconds: S" (the run alone)
//   bench_run context FILE --search TEXT --replace TEXT
//       what the preview does when one file is chosen: lists every replacement with its line
//       and reads the context of the first screen of them (Text+HTML, case ignored); prints
//       "replacements: N", "listed: N" and "seconds: S"

#include "run/ApplicationLog.h"
#include "run/FileDetail.h"
#include "run/Preview.h"
#include "run/ReplaceRun.h"
#include "run/RunRequest.h"

#include "GeneratedText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace korvalin;

int usage() {
    std::fputs(
        "usage: bench_run generate FOLDER LIST [--files N] [--hit-every K | --miss-every K]\n"
        "                 [--token TEXT]\n"
        "       bench_run run LIST --search TEXT --replace TEXT [--mode 0|1|2]\n"
        "                 [--match-case] [--log PATH] [--journal FOLDER]\n"
        "       bench_run context FILE --search TEXT --replace TEXT\n",
        stderr);
    return 2;
}

using korvalin::bench::kWords;
using korvalin::bench::Random;

QByteArray page(Random& random, std::size_t size, std::string_view token) {
    QByteArray text = "<html><head><title>Seite</title></head>\r\n<body>\r\n";
    std::size_t nextToken =
        token.empty() ? size + 1 : random.next(static_cast<std::uint32_t>(size));
    while (static_cast<std::size_t>(text.size()) < size) {
        if (static_cast<std::size_t>(text.size()) >= nextToken) {
            text.append(token.data(), static_cast<qsizetype>(token.size()));
            text += ' ';
            nextToken = size + 1;
            continue;
        }
        const std::uint32_t roll = random.next(100);
        if (roll < 5)
            text += "<p>";
        else if (roll < 8)
            text += "</p>\r\n";
        else if (roll < 10)
            text += "<a href=\"seite.htm\">";
        else if (roll < 12)
            text += "</a> ";
        else {
            const std::string_view word = kWords[random.next(std::size(kWords))];
            text.append(word.data(), static_cast<qsizetype>(word.size()));
            text += ' ';
        }
    }
    text += "</body></html>\r\n";
    return text;
}

int generate(int argc, char** argv) {
    if (argc < 4)
        return usage();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString listPath = QString::fromLocal8Bit(argv[3]);
    int files = 20000, hitEvery = 10, missEvery = 0;
    std::string token = "Sommerfest2003";
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--hit-every") == 0)
            hitEvery = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--miss-every") == 0)
            missEvery = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--token") == 0)
            token = argv[i + 1];
        else
            return usage();
    }
    Random random(7); // the same tree every time
    QByteArray list;
    qint64 bytes = 0;
    for (int i = 0; i < files; ++i) {
        // 50 pages a folder, 20 folders a section, as a site grown over the years.
        const QString dir = QStringLiteral("%1/bereich%2/ordner%3")
                                .arg(folder)
                                .arg(i / 1000, 2, 10, QLatin1Char('0'))
                                .arg(i / 50 % 20, 2, 10, QLatin1Char('0'));
        if (i % 50 == 0 && !QDir().mkpath(dir))
            return std::fprintf(stderr, "cannot create %s\n", qPrintable(dir)), 1;
        const QString path = QStringLiteral("%1/seite%2.htm").arg(dir).arg(i);
        const QByteArray content =
            page(random, 1000 + random.next(29000),
                 (missEvery > 0 ? i % missEvery != 2 : i % hitEvery == 3) ? token : "");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return std::fprintf(stderr, "cannot write %s\n", qPrintable(path)), 1;
        bytes += content.size();
        list += QFile::encodeName(path);
        list += '\0';
    }
    QFile listFile(listPath);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        return std::fprintf(stderr, "cannot write %s\n", qPrintable(listPath)), 1;
    std::printf("files: %d\nbytes: %lld\n", files, static_cast<long long>(bytes));
    return 0;
}

// Every entry checked, the settings fixed, failures shown and passed over.
class BenchObserver : public RunObserver {
public:
    QStringList entries;
    int failures = 0;

    int entryCount() const override { return static_cast<int>(entries.size()); }
    std::optional<ListedFile> checkedEntry(int row) override { return ListedFile(entries.at(row)); }
    bool waitForOtherRun() override { return true; }
    void runStarted(int) override {}
    void progressChanged(int) override {}
    RunDecision fileFailed(const QString& path, const FileError& error) override {
        ++failures;
        std::fprintf(stderr, "failed: %s: %s\n", qPrintable(path), error.text().c_str());
        return RunDecision::GoOn;
    }
    RunDecision yieldToEvents() override { return RunDecision::GoOn; }
    void runFinished(const RunResult&) override {}
};

int run(int argc, char** argv) {
    if (argc < 3)
        return usage();
    QFile listFile(QString::fromLocal8Bit(argv[2]));
    if (!listFile.open(QIODevice::ReadOnly))
        return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
    BenchObserver observer;
    for (const QByteArray& path : listFile.readAll().split('\0')) {
        if (!path.isEmpty())
            observer.entries << QFile::decodeName(path);
    }
    QString search, replacement;
    CaseRule caseRule = CaseRule::IgnoreCase;
    ReplaceMode mode = ReplaceMode::TextAndHtml;
    QString logPath = QFileInfo(listFile).absolutePath() + QStringLiteral("/Korvalin.txt");
    QString journalFolder = QFileInfo(listFile).absolutePath() + QStringLiteral("/Journal");
    bool haveSearch = false, haveReplacement = false;
    for (int i = 3; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--match-case") {
            caseRule = CaseRule::Exact;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const QString value = QString::fromLocal8Bit(argv[++i]);
        if (option == "--search")
            search = value, haveSearch = true;
        else if (option == "--replace")
            replacement = value, haveReplacement = true;
        else if (option == "--mode" && (value == "0" || value == "1" || value == "2"))
            mode = static_cast<ReplaceMode>(value.toInt());
        else if (option == "--log")
            logPath = value;
        else if (option == "--journal")
            journalFolder = value;
        else
            return usage();
    }
    if (!haveSearch || !haveReplacement)
        return usage();
    const RunRequest request = makeRunRequest(search, replacement, caseRule, mode);
    if (const auto refusal = checkRunInputs(observer.entryCount(), request)) {
        std::fprintf(stderr, "%s\n", qPrintable(refusalMessage(*refusal)));
        return 1;
    }

    ApplicationLog log(QDir::currentPath() + QLatin1Char('/'));
    log.WriteLog(QString(), logPath, true);
    const JournalStore journals(journalFolder);
    ReplaceRun replaceRun(log, observer, journals);
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = replaceRun.run(request);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("changed: %d\nfailed: %d\nseconds: %.3f\n", result.changedFiles, observer.failures,
                seconds.count());
    return 0;
}

// Rows of a list on a large screen.
constexpr std::size_t kScreenRows = 60;

int context(int argc, char** argv) {
    if (argc != 7 || std::strcmp(argv[3], "--search") != 0 ||
        std::strcmp(argv[5], "--replace") != 0)
        return usage();
    const RunRequest request =
        makeRunRequest(QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[6]),
                       CaseRule::IgnoreCase, ReplaceMode::TextAndHtml);
    const auto start = std::chrono::steady_clock::now();
    const ListedFile file(QString::fromLocal8Bit(argv[2]));
    const FileDetail detail = fileDetail(file, DetailOf::Replacements, request);
    if (detail.error)
        return std::fprintf(stderr, "%s\n", detail.error->text().c_str()), 1;
    OccurrenceContext contexts;
    if (auto error = contexts.open(file, detail.encoding))
        return std::fprintf(stderr, "%s\n", error->text().c_str()), 1;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(kScreenRows, detail.occurrences.size()); ++i)
        shown += contexts.at(detail.occurrences[i]).found.size();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("replacements: %zu\nlisted: %zu\nseconds: %.3f\n", detail.count,
                detail.occurrences.size(), seconds.count());
    return shown > 0 || detail.occurrences.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "generate") == 0)
        return generate(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0)
        return run(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "context") == 0)
        return context(argc, argv);
    return usage();
}
