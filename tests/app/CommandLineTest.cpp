// The program's command line as bytes: what it asks for, and the paths as a drop would hand
// them over.
#include "app/CommandLine.h"

#include <QUrl>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace korvalin;

namespace {

using Request = CommandLine::Request;

const QByteArray kWorking = QByteArrayLiteral("/home/anna/www");

// A URL's path as the file system would get it, byte for byte.
QByteArray pathBytes(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

// A command line and what reading it must give: the paths count where a window opens or the
// line is refused.
struct LineRow {
    const char* name;
    QList<QByteArray> arguments;
    Request request;
    QString error;
    QList<QByteArray> paths;
};

void expectRead(const CommandLine& line, const LineRow& row) {
    EXPECT_EQ(line.request, row.request);
    EXPECT_EQ(line.error, row.error);
    if (row.request == Request::Window || row.request == Request::Error) {
        QList<QByteArray> paths;
        for (const QUrl& url : line.paths)
            paths << pathBytes(url);
        EXPECT_EQ(paths, row.paths);
    }
}

} // namespace

TEST(CommandLine, Requests) {
    const LineRow rows[] = {
        {"nothing", {}, Request::Window, {}, {}},
        {"help", {"--help"}, Request::Help, {}, {}},
        {"version", {"--version"}, Request::Version, {}, {}},
        {"help wins", {"--version", "index.htm", "--help"}, Request::Help, {}, {}},
        {"help beside an unknown option", {"--farbe", "--help"}, Request::Help, {}, {}},
        {"version beside an unknown option", {"-x", "--version"}, Request::Version, {}, {}},
        {"unknown long option",
         {"index.htm", "--farbe"},
         Request::Error,
         "unbekannte Option »--farbe«",
         {"/home/anna/www/index.htm"}},
        {"unknown short option", {"-r", "-q"}, Request::Error, "unbekannte Option »-r«", {}},
        {"paths",
         {"index.htm", "/srv/www/alt"},
         Request::Window,
         {},
         {"/home/anna/www/index.htm", "/srv/www/alt"}},
        {"after --, options are paths",
         {"--", "--help", "-x"},
         Request::Window,
         {},
         {"/home/anna/www/--help", "/home/anna/www/-x"}},
        {"a second -- is a path", {"--", "--"}, Request::Window, {}, {"/home/anna/www/--"}},
        {"a lone minus is a path", {"-"}, Request::Window, {}, {"/home/anna/www/-"}},
        {"empty arguments are left out",
         {"", "a.htm", ""},
         Request::Window,
         {},
         {"/home/anna/www/a.htm"}},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectRead(readCommandLine(row.arguments, kWorking), row);
    }
}

// Read before QApplication has started, Qt's own options and their values are passed over, so
// that a wrong line is refused without a display; once Qt has taken them, they are gone.
TEST(CommandLine, QtsOwnOptionsBeforeQtHasTakenThem) {
    const LineRow rows[] = {
        {"an unknown option after Qt's",
         {"-style", "fusion", "--bogus"},
         Request::Error,
         "unbekannte Option »--bogus«",
         {}},
        {"with two dashes, before a path",
         {"--style", "fusion", "a.htm"},
         Request::Window,
         {},
         {"/home/anna/www/a.htm"}},
        {"joined values and options alone",
         {"-style=fusion", "-reverse", "-platform", "offscreen", "--qmljsdebugger=port:1"},
         Request::Window,
         {},
         {}},
        {"a value missing at the end",
         {"-platform"},
         Request::Error,
         "unbekannte Option »-platform«",
         {}},
        {"after --, Qt's options are paths",
         {"--", "-style", "x"},
         Request::Window,
         {},
         {"/home/anna/www/-style", "/home/anna/www/x"}},
        {"help among them", {"-platform", "xcb", "--help"}, Request::Help, {}, {}},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectRead(readCommandLine(row.arguments, kWorking, QtOptions::Present), row);
    }
    // Once Qt has started, what is left of its options is the user's.
    EXPECT_EQ(readCommandLine({"-reverse"}, kWorking).error, "unbekannte Option »-reverse«");
    EXPECT_EQ(commandLineRefusal(readCommandLine({"--bogus"}, kWorking)),
              "korvalin: unbekannte Option »--bogus«\n»korvalin --help« zeigt, was das Programm "
              "annimmt.\n");
}

// Absolute, without "." and doubled separators, as a file manager names a path; ".." stays,
// since a link before it leads elsewhere than the text suggests. The bytes of a name are kept,
// so that a name that is not UTF-8 gets the drop's message.
TEST(CommandLine, PathsAsADropHandsThemOver) {
    const struct {
        const char* name;
        QByteArray argument;
        QByteArray bytes;
        QString local; // empty: not UTF-8
    } rows[] = {
        {"relative", "site/index.htm", "/home/anna/www/site/index.htm",
         "/home/anna/www/site/index.htm"},
        {"dot and doubled separators", "./site//./a.htm", "/home/anna/www/site/a.htm",
         "/home/anna/www/site/a.htm"},
        {"a folder with a trailing separator", "/srv/www/", "/srv/www", "/srv/www"},
        {"the working folder", ".", "/home/anna/www", "/home/anna/www"},
        {"the root", "/", "/", "/"},
        {"dot-dot stays", "../alt/x.htm", "/home/anna/www/../alt/x.htm",
         "/home/anna/www/../alt/x.htm"},
        {"question mark and hash", "faq?.htm#1", "/home/anna/www/faq?.htm#1",
         "/home/anna/www/faq?.htm#1"},
        {"percent and blanks", "50%20 Rabatt.htm", "/home/anna/www/50%20 Rabatt.htm",
         "/home/anna/www/50%20 Rabatt.htm"},
        {"umlauts in UTF-8", "/srv/M\xC3\xBCller.htm", "/srv/M\xC3\xBCller.htm",
         QString::fromUtf8("/srv/Müller.htm")},
        {"a name in Latin-1", "/srv/M\xFCller.htm", "/srv/M\xFCller.htm", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QUrl url = droppedPath(row.argument, kWorking);
        ASSERT_TRUE(url.isValid());
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(pathBytes(url), row.bytes);
        if (!row.local.isEmpty()) {
            EXPECT_EQ(url.toLocalFile(), row.local);
        }
    }
}

TEST(CommandLine, HelpAndVersionInGerman) {
    EXPECT_TRUE(commandLineHelp().startsWith("Aufruf: korvalin [PFAD...]\n"));
    EXPECT_TRUE(commandLineHelp().contains("--version   zeigt die Version und endet\n"));
    EXPECT_TRUE(commandLineHelp().endsWith('\n'));
    EXPECT_EQ(commandLineVersion(), "Korvalin 4.5.12\n");
}
