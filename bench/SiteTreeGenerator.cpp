// make-site-tree: writes a web-site-like folder tree for benchmarks: N files spread over M
// folders, a share of them with page extensions the list takes, optionally with HTML content
// of a given mean size and a search token in every k-th page. Deterministic for a seed.
//
//   make-site-tree DIR --files N --folders M [--qualifying F] [--size BYTES]
//                  [--token TEXT --token-every K] [--seed S]

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Options {
    std::string root;
    long files = 0;
    // The default of one folder matters because main places file i in folder i % folders; parse
    // refuses any count below 1.
    long folders = 1;
    double qualifying = 0.5;
    long size = 0;
    std::string token;
    long tokenEvery = 0;
    unsigned long seed = 1;
};

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr,
                 "make-site-tree: %s\n"
                 "usage: make-site-tree DIR --files N --folders M [--qualifying F] [--size BYTES]\n"
                 "                      [--token TEXT --token-every K] [--seed S]\n",
                 message);
    std::exit(2);
}

// Reads errno for its message, so it must be called right after the system call that failed.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "make-site-tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Steps i past the value, so the for loop does not read it again as an argument. A flag
        // given last ends the program through usage.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage("missing value");
            return argv[++i];
        };
        // atol and atof give 0 for text that is not a number, so "--folders abc" reaches the check
        // below as 0 and is refused. The first bare argument becomes the root; a second one is an
        // unknown argument.
        if (arg == "--files")
            options.files = std::atol(value());
        else if (arg == "--folders")
            options.folders = std::atol(value());
        else if (arg == "--qualifying")
            options.qualifying = std::atof(value());
        else if (arg == "--size")
            options.size = std::atol(value());
        else if (arg == "--token")
            options.token = value();
        else if (arg == "--token-every")
            options.tokenEvery = std::atol(value());
        else if (arg == "--seed")
            options.seed = std::strtoul(value(), nullptr, 10);
        else if (!arg.starts_with("--") && options.root.empty())
            options.root = arg;
        else
            usage("unknown argument");
    }
    if (options.root.empty() || options.files < 0 || options.folders < 1 ||
        options.qualifying < 0 || options.qualifying > 1 || options.size < 0)
        usage("bad arguments");
    // The reverse case is accepted: a token without --token-every is never written.
    if (options.tokenEvery > 0 && options.token.empty())
        usage("--token-every needs --token");
    return options;
}

// Lines of page text to cut the pages from: paragraphs, links, tables, German words with
// umlauts, so that the rules meet tags and text as on a real site.
std::string makeTextPool(std::mt19937_64& random) {
    static const char* const words[] = {
        "Startseite", "Angebot",    "Kontakt",  "Impressum", "Preise",   "Öffnungszeiten",
        "über",       "uns",        "und",      "der",       "die",      "das",
        "Qualität",   "Lieferung",  "für",      "Kunden",    "Größe",    "Straße",
        "Berlin",     "München",    "Service",  "Anfrage",   "Produkte", "neu",
        "jetzt",      "bestellen",  "Angebote", "günstig",   "schnell",  "Beratung",
        "Termin",     "Mitarbeiter"};
    constexpr size_t wordCount = sizeof(words) / sizeof(words[0]);
    // Picks length words uniformly, with repeats, and joins them with single spaces.
    auto sentence = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) {
            if (i > 0)
                text += ' ';
            text += words[random() % wordCount];
        }
        return text;
    };
    std::string pool;
    // 4u << 20 is 4 MiB. The last fragment can push the pool past it. Every fragment ends in '\n',
    // and the line handling in main relies on that.
    while (pool.size() < (4u << 20)) {
        // Cases 0 to 3 each come up one time in six. The paragraph, with 8 to 37 words, takes the
        // remaining two in six.
        switch (random() % 6) {
        case 0:
            pool += "<h2>" + sentence(3) + "</h2>\n";
            break;
        case 1:
            pool += "<p><a href=\"/seiten/" + std::to_string(random() % 1000) +
                    ".html\" class=\"link\">" + sentence(4) + "</a></p>\n";
            break;
        case 2:
            pool += "<table><tr><td>" + sentence(2) + "</td><td>" +
                    std::to_string(random() % 10000) + " &euro;</td></tr></table>\n";
            break;
        case 3:
            pool += "<img src=\"bilder/b" + std::to_string(random() % 500) + ".jpg\" alt=\"" +
                    sentence(2) + "\">\n";
            break;
        default:
            pool += "<p>" + sentence(8 + int(random() % 30)) + ".</p>\n";
            break;
        }
    }
    return pool;
}

