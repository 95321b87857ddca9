// korvalin-replace: runs one replacement rule over one file and writes the resulting page to
// standard output, so that the rules can be tried and tested without the window.

#include "engine/ApplyRule.h"
#include "engine/PageCodec.h"
#include "run/FileReader.h"
#include "run/RunRefusal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

using korvalin::FileError;

// Exit status 1 means the run itself failed (file, rule, output or memory); 2 means the arguments
// were wrong. A successful run and --help both exit with 0.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Aufruf: korvalin-replace --mode 0|1|2 --search TEXT --replace TEXT [--ignore-case]\n"
    "                         [--radius N] [--near TEXT] DATEI\n"
    "  --mode 0        nur im Text zwischen den Tags ersetzen\n"
    "  --mode 1        nur in den Tags ersetzen\n"
    "  --mode 2        überall ersetzen (Text+HTML)\n"
    "  --ignore-case   Groß-/Kleinschreibung nicht beachten (sonst exakter Vergleich)\n"
    "  --radius N      Modus 2: nur ersetzen, wenn der Text von --near höchstens N Zeichen\n"
    "                  vor oder nach der Fundstelle steht (0 = immer ersetzen)\n"
    "  --near TEXT     der Text, der in der Nähe stehen muss\n"
    "Jede Option auch als --option=WERT; ein Text darf leer sein oder mit \"-\" beginnen.\n"
    "Die Seite wird auf die Standardausgabe geschrieben; \"--\" beendet die Optionen.\n";

// Prints the message, then the whole usage text, to standard error. It returns the usage exit
// status, so callers can write `return usageError(...)` in one step.
int usageError(const std::string& message) {
    std::fprintf(stderr, "korvalin-replace: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

int failure(const FileError& error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return kExitFailure;
}

// Writes the page to standard output as the rule produces it.
class StdoutSink : public korvalin::OutputSink {
public:
    // Loops because one write call may take fewer bytes than offered. EINTR is retried. Any other
    // error keeps errno for failure() and returns false. written_ turns true as soon as any bytes
    // leave, even if a later call fails.
    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t done = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                number_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(done));
            written_ = true;
        }
        return true;
    }
    FileError failure() const override {
        return korvalin::systemError("Die Ausgabe lässt sich nicht schreiben", number_);
    }
    // Tells run whether any part of the page already reached standard output. That decides whether
    // an unchanged page must still be copied out by hand.
    bool written() const { return written_; }

private:
    int number_ = 0;
    bool written_ = false;
};

// An empty optional means the option was not given. radius stays as raw text here and is checked
// later by parseRadius, after the UTF-8 checks.
struct Options {
    std::optional<int> mode;
    std::optional<std::string> search, replacement, nearText, radius;
    bool ignoreCase = false;
    std::optional<std::string> file;
};

// Parses the arguments; on a usage error returns its message.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    // After "--", every argument counts as the file. Before it, a lone "-" or anything not
    // starting with '-' is also the file. A second file is a usage error.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (options.file)
                return "Nur eine Datei angeben.";
            options.file = std::string(arg);
            continue;
        }
        if (arg.substr(0, 2) != "--")
            return "Unbekannte Option " + std::string(arg) + ".";
        // Only the first '=' splits the argument. For example, "--search=a=b" gives the name
        // "--search" and the value "a=b". Without '=', equals is npos and the whole argument is
        // the name.
        const std::size_t equals = arg.find('=');
        const std::string name(arg.substr(0, equals));
        if (name == "--ignore-case") {
            if (equals != std::string_view::npos)
                return "--ignore-case hat keinen Wert.";
            options.ignoreCase = true;
            continue;
        }
        // modeText is new on each pass. A repeated --mode is therefore caught through
        // options.mode, not through target.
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
        else
            return "Unbekannte Option " + name + ".";
        if (target->has_value() || (name == "--mode" && options.mode))
            return name + " ist mehrfach angegeben.";
        // The next argument is taken whatever it looks like. So "--search -x" searches for "-x",
        // and "--replace ''" gives an empty replacement.
        if (equals != std::string_view::npos)
            *target = std::string(arg.substr(equals + 1));
        else if (i + 1 < argc)
            *target = std::string(argv[++i]);
        else
            return name + " fehlt der Wert.";
        if (name == "--mode") {
            if (*modeText != "0" && *modeText != "1" && *modeText != "2")
                return "--mode muss 0, 1 oder 2 sein.";
            // After the check above, the text is exactly one digit, so '2' - '0' gives mode 2.
            options.mode = (*modeText)[0] - '0';
        }
    }
    if (!options.mode)
        return "--mode fehlt.";
    if (!options.search)
        return "--search fehlt.";
    if (!options.replacement)
        return "--replace fehlt.";
    if (!options.file)
        return "Die Datei fehlt.";
    // --radius and --near are refused outside mode 2. If both are given, the message names
    // --radius.
    if (*options.mode != 2 && (options.radius || options.nearText))
        return std::string(options.radius ? "--radius" : "--near") + " gilt nur für --mode 2.";
    return std::nullopt;
}

