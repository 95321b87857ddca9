// Files dragged from another program onto the running window arrive in the list: a real drag
// between two programs on a virtual X display of the test's own, moved with xdotool as a hand
// would move the mouse. The window is korvalin-bench's, which prints what the list holds.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Waits for a line starting with the prefix on the process's output; the rest of the line.
QString waitForLine(QProcess& process, const QString& prefix, QString& seen, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QStringList lines = seen.split('\n');
        lines.removeLast(); // not yet complete
        for (const QString& line : lines) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(100);
        seen += QString::fromUtf8(process.readAllStandardOutput());
    }
    return {};
}

QPoint pointFrom(const QString& text) {
    const QStringList parts = text.split(' ');
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint(-1, -1);
}

// Runs a short program to its end; its output, or nothing when it failed or hung.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
            int timeoutMs = 15000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

TEST(RealDrag, FilesDraggedFromAnotherProgramArrive) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs both)";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    for (const char* name :
         {"site/a.htm", "site/sub/b.php", "site/bild.png", "Über uns.html", "notiz.txt"}) {
        const QString path = root + '/' + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList dragged{root + "/site", root + QString::fromUtf8("/Über uns.html"),
                              root + "/notiz.txt"};

    // Our own display: Xvfb picks a free number and says which.
    QProcess server;
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    QString serverOutput;
    const QString display = waitForLine(server, QString(), serverOutput, 15000).trimmed();
    ASSERT_FALSE(display.isEmpty())
        << "Xvfb did not start: " << server.readAllStandardError().constData();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ':' + display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");

    QProcess target;
    target.setProcessEnvironment(env);
    target.start(KORVALIN_BENCH, {"show", "--entries", "--drops", "1"});
    QString targetOutput;
    const QPoint to = pointFrom(waitForLine(target, "ready: ", targetOutput, 15000));
    QProcess source;
    source.setProcessEnvironment(env);
    source.start(DRAG_SOURCE, dragged);
    QString sourceOutput;
    const QPoint from = pointFrom(waitForLine(source, "ready: ", sourceOutput, 15000));
    ASSERT_GE(to.x(), 0) << targetOutput.toStdString()
                         << target.readAllStandardError().toStdString();
    ASSERT_GE(from.x(), 0) << source.readAllStandardError().toStdString();
    // Both windows are on the screen before the mouse moves.
    for (const char* title : {"^Korvalin$", "^Drag source$"})
        ASSERT_FALSE(
            run(xdotool, {"search", "--sync", "--onlyvisible", "--name", title}, env).isEmpty())
            << title;

    // Press on the source, move in steps (the first ones start the drag), release on the list.
    QStringList moves{"mousemove",
                      QString::number(from.x()),
                      QString::number(from.y()),
                      "sleep",
                      "0.3",
                      "mousedown",
                      "1",
                      "sleep",
                      "0.3"};
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        moves << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
              << "0.05";
    }
    moves << "mousemove" << QString::number(to.x() + 3) << QString::number(to.y() + 3) << "sleep"
          << "0.4"
          << "mouseup"
          << "1";
    run(xdotool, moves, env);

    const QString entries = waitForLine(target, "entries: ", targetOutput, 20000);
    const QString dropAction = waitForLine(source, "dropped: ", sourceOutput, 5000);
    // After its one drop the window ends; what it printed after the count is read here.
    target.waitForFinished(10000);
    targetOutput += QString::fromUtf8(target.readAllStandardOutput());
    stop(source);
    stop(target);
    stop(server);
    ASSERT_FALSE(entries.isEmpty()) << "no drop arrived; the window printed:\n"
                                    << targetOutput.toStdString();
    QStringList listed;
    for (const QString& line : targetOutput.split('\n')) {
        if (line.startsWith("entry: "))
            listed << line.mid(7);
    }
    EXPECT_EQ(entries, "3");
    EXPECT_EQ(listed, (QStringList{root + "/site/a.htm", root + "/site/sub/b.php",
                                   root + QString::fromUtf8("/Über uns.html")}));
    EXPECT_TRUE(targetOutput.contains("status: Eintragung beendet\n"));
    EXPECT_FALSE(targetOutput.contains("message: "));
    // The drop was taken as a copy: the dragging program keeps its files.
    EXPECT_EQ(dropAction.toInt(), int(Qt::CopyAction));
}
