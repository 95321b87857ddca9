// korvalin-replace: runs one replacement rule over one file and writes the resulting page to
// standard output, so that the rules can be tried and tested without the window. With --in-place
// or --undo it hands over to the run over files and folders (korvalin-replace-run in the program
// folder), which needs Qt: the page tool itself starts without loading it.

#include "ReplaceOptions.h"
#include "disk/FileReader.h"
#include "disk/ReadWrite.h"
#include "engine/ApplyRule.h"
#include "engine/PageCodec.h"
#include "support/ProgramVersion.h"

#include <algorithm>
#include <cerrno>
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
using korvalin::tools::kExitFailure;
using korvalin::tools::usageError;

int failure(const FileError& error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return kExitFailure;
}

// Writes the page to standard output as the rule produces it.
class StdoutSink : public korvalin::OutputSink {
public:
    bool write(std::string_view bytes) override {
        if (!korvalin::writeAll(STDOUT_FILENO, bytes)) {
            number_ = errno;
            return false;
        }
        written_ = written_ || !bytes.empty();
        return true;
    }
    FileError failure() const override {
        return korvalin::systemError("Die Ausgabe lässt sich nicht schreiben", number_);
    }
    bool written() const { return written_; }

private:
    int number_ = 0;
    bool written_ = false;
};

// The folder of this program as the system knows it, links resolved, with its trailing "/".
std::string ownFolder() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.rfind('/') + 1);
}

// Hands the whole command line to the run over files and folders: installed, it lies in the
// program folder (PREFIX/lib/korvalin/, seen from PREFIX/bin/); in the build, beside this
// program. It finds the options file, the log and the journals as the window does. Returns only
// when it cannot be started.
int handOverToRun(char** argv) {
    const std::string folder = ownFolder();
    int error = ENOENT;
    for (const std::string& candidate :
         {folder + KORVALIN_PROGRAM_DIR_FROM_BIN "/" KORVALIN_RUN_PROGRAM,
          folder + KORVALIN_RUN_PROGRAM}) {
        ::execv(candidate.c_str(), argv);
        if (errno != ENOENT)
            error = errno;
    }
    std::fprintf(stderr, "korvalin-replace: %s\n",
                 korvalin::systemError(KORVALIN_RUN_PROGRAM " lässt sich nicht starten", error)
                     .text()
                     .c_str());
    return kExitFailure;
}

int run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(korvalin::tools::usageText(), stdout);
        return 0;
    }
    // As the window's program answers it; elsewhere in the line it could be a text.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(korvalin::versionLine().c_str(), stdout);
        return 0;
    }
    const korvalin::tools::ReplaceTask task = korvalin::tools::requestedTask(argc, argv);
    if (task != korvalin::tools::ReplaceTask::Page)
        return handOverToRun(argv);
    korvalin::tools::ReplaceOptions options;
    if (auto message = korvalin::tools::parseOptions(argc, argv, task, options))
        return usageError(*message);

    korvalin::RuleSettings settings;
    if (auto message = korvalin::tools::ruleSettingsOf(options, settings))
        return usageError(*message);

    korvalin::FileReader reader;
    korvalin::PageSource* page = nullptr;
    if (auto error = reader.open(options.paths.front(), page))
        return failure(*error);
    StdoutSink out;
    const korvalin::RuleOutcome outcome =
        korvalin::applyRule(*page, korvalin::PreparedRule(settings, options.match), &out);
    if (outcome.error)
        return failure(*outcome.error);
    // An unchanged page reached the sink whole or not at all.
    if (!outcome.changed && !out.written()) {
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
    if (auto error = reader.checkIntact())
        return failure(*error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return failure(korvalin::outOfMemory());
    }
}
