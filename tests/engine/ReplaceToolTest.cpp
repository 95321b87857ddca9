/*
 * Runs the replace tool as a child process and checks its exit code, standard output and standard
 * error against expected bytes. Each test writes page files into the fixture's temporary folder
 * with writeFile and passes their paths to run. run sends the child's output into files in that
 * same folder and reads them back after the child exits. Exit code 0 marks success, 1 a file or
 * encoding failure, and 2 a usage error followed by a usage text.
 */
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

// Runs the built tool with an argument list (no shell in between) on files in a fresh folder.
// Arguments are bytes, so that invalid UTF-8 can be passed too.
class ReplaceTool : public ::testing::Test {
protected:
    // exitCode stays -1 when the child could not be spawned, so a failed spawn is never read as a
    // tool result.
    struct Result {
        int exitCode = -1;
        std::string out, err;
    };

    // The bytes are written unchanged, so pages in any encoding or with invalid UTF-8 can be made.
    // The QFile closes when it leaves scope, which flushes the file before the tool reads it.
    std::string writeFile(const char* name, const std::string& bytes) {
        const QString path = folder_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(bytes));
        return path.toStdString();
    }

    // A file that cannot be opened records a test failure and yields an empty string.
    std::string readFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }

    Result run(const std::vector<std::string>& arguments) {
        const std::string outPath = folder_.filePath("stdout").toStdString();
        const std::string errPath = folder_.filePath("stderr").toStdString();
        std::vector<char*> argv;
        std::string program = KORVALIN_REPLACE_TOOL;
        argv.push_back(program.data());
        // posix_spawn takes char* rather than const char*, so the program path and every argument
        // are copied into strings that stay alive until the spawn has returned.
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null, so the tool can never wait on a terminal.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC empties the capture files on each run, so a Result holds only that run's output
        // even when a test calls run several times.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Result result;
        // The argument vector reaches the program directly, with the parent's environment, so
        // empty strings, leading dashes and invalid UTF-8 arrive unchanged.
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0)
            return result;
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED fails the test if the child was ended by a signal; only then is WEXITSTATUS a
        // meaningful exit code.
        EXPECT_TRUE(WIFEXITED(status));
        result.exitCode = WEXITSTATUS(status);
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // gtest builds a new fixture for each test, so every test gets an empty folder, removed with
    // its contents when the fixture is destroyed.
    QTemporaryDir folder_;
};

// The search text uses \n, yet it matches across \r\n in the first file. The replacement's line
// break comes out as each file's own ending, for example "<p>drei\r\nvier</p>\r\n" for the CRLF
// file.
TEST_F(ReplaceTool, ReplacesLinesInCrLfAndLfFiles) {
    const std::string crlf = writeFile("crlf.html", "<p>eins\r\nzwei</p>\r\n");
    const std::string lf = writeFile("lf.html", "<p>eins\nzwei</p>\n");
    for (const std::string& path : {crlf, lf}) {
        const Result result =
            run({"--mode", "0", "--search", "eins\nzwei", "--replace", "drei\nvier", path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string ending = path == crlf ? "\r\n" : "\n";
        EXPECT_EQ(result.out, "<p>drei" + ending + "vier</p>" + ending);
    }
    // The tool only writes to standard output.
    EXPECT_EQ(readFile(crlf), "<p>eins\r\nzwei</p>\r\n");
}

// With nothing to replace, the output must equal the input byte for byte, non-ASCII bytes
// included.
TEST_F(ReplaceTool, UnchangedPageIsWrittenAsRead) {
    const std::string bytes = "<p>Gr\xFC\xDF\x81</p>";
    const std::string path = writeFile("page.htm", bytes);
    // The --name=value form is accepted too, and --replace= gives an empty replacement.
    const Result result = run({"--mode=2", "--search=xyz", "--replace=", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, bytes);
}

// Values are taken as given even when they begin with a dash or are "--". Removing "-x" turns "a
// -x b -x" into "a  b ", and replacing it with "--" gives "a -- b --".
TEST_F(ReplaceTool, TextsMayBeginWithDashOrBeEmpty) {
    const std::string path = writeFile("page.htm", "a -x b -x");
    Result result = run({"--mode", "2", "--search=-x", "--replace", "", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a  b ");
    result = run({"--mode", "2", "--search", "-x", "--replace", "--", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a -- b --");
    // "--replace=" leaves the replacement empty, and the bare "--" that follows does not count as
    // a second file: the run succeeds and "b" is removed.
    result = run({"--mode", "2", "--search", "b", "--replace=", "--", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "a -x  -x");
}

// Without --ignore-case only the exact "abc" changes. With it, "äbc" matches "ÄBC", so case
// folding covers letters beyond ASCII, while "Abc" and "abc" stay because ä differs from a.
TEST_F(ReplaceTool, CaseIsExactUnlessIgnored) {
    const std::string path = writeFile("page.htm", "Abc abc ÄBC");
    Result result = run({"--mode", "2", "--search", "abc", "--replace", "x", path});
    EXPECT_EQ(result.out, "Abc x ÄBC");
    result = run({"--mode", "2", "--search", "äbc", "--replace", "x", "--ignore-case", path});
    EXPECT_EQ(result.out, "Abc abc x");
}

// With radius 2 and near text "x", the "a" at index 2 has "x_" within two characters before it and
// is replaced. The "a" at index 8 has only "__" before it and nothing after it, so it stays.
TEST_F(ReplaceTool, ProximityCondition) {
    const std::string path = writeFile("page.htm", "x_a ____a");
    const Result result = run(
        {"--mode", "2", "--search", "a", "--replace", "b", "--radius", "2", "--near", "x", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "x_b ____a");
}

// The replacement holds a character the page's encoding cannot store. The tool exits 1, writes
// nothing to standard output, names the character and the encoding on standard error and leaves
// the file as it was.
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

// A missing file and a folder passed as the file both exit 1 with a message naming the failure,
// unlike usage errors, which exit 2.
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

// name labels the row in failure traces. message is expected on the first line of standard error,
// after the prefix "korvalin-replace: ".
struct UsageRow {
    const char* name;
    std::vector<std::string> arguments; // the page's path is appended
    const char* message;
};

// The path is appended to every row, so "two files" ends with the path twice and every other row
// names one file. The radius rows test both ends of the range: -1, and one past 2147483647.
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
        {"invalid UTF-8",
         {"--mode", "2", "--search", "a", "--replace", "\xFF"},
         "--replace ist kein gültiges UTF-8."},
    };
    for (const UsageRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.arguments;
        arguments.push_back(path);
        const Result result = run(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // Only the first line is compared, since the usage text follows it. If there is no
        // newline, find gives npos and substr takes the whole text.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  std::string("korvalin-replace: ") + row.message);
        EXPECT_NE(result.err.find("Aufruf: korvalin-replace"), std::string::npos);
    }
    // These two cases check only the exit code: --search as the last argument with no value, and
    // no file at all; both must exit 2.
    EXPECT_EQ(run({"--mode", "2", "--replace", "b", path, "--search"}).exitCode, 2);
    EXPECT_EQ(run({"--mode", "2", "--search", "a", "--replace", "b"}).exitCode, 2);
}

} // namespace
