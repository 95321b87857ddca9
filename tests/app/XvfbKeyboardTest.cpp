// The real program on a virtual X display, driven with the keyboard only through xdotool, as a
// user without a mouse drives it: the list filled from the command line, a stored place off
// the screen, Return on the focused buttons, Qt's German buttons in the message boxes, the
// Info dialog's keys, and the close box during a run. Each test has a display and a home
// folder of its own.
#include <QDir>
#include <QFile>
#include <QRect>
#include <QTest>

#include "common/Files.h"
#include "common/VirtualDisplay.h"
#include "common/XvfbProgram.h"

#include <gtest/gtest.h>

namespace {

using korvalin::test::logLines;
using korvalin::test::readFile;
using korvalin::test::VirtualDisplay;
using korvalin::test::writeFile;

class XvfbKeyboardTest : public korvalin::test::XvfbProgramTest {
protected:
    void SetUp() override {
        XvfbProgramTest::SetUp();
        site_ = home_.filePath(QStringLiteral("www"));
        ASSERT_TRUE(QDir().mkpath(site_));
        // A program folder of its own, where the program keeps its log.
        ASSERT_TRUE(QDir(home_.path()).mkdir(QStringLiteral("programm")));
        executable_ = home_.filePath(QStringLiteral("programm/korvalin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVALIN_EXECUTABLE), executable_));
    }
    QString page(const QString& name) const { return site_ + '/' + name; }
    QString logPath() const { return home_.filePath(QStringLiteral("programm/Korvalin.txt")); }

    // The rows of the list show something: the fill from the command line has reached them.
    bool listShowsRows(const QRect& main) {
        return display_.colours(QRect(main.topLeft() + QPoint(20, 50), QSize(180, 30))) > 4;
    }
    // From the list, through the sentence of the right-hand panel, to "Er&setzen": the search
    // text, the replacement and Return.
    void typeTextsAndReplace(const QString& search, const QString& replacement) {
        ASSERT_TRUE(display_.keys(QStringList(6, QStringLiteral("Tab"))));
        ASSERT_TRUE(display_.type(search));
        ASSERT_TRUE(display_.keys({"Tab", "Tab"}));
        ASSERT_TRUE(display_.type(replacement));
        // The proximity box, then past the disabled slider and text to "Er&setzen".
        ASSERT_TRUE(display_.keys({"Tab", "Tab", "Return"}));
    }
    bool logEndsWith(const QString& line) {
        const QStringList lines = logLines(logPath());
        return !lines.isEmpty() && lines.last() == line;
    }

    QString site_;
};

} // namespace

TEST_F(XvfbKeyboardTest, WithoutAMouse) {
    // Left a twip above the bottom of the 1024 pixel high screen: on whole pixels the window
    // would lie below it.
    storeSettings("ShowOnceWarning=4.5.12\n_Top=15359\n_Left=3000\n_Width=9600\n_Height=6375\n");
    for (const char* name : {"oben.htm", "weg.htm", "unten.htm"})
        writeFile(page(name), "alt");
    writeFile(page("bild.png"), "PNG");
    startProgram({site_});
    VirtualDisplay::Window main = mainWindow();
    EXPECT_EQ(main.geometry, QRect(320, 299, 640, 425)) << "centred";
    // The fill adds the pages it found and yields only after every 64th, so these three show
    // together at its end: once they show, every page is listed and the fill is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShowsRows(main.geometry); }, kTimeoutMs))
        << "the command line's folder in the list";
    ASSERT_TRUE(QFile::remove(page("weg.htm")));

    // The per-file prompt for the vanished page; Return is its default, "OK", and the run
    // goes on.
    typeTextsAndReplace("alt", "neu");
    const VirtualDisplay::Window prompt = window(QStringLiteral("Korvalin"), true);
    ASSERT_NE(prompt.id, 0u);
    ASSERT_TRUE(display_.keys({"Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logEndsWith("Anzahl fehlgeschlagener Dateien: 1"); },
                                kTimeoutMs));
    EXPECT_TRUE(logLines(logPath()).contains("Anzahl veränderter Dateien: 2"));
    EXPECT_EQ(readFile(page("oben.htm")), "neu");
    EXPECT_EQ(readFile(page("unten.htm")), "neu");
    EXPECT_TRUE(logLines(logPath()).contains("Fehler bei Datei " + page("weg.htm") +
                                             ": Die Datei lässt sich nicht öffnen: Datei nicht "
                                             "gefunden [2]"));

    // From "Er&setzen" to "&Log l&öschen"; Return asks, and Alt+J is "&Ja".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display_.find("Korvalin", true); }, kTimeoutMs));
    display_.focus(main.id);
    ASSERT_TRUE(display_.keys({"Tab", "Tab", "Return"}));
    const VirtualDisplay::Window question = window(QStringLiteral("Korvalin"), true);
    ASSERT_NE(question.id, 0u);
    ASSERT_TRUE(display_.keys({"alt+j"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(logPath()); }, kTimeoutMs))
        << "the log deleted";

    // The Info dialog: Return on "&Schliessen" and Escape close it.
    for (const QStringList& closing : {QStringList{"Tab", "Return"}, QStringList{"Escape"}}) {
        SCOPED_TRACE(closing.join(' ').toStdString());
        display_.focus(main.id);
        ASSERT_TRUE(display_.keys({"alt+i"}));
        const VirtualDisplay::Window info = window(QStringLiteral("Korvalin - Info"), true);
        ASSERT_NE(info.id, 0u);
        display_.focus(info.id);
        ASSERT_TRUE(display_.keys(closing));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !display_.find(QStringLiteral("Korvalin - Info"), true); }, kTimeoutMs));
    }
    closeProgram(main.id);
    EXPECT_EQ(setting("_Left"), "4800");
    EXPECT_EQ(setting("_Top"), "4485");
}

