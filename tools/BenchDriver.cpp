// korvalin-bench: runs the real window (offscreen unless a platform is given) and does what a
// user does, so that the whole program can be measured and checked from outside. Every fact
// is printed on a line of its own, as "name: value".
//
// A command is a function over a Session; later commands (a replace run, a preview) fill the
// list the same way and then click buttons.

#include "SyntheticDrop.h"
#include "app/Form1.h"
#include "dialogs/PreviewDialog.h"
#include "filelist/FileListModel.h"
#include "platform/FakePlatform.h"
#include "support/AppSettings.h"
#include "support/ProgramIdentity.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace korvalin;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Aufruf: korvalin-bench [--answer ok|cancel|yes|no]... BEFEHL ...\n"
    "  fill [--entries] [--repeat N] PFAD...\n"
    "        zieht alle Pfade in einem Zug auf die Liste (N-mal) und meldet danach\n"
    "        entries:, count:, status: und seconds: (mit --entries auch jeden Eintrag)\n"
    "  show [--entries] [--drops N]\n"
    "        zeigt das Fenster, meldet \"ready: X Y\" (die Mitte der Liste auf dem\n"
    "        Bildschirm) und dasselbe wie fill nach jedem Einfügen durch den Benutzer;\n"
    "        endet nach N Einfügungen (sonst mit dem Fenster)\n"
    "  run PFAD... --search TEXT --replace TEXT [--mode 0|1|2] [--match-case]\n"
    "      [--radius N --near TEXT] [--uncheck PFAD]... [--answer ok|cancel]... [--log DATEI]\n"
    "        füllt die Liste wie fill, nimmt den Haken der Einträge PFAD weg, stellt die Felder\n"
    "        ein, klickt \"Ersetzen\" und meldet dasselbe wie fill, dann changed:, status: und\n"
    "        seconds: (nur der Lauf); das Protokoll geht nach DATEI statt neben das Programm\n"
    "  preview PFAD... mit denselben Angaben wie run\n"
    "        füllt die Liste, öffnet die Vorschau über das Kontextmenü der Liste und meldet\n"
    "        dasselbe wie fill, dann would-change:, replacements:, failing: und seconds:,\n"
    "        danach not-listed: (Dateien mit dem Suchtext, die ein Lauf nicht erreicht) und\n"
    "        written-as-references: (Stellen, mit Zeichenreferenzen geschrieben) und\n"
    "        split-by-tags: (Stellen, die ein Tag trennt). Dazu nur hier:\n"
    "      [--references] [--whitespace] [--untick PFAD[:N]]... [--tick PFAD[:N]]...\n"
    "      [--none] [--all] [--replace-ticked]\n"
    "        schaltet die Optionen der Vorschau ein (die Vorschau wird neu berechnet), nimmt\n"
    "        in der angegebenen Folge Haken weg oder setzt sie (PFAD: das Kästchen der Datei,\n"
    "        PFAD:N: ihre N-te Stelle; --none, --all: \"Keine\", \"Alle\"); beim ersten\n"
    "        Wählen einer Datei meldet es listed: und list-seconds: (ihre Stellen, die Zeit bis\n"
    "        zur gezeichneten Liste), danach ticked:; --replace-ticked klickt \"Ausgewählte\n"
    "        ersetzen\" und meldet changed:, status: und seconds: wie run\n"
    "  undo [--log DATEI]\n"
    "        nimmt den letzten Lauf über das Kontextmenü der Liste zurück (die Frage wird\n"
    "        mit Ja beantwortet) und meldet restored:, skipped:, status: und seconds:; das\n"
    "        Protokoll geht nach DATEI statt neben das Programm\n"
    "Jede Meldung des Programms wird als \"message: Titel | Text\" ausgegeben (ein\n"
    "Zeilenumbruch im Text als \\r) und mit der nächsten --answer beantwortet, sonst mit\n"
    "der ersten Schaltfläche. Ohne QT_QPA_PLATFORM läuft das Fenster unsichtbar.\n";

void say(const QString& name, const QString& value) {
    std::printf("%s: %s\n", name.toUtf8().constData(), value.toUtf8().constData());
    std::fflush(stdout);
}

