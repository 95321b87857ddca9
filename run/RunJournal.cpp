#include "RunJournal.h"

#include "disk/ContentHash.h"
#include "disk/FileAttributes.h"
#include "disk/TemporaryFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

constexpr const char* kManifest = "manifest";
constexpr const char* kFirstLine = "korvalin-journal\t1";

// Fields are separated by tabs and records by line breaks: those, the escape character and
// the other control characters are written as %XX.
std::string escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    return QByteArray::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size())))
        .toStdString();
}

std::string escaped(const QString& text) {
    return escaped(text.toStdString());
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos)
            return out;
        at = tab + 1;
    }
}

template <class T> T number(std::string_view text, int base = 10) {
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

const char* keptName(KeptAs kept) {
    return kept == KeptAs::Link ? "link" : kept == KeptAs::Copy ? "copy" : "none";
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// The user's data folders are private to the user: what is missing is created with 0700.
bool makeFolders(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

bool isRunFolder(const QString& name) {
    // yyyyMMdd-HHmmss-zzz-pid
    return name.size() > 20 && name[8] == u'-' && name[15] == u'-' && name[0].isDigit();
}

} // namespace

QString defaultJournalFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Korvalin/Journal");
}

RunJournal::RunJournal(QString root, JournalHeader header)
    : root_(std::move(root)), header_(std::move(header)) {}

RunJournal::~RunJournal() {
    if (manifest_ >= 0) {
        writeAll(manifest_, unwritten_);
        ::close(manifest_);
    }
    for (const int copy : copies_)
        ::close(copy);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

bool RunJournal::open() {
    if (folderFd_ >= 0 || failed_)
        return !failed_;
    failed_ = true;
    if (root_.isEmpty() || !makeFolders(root_))
        return false;
    folder_ = root_ + QLatin1Char('/') +
              header_.started.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
              QStringLiteral("-%1").arg(::getpid());
    const QByteArray path = QFile::encodeName(folder_);
    if (::mkdir(path.constData(), 0700) != 0) {
        folder_.clear();
        return false;
    }
    folderFd_ = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ >= 0)
        manifest_ = ::openat(folderFd_, kManifest,
                             O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    std::string head = kFirstLine;
    head += "\nstarted\t" + header_.started.toString(Qt::ISODateWithMs).toStdString() + "\nmode\t" +
            std::to_string(static_cast<int>(header_.mode)) + "\ncase\t" +
            std::to_string(static_cast<int>(header_.caseRule)) + "\nsearch\t" +
            escaped(header_.search) + "\nreplacement\t" + escaped(header_.replacement) + "\n";
    if (manifest_ < 0 || !writeAll(manifest_, head)) {
        QDir(folder_).removeRecursively();
        folder_.clear();
        return false;
    }
    // The run's folder itself is on the disk before anything in it counts.
    const int root =
        ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root >= 0) {
        ::fsync(root);
        ::close(root);
    }
    failed_ = false;
    return true;
}

KeptAs RunJournal::copyOld(int old, const struct stat& asOld, const std::string& name,
                           std::string& notKept) {
    const int copy = ::openat(folderFd_, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    int number = copy < 0 ? errno : 0;
    char buffer[256 * 1024];
    for (off_t at = 0; number == 0;) {
        const ssize_t got = ::pread(old, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            number = got < 0 ? errno : 0;
            break;
        }
        if (!writeAll(copy, std::string_view(buffer, static_cast<std::size_t>(got))))
            number = errno ? errno : EIO;
        at += got;
    }
    if (number == 0) {
        // As the old file was: owner (where the system allows), attributes, bits and times.
        (void)!::fchown(copy, asOld.st_uid, asOld.st_gid);
        copyAttributes(old, copy);
        const struct timespec times[2] = {asOld.st_atim, asOld.st_mtim};
        if (::fchmod(copy, asOld.st_mode & 07777) != 0 || ::futimens(copy, times) != 0)
            number = errno;
    }
    if (number != 0) {
        if (copy >= 0) {
            ::close(copy);
            ::unlinkat(folderFd_, name.c_str(), 0);
        }
        notKept = systemError("Die alte Fassung ließ sich nicht sichern", number).text();
        return KeptAs::Nothing;
    }
    ::sync_file_range(copy, 0, 0, SYNC_FILE_RANGE_WRITE);
    copies_.push_back(copy);
    return KeptAs::Copy;
}

void RunJournal::keep(const Replacement& replacement) {
    if (!open())
        return;
    const int number = ++files_;
    numbers_[replacement.index] = number;
    const std::string name = std::to_string(number);
    std::string notKept;
    // The old file itself where it can be linked (the same file system); a copy elsewhere.
    KeptAs kept = linkOpenFile(replacement.old, folderFd_, name) == 0
                      ? KeptAs::Link
                      : copyOld(replacement.old, replacement.asOld, name, notKept);
    const FileIdentity old = identityOf(replacement.asOld);
    const FileIdentity written = identityOf(replacement.asNow);
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(replacement.checksum));
    unwritten_ += "file\t" + name + "\t" + keptName(kept) + "\t" + escaped(replacement.path) +
                  "\t" + std::to_string(old.device) + "\t" + std::to_string(old.inode) + "\t" +
                  std::to_string(replacement.asOld.st_size) + "\t" +
                  std::to_string(written.device) + "\t" + std::to_string(written.inode) + "\t" +
                  std::to_string(replacement.asNow.st_size) + "\t" + checksum + "\t" +
                  escaped(notKept) + "\n";
}

void RunJournal::makeDurable() {
    if (manifest_ < 0)
        return;
    if (!writeAll(manifest_, unwritten_))
        failed_ = true;
    unwritten_.clear();
    // Where the file system's journal keeps data before the names that point to it and only
    // links were made, the batch's own commit holds the journal as well: its data need only
    // be written. Otherwise every copy, the manifest and the folder are synced now.
    if (copies_.empty() && journalledInOrder(manifest_)) {
        ::sync_file_range(manifest_, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
        return;
    }
    for (const int copy : copies_) {
        ::fdatasync(copy);
        ::close(copy);
    }
    copies_.clear();
    ::fdatasync(manifest_);
    ::fsync(folderFd_);
}

void RunJournal::replaced(std::size_t index, bool done) {
    const auto it = numbers_.find(index);
    if (it == numbers_.end())
        return;
    const std::string name = std::to_string(it->second);
    unwritten_ += (done ? "replaced\t" : "failed\t") + name + "\n";
    // A file that stays as it was needs no old version.
    if (!done)
        ::unlinkat(folderFd_, name.c_str(), 0);
    numbers_.erase(it);
}

namespace {

// Reads the manifest in a run's folder, whole, into `bytes`; false when there is none that can
// be read.
bool readManifest(const QString& folder, std::string& bytes) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kManifest));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return true;
}

