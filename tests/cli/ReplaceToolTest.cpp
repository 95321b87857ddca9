/*
 * Tests the command-line replace tool by running its built binary as a child process on pages
 * written into a fresh temporary folder per test, then comparing exit code, standard output and
 * standard error byte for byte. The fixture's writeFile creates the input, run forks and execs the
 * tool with standard input on /dev/null and output and errors redirected to files, and readFile
 * brings those files back as strings. Each test may call run many times; every call truncates the
 * same output files, so only the latest call's result is valid.
 */
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

namespace {

// Runs the built tool with an argument list (no shell in between) on files in a fresh folder.
// Arguments are bytes, so that invalid UTF-8 can be passed too.
class ReplaceTool : public ::testing::Test {
protected:
    // exitCode stays -1 when fork fails or when the child does not exit normally, such as when a
    // signal kills it.
    struct Result {
        int exitCode = -1;
        std::string out, err;
    };

    // An existing file of the same name is truncated and overwritten, which lets a loop reuse one
    // page name. If opening fails, only a failed expectation is recorded and the path is still
    // returned.
    std::string writeFile(const char* name, const std::string& bytes) {
        const QString path = folder_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(bytes));
        return path.toStdString();
    }

    // Reads the whole file as raw bytes, so line endings and non-UTF-8 bytes come back unchanged.
    std::string readFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }

    // Starts the tool directly (fork and exec, no shell). `stdoutPath` replaces the captured
    // standard output; `addressSpace` (bytes) limits the child's memory.
    Result run(const std::vector<std::string>& arguments, const std::string& stdoutPath = {},
               rlim_t addressSpace = 0) {
        // A caller-given path such as /dev/full replaces the default output file inside the
        // folder.
        const std::string outPath =
            stdoutPath.empty() ? folder_.filePath("stdout").toStdString() : stdoutPath;
        const std::string errPath = folder_.filePath("stderr").toStdString();
        std::vector<char*> argv;
        // The build supplies the tool's path through this macro; it becomes both the program to
        // exec and argv[0].
        std::string program = KORVALIN_REPLACE_TOOL;
        argv.push_back(program.data());
        // execv needs non-const char pointers, so the arguments are copied; the copies live until
        // run returns, which covers the exec.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        Result result;
        // A pid below zero means fork failed, and the default Result with exit code -1 is
        // returned.
        const pid_t pid = ::fork();
        EXPECT_GE(pid, 0);
        if (pid < 0)
            return result;
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // If any redirect fails, exit code 126 tells the test the child never reached the
            // tool.
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
                ::dup2(err, 2) < 0)
                ::_exit(126);
            // Zero means no memory limit. Soft and hard limits are equal, so the tool cannot raise
            // its own address-space limit.
            if (addressSpace != 0) {
                const rlimit limit{addressSpace, addressSpace};
                if (::setrlimit(RLIMIT_AS, &limit) != 0)
                    ::_exit(126);
            }
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // Blocks until the child ends; the tests rely on each run finishing on its own.
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        // On failure the message names the signal that killed the child, or 0 if it was not killed
        // by one.
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // With a caller-given output path, out stays empty, since that target need not be
        // readable.
        if (stdoutPath.empty())
            result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // gtest builds a new fixture for each test, so each test gets its own empty folder, removed
    // afterwards.
    QTemporaryDir folder_;
};

