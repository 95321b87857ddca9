// The replace run and the log buttons, driven through the window offscreen: what the user
// sees in the status bar, the progress bar and the message boxes, the files on disk, the log.
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "common/AsNobody.h"
#include "common/FileSizeLimit.h"
#include "common/Files.h"
#include "common/QtPrinters.h"
#include "common/WindowTest.h"

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvalin;

namespace {

using test::folderNames;
using test::kNobody;
using test::readFile;
using test::statOf;
using test::writeFile;

class ReplaceRunWindowTest : public test::SiteWindowTest {
protected:
    QProgressBar* bar() { return control<QProgressBar>("Bar"); }

    QStringList siteNames() const { return folderNames(folder_.filePath("site")); }
    // The log's lines without CR LF; every line must end in CR LF.
    QStringList logLines() const {
        QByteArray bytes = readFile(logPath());
        if (bytes == "<missing>")
            return {};
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        bytes.chop(2);
        return QString::fromUtf8(bytes).split("\r\n");
    }
    // The lines after the six of the header.
    QStringList logBody() const { return logLines().mid(6); }

    void type(const char* box, const QString& text) {
        auto* edit = control<QPlainTextEdit>(box);
        edit->clear();
        // QTest types ASCII only; other text arrives as if pasted.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        if (ascii)
            QTest::keyClicks(edit, text);
        else
            edit->insertPlainText(text);
        ASSERT_EQ(edit->toPlainText(), text);
    }
    void replace(const QString& search, const QString& replacement) {
        type("SucheText", search);
        type("ErsetzeText", replacement);
        QTest::mouseClick(btn(8), Qt::LeftButton);
    }
    // Runs `action` at the run's first yield, and records that it came while the run was on.
    void atFirstYield(std::function<void()> action) {
        QTimer::singleShot(0, form_.get(), [this, action] {
            yieldedWhileReplacing_ = form_->activity() == Form1::Activity::Replacing;
            action();
        });
    }
    FakePlatform::Message lastMessage() const {
        return platform_.messages.isEmpty() ? FakePlatform::Message{} : platform_.messages.back();
    }

    bool yieldedWhileReplacing_ = false;
};

const QString kSeparator(40, QLatin1Char('_'));

TEST_F(ReplaceRunWindowTest, InputsAreCheckedFirst) {
    const QString noEntries = "Ziehen Sie zunächst die zu bearbeitenden Dateien in die Liste.";
    const QString noSearch = "In das Feld ''Suche nach'' wurde noch kein Text eingetragen!";
    const QString tags = "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den "
                         "Feldern ''Suche nach'' bzw. ''Ersetze durch'' nicht erlaubt!";
    const struct {
        const char* name;
        bool listed;
        const char* mode;
        const char* search;
        const char* replacement;
        QString message; // empty: the run starts
    } rows[] = {
        {"empty list", false, "ModeOpt_2", "x", "y", noEntries},
        {"empty list and empty search", false, "ModeOpt_0", "", "<", noEntries},
        {"empty search", true, "ModeOpt_0", "", "<", noSearch},
        {"< in the search, mode Text", true, "ModeOpt_0", "<b>", "x", tags},
        {"> in the replacement, mode Text", true, "ModeOpt_0", "x", ">", tags},
        {"tags in mode HTML", true, "ModeOpt_1", "<b>", "<i>", ""},
        {"tags in mode Text+HTML", true, "ModeOpt_2", "<b>", "<i>", ""},
    };
    writeFile(site("a.htm"), "<b>x</b>");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(logPath());
        platform_.messages.clear();
        form_->SetStatusText(QString());
        QTest::mouseClick(btn(0), Qt::LeftButton);
        if (row.listed)
            files({{"a.htm", "<b>x</b>"}});
        QTest::mouseClick(control<QRadioButton>(row.mode), Qt::LeftButton);
        replace(QString::fromUtf8(row.search), QString::fromUtf8(row.replacement));
        if (row.message.isEmpty()) {
            EXPECT_TRUE(platform_.messages.isEmpty());
            EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
            continue;
        }
        ASSERT_EQ(platform_.messages.size(), 1);
        EXPECT_EQ(lastMessage().text, row.message);
        EXPECT_EQ(lastMessage().caption, "Korvalin");
        EXPECT_EQ(lastMessage().buttons, MessageButtons::Ok);
        EXPECT_EQ(lastMessage().icon, MessageIcon::Critical);
        // Nothing logged, nothing touched, nothing shown.
        EXPECT_FALSE(QFile::exists(logPath()));
        EXPECT_EQ(readFile(site("a.htm")), "<b>x</b>");
        EXPECT_EQ(panel(2), "");
        EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    }
}

// Nothing checked: the run passes the checks, writes its header and ends with 0.
TEST_F(ReplaceRunWindowTest, NothingChecked) {
    files({{"a.htm", "alt"}, {"b.htm", "alt"}});
    QTest::mouseClick(btn(2), Qt::LeftButton); // "&Keine Auswahl"
    QTest::mouseClick(control<QCheckBox>("SameCaseChk"), Qt::LeftButton);
    replace("alt", "neu");
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], kSeparator);
    EXPECT_TRUE(lines[1].endsWith(" Suchen&Ersetzen gestartet"));
    EXPECT_GT(lines[1].size(), QStringLiteral(" Suchen&Ersetzen gestartet").size() + 6);
    EXPECT_EQ(lines.mid(2), (QStringList{"Mode=2", "Suche nach=''alt''", "Ersetze durch=''neu''",
                                         "Dateiliste:", "Anzahl veränderter Dateien: 0"}));
    EXPECT_EQ(panel(2), "Ersetzen beendet: 0 Dateien verändert.");
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(bar()->maximum(), 2);
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(readFile(site("a.htm")), "alt");
    EXPECT_EQ(form_->CompareMode(), CaseRule::Exact);
    // The next run appends its own block.
    QTest::mouseClick(control<QCheckBox>("SameCaseChk"), Qt::LeftButton);
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(logLines().size(), 14);
    EXPECT_EQ(form_->CompareMode(), CaseRule::IgnoreCase);
}

TEST_F(ReplaceRunWindowTest, SearchEqualToTheReplacementTouchesNothing) {
    files({{"a.htm", "abc <abc> abc"}});
    const struct stat before = statOf(site("a.htm"));
    replace("abc", "abc");
    const struct stat after = statOf(site("a.htm"));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(logBody(), QStringList{"Anzahl veränderter Dateien: 0"});
    EXPECT_EQ(panel(2), "Ersetzen beendet: 0 Dateien verändert.");
}