// Takes a line of the manifest's head into `header`; false for any other line.
bool readHeaderLine(const std::vector<std::string_view>& f, JournalHeader& header) {
    if (f.size() != 2)
        return false;
    if (f[0] == "started")
        header.started = QDateTime::fromString(
            QString::fromUtf8(f[1].data(), qsizetype(f[1].size())), Qt::ISODateWithMs);
    else if (f[0] == "mode")
        header.mode = static_cast<ReplaceMode>(number<int>(f[1]));
    else if (f[0] == "case")
        header.caseRule = static_cast<CaseRule>(number<int>(f[1]));
    else if (f[0] == "search")
        header.search = QString::fromStdString(unescaped(f[1]));
    else if (f[0] == "replacement")
        header.replacement = QString::fromStdString(unescaped(f[1]));
    else
        return false;
    return true;
}

// The next line from `at` on, without its line break; `at` moves past it.
std::string_view nextLine(std::string_view bytes, std::size_t& at) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    return line;
}

// The manifest's first line and its head, up to the first file; false when it is no journal's.
bool readHead(std::string_view bytes, std::size_t& at, JournalHeader& header) {
    at = 0;
    if (nextLine(bytes, at) != kFirstLine)
        return false;
    while (at < bytes.size() && !bytes.substr(at).starts_with("file\t"))
        readHeaderLine(fields(nextLine(bytes, at)), header);
    return header.started.isValid();
}

// The field at `index` (from 0) of a line; empty when the line has fewer.
std::string_view fieldAt(std::string_view line, int index) {
    std::size_t at = 0;
    for (; index > 0; --index) {
        at = line.find('\t', at);
        if (at == std::string_view::npos)
            return {};
        ++at;
    }
    return line.substr(at, line.find('\t', at) - at);
}