// The close box during a run: the run ends after the file at hand with its pending files in
// place and its end in the log, and then the program ends, storing the window's place.
TEST_F(XvfbKeyboardTest, CloseBoxDuringARun) {
    storeSettings("ShowOnceWarning=4.5.12\n");
    constexpr int kPages = 20000;
    for (int folder = 0; folder < kPages / 100; ++folder) {
        ASSERT_TRUE(QDir(site_).mkdir(QString::number(folder)));
        for (int i = 0; i < 100; ++i)
            writeFile(page(QStringLiteral("%1/%2.htm").arg(folder).arg(i)), "alt");
    }
    startProgram({site_});
    const VirtualDisplay::Window main = mainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listShowsRows(main.geometry); }, kTimeoutMs));
    // Return on "Er&setzen" waits while the fill goes on; it is pressed until the run begins.
    typeTextsAndReplace("alt", "neu");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (QFile::exists(logPath()))
                return true;
            display_.keys({"Return"});
            return false;
        },
        kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines(logPath()).size() >= 6; }, kTimeoutMs));
    display_.close(main.id);
    ASSERT_TRUE(program_->waitForFinished(kTimeoutMs));
    EXPECT_EQ(program_->exitCode(), 0);

    const QStringList lines = logLines(logPath());
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_TRUE(lines.last().startsWith("Anzahl veränderter Dateien: ")) << "the end report";
    const int changed = lines.last().section(' ', -1).toInt();
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, kPages) << "ended early";
    EXPECT_EQ(lines.size(), 6 + changed + 1) << "a line per changed file";
    int renewed = 0;
    for (int folder = 0; folder < kPages / 100; ++folder) {
        const QStringList names = QDir(page(QString::number(folder)))
                                      .entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(names.size(), 100) << "no leftover of a rewrite in " << folder;
        for (const QString& name : names) {
            const QByteArray content = readFile(page(QString::number(folder)) + '/' + name);
            EXPECT_TRUE(content == "alt" || content == "neu") << name.toStdString();
            renewed += content == "neu";
        }
    }
    EXPECT_EQ(renewed, changed);
    EXPECT_NE(setting("_Left"), "(missing)") << "closed by its close box";
}