// Bottom to top: the lower entry is number 1.
TEST_F(ReplaceRunWindowTest, ChangedFilesNumberedFromTheBottom) {
    files({{"oben.htm", "Sommer"}, {"mitte.htm", "Winter"}, {"unten.htm", "sommer Sommer"}});
    replace("sommer", "Herbst");
    EXPECT_EQ(logBody(), (QStringList{"1: " + site("unten.htm"), "2: " + site("oben.htm"),
                                      "Anzahl veränderter Dateien: 2"}));
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
    EXPECT_EQ(readFile(site("unten.htm")), "Herbst Herbst"); // case ignored: the box is off
    EXPECT_EQ(readFile(site("oben.htm")), "Herbst");
    EXPECT_EQ(readFile(site("mitte.htm")), "Winter");
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(siteNames(), (QStringList{"mitte.htm", "oben.htm", "unten.htm"}));
}

// "Liste l&öschen" takes the last run's report with the entries it spoke of; a fill's text
// stays, as ever.
TEST_F(ReplaceRunWindowTest, ClearingTheListClearsTheLastRunsReport) {
    files({{"a.htm", "alt"}});
    replace("alt", "neu");
    ASSERT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    QTest::mouseClick(btn(0), Qt::LeftButton);
    EXPECT_EQ(form_->fileList().count(), 0);
    EXPECT_EQ(panel(2), "");

    form_->SetStatusText("Eintragung beendet");
    QTest::mouseClick(btn(0), Qt::LeftButton);
    EXPECT_EQ(panel(2), "Eintragung beendet");
}

// A read-only file is rewritten and afterwards writable by its owner; the other permission
// bits and the owner stay.
TEST_F(ReplaceRunWindowTest, ReadOnlyFilesAreRewrittenAndKeepTheirPermissions) {
    files({{"r.htm", "alt"}, {"rx.htm", "alt"}});
    ASSERT_EQ(::chmod(QFile::encodeName(site("r.htm")).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(site("rx.htm")).constData(), 0550), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(site("rx.htm")).constData(), kNobody, kNobody), 0);
    }
    replace("alt", "neu");
    EXPECT_EQ(readFile(site("r.htm")), "neu");
    EXPECT_EQ(readFile(site("rx.htm")), "neu");
    EXPECT_EQ(statOf(site("r.htm")).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(site("rx.htm")).st_mode & 07777, 0750u);
    if (root) {
        EXPECT_EQ(statOf(site("rx.htm")).st_uid, kNobody);
        EXPECT_EQ(statOf(site("rx.htm")).st_gid, kNobody);
    }
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
}

TEST_F(ReplaceRunWindowTest, SymbolicLinkStaysALink) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("ziel"));
    writeFile(folder_.filePath("ziel/echt.htm"), "alt");
    ASSERT_EQ(::symlink("../ziel/echt.htm", QFile::encodeName(site("link.htm")).constData()), 0);
    form_->fileList().insertCheckedAtTop(site("link.htm"));
    replace("alt", "neu");
    EXPECT_TRUE(S_ISLNK(statOf(site("link.htm")).st_mode));
    EXPECT_EQ(QFile::symLinkTarget(site("link.htm")), folder_.filePath("ziel/echt.htm"));
    EXPECT_EQ(readFile(folder_.filePath("ziel/echt.htm")), "neu");
    EXPECT_EQ(logBody(), (QStringList{"1: " + site("link.htm"), "Anzahl veränderter Dateien: 1"}));
    EXPECT_EQ(QDir(folder_.filePath("ziel")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"echt.htm"});
}

// A file removed since it was listed: its log line and the prompt; OK goes on, Cancel ends
// the run with the usual end report.
TEST_F(ReplaceRunWindowTest, VanishedFileWithOkAndCancel) {
    for (const MessageAnswer answer : {MessageAnswer::Ok, MessageAnswer::Cancel}) {
        const bool ok = answer == MessageAnswer::Ok;
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QTest::mouseClick(btn(0), Qt::LeftButton);
        QFile::remove(logPath());
        platform_.messages.clear();
        files({{"oben.htm", "alt"}, {"weg.htm", "alt"}, {"unten.htm", "alt"}});
        ASSERT_TRUE(QFile::remove(site("weg.htm")));
        platform_.answers = {answer};
        replace("alt", "neu");

        const QString error = "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]";
        ASSERT_EQ(platform_.messages.size(), 1);
        EXPECT_EQ(lastMessage().text, "Folgende Datei liess sich nicht bearbeiten: \r\r" +
                                          site("weg.htm") + "\r\r(" + error +
                                          ")\r\rKlicken Sie 'OK', um fortzusetzen oder "
                                          "'Abbrechen' um die Aktion zu beenden.");
        EXPECT_EQ(lastMessage().caption, "Korvalin");
        EXPECT_EQ(lastMessage().buttons, MessageButtons::OkCancel);
        EXPECT_EQ(lastMessage().icon, MessageIcon::None);
        QStringList expected{"1: " + site("unten.htm"),
                             "Fehler bei Datei " + site("weg.htm") + ": " + error};
        if (ok)
            expected << "2: " + site("oben.htm");
        expected << QStringLiteral("Anzahl veränderter Dateien: %1").arg(ok ? 2 : 1)
                 << "Anzahl fehlgeschlagener Dateien: 1";
        EXPECT_EQ(logBody(), expected);
        EXPECT_EQ(panel(2), QStringLiteral("Ersetzen beendet: %1 Dateien verändert, 1 Dateien "
                                           "fehlgeschlagen.")
                                .arg(ok ? 2 : 1));
        EXPECT_EQ(readFile(site("oben.htm")), ok ? "neu" : "alt");
        EXPECT_EQ(bar()->value(), 0);
        EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    }
}

