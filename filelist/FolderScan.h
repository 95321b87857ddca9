#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace korvalin {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF). A file name that is not cannot be shown or opened by its text.
bool isValidUtf8(QByteArrayView bytes);

// The full paths of the files found by a walk, in the order found. Kept as UTF-8 bytes, each
// folder's path once and the names after it, since most of them are only looked at once.
class FoundFiles {
public:
    qsizetype count() const { return static_cast<qsizetype>(files_.size()); }
    // The path at a 0-based position.
    QString at(qsizetype index) const;
    QByteArray bytesAt(qsizetype index) const;
    void clear();
    // The files appended from now on lie in the folder with this path (ending in "/").
    void startFolder(std::string_view prefix);
    void append(std::string_view name);

private:
    struct File {
        size_t folder;  // index into folderEnds_
        size_t nameEnd; // end of the name in names_; it begins where the one before ends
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
// Names beginning with "." or holding "?" are skipped, so are names that are not valid UTF-8
// and entries whose attributes cannot be read. Only regular files are collected (devices,
// FIFOs and sockets are not); a symbolic link counts as what it points to, and a link to a
// folder is walked. Each real folder is walked once (device and inode), so a link back to a
// parent cannot make the walk endless.
class FolderScan {
public:
    // Called after each folder listing; returning false stops the walk at once.
    using AfterListing = std::function<bool()>;
    explicit FolderScan(AfterListing afterListing) : afterListing_(std::move(afterListing)) {}

    // Walks the folder; reset empties the found files and forgets the visited folders first.
    // False when afterListing stopped it.
    bool ScanFolder(const QString& folder, bool reset);

    const FoundFiles& foundFiles() const { return found_; }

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

    bool listFolder(const std::string& folder, std::vector<std::string>& pendingFolders);

    AfterListing afterListing_;
    FoundFiles found_;
    std::unordered_set<FolderId, FolderIdHash> visited_;
};

} // namespace korvalin
