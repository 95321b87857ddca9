#pragma once

#include "disk/FileIdentity.h"
#include "disk/UniqueFd.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvalin {

// The full paths of the files found by a walk, in the order found. Kept as UTF-8 bytes, each
// folder's path once and the names after it, since most of them are only looked at once.
class FoundFiles {
public:
    qsizetype count() const { return static_cast<qsizetype>(files_.size()); }
    // The path at a 0-based position.
    QString at(qsizetype index) const;
    // The file the path led to when the walk found it; unknown where the walk did not look.
    const FileIdentity& identity(qsizetype index) const { return files_[index].identity; }
    void clear();
    // The files appended from now on lie in the folder with this path (ending in "/").
    void startFolder(std::string_view prefix);
    void append(std::string_view name, const FileIdentity& identity = {});

private:
    struct File {
        size_t folder;  // index into folderEnds_
        size_t nameEnd; // end of the name in names_; it begins where the one before ends
        FileIdentity identity;
    };
    std::string_view folderOf(const File& file) const;
    std::string_view nameOf(qsizetype index) const;

    std::string folders_;
    std::vector<size_t> folderEnds_;
    std::string names_;
    std::vector<File> files_;
    mutable std::string scratch_;
};

// The recursive walk of a dropped folder.
//
// A folder's listing is complete before any of its subfolders is entered; subfolders are
// entered last-listed first, each subtree whole, so the found files come in the order
// "the folder's own files, then the subtrees of its subfolders from the last to the first".
// Names beginning with "." are skipped, so are names that are not valid UTF-8 and entries
// whose attributes cannot be read. Only regular files are collected (devices, FIFOs and
// sockets are not); a symbolic link counts as what it points to, and a link to a folder is
// walked. Each real folder is walked once (device and inode), so a link back to a parent
// cannot make the walk endless.
//
// Every folder is opened relative to its parent's handle, so paths beyond the system's path
// limit are walked as well.
class FolderScan {
public:
    // Called after each folder listing; returning false stops the walk at once.
    using AfterListing = std::function<bool()>;
    // Whether the walk records the identity of a found file with this name (UTF-8), where the
    // listing does not give it: a look at a file costs a system call, so only the names that may
    // become entries should get one.
    using WantsIdentity = std::function<bool(std::string_view name)>;

    // What a census of a folder meets besides the folders it enters.
    enum class Met {
        File,        // a regular file with an ordinary name
        HiddenFile,  // a regular file whose name begins with "."
        InvalidName, // a regular file whose name, or a folder's on its way, is not valid UTF-8
        NotRegular,  // a device, FIFO or socket (or a link to one)
    };
    // Told of each such entry: its folder's path (ending in "/") and its name, the file system's
    // bytes. Returning false stops the walk.
    using Census = std::function<bool(std::string_view folder, std::string_view name, Met met)>;

    explicit FolderScan(AfterListing afterListing, WantsIdentity wantsIdentity = {})
        : afterListing_(std::move(afterListing)), wantsIdentity_(std::move(wantsIdentity)) {}
    FolderScan(const FolderScan&) = delete;
    FolderScan& operator=(const FolderScan&) = delete;

    // Walks the folder; reset empties the found files and forgets the visited folders first.
    // False when afterListing stopped it.
    bool ScanFolder(const QString& folder, bool reset);

    const FoundFiles& foundFiles() const { return found_; }

    // Walks the folder (the file system's bytes) as ScanFolder does, but collects nothing: every
    // entry goes to `census` instead, the ones the fill leaves out included. Folders whose names
    // are not UTF-8 are entered too; folders with hidden names are not (they hold a version
    // control's copies, not the site). Reset forgets the visited folders first, so that several
    // dropped folders are walked as one tree. False when afterListing or the census stopped it.
    bool CensusFolder(std::string_view folder, bool reset, const Census& census);

    // The most folder handles the walk holds at once; deeper folders are opened again from
    // their nearest open ancestor when the walk comes back to them.
    static constexpr size_t kOpenFolderLimit = 64;

private:
    struct FolderId {
        unsigned long long device;
        unsigned long long inode;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& id) const {
            return std::hash<unsigned long long>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    static constexpr size_t kNoParent = static_cast<size_t>(-1);
    // A folder found in a listing and not yet entered.
    struct Pending {
        std::string path;   // without a trailing "/", except for the root folder "/"
        size_t nameStart;   // where its name begins in path
        size_t parentDepth; // its parent's place in branch_; kNoParent for the dropped folder
        bool invalidName;   // its path holds a name that is not UTF-8 (a census enters it)
    };
    // A folder on the way from the dropped folder to the one being walked, with subfolders
    // still to enter.
    struct Branch {
        std::string name;
        UniqueFd fd; // none while closed to stay within kOpenFolderLimit
    };

    bool walk(std::string root, bool invalidName);
    UniqueFd openPending(const Pending& folder);
    bool listFolder(UniqueFd fd, Pending folder, std::vector<Pending>& pendingFolders);
    int branchFd(size_t depth);
    void keepOpen(size_t depth, UniqueFd fd);
    void closeBranch(size_t keep = 0);

    AfterListing afterListing_;
    WantsIdentity wantsIdentity_;
    FoundFiles found_;
    std::unordered_set<FolderId, FolderIdHash> visited_;
    // By device: whether its listings give the inode numbers a look at the file gives.
    std::unordered_map<dev_t, bool> trueInodes_;
    std::vector<Branch> branch_;
    size_t openCount_ = 0;
    const Census* census_ = nullptr; // while a census walks
    bool censusStopped_ = false;
};

} // namespace korvalin