// The rule is the rule of the click: while the run works, the controls that make it up are
// disabled, and whatever the user does with them meanwhile changes nothing of the run; the log
// header and the journal tell the rule the files were changed by. Afterwards they are as
// before.
TEST_F(ReplaceRunWindowTest, TheRuleOfTheClickHoldsForTheWholeRun) {
    files(
        {{"oben.htm", "<a x>x y</a>"}, {"mitte.htm", "<a x>x</a>"}, {"unten.htm", "<a x>x y</a>"}});
    QTest::mouseClick(control<QCheckBox>("NearChk"), Qt::LeftButton);
    control<QSlider>("NearSlider")->setValue(3);
    type("NearText", "y");
    const char* rule[] = {"ModeOpt_0",   "ModeOpt_1", "ModeOpt_2",  "SucheText", "ErsetzeText",
                          "SameCaseChk", "NearChk",   "NearSlider", "NearText"};
    QStringList enabledDuringTheRun;
    atFirstYield([&] {
        for (const char* name : rule) {
            if (control<QWidget>(name)->isEnabled())
                enabledDuringTheRun << name;
        }
        // What a user would try: another mode, other texts, the case box, the proximity.
        QTest::mouseClick(control<QRadioButton>("ModeOpt_1"), Qt::LeftButton);
        QTest::keyClicks(control<QPlainTextEdit>("SucheText"), "q");
        QTest::keyClicks(control<QPlainTextEdit>("ErsetzeText"), "q");
        QTest::keyClicks(control<QPlainTextEdit>("NearText"), "q");
        QTest::mouseClick(control<QCheckBox>("SameCaseChk"), Qt::LeftButton);
        QTest::mouseClick(control<QCheckBox>("NearChk"), Qt::LeftButton);
        QTest::keyClick(control<QSlider>("NearSlider"), Qt::Key_End);
    });
    replace("x", "Z");
    EXPECT_TRUE(yieldedWhileReplacing_);
    EXPECT_EQ(enabledDuringTheRun, QStringList());
    EXPECT_EQ(logLines().value(2), "Mode=2");
    // Text+HTML with the proximity condition, for every file: only the x near the y.
    EXPECT_EQ(readFile(site("unten.htm")), "<a x>Z y</a>");
    EXPECT_EQ(readFile(site("mitte.htm")), "<a x>x</a>");
    EXPECT_EQ(readFile(site("oben.htm")), "<a x>Z y</a>");
    const std::optional<Journal> journal = form_->journals().newest();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->header.mode, ReplaceMode::TextAndHtml);
    EXPECT_EQ(journal->header.search, "x");
    // The controls are as the click left them, and usable again.
    EXPECT_EQ(form_->ReplaceMode(), ReplaceMode::TextAndHtml);
    EXPECT_EQ(control<QPlainTextEdit>("SucheText")->toPlainText(), "x");
    EXPECT_EQ(control<QPlainTextEdit>("NearText")->toPlainText(), "y");
    EXPECT_TRUE(control<QCheckBox>("NearChk")->isChecked());
    EXPECT_EQ(control<QSlider>("NearSlider")->value(), 3);
    for (const char* name : rule)
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
}

// The proximity condition counts only while its box is checked (and so enabled).
TEST_F(ReplaceRunWindowTest, ProximityCondition) {
    const QByteArray page = "x y ------------ x";
    const struct {
        const char* name;
        bool checked;
        QByteArray expected;
    } rows[] = {
        {"checked: only the x near the y", true, "Z y ------------ x"},
        {"unchecked: every x", false, "Z y ------------ Z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        files({{"a.htm", page}});
        auto* nearChk = control<QCheckBox>("NearChk");
        if (nearChk->isChecked() != row.checked)
            QTest::mouseClick(nearChk, Qt::LeftButton);
        if (row.checked) { // slider and text are disabled otherwise, and keep their values
            control<QSlider>("NearSlider")->setValue(3);
            type("NearText", "y");
        }
        replace("x", "Z");
        EXPECT_EQ(readFile(site("a.htm")), row.expected);
    }
}

// Each run's result is kept and told; a refused run has none.
TEST_F(ReplaceRunWindowTest, TheResultOfEachRun) {
    const struct {
        const char* name;
        const char* search;
        std::deque<MessageAnswer> answers;
        std::optional<RunResult> expected;
    } rows[] = {
        {"every entry", "alt", {}, RunResult{3, RunEnd::Completed}},
        {"stopped at the failing file",
         "alt",
         {MessageAnswer::Cancel},
         RunResult{1, RunEnd::Stopped}},
        {"refused", "", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        files({{"oben.htm", "alt"}, {"weg.htm", "alt"}, {"unten.htm", "alt"}});
        if (!row.answers.empty()) { // the file fails
            ASSERT_TRUE(QFile::remove(site("weg.htm")));
        }
        platform_.answers = row.answers;
        const std::optional<RunResult> before = form_->lastRun();
        QSignalSpy ended(form_.get(), &Form1::runEnded);
        type("SucheText", QString::fromUtf8(row.search));
        type("ErsetzeText", "neu");
        QTest::mouseClick(btn(8), Qt::LeftButton);
        if (!row.expected) {
            EXPECT_EQ(ended.size(), 0);
            ASSERT_EQ(form_->lastRun().has_value(), before.has_value());
            continue;
        }
        ASSERT_EQ(ended.size(), 1);
        const auto told = ended[0][0].value<RunResult>();
        EXPECT_EQ(told.changedFiles, row.expected->changedFiles);
        EXPECT_EQ(told.end, row.expected->end);
        ASSERT_TRUE(form_->lastRun());
        EXPECT_EQ(form_->lastRun()->changedFiles, row.expected->changedFiles);
        EXPECT_EQ(form_->lastRun()->end, row.expected->end);
    }
}

// During a run the list holds still: a second run, emptying the list and sorting are
// refused. The progress shows the entries below the one being handled.
TEST_F(ReplaceRunWindowTest, WhileTheRunYields) {
    files({{"b.htm", "alt"}, {"a.htm", "alt"}, {"c.htm", "alt"}});
    QString status;
    int value = -1, maximum = -1;
    atFirstYield([&] {
        status = panel(2);
        value = bar()->value();
        maximum = bar()->maximum();
        QTest::mouseClick(btn(8), Qt::LeftButton);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        QHeaderView* header = control<QTreeView>("Liste")->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 40, header->height() / 2));
        form_->fileList().setChecked(0, false); // checks stay free
    });
    replace("alt", "neu");
    EXPECT_TRUE(yieldedWhileReplacing_);
    EXPECT_EQ(status, "Ersetzen läuft ...");
    EXPECT_EQ(value, 0); // the last entry
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(form_->fileList().count(), 3);
    EXPECT_EQ(form_->fileList().text(0), site("b.htm"));
    EXPECT_FALSE(form_->fileList().sorted());
    EXPECT_EQ(logLines().count("Dateiliste:"), 1);
    EXPECT_EQ(readFile(site("b.htm")), "alt"); // unchecked before the run reached it
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
}