// The search and replacement use only \n, yet each file's output keeps its own line endings.
TEST_F(ReplaceTool, ReplacesLinesInCrLfAndLfFiles) {
    const std::string crlf = writeFile("crlf.html", "<p>eins\r\nzwei</p>\r\n");
    const std::string lf = writeFile("lf.html", "<p>eins\nzwei</p>\n");
    for (const std::string& path : {crlf, lf}) {
        const Result result =
            run({"--mode", "0", "--search", "eins\nzwei", "--replace", "drei\nvier", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Selects the expected ending from the file being checked, \r\n for the CRLF page and \n
        // for the other.
        const std::string ending = path == crlf ? "\r\n" : "\n";
        EXPECT_EQ(result.out, "<p>drei" + ending + "vier</p>" + ending);
    }
    // The tool only writes to standard output.
    EXPECT_EQ(readFile(crlf), "<p>eins\r\nzwei</p>\r\n");
}

// The search text is absent, so the output must be the exact input bytes, with no re-encoding of
// its non-ASCII bytes.
TEST_F(ReplaceTool, UnchangedPageIsWrittenAsRead) {
    const std::string bytes = "<p>Gr\xFC\xDF\x81</p>";
    const std::string path = writeFile("page.htm", bytes);
    const Result result = run({"--mode=2", "--search=xyz", "--replace=", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, bytes);
}

// Three ways to pass such values: the --opt=value form, a separate empty argument, and a value
// that is itself "--". In the last run, the "--" after the empty --replace= is accepted and does
// not become the replacement; only "b" is removed.
TEST_F(ReplaceTool, TextsMayBeginWithDashOrBeEmpty) {
    const std::string path = writeFile("page.htm", "a -x b -x");
    Result result = run({"--mode", "2", "--search=-x", "--replace", "", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a  b ");
    result = run({"--mode", "2", "--search", "-x", "--replace", "--", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a -- b --");
    result = run({"--mode", "2", "--search", "b", "--replace=", "--", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a -x  -x");
}

// The first run replaces only lowercase "abc". With --ignore-case, "äbc" matches "ÄBC" but not
// "Abc" or "abc", so case folding covers non-ASCII letters and ä is never treated as a.
TEST_F(ReplaceTool, CaseIsExactUnlessIgnored) {
    const std::string path = writeFile("page.htm", "Abc abc ÄBC");
    Result result = run({"--mode", "2", "--search", "abc", "--replace", "x", path});
    EXPECT_EQ(result.out, "Abc x ÄBC");
    result = run({"--mode", "2", "--search", "äbc", "--replace", "x", "--ignore-case", path});
    EXPECT_EQ(result.out, "Abc abc x");
}

// In "x_a ____a" the first a is two characters from x, within radius 2, and is replaced. The last
// a is eight characters away and stays.
TEST_F(ReplaceTool, ProximityCondition) {
    const std::string path = writeFile("page.htm", "x_a ____a");
    const Result result = run(
        {"--mode", "2", "--search", "a", "--replace", "b", "--radius", "2", "--near", "x", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "x_b ____a");
}

// --references and --whitespace: the page as a visitor reads it.
TEST_F(ReplaceTool, ReferencesAndWhiteSpace) {
    // Each row is a page, the options and the exact expected output. The path of a freshly written
    // page.htm is appended to the options.
    const struct {
        const char* name;
        std::string page;
        std::vector<std::string> arguments; // the page's path is appended
        std::string out;
    } rows[] = {
        {"references",
         "<p>M&uuml;ller und M&#xFC;ller</p>",
         {"--mode", "0", "--search", "Müller", "--replace", "Meier", "--references"},
         "<p>Meier und Meier</p>"},
        {"without them",
         "<p>M&uuml;ller</p>",
         {"--mode", "0", "--search", "Müller", "--replace", "Meier"},
         "<p>M&uuml;ller</p>"},
        {"white space",
         "<p>Tervanox\r\n  GmbH</p>\r\n",
         {"--mode", "0", "--search", "Tervanox GmbH", "--replace", "Korvalin", "--whitespace"},
         "<p>Korvalin</p>\r\n"},
        {"both, case ignored",
         "TERVANOX&nbsp;\tGMBH",
         {"--mode=2", "--search=Tervanox GmbH", "--replace=K", "--whitespace", "--references",
          "--ignore-case"},
         "K"},
        {"a character the page cannot hold",
         "<p>Gr\xFC\xDF Gott</p>",
         {"--mode", "0", "--search", "Gott", "--replace", "Ω", "--references"},
         "<p>Gr\xFC\xDF &#937;</p>"},
    };
    // The last row expects &#937;, the decimal form of U+03A9, because --references lets the
    // replacement be written as a numeric reference when the page cannot hold the character.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.arguments;
        // Every row rewrites the same page.htm, so no row sees an earlier row's page.
        arguments.push_back(writeFile("page.htm", row.page));
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, row.out);
    }
    // The help names both.
    const Result help = run({"--help"});
    EXPECT_NE(help.out.find("--references"), std::string::npos);
    EXPECT_NE(help.out.find("--whitespace"), std::string::npos);
}

// This is the same page and replacement as the last row above, but without --references. The tool
// exits with 1, writes nothing to standard output, and leaves the page unchanged.
TEST_F(ReplaceTool, UnencodableReplacementFails) {
    const std::string bytes = "<p>Gr\xFC\xDF Gott</p>";
    const std::string path = writeFile("page.htm", bytes);
    const Result result = run({"--mode", "0", "--search", "Gott", "--replace", "Ω", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Das Zeichen »Ω« (U+03A9) lässt sich in der Kodierung dieser Datei "
                          "(Windows-1252) nicht speichern [84]\n");
    EXPECT_EQ(readFile(path), bytes);
}

// The first run names a file that does not exist. The second passes the folder itself, which opens
// but cannot be read as a file.
TEST_F(ReplaceTool, UnreadableFileFails) {
    Result result = run({"--mode", "2", "--search", "a", "--replace", "b",
                         folder_.filePath("fehlt.htm").toStdString()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Die Datei lässt sich nicht öffnen: Datei nicht gefunden [2]\n");
    result = run({"--mode", "2", "--search", "a", "--replace", "b", folder_.path().toStdString()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Die Datei lässt sich nicht lesen: Das ist ein Ordner, keine Datei [21]\n");
}

// A page of several megabytes goes through the tool's window in many steps.
TEST_F(ReplaceTool, LargePageStreamsThrough) {
    // Grows the page past 5 << 20 = 5,242,880 bytes. The word sits at the very start and the very
    // end, so hits at both edges of the stream are checked.
    std::string page = "<p>Tervanox</p>";
    while (page.size() < (5 << 20))
        page += "<p>Text \xC3\xA4 und mehr Text, hier und da ein Tervanox.</p>\r\n";
    page += "Tervanox";
    const std::string path = writeFile("gross.htm", page);
    const Result result = run(
        {"--mode", "0", "--search", "tervanox", "--replace", "Korvalin", "--ignore-case", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string expected = page;
    // The replacement has the same length (8) as the found text, so searching again from the same
    // offset moves past the replaced text. The mixed-case search with --ignore-case still finds
    // the capitalised word.
    for (std::size_t at = 0; (at = expected.find("Tervanox", at)) != std::string::npos;)
        expected.replace(at, 8, "Korvalin");
    // A plain boolean check avoids printing two multi-megabyte strings when it fails.
    EXPECT_TRUE(result.out == expected);
}

// Files and outputs that a careless tool would hang on, crash on or corrupt: each ends at once
// with a German description of what is wrong, and nothing on standard output.
TEST_F(ReplaceTool, HostileInput) {
    using namespace std::string_literals;
    // A FIFO with no writer would block an open or read, and /dev/zero never ends. The links check
    // that the tool looks at the target, not the .htm name.
    ASSERT_EQ(::mkfifo(folder_.filePath("fifo").toStdString().c_str(), 0600), 0);
    ASSERT_EQ(::symlink(folder_.filePath("fifo").toStdString().c_str(),
                        folder_.filePath("fifo.htm").toStdString().c_str()),
              0);
    ASSERT_EQ(::symlink("/dev/zero", folder_.filePath("null.htm").toStdString().c_str()), 0);
    // The first two bytes mark each file as UTF-16, little endian in one and big endian in the
    // other, as the row names state.
    const std::string utf16le = writeFile("le.htm", "\xFF\xFE<\0p\0>\0x\0"s);
    const std::string utf16be = writeFile("be.htm", "\xFE\xFF\0<\0p\0>\0x"s);
    // Half a gigabyte without a single block on disk, and a radius that needs all of it at once.
    const std::string huge = writeFile("riesig.htm", "\xFF");
    // Extends the one-byte file to 512 << 20 = 536,870,912 bytes without writing data, so it is
    // cheap to create.
    ASSERT_EQ(::truncate(huge.c_str(), 512 << 20), 0);

    // stdoutPath replaces standard output, and addressSpace caps the child's memory; 0 and "" keep
    // the defaults.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string stdoutPath;
        rlim_t addressSpace;
        const char* message;
    } rows[] = {
        {"FIFO behind a link",
         {"--mode", "2", "--search", "x", "--replace", "y",
          folder_.filePath("fifo.htm").toStdString()},
         "",
         0,
         "Das ist keine gewöhnliche Datei, sondern eine FIFO (benannte Pipe) [22]"},
        {"link to /dev/zero",
         {"--mode", "2", "--search", "x", "--replace", "y",
          folder_.filePath("null.htm").toStdString()},
         "",
         0,
         "Das ist keine gewöhnliche Datei, sondern eine Gerätedatei [22]"},
        {"UTF-16 little endian",
         {"--mode", "2", "--search", "x", "--replace", "€", utf16le},
         "",
         0,
         "Die Datei ist UTF-16-kodiert (Little Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien [84]"},
        {"UTF-16 big endian, no hit",
         {"--mode", "2", "--search", "nirgends", "--replace", "€", utf16be},
         "",
         0,
         "Die Datei ist UTF-16-kodiert (Big Endian); Korvalin bearbeitet nur UTF-8- und "
         "Windows-1252-Dateien [84]"},
        {"full disk, page changed",
         {"--mode", "0", "--search", "x", "--replace", "y", writeFile("a.htm", "<p>x</p>")},
         "/dev/full",
         0,
         "Die Ausgabe lässt sich nicht schreiben: Kein Platz mehr auf dem Datenträger [28]"},
        {"full disk, page unchanged",
         {"--mode", "0", "--search", "q", "--replace", "y", writeFile("b.htm", "<p>x</p>")},
         "/dev/full",
         0,
         "Die Ausgabe lässt sich nicht schreiben: Kein Platz mehr auf dem Datenträger [28]"},
        {"memory runs out",
         {"--mode", "2", "--search", "x", "--replace", "y", "--radius", "1000000000", "--near", "z",
          huge},
         "",
         128 << 20,
         "Nicht genügend Arbeitsspeicher [12]"},
    };
    // Every row must fail with exit code 1, print exactly its message and a newline to standard
    // error, and finish within one second, so a blocked read or an endless loop fails the test.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto start = std::chrono::steady_clock::now();
        const Result result = run(row.arguments, row.stdoutPath, row.addressSpace);
        // Measured around the whole run, including fork, exec and reading the result files.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string(row.message) + "\n");
    }
}

// As the window's program answers it, alone on the line; among other options it is a text.
TEST_F(ReplaceTool, VersionAsTheWindowsProgramSaysIt) {
    // Given alone, --version prints one line on standard output and nothing on standard error.
    const Result version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Korvalin 4.5.12\n");
    EXPECT_EQ(version.err, "");

    const std::string path = writeFile("page.htm", "a --version b");
    // After --search, "--version" is taken as the search text, not as a request for the version.
    const Result replaced = run({"--mode", "2", "--search", "--version", "--replace", "x", path});
    EXPECT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.out, "a x b");

    const Result help = run({"--help"});
    EXPECT_NE(help.out.find("korvalin-replace --help | --version\n"), std::string::npos);
}

// One rejected command line and the message expected after the tool-name prefix on the first line
// of standard error.
struct UsageRow {
    const char* name;
    std::vector<std::string> arguments; // the page's path is appended
    const char* message;
};

// The "two files" row already contains the path, so appending it again gives two files.
TEST_F(ReplaceTool, UsageErrors) {
    const std::string path = writeFile("page.htm", "abc");
    const UsageRow rows[] = {
        {"no mode", {"--search", "a", "--replace", "b"}, "--mode fehlt."},
        {"bad mode",
         {"--mode", "3", "--search", "a", "--replace", "b"},
         "--mode muss 0, 1 oder 2 sein."},
        {"no replacement", {"--mode", "2", "--search", "a"}, "--replace fehlt."},
        {"empty search",
         {"--mode", "2", "--search", "", "--replace", "b"},
         "In das Feld ''Suche nach'' wurde noch kein Text eingetragen!"},
        {"angle bracket in text mode",
         {"--mode", "0", "--search", "<b>", "--replace", "b"},
         "Im Modus ''Text ersetzen'' sind die Zeichen ''<'' und ''>'' in den Feldern ''Suche "
         "nach'' bzw. ''Ersetze durch'' nicht erlaubt!"},
        {"negative radius",
         {"--mode", "2", "--search", "a", "--replace", "b", "--radius", "-1"},
         "--radius muss eine ganze Zahl von 0 bis 2147483647 sein."},
        {"radius too large",
         {"--mode", "2", "--search", "a", "--replace", "b", "--radius=2147483648"},
         "--radius muss eine ganze Zahl von 0 bis 2147483647 sein."},
        {"unknown option",
         {"--mode", "2", "--search", "a", "--replace", "b", "--fast"},
         "Unbekannte Option --fast."},
        {"repeated option",
         {"--mode", "2", "--mode", "1", "--search", "a", "--replace", "b"},
         "--mode ist mehrfach angegeben."},
        {"flag with value",
         {"--mode", "2", "--search", "a", "--replace", "b", "--ignore-case=1"},
         "--ignore-case hat keinen Wert."},
        {"two files",
         {"--mode", "2", "--search", "a", "--replace", "b", path},
         "Nur eine Datei angeben."},
        {"radius outside mode 2",
         {"--mode", "0", "--search", "a", "--replace", "b", "--radius", "5"},
         "--radius gilt nur für --mode 2."},
        {"proximity text outside mode 2",
         {"--mode", "1", "--search", "a", "--replace", "b", "--near="},
         "--near gilt nur für --mode 2."},
        {"invalid UTF-8",
         {"--mode", "2", "--search", "a", "--replace", "\xFF"},
         "--replace ist kein gültiges UTF-8."},
        {"white space in HTML mode",
         {"--mode", "1", "--search", "a b", "--replace", "b", "--whitespace"},
         "--whitespace gilt nur für --mode 0 und 2."},
        {"references with value",
         {"--mode", "2", "--search", "a", "--replace", "b", "--references=ja"},
         "--references hat keinen Wert."},
    };
    // Usage errors exit with 2. The first line must match exactly, and usage text starting with
    // "Aufruf:" must follow somewhere on standard error.
    for (const UsageRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.arguments;
        arguments.push_back(path);
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  std::string("korvalin-replace: ") + row.message);
        EXPECT_NE(result.err.find("Aufruf: korvalin-replace"), std::string::npos);
    }
    // --search as the last argument has no value to take, so the command line is rejected.
    EXPECT_EQ(run({"--mode", "2", "--replace", "b", path, "--search"}).exitCode, 2);
    // No file at all is also a usage error, since nothing is appended here.
    EXPECT_EQ(run({"--mode", "2", "--search", "a", "--replace", "b"}).exitCode, 2);
}

} // namespace
