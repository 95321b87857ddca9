// The program's options from outside: "--help" and "--version" answer in German on standard
// output and end without a window, even where there is no display.
#include <QProcess>
#include <QProcessEnvironment>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

// The program as a shell starts it, with no display at all unless `platform` names one.
Outcome runProgram(const QStringList& arguments, const QString& platform = {}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KORVALIN_EXECUTABLE), arguments);
    Outcome outcome;
    outcome.finished =
        program.waitForFinished(30000) && program.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = program.exitCode();
    outcome.output = QString::fromUtf8(program.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

} // namespace

TEST(ProgramOptions, HelpAndVersionWithoutADisplay) {
    const Outcome help = runProgram({QStringLiteral("--help")});
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith("Aufruf: korvalin [PFAD...]\n"))
        << help.output.toStdString();
    EXPECT_TRUE(help.output.contains("als wären sie\nhineingezogen worden"));
    EXPECT_EQ(help.errors, "");

    const Outcome version = runProgram({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "Korvalin 4.5.12\n");
    EXPECT_EQ(version.errors, "");

    // Anywhere before "--", with paths or Qt's own options around it.
    const Outcome mixed = runProgram({QStringLiteral("/srv/www"), QStringLiteral("-style"),
                                      QStringLiteral("fusion"), QStringLiteral("--help")});
    EXPECT_EQ(mixed.exitCode, 0);
    EXPECT_EQ(mixed.output, help.output);
}

// The manual's status 2 for an option it does not know, whether or not there is a display to
// open the window on: the line is read before Qt looks for one.
TEST(ProgramOptions, UnknownOptionIsStatusTwoWithOrWithoutADisplay) {
    const QString refusal = "korvalin: unbekannte Option »--bogus«\n"
                            "»korvalin --help« zeigt, was das Programm annimmt.\n";
    const struct {
        const char* name;
        QStringList arguments;
        QString platform;
        int exitCode;
    } rows[] = {
        {"no display", {"--bogus"}, {}, 2},
        {"offscreen", {"--bogus"}, "offscreen", 2},
        {"after Qt's own option, no display", {"-style", "fusion", "--bogus", "/srv/www"}, {}, 2},
        {"Qt's own option alone, no display", {"-style", "fusion"}, {}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = runProgram(row.arguments, row.platform);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exitCode, row.exitCode);
        if (row.exitCode == 2)
            EXPECT_EQ(outcome.errors, refusal);
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(ProgramOptions, RefusedWithAReasonInGerman) {
    // Without a display the program cannot open its window.
    const Outcome noDisplay = runProgram({QStringLiteral("/srv/www")});
    ASSERT_TRUE(noDisplay.finished);
    EXPECT_EQ(noDisplay.exitCode, 1);
    EXPECT_EQ(noDisplay.errors, "korvalin: keine Anzeige gefunden (DISPLAY und WAYLAND_DISPLAY "
                                "sind nicht gesetzt).\n");
    EXPECT_EQ(noDisplay.output, "");

    // An option it does not know, once Qt has taken its own: no window either.
    const Outcome unknown = runProgram(
        {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--farbe=rot")},
        QStringLiteral("offscreen"));
    ASSERT_TRUE(unknown.finished);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.errors.contains("korvalin: unbekannte Option »--farbe=rot«\n"
                                        "»korvalin --help« zeigt, was das Programm annimmt.\n"))
        << unknown.errors.toStdString();
}