// Pages p000 (top) to p149 (bottom), each "alt": more than a batch of pending rewrites.
constexpr int kManyPages = 150;

// Stopping the work at hand from the window once the progress bar has passed `passed` entries:
// `press` comes from the event loop, as the user's key or click would, at the work's next yield.
// What the bar showed then is kept: that many entries are done and the one at hand is finished.
class StopWindowTest : public ReplaceRunWindowTest {
protected:
    void manyPages() {
        std::vector<std::pair<QString, QByteArray>> pages;
        for (int page = 0; page < kManyPages; ++page)
            pages.emplace_back(pageName(page), "alt");
        files(pages);
    }
    static QString pageName(int page) {
        return QStringLiteral("p%1.htm").arg(page, 3, 10, QLatin1Char('0'));
    }
    void pressOnceBarPasses(int passed, std::function<void()> press) {
        QObject::disconnect(watch_);
        armed_ = false;
        watch_ = QObject::connect(
            bar(), &QProgressBar::valueChanged, form_.get(), [this, passed, press](int value) {
                if (value < passed || armed_)
                    return;
                armed_ = true;
                QTimer::singleShot(0, form_.get(), [this, press] {
                    barAtPress_ = bar()->value();
                    haltShownAtPress_ = control<QWidget>("AnhaltenBtn")->isVisible();
                    press();
                });
            });
    }
    // The pages the work reached: the bottom ones, as many as the bar had passed and the one at
    // hand.
    int reached() const { return barAtPress_ + 1; }
    // Each page holds `bottom` from the bottom up to `count` pages, `rest` above them.
    void expectPages(int count, const QByteArray& bottom, const QByteArray& rest) {
        for (int page = 0; page < kManyPages; ++page)
            ASSERT_EQ(readFile(site(pageName(page))), page >= kManyPages - count ? bottom : rest)
                << pageName(page).toStdString();
    }
    // The log's lines of the last block, from the bottom page up, and its count.
    QStringList placedLines(int count) const {
        QStringList lines;
        for (int number = 1; number <= count; ++number)
            lines << QStringLiteral("%1: ").arg(number) + site(pageName(kManyPages - number));
        return lines;
    }

    QMetaObject::Connection watch_;
    bool armed_ = false;
    int barAtPress_ = -1;
    bool haltShownAtPress_ = false;
};

// Escape and "Anhalten" end the run after the file at hand, as the failure prompt's "Abbrechen"
// would: the pending files are put in place, the log and the end report are written, and the
// window goes on. The rest is untouched.
TEST_F(StopWindowTest, EscapeAndAnhaltenStopTheRun) {
    const struct {
        const char* name;
        std::function<void()> press;
    } rows[] = {
        {"Escape", [this] { QTest::keyClick(form_.get(), Qt::Key_Escape); }},
        {"Anhalten",
         [this] { QTest::mouseClick(control<QAbstractButton>("AnhaltenBtn"), Qt::LeftButton); }},
    };
    auto* halt = control<QAbstractButton>("AnhaltenBtn");
    EXPECT_FALSE(halt->isVisible()) << "only while a run or an undo works";
    EXPECT_EQ(halt->text(), "Anhalten");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        QFile::remove(logPath());
        manyPages();
        pressOnceBarPasses(100, row.press);
        replace("alt", "neu");

        ASSERT_GE(barAtPress_, 100);
        ASSERT_LT(reached(), kManyPages) << "stopped before the end";
        EXPECT_TRUE(haltShownAtPress_);
        ASSERT_TRUE(form_->lastRun());
        EXPECT_EQ(form_->lastRun()->end, RunEnd::Halted);
        EXPECT_EQ(form_->lastRun()->changedFiles, reached());
        ASSERT_NO_FATAL_FAILURE(expectPages(reached(), "neu", "alt"));
        EXPECT_EQ(logBody(),
                  placedLines(reached())
                      << QStringLiteral("Anzahl veränderter Dateien: %1").arg(reached()));
        EXPECT_EQ(panel(2),
                  QStringLiteral("Ersetzen angehalten: %1 Dateien verändert.").arg(reached()));
        EXPECT_EQ(bar()->value(), 0);
        // The window goes on.
        EXPECT_TRUE(form_->isVisible());
        EXPECT_EQ(platform_.endRequests, 0);
        EXPECT_TRUE(platform_.messages.isEmpty());
        EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
        EXPECT_FALSE(halt->isVisible());
        EXPECT_TRUE(control<QWidget>("SucheText")->isEnabled());
    }
    // Escape without a run stops nothing; the next run goes through.
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    replace("alt", "neu");
    EXPECT_EQ(form_->lastRun()->end, RunEnd::Completed);
    EXPECT_EQ(form_->lastRun()->changedFiles, kManyPages - reached());
}