// The fake platform, answering every message box from the script (`answers`), and printing
// what the program showed and asked the desktop to do.
class ScriptedPlatform : public FakePlatform {
public:
    MessageAnswer messageBox(const QString& text, const QString& caption, MessageButtons buttons,
                             MessageIcon icon) override {
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        say(QStringLiteral("message"), caption + QStringLiteral(" | ") + shown);
        return FakePlatform::messageBox(text, caption, buttons, icon);
    }
    bool shellOpen(const QString& target, ShowCommand show) override {
        say(QStringLiteral("open"), target);
        return FakePlatform::shellOpen(target, show);
    }
    void shellEdit(const QString& path) override {
        say(QStringLiteral("edit"), path);
        FakePlatform::shellEdit(path);
    }
    bool startTextEditor(const QString& path) override {
        say(QStringLiteral("editor"), path);
        return FakePlatform::startTextEditor(path);
    }
    void endProgram() override {
        say(QStringLiteral("end"), QString());
        std::_Exit(0);
    }
};

// A path given on the command line as the file system takes it from the current folder.
QByteArray absolutePath(const QByteArray& path) {
    return path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
}

// The running window and what a user can do with it.
class Session {
public:
    explicit Session(ScriptedPlatform& platform) : platform_(platform), form_(platform) {
        form_.Form_Load();
        QObject::connect(&form_, &Form1::fillFinished, [this] { ++fills_; });
    }

    Form1& form() { return form_; }
    ScriptedPlatform& platform() { return platform_; }
    int fills() const { return fills_; }

