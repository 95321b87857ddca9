/*
 * Finds the files a fill left out of the list and says why. The constructor copies each row's
 * text, identity and checked state. walk first reports the unchecked rows, then takes each dropped
 * path. A dropped folder goes through FolderScan's census, and a dropped file is classed directly.
 * Every entry that is met goes through one classifier. walk returns false as soon as `found` or
 * `goOn` returns false.
 */
#include "UnlistedScan.h"

#include "DropIntake.h"
#include "FileListModel.h"
#include "FolderScan.h"
#include "LongPaths.h"
#include "engine/Utf8.h"

#include <QFile>

#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

namespace korvalin {

namespace {

struct IdentityHash {
    size_t operator()(const FileIdentity& id) const {
        return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

// The extension a group of files is named by: from the name's last dot, lower case.
QString extensionOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A name with no dot, or one like ".profile" whose only dot leads it, has no extension.
    // "Page.HTML" gives ".html", dot included.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    const std::string_view extension = name.substr(dot);
    return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())).toLower();
}

QString shown(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

} // namespace

UnlistedScan::UnlistedScan(const FileListModel& list, const ExtensionFilter& filter)
    : dropped_(list.droppedPaths()), filter_(filter) {
    entries_.reserve(static_cast<size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        entries_.push_back({list.text(row), list.identity(row), list.isChecked(row)});
}

bool UnlistedScan::walk(const std::function<bool(const UnlistedFile&)>& found,
                        const std::function<bool()>& goOn) {
    // The rows are kept as file-system bytes, so that they can be compared with the paths the
    // census builds.
    std::unordered_set<std::string> listed;
    std::unordered_set<FileIdentity, IdentityHash> identities;
    listed.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        listed.insert(QFile::encodeName(entry.path).toStdString());
        // Unknown identities are left out, so that they cannot match one another.
        if (entry.identity.known())
            identities.insert(entry.identity);
        if (!entry.checked &&
            !found({ListedFile(entry.path, entry.identity), UnlistedReason::Unchecked, {}}))
            return false;
    }

    // A file met twice (dropped, and in a dropped folder) is told of once.
    std::unordered_set<std::string> told;
    std::string path;
    // Returns what `found` returns. A path that is skipped returns true, so the walk goes on.
    const auto meet = [&](std::string_view folder, std::string_view name, FolderScan::Met met) {
        path.assign(folder).append(name);
        if (listed.count(path) > 0)
            return true;
        UnlistedFile file;
        switch (met) {
        case FolderScan::Met::NotRegular:
            file.reason = UnlistedReason::NotRegular;
            break;
        case FolderScan::Met::HiddenFile:
            file.reason = UnlistedReason::Hidden;
            break;
        case FolderScan::Met::InvalidName:
            file.reason = UnlistedReason::InvalidName;
            break;
        // A file is classed by the first check it fails: below a VTI folder, then by extension. A
        // file that passes both is listed elsewhere or new since the fill.
        case FolderScan::Met::File: {
            // In the order in which the fill asks.
            const QString text = shown(path);
            if (DropIntake::belowVtiFolder(text)) {
                file.reason = UnlistedReason::VtiFolder;
            } else if (!filter_.MatchesExtensionList(text)) {
                file.reason = UnlistedReason::Extension;
                file.extension = extensionOf(name);
            } else {
                struct stat info;
                // When stat fails, the file still counts as new since the fill.
                if (statLongPath(path, info) && identities.count(identityOf(info)) > 0)
                    return true; // listed under another path that leads to it
                file.reason = UnlistedReason::NewSinceFill;
            }
            break;
        }
        }
        // The check for a path already told comes after classing, so a file met a second time is
        // dropped whatever its reason.
        if (!told.insert(path).second)
            return true;
        file.file.path = shown(path);
        file.file.nativePath = path;
        return found(file);
    };

    // goOn is asked after each folder listing. Returning false stops the walk, and walk then
    // returns false.
    FolderScan scan([&goOn] { return goOn(); });
    bool first = true;
    for (const std::string& dropped : dropped_) {
        struct stat info;
        if (!statLongPath(dropped, info))
            continue; // gone since the drop
        if (S_ISDIR(info.st_mode)) {
            // The dropped folders as one tree: each real folder is walked once.
            if (!scan.CensusFolder(dropped, first, meet))
                return false;
            first = false;
            continue;
        }
        const size_t slash = dropped.rfind('/');
        const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        // The UTF-8 check covers the whole dropped path. A dropped file is never classed
        // HiddenFile.
        const FolderScan::Met met = !S_ISREG(info.st_mode) ? FolderScan::Met::NotRegular
                                    : !isUtf8(dropped)     ? FolderScan::Met::InvalidName
                                                           : FolderScan::Met::File;
        if (!meet(std::string_view(dropped).substr(0, nameStart),
                  std::string_view(dropped).substr(nameStart), met))
            return false;
    }
    return true;
}

} // namespace korvalin