// An undo stopped the same way gives back the files it reached; the run stays, and the next undo
// gives back the rest.
TEST_F(StopWindowTest, AnUndoStops) {
    manyPages();
    replace("alt", "neu");
    ASSERT_EQ(panel(2), QStringLiteral("Ersetzen beendet: %1 Dateien verändert.").arg(kManyPages));
    std::optional<UndoResult> undone;
    QObject::connect(form_.get(), &Form1::undoEnded, form_.get(),
                     [&](const UndoResult& result) { undone = result; });
    pressOnceBarPasses(100, [this] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
    platform_.answers = {MessageAnswer::Yes};
    form_->Rueckgaengig_Click();

    ASSERT_TRUE(undone);
    ASSERT_GE(barAtPress_, 100);
    ASSERT_LT(reached(), kManyPages);
    EXPECT_TRUE(haltShownAtPress_);
    EXPECT_EQ(undone->end, RunEnd::Halted);
    EXPECT_EQ(undone->run, UndoResult::Run::Kept);
    EXPECT_EQ(undone->restoredFiles, reached());
    ASSERT_NO_FATAL_FAILURE(expectPages(reached(), "alt", "neu"));
    QStringList log = logLines();
    EXPECT_EQ(log.mid(log.size() - reached() - 1),
              placedLines(reached())
                  << QStringLiteral("Anzahl zurückgesetzter Dateien: %1").arg(reached()));
    EXPECT_EQ(
        panel(2),
        QStringLiteral("Rückgängig machen angehalten: %1 Dateien zurückgesetzt.").arg(reached()));
    EXPECT_EQ(platform_.messages.size(), 1); // the question before it, nothing after
    EXPECT_EQ(platform_.endRequests, 0);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(control<QWidget>("AnhaltenBtn")->isVisible());

    platform_.answers = {MessageAnswer::Yes};
    form_->Rueckgaengig_Click();
    ASSERT_NO_FATAL_FAILURE(expectPages(kManyPages, "alt", "alt"));
    EXPECT_FALSE(form_->journals().hasJournal());
}

// "&Ende" during a run ends the program once the run has settled: every file the progress bar
// passed, and the one at hand, is in place, as the log says; the rest is untouched.
TEST_F(StopWindowTest, EndDuringTheRunKeepsWhatTheBarPassed) {
    manyPages();
    int endRequestsAtTheRunsEnd = -1;
    QObject::connect(form_.get(), &Form1::runEnded, form_.get(),
                     [&] { endRequestsAtTheRunsEnd = platform_.endRequests; });
    pressOnceBarPasses(100, [this] { QTest::mouseClick(btn(9), Qt::LeftButton); });
    replace("alt", "neu");

    ASSERT_GE(barAtPress_, 100);
    ASSERT_LT(reached(), kManyPages);
    ASSERT_TRUE(form_->lastRun());
    EXPECT_EQ(form_->lastRun()->end, RunEnd::Terminated);
    EXPECT_EQ(form_->lastRun()->changedFiles, reached());
    ASSERT_NO_FATAL_FAILURE(expectPages(reached(), "neu", "alt"));
    EXPECT_EQ(logBody(), placedLines(reached())
                             << QStringLiteral("Anzahl veränderter Dateien: %1").arg(reached()));
    EXPECT_EQ(siteNames().size(), kManyPages) << "no temporary left behind";
    // The program ends after the run's end report, once.
    EXPECT_EQ(endRequestsAtTheRunsEnd, 0);
    EXPECT_EQ(platform_.endRequests, 1);
    EXPECT_TRUE(platform_.messages.isEmpty());
}

// The failure prompt's check box: ticked with OK, the run asks no more and goes on; every failure
// is logged, and the end report counts them. Unticked, each failure asks. Each run asks anew.
TEST_F(ReplaceRunWindowTest, FailurePromptsCheckBox) {
    const struct {
        const char* name;
        bool ticked;
        int prompts;
    } rows[] = {
        {"ticked: one prompt", true, 1},
        {"unticked: a prompt each", false, 5},
    };
    // Five Windows-1252 pages cannot hold the replacement; three UTF-8 pages can.
    const QByteArray cp1252 = "Gr\xFC\xDF"
                              "e alt";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(btn(0), Qt::LeftButton);
        QFile::remove(logPath());
        platform_.messages.clear();
        files({{"f1.htm", cp1252},
               {"u1.htm", "alt"},
               {"f2.htm", cp1252},
               {"f3.htm", cp1252},
               {"u2.htm", "alt"},
               {"f4.htm", cp1252},
               {"f5.htm", cp1252},
               {"u3.htm", "alt"}});
        platform_.answers = {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Ok,
                             MessageAnswer::Ok, MessageAnswer::Ok};
        platform_.ticks = {row.ticked, row.ticked, row.ticked, row.ticked, row.ticked};
        replace("alt", "Ω");

        ASSERT_EQ(platform_.messages.size(), row.prompts);
        for (const FakePlatform::Message& prompt : platform_.messages) {
            EXPECT_TRUE(prompt.text.startsWith("Folgende Datei liess sich nicht bearbeiten: "));
            EXPECT_EQ(prompt.checkBox, "Bei weiteren Fehlern nicht mehr fragen");
            EXPECT_EQ(prompt.buttons, MessageButtons::OkCancel);
            EXPECT_EQ(prompt.icon, MessageIcon::None);
        }
        const QStringList body = logBody();
        EXPECT_EQ(body.filter(QRegularExpression("^Fehler bei Datei .*/f[1-5]\\.htm: ")).size(), 5)
            << body.join('|').toStdString();
        EXPECT_EQ(body.mid(body.size() - 2), (QStringList{"Anzahl veränderter Dateien: 3",
                                                          "Anzahl fehlgeschlagener Dateien: 5"}));
        EXPECT_EQ(panel(2), "Ersetzen beendet: 3 Dateien verändert, 5 Dateien fehlgeschlagen.");
        ASSERT_TRUE(form_->lastRun());
        EXPECT_EQ(form_->lastRun()->failedFiles, 5);
        for (const char* page : {"u1.htm", "u2.htm", "u3.htm"})
            EXPECT_EQ(readFile(site(page)), "\xCE\xA9") << page;
        EXPECT_EQ(readFile(site("f3.htm")), cp1252);
    }
}

// Umlauts in UTF-8 and in Windows-1252 files are found; everything else stays byte for byte.
TEST_F(ReplaceRunWindowTest, UmlautsInBothEncodings) {
    files({{"utf8.htm", "<p title=\"M\xC3\xBCnchen\">Gr\xC3\xBC\xC3\x9F"
                        "e aus M\xC3\xBCnchen \xE2\x82\xAC</p>\n"},
           {"cp1252.htm", "<p title=\"M\xFCnchen\">Gr\xFC\xDF"
                          "e aus M\xFCnchen \x80</p>\r\n"}});
    replace("münchen", "Köln");
    EXPECT_EQ(readFile(site("utf8.htm")), "<p title=\"K\xC3\xB6ln\">Gr\xC3\xBC\xC3\x9F"
                                          "e aus K\xC3\xB6ln \xE2\x82\xAC</p>\n");
    EXPECT_EQ(readFile(site("cp1252.htm")), "<p title=\"K\xF6ln\">Gr\xFC\xDF"
                                            "e aus K\xF6ln \x80</p>\r\n");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
    EXPECT_EQ(logLines().value(3), "Suche nach=''münchen''");
}

// A replacement that a Windows-1252 file cannot hold is that file's failure, nothing written.
TEST_F(ReplaceRunWindowTest, UnencodableReplacement) {
    files({{"cp1252.htm", "Gr\xFC\xDF"
                          "e alt"},
           {"utf8.htm", "alt"}});
    replace("alt", "Ω");
    EXPECT_EQ(readFile(site("cp1252.htm")), "Gr\xFC\xDF"
                                            "e alt");
    EXPECT_EQ(readFile(site("utf8.htm")), "\xCE\xA9");
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_TRUE(lastMessage().text.contains(site("cp1252.htm")));
    const QStringList body = logBody();
    ASSERT_EQ(body.size(), 4);
    EXPECT_EQ(body[0], "1: " + site("utf8.htm"));
    EXPECT_TRUE(body[1].startsWith("Fehler bei Datei " + site("cp1252.htm") + ": "));
    EXPECT_TRUE(body[1].endsWith("]"));
    EXPECT_EQ(siteNames(), (QStringList{"cp1252.htm", "utf8.htm"}));
}

