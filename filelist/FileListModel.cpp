/*
 * Holds the candidate-file list as an append-only entry store, a deque of store ids giving the
 * visible order, and a hash multimap from path hash to id for duplicate tests. Insertions at the
 * top are counted in unpublished_ and announced to views in one batch by publishPending, either
 * when the single-shot timer fires or before any other change. Sorting by folded path reorders
 * only the id deque, and it moves the views' persistent indexes along. Rows given to views are
 * offset by the unannounced count.
 */
#include "FileListModel.h"

#include <algorithm>

namespace korvalin {

FileListModel::FileListModel(QObject* parent)
    : QAbstractListModel(parent), publishTimer_(new QTimer(this)) {
    // Single-shot: the first pending insertion starts it, and later ones do not restart it, so a
    // batch is announced at most kPublishInterval after its first entry.
    publishTimer_->setSingleShot(true);
    publishTimer_->setInterval(kPublishInterval);
    connect(publishTimer_, &QTimer::timeout, this, &FileListModel::publishPending);
}

void FileListModel::publishPending() {
    publishTimer_->stop();
    if (unpublished_ == 0)
        return;
    // Unannounced entries are the top rows, so with 3 pending and 10 shown, view rows 0 to 2 are
    // inserted and the view then shows 13.
    beginInsertRows(QModelIndex(), 0, unpublished_ - 1);
    unpublished_ = 0;
    endInsertRows();
}

bool FileListModel::validIndex(const QModelIndex& index) const {
    // Comparing with rowCount(), which leaves out unannounced entries, keeps indexes in view rows;
    // listRow converts them.
    return index.isValid() && index.model() == this && index.column() == 0 &&
           index.row() < rowCount();
}

size_t FileListModel::pathHash(const QString& path) {
    // Equal paths hash alike; contains compares the texts, so a collision costs only a comparison.
    return qHash(path);
}

// The folded path in UTF-8: its bytes compare in code point order, and it takes half the
// memory of a folded QString for the mostly ASCII paths of web sites. (A QByteArray from
// toUtf8() would keep room for three bytes per character.)
std::string FileListModel::sortKey(const QString& path) {
    return path.toCaseFolded().toStdString();
}

std::vector<ListedFile> FileListModel::checkedPaths() const {
    std::vector<ListedFile> entries;
    entries.reserve(order_.size());
    for (const quint32 id : order_) {
        const Entry& entry = store_[id];
        if (entry.checked)
            entries.emplace_back(entry.text, entry.identity);
        else
            entries.emplace_back();
    }
    return entries;
}

void FileListModel::setChecked(int row, bool checked) {
    Entry& entry = store_[order_[row]];
    if (entry.checked == checked)
        return;
    entry.checked = checked;
    // An unannounced entry needs no signal, since the view reads its state when the entry is
    // announced.
    if (viewRow(row) >= 0) {
        const QModelIndex at = index(viewRow(row));
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
}

void FileListModel::clear() {
    beginResetModel();
    publishTimer_->stop();
    unpublished_ = 0;
    store_.clear();
    store_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
    byHash_.clear();
    droppedPaths_.clear();
    endResetModel();
}

void FileListModel::addDroppedPath(std::string path) {
    if (std::find(droppedPaths_.begin(), droppedPaths_.end(), path) == droppedPaths_.end())
        droppedPaths_.push_back(std::move(path));
}

bool FileListModel::containsPath(const QString& path) const {
    return contains(path, pathHash(path));
}

bool FileListModel::contains(const QString& path, size_t hash) const {
    // QMultiHash keeps equal keys adjacent, so the walk stops at the first different key.
    for (auto it = byHash_.constFind(hash); it != byHash_.cend() && it.key() == hash; ++it) {
        if (store_[it.value()].text == path)
            return true;
    }
    return false;
}

void FileListModel::insertCheckedAtTop(const QString& path, const FileIdentity& identity) {
    insert(path, pathHash(path), identity);
}

bool FileListModel::insertUnlessPresent(const QString& path, const FileIdentity& identity) {
    const size_t hash = pathHash(path);
    if (contains(path, hash))
        return false;
    insert(path, hash, identity);
    return true;
}

void FileListModel::insert(const QString& path, size_t hash, const FileIdentity& identity) {
    // The id is the store index; the store only grows until clear(), so ids stay valid.
    const auto id = static_cast<quint32>(store_.size());
    store_.push_back(Entry{path, hash, identity, true});
    byHash_.insert(store_.back().hash, id);

    if (!sorted_ || sortKey_ != 0) {
        order_.push_front(id);
        // The post-increment means only the first pending entry starts the timer.
        if (unpublished_++ == 0)
            publishTimer_->start();
        return;
    }
    // While sorting is on the entry goes to its place in the order, announced at once.
    publishPending();
    // order_ is kept sorted by lessInOrder, and no two entries compare equal, so the place is
    // unique.
    const auto at = std::lower_bound(order_.begin(), order_.end(), id,
                                     [this](quint32 a, quint32 b) { return lessInOrder(a, b); });
    const int row = static_cast<int>(at - order_.begin());
    beginInsertRows(QModelIndex(), row, row);
    order_.insert(at, id);
    endInsertRows();
}

void FileListModel::selectAll(ListSelection selection) {
    if ((selection != ListSelection::None && selection != ListSelection::All &&
         selection != ListSelection::Invert) ||
        order_.empty())
        return;
    // Announcing first makes index(count() - 1) a valid view row.
    publishPending();
    for (Entry& entry : store_)
        entry.checked =
            selection == ListSelection::Invert ? !entry.checked : selection == ListSelection::All;
    emit dataChanged(index(0), index(count() - 1), {Qt::CheckStateRole});
}

void FileListModel::setSorted(bool on) {
    changeSortState(sorted_, on);
}

void FileListModel::setSortKey(int key) {
    changeSortState(sortKey_, key);
}

void FileListModel::setSortOrder(Qt::SortOrder order) {
    changeSortState(sortOrder_, order);
}

template <class T> void FileListModel::changeSortState(T& field, T value) {
    if (field == value)
        return;
    field = value;
    // resort checks the new state itself; turning sorting off leaves the order as it was.
    resort();
    emit sortStateChanged();
}

bool FileListModel::lessInOrder(quint32 a, quint32 b) const {
    // Folds both paths on each call, which suits the few comparisons of a single insertion.
    return isBefore(sortKey(store_[a].text), sortKey(store_[b].text), a, b);
}

bool FileListModel::isBefore(const std::string& keyA, const std::string& keyB, quint32 a,
                             quint32 b) const {
    // Paths that fold alike (index.htm, Index.htm) are told apart by their own characters, so
    // that no two entries compare equal and the order does not depend on the sort's whims.
    int c = keyA.compare(keyB);
    if (c == 0)
        c = QString::compare(store_[a].text, store_[b].text, Qt::CaseSensitive);
    return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
}

void FileListModel::resort() {
    // Only the path column exists; a key for any other column leaves the order as it is.
    if (!sorted_ || sortKey_ != 0 || order_.size() < 2)
        return;
    // With nothing pending, persistent index rows are positions in order_.
    publishPending();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<quint32> ids;
    ids.reserve(persistent.size());
    for (const QModelIndex& index : persistent)
        ids.push_back(order_[index.row()]);

    // Folding each path once and comparing the folded texts exactly is several times faster
    // than folding inside every comparison.
    std::vector<std::string> keys(store_.size());
    for (quint32 id : order_)
        keys[id] = sortKey(store_[id].text);
    std::vector<quint32> sortedIds(order_.begin(), order_.end());
    std::sort(sortedIds.begin(), sortedIds.end(),
              [this, &keys](quint32 a, quint32 b) { return isBefore(keys[a], keys[b], a, b); });
    // Frees the folded keys before the row map is built.
    keys = {};
    std::copy(sortedIds.begin(), sortedIds.end(), order_.begin());

    if (!persistent.isEmpty()) {
        // New row of each id, used to move every persistent index to its entry's new row.
        std::vector<int> rowOfId(store_.size());
        for (size_t row = 0; row < sortedIds.size(); ++row)
            rowOfId[sortedIds[row]] = static_cast<int>(row);
        QModelIndexList moved;
        moved.reserve(persistent.size());
        for (quint32 id : ids)
            moved.push_back(index(rowOfId[id]));
        changePersistentIndexList(persistent, moved);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // Unannounced entries are left out of what views see.
    return parent.isValid() ? 0 : count() - unpublished_;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!validIndex(index))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(listRow(index));
    case Qt::CheckStateRole:
        return isChecked(listRow(index)) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!validIndex(index) || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked, PartiallyChecked included, unchecks the entry.
    setChecked(listRow(index), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!validIndex(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("Dateiname mit Pfad");
    return {};
}

} // namespace korvalin
