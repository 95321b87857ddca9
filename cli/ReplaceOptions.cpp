/*
 * Reads the replace tool's command line in two passes. requestedTask scans the arguments only for
 * --in-place and --undo, skipping the argument after each value option that has no '='.
 * parseOptions then reads everything for that task into ReplaceOptions, stopping at the first
 * usage error, and checkComplete applies the rules that need all arguments at once. ruleSettingsOf
 * turns the parsed options into RuleSettings by decoding the texts as UTF-8, reading the radius
 * and running the replace run's own input checks. Every usage problem comes back as a message,
 * which usageError prints together with kUsage before returning kExitUsage.
 */
#include "ReplaceOptions.h"

#include "engine/PageCodec.h"
#include "engine/RunRefusal.h"
#include "engine/Utf8.h"

#include <climits>
#include <cstdio>
#include <string_view>

namespace korvalin::tools {

namespace {

// usageText prints this whole for --help, and usageError prints it after every usage message; it
// lists the same value options and flags that takesValue and isFlag recognize.
constexpr const char* kUsage =
    "Aufruf: korvalin-replace --mode 0|1|2 --search TEXT --replace TEXT [--ignore-case]\n"
    "                         [--references] [--whitespace] [--radius N] [--near TEXT] DATEI\n"
    "        korvalin-replace --in-place [--dry-run] [--log DATEI] [--mode 0|1|2]\n"
    "                         --search TEXT --replace TEXT [--ignore-case]\n"
    "                         [--references] [--whitespace] [--radius N] [--near TEXT] PFAD...\n"
    "        korvalin-replace --undo [--discard] [--log DATEI]\n"
    "        korvalin-replace --help | --version\n"
    "  --mode 0        nur im Text zwischen den Tags ersetzen\n"
    "  --mode 1        nur in den Tags ersetzen\n"
    "  --mode 2        überall ersetzen (Text+HTML; mit --in-place die Vorgabe)\n"
    "  --ignore-case   Groß-/Kleinschreibung nicht beachten (sonst exakter Vergleich)\n"
    "  --references    auch finden, wo die Seite Zeichen als Entität schreibt (&uuml; &#252;\n"
    "                  &#xFC;); ein Zeichen der Ersetzung, das die Kodierung der Seite nicht\n"
    "                  kennt, wird als &#NNNN; geschrieben\n"
    "  --whitespace    Leerzeichen im Suchtext passen auf jede Folge von Leerraum der Seite\n"
    "                  (Leerzeichen, Tabulatoren, Zeilenumbrüche), wie der Browser sie liest;\n"
    "                  nur Modus 0 und 2 (in Modus 0 nur im Text zwischen den Tags)\n"
    "  --radius N      Modus 2: nur ersetzen, wenn der Text von --near höchstens N Zeichen\n"
    "                  vor oder nach der Fundstelle steht (0 = immer ersetzen)\n"
    "  --near TEXT     der Text, der in der Nähe stehen muss\n"
    "  --in-place      die Dateien selbst ändern wie \"Ersetzen\" im Fenster: Ordner werden\n"
    "                  durchsucht, es zählen die Endungen der Optionsdatei; je veränderter\n"
    "                  Datei eine Zeile mit ihrer Nummer im Protokoll, zuletzt die Zahl\n"
    "  --dry-run       mit --in-place: nichts ändern, nur zeigen, was sich ändern würde\n"
    "  --log DATEI     den Lauf an DATEI anhängen, im Format des Protokolls\n"
    "  --undo          den letzten Lauf zurücknehmen, wie im Fenster; bleiben Dateien übrig,\n"
    "                  bleibt der Lauf gespeichert, und das nächste --undo nimmt sie sich vor\n"
    "  --discard       mit --undo: den letzten Lauf verwerfen, ohne etwas zurückzusetzen\n"
    "Jede Option auch als --option=WERT; ein Text darf leer sein oder mit \"-\" beginnen.\n"
    "Ohne --in-place wird die Seite auf die Standardausgabe geschrieben; \"--\" beendet die\n"
    "Optionen. Status: 0 alles bearbeitet, 1 Fehler bei einer Datei, 2 falsche Angaben.\n";

// The options that take a value, as "--name VALUE" or "--name=VALUE".
bool takesValue(std::string_view name) {
    // requestedTask uses this to skip the argument after a value option written without '='. As a
    // result "--search --undo" searches for the text "--undo" instead of choosing the undo task.
    return name == "--mode" || name == "--search" || name == "--replace" || name == "--near" ||
           name == "--radius" || name == "--log";
}

// Reads a whole non-negative decimal number that fits an int.
std::optional<int> parseRadius(const std::string& text) {
    // An empty text is refused, so "--radius=" is an error rather than 0. At most ten digits keeps
    // value below 10^10, far inside long long, so the loop cannot overflow before the INT_MAX
    // test.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        // Signs and spaces are refused like any other non-digit, so "-1", "+5" and " 3" all fail.
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // A ten-digit text above INT_MAX is refused here rather than wrapped by the cast below.
    if (value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// A flag (an option without a value) of the task; the message when it is not one of them.
std::optional<std::string> takeFlag(const std::string& name, ReplaceTask task,
                                    ReplaceOptions& options) {
    // Each flag sets its field and returns nothing. Giving the same flag twice is accepted and
    // simply sets it again, unlike value options, which refuse a repeat.
    if (name == "--ignore-case") {
        options.ignoreCase = true;
        return std::nullopt;
    }
    if (name == "--references") {
        options.match.references = true;
        return std::nullopt;
    }
    if (name == "--whitespace") {
        options.match.whiteSpace = true;
        return std::nullopt;
    }
    if (name == "--dry-run") {
        // --dry-run and --discard under the wrong task get a message of their own instead of the
        // unknown-option text.
        if (task != ReplaceTask::InPlace)
            return "--dry-run gilt nur mit --in-place.";
        options.dryRun = true;
        return std::nullopt;
    }
    if (name == "--discard") {
        if (task != ReplaceTask::Undo)
            return "--discard gilt nur mit --undo.";
        options.discard = true;
        return std::nullopt;
    }
    // --in-place and --undo only confirm the task requestedTask chose; under any other task they
    // fall through to the unknown-option message.
    if (name == "--in-place" && task == ReplaceTask::InPlace)
        return std::nullopt;
    if (name == "--undo" && task == ReplaceTask::Undo)
        return std::nullopt;
    return "Unbekannte Option " + name + ".";
}

// Must name exactly the flags takeFlag handles. A name listed here is refused when written with
// '=', and otherwise goes to takeFlag.
bool isFlag(const std::string& name) {
    return name == "--ignore-case" || name == "--references" || name == "--whitespace" ||
           name == "--dry-run" || name == "--discard" || name == "--in-place" || name == "--undo";
}

// The checks once every argument is read.
std::optional<std::string> checkComplete(ReplaceTask task, ReplaceOptions& options) {
    // For --undo, any mode, text, radius, case or match flag, or path is refused. No mode default
    // is set, so mode stays empty for this task.
    if (task == ReplaceTask::Undo) {
        if (options.mode || options.search || options.replacement || options.nearText ||
            options.radius || options.ignoreCase || options.match.references ||
            options.match.whiteSpace || !options.paths.empty())
            return "Zu --undo passen nur --log und --discard.";
        return std::nullopt;
    }
    // Only the page tool needs --mode. The other tasks get the text-and-HTML default, which the
    // usage text gives as mode 2, before the radius and whitespace checks below read
    // *options.mode.
    if (task == ReplaceTask::Page && !options.mode)
        return "--mode fehlt.";
    if (!options.mode)
        options.mode = static_cast<int>(ReplaceMode::TextAndHtml); // as the window starts
    if (!options.search)
        return "--search fehlt.";
    if (!options.replacement)
        return "--replace fehlt.";
    // Paths are checked after --search and --replace, so a command missing both options and paths
    // reports the missing option first.
    if (options.paths.empty())
        return task == ReplaceTask::Page ? "Die Datei fehlt." : "Kein Pfad angegeben.";
    // --radius and --near are refused outside mode 2 even when the radius is 0. When both are
    // given, the message names --radius.
    if (*options.mode != 2 && (options.radius || options.nearText))
        return std::string(options.radius ? "--radius" : "--near") + " gilt nur für --mode 2.";
    // The tags are matched as they are written.
    if (*options.mode == 1 && options.match.whiteSpace)
        return "--whitespace gilt nur für --mode 0 und 2.";
    return std::nullopt;
}

} // namespace

// Scans without validating anything. It stops at "--", ignores arguments not starting with "--",
// and counts only the exact arguments, so "--in-place=x" does not choose the task; parseOptions
// later refuses it because a flag takes no value.
ReplaceTask requestedTask(int argc, char** argv) {
    bool inPlace = false, undo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg.substr(0, 2) != "--")
            continue;
        // find returns npos when there is no '=', and substr then yields the whole argument. That
        // equality is how the next line recognizes the separate-value form.
        const std::string_view name = arg.substr(0, arg.find('='));
        // A value option at the very end moves i past argc, and the loop condition then ends the
        // scan.
        if (name == arg && takesValue(name))
            ++i;
        inPlace = inPlace || arg == "--in-place";
        undo = undo || arg == "--undo";
    }
    // Both at once is the run's usage error to tell.
    if (inPlace)
        return ReplaceTask::InPlace;
    return undo ? ReplaceTask::Undo : ReplaceTask::Page;
}

// Reads left to right and returns at the first problem, leaving later arguments unread. Options
// and paths may be mixed. After "--" every argument is a path, and so are "-" and an empty
// argument because they are shorter than two characters.
std::optional<std::string> parseOptions(int argc, char** argv, ReplaceTask task,
                                        ReplaceOptions& options) {
    options.task = task;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // The page tool takes one file; a second one is refused where it stands.
            if (task == ReplaceTask::Page && !options.paths.empty())
                return "Nur eine Datei angeben.";
            options.paths.emplace_back(arg);
            continue;
        }
        // A single dash followed by more, such as "-x", is refused. The page tool's "-h" is caught
        // before parsing, and only when it is the sole argument.
        if (arg.substr(0, 2) != "--")
            return "Unbekannte Option " + std::string(arg) + ".";
        const std::size_t equals = arg.find('=');
        const std::string name(arg.substr(0, equals));
        // Checked before isFlag so that this conflict gets its own message instead of the
        // unknown-option text takeFlag would return for --undo under InPlace.
        if (task == ReplaceTask::InPlace && name == "--undo")
            return "--in-place und --undo schließen einander aus.";
        if (isFlag(name)) {
            // "--ignore-case=1" and the like are refused rather than interpreted.
            if (equals != std::string_view::npos)
                return name + " hat keinen Wert.";
            if (auto message = takeFlag(name, task, options))
                return message;
            continue;
        }
        // target points at the optional that receives the value. --mode goes first into the local
        // modeText, which is fresh for each argument, and is converted to options.mode below.
        std::optional<std::string>* target = nullptr;
        std::optional<std::string> modeText;
        if (name == "--mode")
            target = &modeText;
        else if (name == "--search")
            target = &options.search;
        else if (name == "--replace")
            target = &options.replacement;
        else if (name == "--near")
            target = &options.nearText;
        else if (name == "--radius")
            target = &options.radius;
        else if (name == "--log" && task != ReplaceTask::Page)
            target = &options.log;
        else if (name == "--log")
            return "--log gilt nur mit --in-place oder --undo.";
        else
            return "Unbekannte Option " + name + ".";
        // A second occurrence of any value option is an error, even with the same value. For
        // --mode the test reads options.mode, because modeText never survives from an earlier
        // argument.
        if (target->has_value() || (name == "--mode" && options.mode))
            return name + " ist mehrfach angegeben.";
        // The value after '=' may be empty or begin with '-'. The next argument is taken whatever
        // it reads, so "--replace --" replaces with "--" and does not end the options.
        if (equals != std::string_view::npos)
            *target = std::string(arg.substr(equals + 1));
        else if (i + 1 < argc)
            *target = std::string(argv[++i]);
        else
            return name + " fehlt der Wert.";
        // Only the exact one-character texts pass, so "02" or " 1" fail. Subtracting '0' maps "2"
        // to the int 2.
        if (name == "--mode") {
            if (*modeText != "0" && *modeText != "1" && *modeText != "2")
                return "--mode muss 0, 1 oder 2 sein.";
            options.mode = (*modeText)[0] - '0';
        }
        // --log alone among the texts is checked here, and it may not be empty. Search, replace
        // and near are validated later, when ruleSettingsOf decodes them.
        if (name == "--log" && options.log->empty())
            return "--log fehlt der Wert.";
        if (name == "--log" && !isUtf8(*options.log))
            return "--log ist kein gültiges UTF-8.";
    }
    // Reached only after every argument was read without an error.
    return checkComplete(task, options);
}

