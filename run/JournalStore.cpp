/*
 * Keeps each run's journal in its own folder below the journal folder, and reads, prunes and
 * removes them through file handles: openRoot reaches the journal folder from the data folder's
 * handle, and every run folder and file is then opened relative to it without following a link.
 * Run folder names begin with a fixed-width timestamp, so runNames' sorted order is oldest first,
 * and newRunName keeps each new name after the last. readJournal checks the manifest against its
 * seal before passing only the vouched part to readManifest, then adds the undone numbers; newest,
 * prune and remove build on these helpers.
 */
#include "JournalStore.h"

#include "JournalFormat.h"
#include "disk/ContentHash.h"
#include "disk/FolderListing.h"
#include "disk/PrivateFolders.h"
#include "disk/ReadWrite.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

namespace {

// O_NOFOLLOW makes the open fail when the last component is a symbolic link, and O_DIRECTORY when
// it is not a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Checks only the length, the dashes at 8 and 15 and a leading digit, so "." and ".." never pass;
// a plain file with such a name does, and openRunFolder then fails on it.
bool isRunFolder(std::string_view name) {
    // yyyyMMdd-HHmmss-zzz-pid
    return name.size() > 20 && name[8] == '-' && name[15] == '-' && name[0] >= '0' &&
           name[0] <= '9';
}

// The whole of the regular file `name` in `folder`, never through a link; false when there is
// none that can be read.
bool readRegular(int folder, std::string_view name, std::string& bytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then rejects as not regular.
    const UniqueFd fd(::openat(folder, std::string(name).c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Sized from fstat, then cut to what readFully returned, in case the file got shorter in
    // between.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = readFully(fd.get(), bytes.data(), bytes.size(), 0);
    if (got < 0)
        return false;
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

UniqueFd openRunFolder(int root, const std::string& name) {
    return UniqueFd(::openat(root, name.c_str(), kFolderFlags));
}

// Removes a run's folder and what lies in it, never following a link: a link in its place, or in
// it, goes as a link.
void removeRunFolder(int root, const std::string& name) {
    // Entries are unlinked with no flags, which removes files and links but not folders; the run's
    // folder itself is removed only once it is empty.
    if (UniqueFd run = openRunFolder(root, name); run.valid()) {
        // The listing gets a duplicate of the handle, so `run` stays open for the unlinkat calls.
        if (const FolderListing dir = openListing(UniqueFd(::fcntl(run.get(), F_DUPFD_CLOEXEC, 0)))) {
            while (const dirent* entry = ::readdir(dir.get())) {
                const std::string_view entryName(entry->d_name);
                if (entryName != "." && entryName != "..")
                    ::unlinkat(run.get(), entry->d_name, 0);
            }
        }
    }
    ::unlinkat(root, name.c_str(), AT_REMOVEDIR);
}

// The start of a run as its folder's name tells it, for a journal whose head cannot be read.
QDateTime startOfName(const std::string& name) {
    // The first 19 characters are the "yyyyMMdd-HHmmss-zzz" part; a name that does not parse gives
    // an invalid QDateTime.
    return QDateTime::fromString(QString::fromStdString(name.substr(0, 19)),
                                 QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

} // namespace

QString defaultJournalFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Korvalin/Journal");
}

bool isLeft(const Journal& journal, const JournalFile& file) {
    // An Open file counts as left, since its swap may have happened.
    return file.outcome != JournalFile::Outcome::Failed && !journal.undone.contains(file.number);
}

int filesToTakeBack(const Journal& journal) {
    // Entries marked otherName are skipped, because they went with the earlier entry of the same
    // file.
    return static_cast<int>(std::ranges::count_if(journal.files, [&](const JournalFile& file) {
        return isLeft(journal, file) && !file.otherName;
    }));
}

QString JournalStore::dataFolder() const {
    // The part before root_'s last slash: "/a/b/Journal" gives "/a/b"; a slash at the start only,
    // or none, gives "/".
    const qsizetype slash = root_.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : root_.left(slash);
}

UniqueFd JournalStore::openRoot(bool create) const {
    const QByteArray data = QFile::encodeName(dataFolder());
    if (create)
        makePrivateFolders(data.toStdString());
    // The data folder is opened by its path; only the journal folder below it is opened with
    // kFolderFlags.
    const UniqueFd dataFd(::open(data.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFd.valid())
        return UniqueFd();
    const QByteArray name = QFile::encodeName(root_.mid(root_.lastIndexOf(QLatin1Char('/')) + 1));
    UniqueFd root(::openat(dataFd.get(), name.constData(), kFolderFlags));
    // Made only when missing; EEXIST covers another process making it in between, and either way
    // it is opened again.
    if (!root.valid() && errno == ENOENT && create &&
        (::mkdirat(dataFd.get(), name.constData(), 0700) == 0 || errno == EEXIST))
        root.reset(::openat(dataFd.get(), name.constData(), kFolderFlags));
    return root;
}

std::vector<std::string> JournalStore::runNames(int root) const {
    std::vector<std::string> names;
    const FolderListing dir = openListing(UniqueFd(::fcntl(root, F_DUPFD_CLOEXEC, 0)));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isRunFolder(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    // With a fixed-width timestamp first, text order is time order; the process id after it
    // separates equal times.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Journal> readJournal(int root, const std::string& name, const QString& rootPath) {
    const UniqueFd run = openRunFolder(root, name);
    std::string manifest;
    if (!run.valid() || !readRegular(run.get(), journal::kManifest, manifest))
        return std::nullopt;
    Journal journal;
    journal.folder = rootPath + QLatin1Char('/') + QString::fromStdString(name);
    journal.name = name;
    const bool earlier = journal::isEarlierVersion(manifest);
    std::string_view sealed = manifest;
    if (!earlier) {
        std::string sealBytes;
        if (!readRegular(run.get(), journal::kSeal, sealBytes))
            return std::nullopt; // no batch was ever durable: nothing was replaced
        const std::optional<journal::Seal> seal = journal::readSeal(sealBytes);
        ContentHash hash;
        // Hashes only when the sealed length fits the manifest; the following check catches the
        // rest.
        if (seal && seal->length <= manifest.size())
            hash.add(std::string_view(manifest).substr(0, seal->length));
        // An unreadable seal, a seal longer than the manifest, or a checksum mismatch each give a
        // damaged journal with no files, its start taken from the folder name.
        if (!seal || seal->length > manifest.size() || hash.value() != seal->checksum) {
            journal.header.started = startOfName(name);
            journal.damage = !seal ? QStringLiteral("sein Siegel ist unlesbar")
                             : seal->length > manifest.size()
                                 ? QStringLiteral("sein Protokoll der Dateien ist unvollständig")
                                 : QStringLiteral("sein Protokoll der Dateien stimmt nicht mit "
                                                  "seinem Siegel überein");
            return journal;
        }
        // Bytes past the sealed length belong to a batch not yet vouched for and are not read.
        sealed = sealed.substr(0, seal->length);
    }
    QString damage;
    if (!journal::readManifest(sealed, earlier, journal, damage)) {
        // An empty `damage` means the manifest is no journal's at all.
        if (damage.isEmpty())
            return std::nullopt;
        // A damaged journal keeps no file lines, so nothing of it is taken back in part; head
        // lines read before the damage stay.
        journal.files.clear();
        if (!journal.header.started.isValid())
            journal.header.started = startOfName(name);
        journal.damage = damage;
        return journal;
    }
    std::string undone;
    // Without an undone file the set stays empty.
    if (readRegular(run.get(), journal::kUndone, undone))
        journal.undone = journal::readUndone(name, undone);
    return journal;
}

std::string JournalStore::newRunName(int root, const QDateTime& started) const {
    // If the last folder's time is at or after `started`, the new name takes that time plus 1 ms,
    // so it sorts last even when the clock went back.
    QDateTime at = started;
    const std::vector<std::string> names = runNames(root);
    if (!names.empty()) {
        const QDateTime last = startOfName(names.back());
        if (last.isValid() && at <= last)
            at = last.addMSecs(1);
    }
    return at.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")).toStdString() + "-" +
           std::to_string(::getpid());
}

bool JournalStore::hasJournal() const {
    const UniqueFd root = openRoot(false);
    return root.valid() && !runNames(root.get()).empty();
}

std::optional<Journal> JournalStore::newest() const {
    const UniqueFd root = openRoot(false);
    if (!root.valid())
        return std::nullopt;
    const std::vector<std::string> names = runNames(root.get());
    // Newest first; sound journals with nothing left are passed over, while a damaged one is
    // returned whatever its files say.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::optional<Journal> journal = readJournal(root.get(), *it, root_);
        if (journal && (!journal->damage.isEmpty() ||
                        std::ranges::any_of(journal->files, [&](const JournalFile& file) {
                            return isLeft(*journal, file);
                        })))
            return journal;
    }
    return std::nullopt;
}

void JournalStore::prune(int runs, std::uint64_t keptBytes) const {
    const UniqueFd root = openRoot(false);
    if (!root.valid())
        return;
    const std::vector<std::string> names = runNames(root.get());
    std::uint64_t held = 0;
    int kept = 0;
    std::string manifest, seal;
    // Newest first, so once a limit is reached the older journals are the ones removed. `held`
    // includes the current run before the check, and never shrinks, so every run older than the
    // first one over `keptBytes` goes too.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const UniqueFd run = openRunFolder(root.get(), *it);
        if (!run.valid())
            continue; // a link or a file that looks like a run's folder: not ours to touch
        // A run that never made a batch durable replaced nothing: its journal goes.
        const bool replacedAny =
            readRegular(run.get(), journal::kManifest, manifest) &&
            (journal::isEarlierVersion(manifest) || readRegular(run.get(), journal::kSeal, seal));
        if (replacedAny) {
            held += journal::keptBytes(manifest);
            if (kept < runs && held <= keptBytes) {
                ++kept;
                continue;
            }
        }
        removeRunFolder(root.get(), *it);
    }
}

void JournalStore::remove(const Journal& journal) const {
    if (const UniqueFd root = openRoot(false); root.valid())
        removeRunFolder(root.get(), journal.name);
}

void JournalStore::recordUndone(const Journal& journal, const std::vector<int>& numbers) const {
    if (numbers.empty())
        return;
    const UniqueFd root = openRoot(false);
    const UniqueFd run = root.valid() ? openRunFolder(root.get(), journal.name) : UniqueFd();
    if (!run.valid())
        return;
    // O_APPEND adds the new lines after those of earlier undos; the file is made with 0600 when
    // missing.
    const UniqueFd undone(
        ::openat(run.get(), std::string(journal::kUndone).c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!undone.valid())
        return;
    std::string lines;
    for (const int number : numbers)
        lines += journal::undoneLine(journal.name, number);
    // Lost, it costs only that the next undo counts these files as given back once more.
    (void)writeAll(undone.get(), lines);
}

} // namespace korvalin