// A search text over two lines finds them in files with CR LF and with LF line ends.
TEST_F(ReplaceRunWindowTest, MultiLineSearchInCrLfAndLfFiles) {
    files({{"crlf.htm", "a\r\nZeile 1\r\nZeile 2\r\nb\r\n"},
           {"lf.htm", "a\nZeile 1\nZeile 2\nb\n"},
           {"cr.htm", "a\rZeile 1\rZeile 2\rb\r"}});
    type("SucheText", "Zeile 1");
    QTest::keyClick(control("SucheText"), Qt::Key_Return);
    QTest::keyClicks(control("SucheText"), "Zeile 2");
    type("ErsetzeText", "eins");
    QTest::keyClick(control("ErsetzeText"), Qt::Key_Return);
    QTest::keyClicks(control("ErsetzeText"), "zwei");
    QTest::mouseClick(btn(8), Qt::LeftButton);
    EXPECT_EQ(readFile(site("crlf.htm")), "a\r\neins\r\nzwei\r\nb\r\n");
    EXPECT_EQ(readFile(site("lf.htm")), "a\neins\nzwei\nb\n");
    EXPECT_EQ(readFile(site("cr.htm")), "a\reins\rzwei\rb\r");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 3 Dateien verändert.");
}

// What is no regular file fails at once with its own error, also behind a link.
TEST_F(ReplaceRunWindowTest, FifoAndDeviceAreFailures) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder_.filePath("fifo")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("../fifo", QFile::encodeName(site("fifo.htm")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(site("null.htm")).constData()), 0);
    files({{"gut.htm", "alt"}});
    form_->fileList().insertCheckedAtTop(site("fifo.htm"));
    form_->fileList().insertCheckedAtTop(site("null.htm"));
    replace("alt", "neu");
    ASSERT_EQ(platform_.messages.size(), 2);
    EXPECT_TRUE(platform_.messages[0].text.contains(
        "(Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe) [22])"));
    EXPECT_TRUE(platform_.messages[1].text.contains(
        "(Das ist keine gewöhnliche Datei, sondern eine Gerätedatei [22])"));
    EXPECT_EQ(readFile(site("gut.htm")), "neu");
    EXPECT_EQ(logBody().value(1).left(17 + site("fifo.htm").size()),
              "Fehler bei Datei " + site("fifo.htm"));
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert, 2 Dateien fehlgeschlagen.");
}

// A write that fails part-way (the file size limit stands in for a full disk) leaves the old
// file whole; the failure is logged and offered.
TEST_F(ReplaceRunWindowTest, WriteFailingPartWay) {
    files({{"gross.htm", QByteArray(3000, 'a')}, {"klein.htm", "a"}});
    test::FileSizeLimit limit;
    ASSERT_TRUE(limit.set(4096));
    replace("a", "bb");
    limit.lift();

    const QString error = "Die Datei lässt sich nicht schreiben: Die Datei ist zu groß [27]";
    EXPECT_EQ(readFile(site("gross.htm")), QByteArray(3000, 'a'));
    EXPECT_EQ(readFile(site("klein.htm")), "bb");
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_TRUE(lastMessage().text.contains("\r\r(" + error + ")\r\r"));
    EXPECT_EQ(logBody(),
              (QStringList{"1: " + site("klein.htm"),
                           "Fehler bei Datei " + site("gross.htm") + ": " + error,
                           "Anzahl veränderter Dateien: 1", "Anzahl fehlgeschlagener Dateien: 1"}));
    EXPECT_EQ(siteNames(), (QStringList{"gross.htm", "klein.htm"}));
}

TEST_F(ReplaceRunWindowTest, LogNamedAtStartWithoutWriting) {
    const QString beside = QCoreApplication::applicationDirPath() + "/Korvalin.txt";
    EXPECT_EQ(logNamedAtLoad_, beside);
    const bool existed = QFile::exists(beside);
    const qint64 size = QFileInfo(beside).size();
    Form1 another(platform_);
    another.Form_Load();
    EXPECT_EQ(another.log().LogFilePath(), beside);
    EXPECT_EQ(QFile::exists(beside), existed);
    EXPECT_EQ(QFileInfo(beside).size(), size);
}

TEST_F(ReplaceRunWindowTest, OpenLog) {
    // The editor gets the path as it is, blanks and all; whether the file exists is its
    // business.
    const QString path = folder_.filePath("mein Protokoll.txt");
    form_->log().WriteLog(QString(), path, true);
    QTest::mouseClick(btn(4), Qt::LeftButton);
    EXPECT_EQ(platform_.editorStarted, QStringList{path});
    EXPECT_TRUE(platform_.messages.isEmpty());

    platform_.editorStarts = false;
    QTest::mouseClick(btn(4), Qt::LeftButton);
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(lastMessage().text, "Der Editor konnte die Datei »" + path + "« nicht öffnen.");
    EXPECT_EQ(lastMessage().caption, "Korvalin");
    EXPECT_EQ(lastMessage().buttons, MessageButtons::Ok);
    EXPECT_EQ(lastMessage().icon, MessageIcon::Critical);
}