// Loops because write may take only part of the buffer, and retries a write cut short by a signal.
void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR)
                continue;
            fail(path);
        }
        bytes.remove_prefix(size_t(done));
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // One generator serves both the pool and the per-file choices. The pool draws come first, so
    // the same seed gives the same tree only with the same --size.
    std::mt19937_64 random(options.seed);

    // The folders as a tree of fan-out 8 below the root; the root is folder 0.
    std::vector<std::string> folders{options.root};
    // An existing root is accepted, and files from an earlier run with the same names are then
    // truncated and rewritten.
    if (::mkdir(options.root.c_str(), 0755) != 0 && errno != EEXIST)
        fail(options.root);
    std::vector<int> children(size_t(options.folders), 0);
    for (long i = 1; i < options.folders; ++i) {
        // Fan-out 8: folders 1 to 8 sit under the root, and folders 9 to 16 under folder 1. Folder
        // 9 thus becomes ROOT/bereich-0/bereich-0. A parent index is always below i, so the parent
        // folder already exists.
        const long parent = (i - 1) / 8;
        folders.push_back(folders[size_t(parent)] + "/bereich-" +
                          std::to_string(children[size_t(parent)]++));
        if (::mkdir(folders.back().c_str(), 0755) != 0 && errno != EEXIST)
            fail(folders.back());
    }

    static const char* const pageExtensions[] = {"html", "htm", "php", "shtml", "asp"};
    static const char* const otherExtensions[] = {"png", "jpg", "css", "js", "txt", "gif", "pdf"};
    const std::string pool = options.size > 0 ? makeTextPool(random) : std::string();
    std::vector<size_t> lineStarts;
    // Ends because the pool's last character is '\n': find returns its index, and +1 equals
    // pool.size(). An empty pool gives no line starts.
    for (size_t at = 0; at < pool.size(); at = pool.find('\n', at) + 1)
        lineStarts.push_back(at);

    long pages = 0;
    long withToken = 0;
    unsigned long long bytes = 0;
    std::string content;
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (long i = 0; i < options.files; ++i) {
        const bool page = share(random) < options.qualifying;
        const char* extension = page ? pageExtensions[random() % 5] : otherExtensions[random() % 7];
        char name[64];
        // The number is zero-padded to seven digits, so i = 42 with "htm" gives
        // "/seite-0000042.htm".
        std::snprintf(name, sizeof name, "/seite-%07ld.%s", i, extension);
        // Files go round-robin over the folders. With 3 folders, file 4 goes to folder 1.
        const std::string path = folders[size_t(i % options.folders)] + name;

        content.clear();
        if (options.size > 0) {
            // Whole lines of the pool, between half and one and a half times the mean size.
            const size_t wanted = size_t(options.size / 2 + long(random() % size_t(options.size)));
            // The start comes from the first half of the lines, leaving room for most lengths.
            // When no line ends past first + wanted, the body runs to the pool's end and can be
            // shorter than wanted.
            const size_t first = lineStarts[random() % (lineStarts.size() / 2)];
            const size_t lineEnd = pool.find('\n', first + wanted);
            const size_t last = lineEnd == std::string::npos ? pool.size() : lineEnd + 1;
            content = "<html><head><title>Seite " + std::to_string(i) + "</title></head><body>\n";
            const std::string_view body(pool.data() + first, last - first);
            // Uses the page count before this page is counted, so pages 0, K, 2K and so on get the
            // token. With K = 3 those are pages 0, 3 and 6. Files other than pages never get it.
            if (page && options.tokenEvery > 0 && pages % options.tokenEvery == 0) {
                // The body always ends in '\n', so find succeeds. The token paragraph goes in
                // after the first line end at or past the body's middle.
                const size_t cut = body.find('\n', body.size() / 2) + 1;
                content.append(body.substr(0, cut));
                content += "<p>" + options.token + "</p>\n";
                content.append(body.substr(cut));
                ++withToken;
            } else {
                content.append(body);
            }
            content += "</body></html>\n";
        }
        // Pages are counted even without --size, so the summary's qualifying count does not depend
        // on content being written.
        if (page)
            ++pages;

        // With --size 0 the content stays empty, and every file is created empty.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fail(path);
        writeAll(fd, content, path);
        ::close(fd);
        bytes += content.size();
    }
    // bytes sums only the written content, not the folder entries.
    std::printf("files: %ld\nfolders: %ld\nqualifying: %ld\nwith-token: %ld\nbytes: %llu\n",
                options.files, options.folders, pages, withToken, bytes);
    return 0;
}