// What the old versions a journal keeps take on the disk, without building the journal: a run's
// start weighs every journal kept, and a journal may list a hundred thousand files. A linked old
// version counts as a copy does: once its page is replaced, the journal holds the old file's
// last name. `manifest` is the buffer to read it into, kept from journal to journal.
std::optional<std::uint64_t> keptBytesOf(const QString& folder, std::string& manifest) {
    JournalHeader header;
    std::size_t at = 0;
    if (!readManifest(folder, manifest) || !readHead(manifest, at, header))
        return std::nullopt;
    const std::string_view bytes(manifest);
    std::uint64_t kept = 0;
    while (at < bytes.size()) {
        const std::string_view line = nextLine(bytes, at);
        if (!line.starts_with("file\t"))
            continue;
        const std::string_view keptAs = fieldAt(line, 2);
        if (keptAs == "link" || keptAs == "copy")
            kept += number<std::uint64_t>(fieldAt(line, 6));
    }
    return kept;
}

} // namespace

std::optional<Journal> readJournal(const QString& folder) {
    std::string manifest;
    Journal journal;
    journal.folder = folder;
    std::size_t at = 0;
    if (!readManifest(folder, manifest) || !readHead(manifest, at, journal.header))
        return std::nullopt;
    const std::string_view bytes(manifest);
    std::map<int, std::size_t> byNumber;
    while (at < bytes.size()) {
        const std::vector<std::string_view> f = fields(nextLine(bytes, at));
        if (readHeaderLine(f, journal.header)) {
            continue;
        } else if (f.size() == 12 && f[0] == "file") {
            JournalFile entry;
            entry.number = number<int>(f[1]);
            entry.kept = f[2] == "link"   ? KeptAs::Link
                         : f[2] == "copy" ? KeptAs::Copy
                                          : KeptAs::Nothing;
            entry.path = unescaped(f[3]);
            entry.old = {number<std::uint64_t>(f[4]), number<std::uint64_t>(f[5])};
            entry.oldSize = number<std::uint64_t>(f[6]);
            entry.written = {number<std::uint64_t>(f[7]), number<std::uint64_t>(f[8])};
            entry.writtenSize = number<std::uint64_t>(f[9]);
            entry.checksum = number<std::uint64_t>(f[10], 16);
            entry.notKept = unescaped(f[11]);
            byNumber[entry.number] = journal.files.size();
            journal.files.push_back(std::move(entry));
        } else if (f.size() == 2 && (f[0] == "replaced" || f[0] == "failed")) {
            const auto it = byNumber.find(number<int>(f[1]));
            if (it != byNumber.end())
                journal.files[it->second].outcome = f[0] == "replaced"
                                                        ? JournalFile::Outcome::Replaced
                                                        : JournalFile::Outcome::Failed;
        }
    }
    return journal;
}

QStringList JournalStore::runFolders() const {
    QStringList names = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList folders;
    for (const QString& name : names) {
        if (isRunFolder(name))
            folders << root_ + QLatin1Char('/') + name;
    }
    return folders;
}

bool JournalStore::hasJournal() const {
    return !runFolders().isEmpty();
}

std::optional<Journal> JournalStore::newest() const {
    const QStringList folders = runFolders();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (std::optional<Journal> journal = readJournal(*it))
            return journal;
    }
    return std::nullopt;
}

void JournalStore::prune(int runs, std::uint64_t keptBytes) const {
    QStringList folders = runFolders();
    std::uint64_t held = 0;
    int kept = 0;
    std::string manifest;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const std::optional<std::uint64_t> bytes = keptBytesOf(*it, manifest);
        held += bytes.value_or(0);
        if (kept < runs && held <= keptBytes && bytes)
            ++kept;
        else
            QDir(*it).removeRecursively();
    }
}

void JournalStore::remove(const Journal& journal) const {
    QDir(journal.folder).removeRecursively();
}

std::optional<std::uint64_t> checksumOf(int fd) {
    ContentHash hash;
    char buffer[256 * 1024];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return hash.value();
        hash.add(std::string_view(buffer, static_cast<std::size_t>(got)));
        at += got;
    }
}

} // namespace korvalin