TEST_F(ReplaceRunWindowTest, DeleteLog) {
    const QString question = "Soll die Protokolldatei wirklich gelöscht werden?";
    const QString failed = "Die Datei »" + logPath() + "« konnte nicht gelöscht werden.";
    const struct {
        const char* name;
        bool exists;
        MessageAnswer answer;
        bool existsAfter;
        bool failureShown;
    } rows[] = {
        {"No leaves the file", true, MessageAnswer::No, true, false},
        {"Yes deletes it, read-only or not", true, MessageAnswer::Yes, false, false},
        {"Yes without a file", false, MessageAnswer::Yes, false, true},
        {"No without a file", false, MessageAnswer::No, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform_.messages.clear();
        QFile::remove(logPath());
        if (row.exists) {
            writeFile(logPath(), "Zeile\r\n");
            ASSERT_EQ(::chmod(QFile::encodeName(logPath()).constData(), 0444), 0);
        }
        platform_.answers = {row.answer};
        QTest::mouseClick(btn(5), Qt::LeftButton);
        ASSERT_EQ(platform_.messages.size(), row.failureShown ? 2 : 1);
        EXPECT_EQ(platform_.messages[0].text, question);
        EXPECT_EQ(platform_.messages[0].caption, "Korvalin");
        EXPECT_EQ(platform_.messages[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(platform_.messages[0].icon, MessageIcon::Question);
        if (row.failureShown) {
            EXPECT_EQ(lastMessage().text, failed);
            EXPECT_EQ(lastMessage().buttons, MessageButtons::Ok);
            EXPECT_EQ(lastMessage().icon, MessageIcon::Critical);
        }
        EXPECT_EQ(QFile::exists(logPath()), row.existsAfter);
        EXPECT_EQ(form_->log().LogFilePath(), logPath());
    }
    // The next run starts the log anew.
    files({{"a.htm", "alt"}});
    replace("alt", "neu");
    EXPECT_EQ(logLines().value(0), kSeparator);
}

} // namespace

// The fill notes which file each entry's path led to. A page swapped for a link to another
// user's file after the drop is refused with a message that says what happened and what to
// do; the other file is not touched.
TEST_F(ReplaceRunWindowTest, PageSwappedForALinkAfterTheDrop) {
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("fremd.htm");
    writeFile(other, "alt, fremd");
    writeFile(site("a.htm"), "alt");
    writeFile(site("b.htm"), "alt");
    QSignalSpy filled(form_.get(), &Form1::fillFinished);
    form_->Liste_OLEDragDrop({QUrl::fromLocalFile(folder_.filePath("site"))});
    ASSERT_TRUE(filled.wait());
    ASSERT_EQ(panel(1), "2 Dateien");
    ASSERT_TRUE(QFile::remove(site("b.htm")));
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(),
                        QFile::encodeName(site("b.htm")).constData()),
              0);
    platform_.answers = {MessageAnswer::Ok};
    replace("alt", "neu");

    const QString error = "Unter dem Pfad liegt nicht mehr die Datei, die in die Liste "
                          "eingetragen wurde; ziehen Sie sie erneut in die Liste [116]";
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(lastMessage().text, "Folgende Datei liess sich nicht bearbeiten: \r\r" +
                                      site("b.htm") + "\r\r(" + error +
                                      ")\r\rKlicken Sie 'OK', um fortzusetzen oder "
                                      "'Abbrechen' um die Aktion zu beenden.");
    EXPECT_EQ(readFile(other), "alt, fremd");
    EXPECT_EQ(readFile(site("a.htm")), "neu");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert, 1 Dateien fehlgeschlagen.");
}

// A page dropped with a link to it and a page with two hard links: each file is replaced once,
// counted and logged once, no name fails, every name shows the new content, and the hard links
// stay one file.
TEST_F(ReplaceRunWindowTest, LinksAndHardLinksAreOneFile) {
    writeFile(site("index.htm"), "<p>alt</p>");
    ASSERT_EQ(::symlink("index.htm", QFile::encodeName(site("start.htm")).constData()), 0);
    writeFile(site("a.htm"), "<b>alt</b>");
    ASSERT_EQ(::link(QFile::encodeName(site("a.htm")).constData(),
                     QFile::encodeName(site("b.htm")).constData()),
              0);
    QSignalSpy filled(form_.get(), &Form1::fillFinished);
    form_->Liste_OLEDragDrop({QUrl::fromLocalFile(folder_.filePath("site"))});
    ASSERT_TRUE(filled.wait());
    ASSERT_EQ(panel(1), "4 Dateien");
    replace("alt", "neu");
    EXPECT_TRUE(platform_.messages.isEmpty());
    EXPECT_EQ(panel(2), "Ersetzen beendet: 2 Dateien verändert.");
    EXPECT_EQ(logBody().size(), 3) << logBody().join('|').toStdString();
    for (const char* name : {"index.htm", "start.htm"})
        EXPECT_EQ(readFile(site(name)), "<p>neu</p>") << name;
    for (const char* name : {"a.htm", "b.htm"})
        EXPECT_EQ(readFile(site(name)), "<b>neu</b>") << name;
    EXPECT_EQ(statOf(site("a.htm")).st_ino, statOf(site("b.htm")).st_ino);
    EXPECT_TRUE(S_ISLNK(statOf(site("start.htm")).st_mode));
}