    // Drops the paths onto the list in one drop, as a file manager does, and returns when
    // the fill has ended. Paths are taken as bytes, so names that are not UTF-8 arrive too.
    // The seconds from the drop to the end of the fill.
    double fill(const std::vector<QByteArray>& paths) {
        QList<QUrl> urls;
        for (const QByteArray& path : paths)
            urls << QUrl::fromEncoded("file://" + absolutePath(path).toPercentEncoding("/"));
        QMimeData data;
        data.setUrls(urls);
        QWidget* viewport = form_.findChild<QTreeView*>(QStringLiteral("Liste"))->viewport();

        QElapsedTimer clock;
        clock.start();
        const int before = fills_;
        if (!dropOnto(*viewport, data).accepted)
            return -1;
        while (fills_ == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return double(clock.nsecsElapsed()) / 1e9;
    }

    // What the list and the status bar show now.
    void report(double seconds, bool entries) {
        const FileListModel& list = form_.fileList();
        say(QStringLiteral("entries"), QString::number(list.count()));
        if (entries) {
            for (int row = 0; row < list.count(); ++row)
                say(QStringLiteral("entry"), list.text(row));
        }
        say(QStringLiteral("count"), panel(1));
        say(QStringLiteral("status"), panel(2));
        if (seconds >= 0)
            say(QStringLiteral("seconds"), QString::number(seconds, 'f', 3));
    }

    QString panel(int n) {
        return form_.findChild<QLabel*>(QStringLiteral("Status_%1").arg(n))->text();
    }

private:
    ScriptedPlatform& platform_;
    Form1 form_;
    int fills_ = 0;
};

struct Arguments {
    std::vector<QByteArray> words;
    size_t next = 0;
    bool done() const { return next == words.size(); }
    const QByteArray& peek() const { return words[next]; }
    QByteArray take() { return words[next++]; }
};

bool takeCount(Arguments& args, int& count) {
    if (args.done())
        return false;
    bool ok = false;
    count = args.take().toInt(&ok);
    return ok && count > 0;
}

int fillCommand(Session& session, Arguments& args) {
    bool entries = false;
    int repeat = 1;
    while (!args.done() && args.peek().startsWith("--")) {
        const QByteArray option = args.take();
        if (option == "--entries") {
            entries = true;
        } else if (option == "--repeat") {
            if (!takeCount(args, repeat))
                return kExitUsage;
        } else if (option == "--") {
            break;
        } else {
            return kExitUsage;
        }
    }
    if (args.done())
        return kExitUsage;
    const std::vector<QByteArray> paths(args.words.begin() + long(args.next), args.words.end());
    for (int i = 0; i < repeat; ++i) {
        const double seconds = session.fill(paths);
        if (seconds < 0) {
            std::fputs("korvalin-bench: die Liste hat das Einfügen abgelehnt\n", stderr);
            return kExitFailure;
        }
        session.report(seconds, entries);
    }
    return 0;
}

// What `run` and `preview` set in the window before they click, and the paths they drop.
struct RunOptions {
    std::vector<QByteArray> paths;
    std::optional<QString> search;
    std::optional<QString> replacement;
    int mode = 2;
    bool matchCase = false;
    int radius = 0; // 0: the proximity condition stays off
    std::optional<QString> nearText;
    std::optional<QString> log;
    std::vector<QByteArray> unchecked; // entries whose check is taken away
    // The preview's own: its options, and what is ticked in it, in the order given.
    bool references = false;
    bool whiteSpace = false;
    struct Tick {
        bool ticked = false;
        QByteArray path;    // empty: the whole list ("--all", "--none")
        int occurrence = 0; // from 1; 0: the file's box
    };
    std::vector<Tick> ticks;
    bool replaceTicked = false;
};

// "PFAD" or "PFAD:N".
bool parseTick(const QByteArray& word, bool ticked, RunOptions& options) {
    RunOptions::Tick tick{ticked, word, 0};
    const qsizetype colon = word.lastIndexOf(':');
    if (colon > 0) {
        bool number = false;
        const int occurrence = word.mid(colon + 1).toInt(&number);
        if (number) {
            if (occurrence < 1)
                return false;
            tick.path = word.left(colon);
            tick.occurrence = occurrence;
        }
    }
    options.ticks.push_back(tick);
    return true;
}

std::optional<MessageAnswer> answerNamed(const QByteArray& name);

// Options may stand before and after the paths; "--" ends them.
bool parseRunOptions(Arguments& args, RunOptions& options, ScriptedPlatform& platform) {
    bool optionsEnded = false;
    while (!args.done()) {
        const QByteArray word = args.take();
        if (optionsEnded || !word.startsWith("--")) {
            options.paths.push_back(word);
            continue;
        }
        const bool valued = word == "--search" || word == "--replace" || word == "--mode" ||
                            word == "--radius" || word == "--near" || word == "--answer" ||
                            word == "--log" || word == "--uncheck" || word == "--tick" ||
                            word == "--untick";
        if (valued && args.done())
            return false;
        bool number = true;
        if (word == "--") {
            optionsEnded = true;
        } else if (word == "--search") {
            options.search = QString::fromLocal8Bit(args.take());
        } else if (word == "--replace") {
            options.replacement = QString::fromLocal8Bit(args.take());
        } else if (word == "--mode") {
            options.mode = args.take().toInt(&number);
            if (!number || options.mode < 0 || options.mode > 2)
                return false;
        } else if (word == "--match-case") {
            options.matchCase = true;
        } else if (word == "--radius") {
            // The slider's range.
            options.radius = args.take().toInt(&number);
            if (!number || options.radius < 1 || options.radius > 2000)
                return false;
        } else if (word == "--near") {
            options.nearText = QString::fromLocal8Bit(args.take());
        } else if (word == "--answer") {
            const std::optional<MessageAnswer> answer = answerNamed(args.take());
            if (!answer)
                return false;
            platform.answers.push_back(*answer);
        } else if (word == "--log") {
            options.log = QFileInfo(QString::fromLocal8Bit(args.take())).absoluteFilePath();
        } else if (word == "--uncheck") {
            options.unchecked.push_back(args.take());
        } else if (word == "--references") {
            options.references = true;
        } else if (word == "--whitespace") {
            options.whiteSpace = true;
        } else if (word == "--tick" || word == "--untick") {
            if (!parseTick(args.take(), word == "--tick", options))
                return false;
        } else if (word == "--all" || word == "--none") {
            options.ticks.push_back({word == "--all", {}, 0});
        } else if (word == "--replace-ticked") {
            options.replaceTicked = true;
        } else {
            return false;
        }
    }
    // Both texts are needed, so that a missing one never deletes the search text by mistake.
    return !options.paths.empty() && options.search && options.replacement &&
           (options.radius > 0) == options.nearText.has_value();
}

// Fills the list and sets the controls as a user would; false when the drop was refused.
bool fillAndSet(Session& session, const RunOptions& options) {
    Form1& form = session.form();
    if (options.log)
        form.log().WriteLog(QString(), *options.log, true);
    const double seconds = session.fill(options.paths);
    if (seconds < 0) {
        std::fputs("korvalin-bench: die Liste hat das Einfügen abgelehnt\n", stderr);
        return false;
    }
    session.report(seconds, false);
    for (const QByteArray& path : options.unchecked) {
        const QString entry = QFile::decodeName(absolutePath(path));
        FileListModel& list = form.fileList();
        int row = 0;
        while (row < list.count() && list.text(row) != entry)
            ++row;
        if (row == list.count()) {
            std::fprintf(stderr, "korvalin-bench: %s steht nicht in der Liste\n", path.constData());
            return false;
        }
        list.setChecked(row, false);
    }
    form.findChild<QRadioButton*>(QStringLiteral("ModeOpt_%1").arg(options.mode))->click();
    form.findChild<QPlainTextEdit*>(QStringLiteral("SucheText"))->setPlainText(*options.search);
    form.findChild<QPlainTextEdit*>(QStringLiteral("ErsetzeText"))
        ->setPlainText(*options.replacement);
    form.findChild<QCheckBox*>(QStringLiteral("SameCaseChk"))->setChecked(options.matchCase);
    if (options.radius > 0) {
        form.findChild<QCheckBox*>(QStringLiteral("NearChk"))->setChecked(true);
        form.findChild<QSlider*>(QStringLiteral("NearSlider"))->setValue(options.radius);
        form.findChild<QPlainTextEdit*>(QStringLiteral("NearText"))
            ->setPlainText(*options.nearText);
    }
    return true;
}

// What `run` and `preview` do before they click: 0, or the exit status.
int prepareRun(Session& session, Arguments& args, RunOptions& options) {
    if (!parseRunOptions(args, options, session.platform()))
        return kExitUsage;
    return fillAndSet(session, options) ? 0 : kExitFailure;
}

// What a run reports when it is over.
void reportRun(Session& session, const std::optional<RunResult>& result, double seconds) {
    say(QStringLiteral("changed"), QString::number(result ? result->changedFiles : 0));
    say(QStringLiteral("status"), session.panel(2));
    say(QStringLiteral("seconds"), QString::number(seconds, 'f', 3));
}

int runCommand(Session& session, Arguments& args) {
    RunOptions options;
    if (!parseRunOptions(args, options, session.platform()))
        return kExitUsage;
    // The preview's own options have no place in the window.
    if (options.references || options.whiteSpace || !options.ticks.empty() ||
        options.replaceTicked)
        return kExitUsage;
    if (!fillAndSet(session, options))
        return kExitFailure;
    auto* replace = session.form().findChild<QAbstractButton*>(QStringLiteral("Btn_8"));
    std::optional<RunResult> result; // none when the run was refused
    QObject::connect(&session.form(), &Form1::runEnded,
                     [&result](const RunResult& ended) { result = ended; });
    QElapsedTimer clock;
    clock.start();
    replace->click(); // the run is over when the click returns
    reportRun(session, result, double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

// The right mouse button on the middle of the list: the menu, and its entry of this name
// when the menu offers it.
QMenu* openListMenu(Session& session, const char* entry, QAction*& action) {
    QTreeView* liste = session.form().findChild<QTreeView*>(QStringLiteral("Liste"));
    QWidget* viewport = liste->viewport();
    const QPoint at = viewport->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    action = menu ? menu->findChild<QAction*>(QLatin1String(entry)) : nullptr;
    if (action && !action->isEnabled())
        action = nullptr;
    return menu;
}

// Waits until the preview is worked out; the seconds it took from `clock`'s start.
double awaitPreview(PreviewDialog& dialog, const QElapsedTimer& clock) {
    bool computed = !dialog.computing();
    const QMetaObject::Connection told =
        QObject::connect(&dialog, &PreviewDialog::computed, [&computed] { computed = true; });
    while (!computed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(told);
    return double(clock.nsecsElapsed()) / 1e9;
}

// The file's row in the preview's list of files that would change.
QTreeWidgetItem* previewRow(PreviewDialog& dialog, const QByteArray& path) {
    const QString wanted = QFile::decodeName(absolutePath(path));
    auto* files = dialog.findChild<QTreeWidget*>(QStringLiteral("Dateien"));
    for (int row = 0; row < files->topLevelItemCount(); ++row) {
        if (files->topLevelItem(row)->text(0) == wanted &&
            (files->topLevelItem(row)->flags() & Qt::ItemIsUserCheckable))
            return files->topLevelItem(row);
    }
    std::fprintf(stderr, "korvalin-bench: %s würde nicht verändert\n", path.constData());
    return nullptr;
}

// Ticks or unticks as a user clicks: the whole list, a file's box, or one occurrence of the
// file once its occurrences are listed.
bool applyTick(PreviewDialog& dialog, const RunOptions::Tick& tick,
               QSet<QTreeWidgetItem*>& listedOnce) {
    if (tick.path.isEmpty()) {
        dialog.findChild<QPushButton*>(QLatin1String(tick.ticked ? "Alle" : "Keine"))->click();
        return true;
    }
    QTreeWidgetItem* item = previewRow(dialog, tick.path);
    if (!item)
        return false;
    if (tick.occurrence == 0) {
        item->setCheckState(0, tick.ticked ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    QListView* list = dialog.findChild<QListView*>(QStringLiteral("Fundstellen"));
    if (!listedOnce.contains(item)) {
        listedOnce.insert(item);
        // From the click to the list painted with its first rows. The preview chose its first
        // file when it was ready: that reading is not measured.
        item->treeWidget()->setCurrentItem(nullptr);
        QElapsedTimer clock;
        clock.start();
        item->treeWidget()->setCurrentItem(item);
        while (dialog.readingDetail())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        list->repaint();
        say(QStringLiteral("listed"), QString::number(list->model()->rowCount()));
        say(QStringLiteral("list-seconds"), QString::number(double(clock.nsecsElapsed()) / 1e9,
                                                            'f', 3));
    }
    QAbstractItemModel* occurrences = list->model();
    if (tick.occurrence > occurrences->rowCount()) {
        std::fprintf(stderr, "korvalin-bench: %s hat keine Stelle %d\n", tick.path.constData(),
                     tick.occurrence);
        return false;
    }
    return occurrences->setData(occurrences->index(tick.occurrence - 1, 0),
                                tick.ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

int previewCommand(Session& session, Arguments& args) {
    RunOptions options;
    if (const int status = prepareRun(session, args, options))
        return status;
    // The menu's access key.
    QAction* action = nullptr;
    QMenu* menu = openListMenu(session, "VorschauMnu", action);
    if (!action) {
        std::fputs("korvalin-bench: das Kontextmenü bietet keine Vorschau an\n", stderr);
        return kExitFailure;
    }
    QElapsedTimer clock;
    clock.start();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QApplication::sendEvent(menu, &key);
    auto* dialog = session.form().preview();
    if (!dialog || !dialog->computing()) {
        std::fputs("korvalin-bench: die Vorschau wurde nicht berechnet\n", stderr);
        return kExitFailure;
    }
    double seconds = awaitPreview(*dialog, clock);
    // The dialog's options, each worked out anew as a click on it does.
    const std::pair<bool, const char*> boxes[] = {{options.references, "Zeichenreferenzen"},
                                                  {options.whiteSpace, "Leerraum"}};
    for (const auto& [wanted, name] : boxes) {
        if (!wanted)
            continue;
        clock.restart();
        dialog->findChild<QCheckBox*>(QLatin1String(name))->click();
        seconds = awaitPreview(*dialog, clock);
    }
    const PreviewCounts& counts = dialog->counts();
    say(QStringLiteral("would-change"), QString::number(counts.changing));
    say(QStringLiteral("replacements"), QString::number(counts.replacements));
    say(QStringLiteral("failing"), QString::number(counts.failing));
    say(QStringLiteral("seconds"), QString::number(seconds, 'f', 3));
    say(QStringLiteral("not-listed"), QString::number(counts.notListed));
    say(QStringLiteral("written-as-references"), QString::number(counts.writtenAsReferences));
    say(QStringLiteral("split-by-tags"), QString::number(counts.splitByTags));
    if (options.ticks.empty() && !options.replaceTicked)
        return 0;
    QSet<QTreeWidgetItem*> listedOnce;
    for (const RunOptions::Tick& tick : options.ticks) {
        if (!applyTick(*dialog, tick, listedOnce))
            return kExitFailure;
    }
    say(QStringLiteral("ticked"), dialog->findChild<QLabel*>(QStringLiteral("Auswahl"))->text());
    if (!options.replaceTicked)
        return 0;
    auto* replace = dialog->findChild<QPushButton*>(QStringLiteral("AusgewaehlteErsetzen"));
    if (!replace->isEnabled()) {
        std::fputs("korvalin-bench: nichts ausgewählt\n", stderr);
        return kExitFailure;
    }
    std::optional<RunResult> result;
    QObject::connect(&session.form(), &Form1::runEnded,
                     [&result](const RunResult& ended) { result = ended; });
    clock.restart();
    replace->click(); // the run is over when the click returns
    reportRun(session, result, double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

int showCommand(Session& session, Arguments& args) {
    bool entries = false;
    int drops = 0;
    while (!args.done()) {
        const QByteArray option = args.take();
        if (option == "--entries") {
            entries = true;
        } else if (option == "--drops") {
            if (!takeCount(args, drops))
                return kExitUsage;
        } else {
            return kExitUsage;
        }
    }
    // From the drop event to the end of the fill it starts.
    QElapsedTimer clock;
    struct DropWatch : QObject {
        QElapsedTimer& clock;
        explicit DropWatch(QElapsedTimer& c) : clock(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Drop)
                clock.start();
            return false;
        }
    } watch(clock);
    session.form()
        .findChild<QTreeView*>(QStringLiteral("Liste"))
        ->viewport()
        ->installEventFilter(&watch);
    // Where a drag from another program should end: the middle of the list, on the screen.
    QWidget* viewport = session.form().findChild<QTreeView*>(QStringLiteral("Liste"))->viewport();
    const QPoint target = viewport->mapToGlobal(viewport->rect().center());
    say(QStringLiteral("ready"), QStringLiteral("%1 %2").arg(target.x()).arg(target.y()));
    QObject::connect(&session.form(), &Form1::fillFinished, [&] {
        session.report(clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : -1, entries);
        if (drops > 0 && session.fills() >= drops)
            QCoreApplication::exit(0);
    });
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

int undoCommand(Session& session, Arguments& args) {
    if (!args.done()) {
        if (args.take() != "--log" || args.done())
            return kExitUsage;
        session.form().log().WriteLog(
            QString(), QFileInfo(QString::fromLocal8Bit(args.take())).absoluteFilePath(), true);
        if (!args.done())
            return kExitUsage;
    }
    QAction* action = nullptr;
    QMenu* menu = openListMenu(session, "RueckgaengigMnu", action);
    if (!action) {
        std::fputs("korvalin-bench: es gibt keinen Lauf, der sich rückgängig machen ließe\n",
                   stderr);
        return kExitFailure;
    }
    menu->close();
    std::optional<UndoResult> result; // none when the question was answered with no
    QObject::connect(&session.form(), &Form1::undoEnded,
                     [&result](const UndoResult& ended) { result = ended; });
    session.platform().answers.push_front(MessageAnswer::Yes);
    QElapsedTimer clock;
    clock.start();
    action->trigger(); // the undo is over when the trigger returns
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    say(QStringLiteral("restored"), QString::number(result ? result->restoredFiles : 0));
    say(QStringLiteral("skipped"),
        QString::number(result ? static_cast<int>(result->leftAlone.size()) : 0));
    say(QStringLiteral("status"), session.panel(2));
    say(QStringLiteral("seconds"), QString::number(seconds, 'f', 3));
    return 0;
}

struct Command {
    const char* name;
    int (*run)(Session&, Arguments&);
};

const Command kCommands[] = {
    {"fill", fillCommand},       {"show", showCommand}, {"run", runCommand},
    {"preview", previewCommand}, {"undo", undoCommand},
};

std::optional<MessageAnswer> answerNamed(const QByteArray& name) {
    if (name == "ok")
        return MessageAnswer::Ok;
    if (name == "cancel")
        return MessageAnswer::Cancel;
    if (name == "yes")
        return MessageAnswer::Yes;
    if (name == "no")
        return MessageAnswer::No;
    return std::nullopt;
}

int usageError(const char* message) {
    std::fprintf(stderr, "korvalin-bench: %s\n%s", message, kUsage);
    return kExitUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    Arguments args;
    for (int i = 1; i < argc; ++i)
        args.words.emplace_back(argv[i]);

    ScriptedPlatform platform;
    while (!args.done() && args.peek() == "--answer") {
        args.take();
        const std::optional<MessageAnswer> answer =
            args.done() ? std::nullopt : answerNamed(args.take());
        if (!answer)
            return usageError("--answer erwartet ok, cancel, yes oder no");
        platform.answers.push_back(*answer);
    }
    if (args.done())
        return usageError("kein Befehl");
    const QByteArray name = args.take();
    const Command* command = nullptr;
    for (const Command& candidate : kCommands) {
        if (name == candidate.name)
            command = &candidate;
    }
    if (command == nullptr)
        return usageError("unbekannter Befehl");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1; // the arguments are ours, none of them Qt's
    QApplication app(qtArgc, argv);
    // A settings store of its own, as of a user who has seen the backup warning: the driver
    // never touches the real user's settings, and its output stays the same from run to run.
    const QTemporaryDir settings;
    if (!settings.isValid())
        return kExitFailure;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    SaveAppSetting(QStringLiteral("ShowOnceWarning"), VersionText(1));
    Session session(platform);
    const int status = command->run(session, args);
    if (status == kExitUsage)
        return usageError("falsche Angaben zum Befehl");
    return status;
}