// Reads a whole non-negative decimal number that fits an int.
std::optional<int> parseRadius(const std::string& text) {
    // Capping at 10 digits keeps the long long from overflowing. The INT_MAX check below then
    // catches 10-digit values like "2147483648". Leading zeros are accepted: "007" gives 7.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

int run(int argc, char** argv) {
    // Help is shown only when it is the sole argument. Otherwise "--help" goes through parse and
    // is reported as an unknown option.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (auto message = parse(argc, argv, options))
        return usageError(*message);

    korvalin::RuleSettings settings;
    // The cast relies on parse having limited mode to 0, 1 or 2.
    settings.mode = static_cast<korvalin::ReplaceMode>(*options.mode);
    settings.caseRule =
        options.ignoreCase ? korvalin::CaseRule::IgnoreCase : korvalin::CaseRule::Exact;
    // Pairs each option's name with its value, index for index with targets, so an error can name
    // the option. An absent --near leaves settings.nearText as it was.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"--search", &options.search},
        {"--replace", &options.replacement},
        {"--near", &options.nearText}};
    korvalin::PageText* targets[] = {&settings.search, &settings.replacement, &settings.nearText};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!texts[i].second->has_value())
            continue;
        auto decoded = korvalin::decodeUtf8(**texts[i].second);
        if (!decoded)
            return usageError(std::string(texts[i].first) + " ist kein gültiges UTF-8.");
        *targets[i] = std::move(*decoded);
    }
    if (options.radius) {
        const auto radius = parseRadius(*options.radius);
        if (!radius)
            return usageError("--radius muss eine ganze Zahl von 0 bis " + std::to_string(INT_MAX) +
                              " sein.");
        settings.radius = *radius;
    }
    // The replace run's own input checks; the one file stands for the list.
    if (const auto refusal =
            korvalin::checkRunInputs(1, settings.search, settings.replacement, settings.mode))
        return usageError(std::string(korvalin::refusalText(*refusal)));

    // On success, open fills in page. page is read through the rest of run while reader still
    // exists.
    korvalin::FileReader reader;
    korvalin::PageSource* page = nullptr;
    if (auto error = reader.open(*options.file, page))
        return failure(*error);
    StdoutSink out;
    // The rule writes its output straight into out as it goes. outcome reports whether the page
    // changed and any error.
    const korvalin::RuleOutcome outcome = korvalin::applyRule(*page, settings, &out);
    if (outcome.error)
        return failure(*outcome.error);
    // An unchanged page reached the sink whole or not at all.
    if (!outcome.changed && !out.written()) {
        // The buffer is the page size, capped at kOutputChunk. An empty page gives an empty
        // buffer, and the loop never runs. For a 10-byte page with a chunk of 4, the copies are 4,
        // 4 and 2 bytes.
        std::string chunk(std::min<std::uint64_t>(page->size(), korvalin::kOutputChunk), '\0');
        for (std::uint64_t at = 0; at < page->size(); at += chunk.size()) {
            const auto length =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), page->size() - at));
            if (auto error = page->copy(at, chunk.data(), length))
                return failure(*error);
            if (!out.write(std::string_view(chunk.data(), length)))
                return failure(out.failure());
        }
    }
    // Checked after the output is written. A failure here still exits with 1, even though standard
    // output already holds the page.
    if (auto error = reader.checkIntact())
        return failure(*error);
    return 0;
}

} // namespace

// An allocation failure anywhere in run ends with the out-of-memory message and exit status 1.
// Other exceptions are not caught here.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return failure(korvalin::outOfMemory());
    }
}
