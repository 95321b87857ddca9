/*
 * Serves one file's occurrences to a list view, one row each, and paints the rows as rich text.
 * data() builds each row's texts from a context that is read through file_ when the row is first
 * asked for, then kept in a bounded cache. Check boxes exist only while show() was given a
 * PreviewChoice: data() and setData() read and write its ticks under the stored file index, and
 * setData() emits ticked so the owner can update its sums. RichTextDelegate draws the kHtmlRole
 * text where the style would put plain text.
 */
#include "OccurrenceModel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace korvalin {

namespace {

// Rows whose context is kept once read: a few screens' worth.
constexpr int kKeptContexts = 2000;

} // namespace

// The cache's cost limit: each context is inserted at the default cost of one, so at most 2000 are
// held.
OccurrenceModel::OccurrenceModel(QObject* parent)
    : QAbstractListModel(parent), contexts_(kKeptContexts) {}

void OccurrenceModel::show(const ListedFile& file, FileDetail detail, previewtext::Marks marks,
                           PreviewChoice* choice, PreviewChoice::FileIndex index) {
    beginResetModel();
    // Moved before file_.open below, which takes the encoding from detail_ because the `detail`
    // parameter has been moved from.
    detail_ = std::move(detail);
    marks_ = std::move(marks);
    choice_ = choice;
    index_ = index;
    contexts_.clear();
    // A file that went meanwhile shows its rows without context.
    file_.open(file, detail_.encoding);
    endResetModel();
}

void OccurrenceModel::clear() {
    beginResetModel();
    detail_ = FileDetail{};
    choice_ = nullptr;
    contexts_.clear();
    file_ = OccurrenceContext{};
    endResetModel();
}

void OccurrenceModel::ticksChanged() {
    // With no rows, index(rowCount() - 1) would be index(-1). Without a choice there are no boxes
    // to refresh.
    if (choice_ && !detail_.occurrences.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

std::optional<PreviewChoice::FileIndex> OccurrenceModel::fileIndex() const {
    return choice_ ? std::optional(index_) : std::nullopt;
}

int OccurrenceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(detail_.occurrences.size());
}

const OccurrenceInContext& OccurrenceModel::context(int row) const {
    if (OccurrenceInContext* kept = contexts_.object(row))
        return *kept;
    // On a miss, the row's surrounding text is read from the file. The cache owns the new object
    // and may delete the least recently used ones.
    auto* read = new OccurrenceInContext(file_.at(detail_.occurrences[std::size_t(row)]));
    contexts_.insert(row, read);
    return *read;
}

QVariant OccurrenceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListedOccurrence& at = detail_.occurrences[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return previewtext::occurrenceText(at, context(index.row()), marks_);
    case kHtmlRole:
        return previewtext::occurrenceHtml(at, context(index.row()), marks_);
    case Qt::AccessibleTextRole:
        return previewtext::occurrenceSpoken(at, context(index.row()), marks_);
    case Qt::AccessibleDescriptionRole:
        return previewtext::occurrenceChange(context(index.row()), marks_);
    case Qt::CheckStateRole:
        if (!choice_)
            return {};
        return choice_->ticked(index_, std::size_t(index.row())) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool OccurrenceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!choice_ || role != Qt::CheckStateRole || !index.isValid())
        return false;
    choice_->tick(index_, std::size_t(index.row()),
                  value.value<Qt::CheckState>() == Qt::Checked);
    // This repaints the row's box. ticked lets the dialog update the file's row and the totals.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticked(index_);
    return true;
}

Qt::ItemFlags OccurrenceModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (choice_)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void RichTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString html = index.data(OccurrenceModel::kHtmlRole).toString();
    // The text is cleared so the style draws the background, selection, check box and focus
    // without the plain text, which the HTML below replaces.
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(item.font);
    document.setHtml(html);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = item.palette;
    if (item.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text, item.palette.color(QPalette::HighlightedText));
    painter->save();
    // Centres the document vertically: a 20-pixel text rectangle and a 16-pixel document give an
    // offset of 2.
    painter->translate(text.left(),
                       text.top() + (text.height() - document.size().height()) / 2);
    // The painter is already translated, so the clip is the text rectangle moved to the origin.
    // save and restore keep both from reaching the next row.
    painter->setClipRect(text.translated(-text.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

} // namespace korvalin