// Dereferences options.mode without a check, so it needs the result of a successful parseOptions
// for the page or in-place task. Texts that were not given leave their settings fields untouched.
// The first invalid text returns with settings partly filled.
std::optional<std::string> ruleSettingsOf(const ReplaceOptions& options, RuleSettings& settings) {
    settings.mode = static_cast<ReplaceMode>(*options.mode);
    settings.caseRule = options.ignoreCase ? CaseRule::IgnoreCase : CaseRule::Exact;
    // Pairs each option's name with its text so one loop decodes all three and can name the one
    // that fails. The order must match targets below.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"--search", &options.search},
        {"--replace", &options.replacement},
        {"--near", &options.nearText}};
    PageText* targets[] = {&settings.search, &settings.replacement, &settings.nearText};
    for (std::size_t i = 0; i < 3; ++i) {
        // Only --near can be unset here, because checkComplete has already required --search and
        // --replace.
        if (!texts[i].second->has_value())
            continue;
        auto decoded = decodeUtf8(**texts[i].second);
        if (!decoded)
            return std::string(texts[i].first) + " ist kein gültiges UTF-8.";
        *targets[i] = std::move(*decoded);
    }
    // Without --radius, settings.radius keeps whatever value it already held.
    if (options.radius) {
        const auto radius = parseRadius(*options.radius);
        if (!radius)
            return "--radius muss eine ganze Zahl von 0 bis " + std::to_string(INT_MAX) + " sein.";
        settings.radius = *radius;
    }
    // The replace run's own input checks; one entry stands for the list.
    if (const auto refusal =
            checkRunInputs(1, settings.search, settings.replacement, settings.mode))
        return std::string(refusalText(*refusal));
    return std::nullopt;
}

const char* usageText() {
    return kUsage;
}

// Prints the program prefix and the message, then the full usage, all on standard error. Returns
// kExitUsage (2) for the caller to exit with.
int usageError(const std::string& message) {
    std::fprintf(stderr, "korvalin-replace: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

} // namespace korvalin::tools