// Another run of the same user (another window, the command line) holds the runs' lock: "Er&setzen"
// asks whether to wait. "Nein" does nothing; "Ja" waits with its status text, the window usable,
// and runs once the other has ended.
TEST_F(ReplaceRunWindowTest, WaitsForAnotherRun) {
    files({{"a.htm", "alt"}});
    const QByteArray lock = QFile::encodeName(form_->journals().dataFolder() + "/run.lock");
    ASSERT_TRUE(QDir().mkpath(form_->journals().dataFolder()));
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0600);
        const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '+' : '-';
        (void)!::write(ready[1], &done, 1);
        char wait;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '+');

    platform_.answers = {MessageAnswer::No};
    replace("alt", "neu");
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_EQ(lastMessage().text,
              "Ein anderer Lauf von Korvalin (Ersetzen oder Rückgängig machen, etwa in einem "
              "anderen Fenster oder von der Befehlszeile) ist noch nicht beendet.\r\rSoll dieser "
              "Lauf warten, bis er endet?");
    EXPECT_EQ(lastMessage().buttons, MessageButtons::YesNo);
    EXPECT_EQ(readFile(site("a.htm")), "alt");
    EXPECT_EQ(logLines(), QStringList());
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);
    ASSERT_TRUE(form_->lastRun());
    EXPECT_EQ(form_->lastRun()->end, RunEnd::NotStarted);

    platform_.answers = {MessageAnswer::Yes};
    // The other run ends once this one shows that it waits.
    bool sawWaiting = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, form_.get(), [&] {
        if (!sawWaiting &&
            panel(2) == "Wartet, bis ein anderer Lauf von Korvalin beendet ist ...") {
            sawWaiting = true;
            (void)!::write(release[1], "x", 1);
        }
    });
    watch.start(5);
    replace("alt", "neu");
    watch.stop();
    EXPECT_TRUE(sawWaiting);
    EXPECT_EQ(readFile(site("a.htm")), "neu");
    EXPECT_EQ(panel(2), "Ersetzen beendet: 1 Dateien verändert.");
    EXPECT_EQ(test::exitCodeOf(other), 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// "Letzten Lauf rückgängig machen ..." in the list's menu: offered once a run changed files
// and nothing is running; it asks first, with the run's time, texts and number of files, and
// then gives the files back, as the status bar and the log tell; a file edited since is left
// alone and named.
TEST_F(ReplaceRunWindowTest, UndoTheLastRunFromTheListsMenu) {
    auto* undoEntry = form_->findChild<QAction*>("RueckgaengigMnu");
    ASSERT_TRUE(undoEntry);
    EXPECT_EQ(undoEntry->text(), "Letzten Lauf &rückgängig machen ...");
    auto offered = [&] {
        form_->Liste_ContextMenu();
        return undoEntry->isEnabled();
    };
    files({{"oben.htm", "alt"}, {"mitte.htm", "alt"}, {"unten.htm", "alt"}});
    EXPECT_FALSE(offered()); // no run yet
    bool offeredWhileRunning = true;
    atFirstYield([&] { offeredWhileRunning = offered(); });
    replace("alt", "neu");
    EXPECT_FALSE(offeredWhileRunning);
    ASSERT_EQ(panel(2), "Ersetzen beendet: 3 Dateien verändert.");
    EXPECT_TRUE(offered());

    // "Nein" changes nothing.
    platform_.messages.clear();
    platform_.answers = {MessageAnswer::No};
    undoEntry->trigger();
    ASSERT_EQ(platform_.messages.size(), 1);
    const std::optional<Journal> journal = form_->journals().newest();
    ASSERT_TRUE(journal);
    EXPECT_EQ(lastMessage().text,
              "Soll der Lauf vom " +
                  QLocale::system().toString(journal->header.started, QLocale::ShortFormat) +
                  " rückgängig gemacht werden?\r\rSuche nach: ''alt''\rErsetze durch: ''neu''\r\r"
                  "3 Dateien bekommen ihren alten Inhalt zurück, soweit sie seitdem nicht "
                  "verändert wurden.");
    EXPECT_EQ(lastMessage().buttons, MessageButtons::YesNo);
    EXPECT_EQ(lastMessage().icon, MessageIcon::Question);
    EXPECT_EQ(readFile(site("oben.htm")), "neu");

    writeFile(site("mitte.htm"), "neu, dann von Hand");
    platform_.messages.clear();
    platform_.answers = {MessageAnswer::Yes};
    undoEntry->trigger();
    EXPECT_EQ(readFile(site("oben.htm")), "alt");
    EXPECT_EQ(readFile(site("unten.htm")), "alt");
    EXPECT_EQ(readFile(site("mitte.htm")), "neu, dann von Hand");
    EXPECT_EQ(panel(2), "Rückgängig machen beendet: 2 Dateien zurückgesetzt.");
    EXPECT_EQ(bar()->value(), 0);
    ASSERT_EQ(platform_.messages.size(), 2);
    EXPECT_EQ(lastMessage().text,
              "Diese Datei wurde nicht zurückgesetzt:\r\r»" + site("mitte.htm") +
                  "«: Die Datei wurde seit dem Lauf verändert\r\rDer Lauf bleibt gespeichert: "
                  "Enthält eine dieser Dateien wieder, was der Lauf geschrieben hat, bekommt sie "
                  "beim nächsten »Letzten Lauf rückgängig machen ...« ihre alte Fassung zurück. "
                  "»Letzten Lauf verwerfen ...« entfernt den Lauf.");
    EXPECT_EQ(lastMessage().icon, MessageIcon::Information);
    QStringList log = logLines();
    EXPECT_EQ(log.mid(log.size() - 4),
              (QStringList{"1: " + site("unten.htm"),
                           "Nicht zurückgesetzt: " + site("mitte.htm") +
                               ": Die Datei wurde seit dem Lauf verändert",
                           "2: " + site("oben.htm"), "Anzahl zurückgesetzter Dateien: 2"}));
    EXPECT_EQ(form_->activity(), Form1::Activity::Idle);

    // The run stays, with the file left: once it holds again what the run wrote, the next undo
    // gives it back, and only then the run is taken back whole.
    EXPECT_TRUE(offered());
    writeFile(site("mitte.htm"), "neu");
    platform_.messages.clear();
    platform_.answers = {MessageAnswer::Yes};
    undoEntry->trigger();
    ASSERT_EQ(platform_.messages.size(), 1);
    EXPECT_TRUE(platform_.messages.front().text.contains(
        "1 Datei bekommt ihren alten Inhalt zurück, soweit sie seitdem nicht verändert wurde."))
        << platform_.messages.front().text.toStdString();
    EXPECT_EQ(readFile(site("mitte.htm")), "alt");
    EXPECT_EQ(panel(2), "Rückgängig machen beendet: 1 Dateien zurückgesetzt.");
    log = logLines();
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{"1: " + site("mitte.htm"), "Anzahl zurückgesetzter Dateien: 1"}));
    EXPECT_FALSE(offered()); // the run is taken back
}

// "Letzten Lauf verwerfen ...": after a question, the newest run's journal goes and the run
// before it is the one an undo takes back; the files stay as they are.
TEST_F(ReplaceRunWindowTest, DiscardTheLastRun) {
    auto* discardEntry = form_->findChild<QAction*>("VerwerfenMnu");
    ASSERT_TRUE(discardEntry);
    files({{"a.htm", "eins"}});
    replace("eins", "zwei");
    replace("zwei", "drei");
    form_->Liste_ContextMenu();
    EXPECT_TRUE(discardEntry->isEnabled());

    for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
        platform_.messages.clear();
        platform_.answers = {answer};
        discardEntry->trigger();
        ASSERT_EQ(platform_.messages.size(), 1);
        EXPECT_TRUE(lastMessage().text.contains(" verworfen werden?\r\rSuche nach: ''zwei''\r"
                                                "Ersetze durch: ''drei''\r\rSeine alten "
                                                "Fassungen werden gelöscht"))
            << lastMessage().text.toStdString();
        EXPECT_EQ(lastMessage().buttons, MessageButtons::YesNo);
        EXPECT_EQ(readFile(site("a.htm")), "drei");
        const std::optional<Journal> newest = form_->journals().newest();
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->header.replacement, answer == MessageAnswer::Yes ? "zwei" : "drei");
    }
    // The undo now takes back the first run, from the file as the second left it: it holds
    // "drei", not what the first run wrote, and is left alone.
    platform_.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
    form_->Rueckgaengig_Click();
    EXPECT_EQ(readFile(site("a.htm")), "drei");
    EXPECT_EQ(panel(2), "Rückgängig machen beendet: 0 Dateien zurückgesetzt.");
}
