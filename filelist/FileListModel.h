#pragma once

#include "run/ListedFile.h"
#include "disk/FileIdentity.h"

#include <QAbstractListModel>
#include <QMultiHash>
#include <QString>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

namespace korvalin {

// What "&Keine Auswahl", "&Alle auswählen" and "Auswahl &umkehren" do to every entry's check.
enum class ListSelection { None = 0, All = 1, Invert = 2 };

// The candidate files: one checkable column of full paths, no two equal. Paths that differ
// only in letter case are two entries, since they name two files. Rows are 0-based here (row
// 0 is the list's first position).
//
// Entries live in an append-only store; the visible order is a deque of store ids, so that
// inserting at the top and re-sorting never move the paths themselves, and the duplicate
// test is a hash lookup on the path.
//
// A view re-lays out all its rows after every insertion it is told of, which would make a
// drop of many files quadratic. So entries inserted at the top are announced to views in
// batches, at most every kPublishInterval, and at once before any other change. The
// program's own operations always see every entry; only rowCount() and the model indexes
// that views use leave out the entries not yet announced.
class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FileListModel(QObject* parent = nullptr);

    // The operations the program needs.
    int count() const { return static_cast<int>(order_.size()); }
    const QString& text(int row) const { return store_[order_[row]].text; }
    bool isChecked(int row) const { return store_[order_[row]].checked; }
    // The file the entry's path led to when it was listed.
    const FileIdentity& identity(int row) const { return store_[order_[row]].identity; }
    // Every entry top to bottom, as a run or a preview takes it; a default one for an entry that
    // is not checked.
    std::vector<ListedFile> checkedPaths() const;
    void setChecked(int row, bool checked);
    // Empties the list, and forgets the dropped paths.
    void clear();
    // Whether an entry's path equals this one exactly.
    bool containsPath(const QString& path) const;
    // Adds a checked entry at the top, or at its place in the order while sorting is on.
    void insertCheckedAtTop(const QString& path, const FileIdentity& identity = {});
    // The duplicate test and the insertion in one step, hashing the path once; false when an
    // entry with this path is already there.
    bool insertUnlessPresent(const QString& path, const FileIdentity& identity = {});

    // The paths dropped onto the list since it was last emptied, files and folders, each once and
    // as the file system holds it: where a preview looks for what the list does not hold.
    const std::vector<std::string>& droppedPaths() const { return droppedPaths_; }
    void addDroppedPath(std::string path);

    // Unchecks, checks or inverts every entry; a value outside the enum changes nothing.
    void selectAll(ListSelection selection);

    // Announces the entries inserted since the last announcement to the views now.
    void publishPending();
    // The row that a view shows for a list row; -1 while the entry is not yet announced.
    int viewRow(int row) const { return row < unpublished_ ? -1 : row - unpublished_; }
    // The list row of a view's model index.
    int listRow(const QModelIndex& index) const { return index.row() + unpublished_; }
    static constexpr int kPublishInterval = 100; // milliseconds

    // Sort state; sorting compares paths alphabetically without regard to letter case, and
    // paths equal that way by their characters.
    bool sorted() const { return sorted_; }
    int sortKey() const { return sortKey_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setSorted(bool on);
    void setSortKey(int key);
    void setSortOrder(Qt::SortOrder order);

    // Qt model interface.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // Sorted, the sort key or the sort order changed.
    void sortStateChanged();

private:
    struct Entry {
        QString text;
        size_t hash;
        FileIdentity identity;
        bool checked;
    };

    static size_t pathHash(const QString& path);
    bool contains(const QString& path, size_t hash) const;
    void insert(const QString& path, size_t hash, const FileIdentity& identity);
    static std::string sortKey(const QString& path);
    bool validIndex(const QModelIndex& index) const;
    bool lessInOrder(quint32 a, quint32 b) const;
    bool isBefore(const std::string& keyA, const std::string& keyB, quint32 a, quint32 b) const;
    void resort();
    template <class T> void changeSortState(T& field, T value);

    std::vector<Entry> store_;
    std::vector<std::string> droppedPaths_;
    std::deque<quint32> order_;
    QMultiHash<size_t, quint32> byHash_;
    int unpublished_ = 0; // entries at the top that views do not know of yet
    QTimer* publishTimer_;
    bool sorted_ = false;
    int sortKey_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace korvalin
