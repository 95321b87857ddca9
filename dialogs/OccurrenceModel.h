#pragma once

#include "PreviewText.h"
#include "run/FileDetail.h"
#include "run/PreviewChoice.h"

#include <QAbstractListModel>
#include <QCache>
#include <QStyledItemDelegate>

#include <cstddef>
#include <optional>

namespace korvalin {

// One file's occurrences for the preview's list, one row each: built from the file's detail,
// with the text around each read from the file only when its row is shown, so that a page with
// a million occurrences lists at once. Occurrences a run would replace carry check boxes that
// read and set the preview's choice.
class OccurrenceModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The row as rich text, for the delegate.
    static constexpr int kHtmlRole = Qt::UserRole;

    explicit OccurrenceModel(QObject* parent = nullptr);

    // Shows `detail` of `file`, marked so. With `choice`, the rows can be ticked, as the
    // choice's file `index`.
    void show(const ListedFile& file, FileDetail detail, previewtext::Marks marks,
              PreviewChoice* choice, PreviewChoice::FileIndex index);
    void clear();
    // The choice changed from outside (a file's box, "Alle", "Keine"): the boxes follow.
    void ticksChanged();
    // The file shown, when rows can be ticked.
    std::optional<PreviewChoice::FileIndex> fileIndex() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user ticked or unticked a row.
    void ticked(korvalin::PreviewChoice::FileIndex file);

private:
    const OccurrenceInContext& context(int row) const;

    FileDetail detail_;
    previewtext::Marks marks_;
    PreviewChoice* choice_ = nullptr;
    PreviewChoice::FileIndex index_ = 0;
    OccurrenceContext file_;
    mutable QCache<int, OccurrenceInContext> contexts_;
};

// Paints a row's rich text (OccurrenceModel::kHtmlRole) where the style puts its text, beside
// its check box.
class RichTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace korvalin
