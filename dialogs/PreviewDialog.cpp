#include "PreviewDialog.h"

#include "ButtonAccess.h"
#include "OccurrenceModel.h"
#include "PreviewText.h"
#include "WindowBeside.h"
#include "platform/Platform.h"
#include "resources/Pictures.h"
#include "support/ProgramIdentity.h"
#include "support/Twips.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace korvalin {

using namespace previewtext;

namespace {

// How often the list and the counts follow the work.
constexpr int kPollMilliseconds = 50;
// A row's file: the path to open in the editor (none where the name is no UTF-8), the path as
// the file system holds it, what its detail lists, the note said above it (or instead of it),
// and for a file a run would change its ticks in the choice and whether it is read-only.
constexpr int kPathRole = Qt::UserRole;
constexpr int kNativePathRole = Qt::UserRole + 1;
constexpr int kDetailRole = Qt::UserRole + 2;
constexpr int kNoteRole = Qt::UserRole + 3;
constexpr int kChoiceRole = Qt::UserRole + 4;
constexpr int kReadOnlyRole = Qt::UserRole + 5;
// Width of the column beside the paths, so that a long error never squeezes them.
constexpr double kCountColumnTwips = 3000;

// A row of a file, with what opens it and what its detail lists.
QTreeWidgetItem* fileRow(const ListedFile& file, std::optional<DetailOf> detail,
                         const QString& note) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, file.path);
    item->setToolTip(0, file.path);
    // A name that is no UTF-8 cannot be handed on as text.
    if (QFile::encodeName(file.path).toStdString() == file.nativePath)
        item->setData(0, kPathRole, file.path);
    item->setData(0, kNativePathRole,
                  QByteArray(file.nativePath.data(), qsizetype(file.nativePath.size())));
    if (detail)
        item->setData(0, kDetailRole, static_cast<int>(*detail));
    item->setData(0, kNoteRole, note);
    return item;
}

ListedFile listedFile(const QTreeWidgetItem* item) {
    ListedFile file;
    file.path = item->text(0);
    file.nativePath = item->data(0, kNativePathRole).toByteArray().toStdString();
    return file;
}

std::optional<PreviewChoice::FileIndex> choiceOf(const QTreeWidgetItem* item) {
    const QVariant index = item->data(0, kChoiceRole);
    if (!index.isValid())
        return std::nullopt;
    return static_cast<PreviewChoice::FileIndex>(index.toULongLong());
}

Qt::CheckState checkState(Ticked ticked) {
    return ticked == Ticked::All    ? Qt::Checked
           : ticked == Ticked::None ? Qt::Unchecked
                                    : Qt::PartiallyChecked;
}

// The groups of "Nicht erfasst", in the order shown.
enum GroupRank {
    kReferences,
    kSplitByTags,
    kStrayBytes,
    kExtension,
    kHidden,
    kVtiFolder,
    kInvalidName,
    kUnchecked,
    kNewSinceFill,
    kNotRegular,
};

} // namespace

PreviewDialog::PreviewDialog(Platform& platform, QWidget* beside)
    : QDialog(nullptr, Qt::Window), platform_(platform), beside_(beside) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(ProgramTitle() + QStringLiteral(" - Vorschau"));
    setWindowIcon(programIcon());
    setModal(false);
    setSizeGripEnabled(true);
    const QSizeF dpi = platform_.logicalDpi();
    resize(twipsToPixels(QRectF(0, 0, 12000, 9600), dpi.width(), dpi.height()).size());

    settings_ = new QLabel(this);
    settings_->setObjectName(QStringLiteral("Einstellungen"));
    settings_->setWordWrap(true);
    settings_->setTextFormat(Qt::RichText);

    // What the rule finds beyond what "Er&setzen" finds; off at first, and a change works the
    // preview out anew.
    references_ = new QCheckBox(QStringLiteral("Auch mit &Zeichenreferenzen geschriebene Stellen"),
                                this);
    references_->setObjectName(QStringLiteral("Zeichenreferenzen"));
    whitespace_ = new QCheckBox(QStringLiteral("&Leerraum wie im Browser"), this);
    whitespace_->setObjectName(QStringLiteral("Leerraum"));
    for (QCheckBox* option : {references_, whitespace_}) {
        connect(option, &QCheckBox::toggled, this, [this] {
            markStale(Stale::Changed);
            emit recomputeRequested();
        });
    }
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(references_);
    optionsRow->addWidget(whitespace_);
    optionsRow->addStretch(1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Zusammenfassung"));
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("Einzelheiten"));
    details_->setWordWrap(true);

    staleBar_ = new QWidget(this);
    staleBar_->setObjectName(QStringLiteral("Veraltet"));
    staleText_ = new QLabel(staleBar_);
    staleText_->setObjectName(QStringLiteral("VeraltetText"));
    staleText_->setWordWrap(true);
    auto* recompute = new QPushButton(QStringLiteral("&Neu berechnen"), staleBar_);
    recompute->setObjectName(QStringLiteral("NeuBerechnen"));
    recompute->setAutoDefault(false);
    connect(recompute, &QPushButton::clicked, this, &PreviewDialog::recomputeRequested);
    auto* staleRow = new QHBoxLayout(staleBar_);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->addWidget(staleText_, 1);
    staleRow->addWidget(recompute);
    staleBar_->hide();

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Fortschritt"));
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cancel_->setObjectName(QStringLiteral("Abbrechen"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (task_) {
            task_->cancel(); // it ends after the file it is reading
            cancel_->setEnabled(false);
        }
    });
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(cancel_);

    // The paths take what the column of counts and errors leaves; an error is cut short there
    // and shown whole in its tooltip and below.
    const int countColumn = twipsToPixels(kCountColumnTwips, dpi.width());
    const auto fileTree = [this, countColumn](const char* name, const QString& countCaption) {
        auto* tree = new QTreeWidget(this);
        tree->setObjectName(QString::fromLatin1(name));
        tree->setHeaderLabels({QStringLiteral("Datei"), countCaption});
        tree->setUniformRowHeights(true);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setToolTip(QStringLiteral("Doppelklick = Edit"));
        tree->setTextElideMode(Qt::ElideMiddle);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
        tree->header()->resizeSection(1, countColumn);
        connect(tree, &QTreeWidget::currentItemChanged, this, &PreviewDialog::showDetail);
        connect(tree, &QTreeWidget::itemDoubleClicked, this, &PreviewDialog::openFile);
        return tree;
    };
    files_ = fileTree("Dateien", QStringLiteral("Ersetzungen"));
    files_->setRootIsDecorated(false);
    connect(files_, &QTreeWidget::itemChanged, this, &PreviewDialog::fileBoxClicked);

    // The ticks over the whole list, and the run over them.
    auto* filesBox = new QWidget(this);
    ticked_ = new QLabel(filesBox);
    ticked_->setObjectName(QStringLiteral("Auswahl"));
    tickAll_ = new QPushButton(QStringLiteral("Alle"), filesBox);
    tickAll_->setObjectName(QStringLiteral("Alle"));
    tickNone_ = new QPushButton(QStringLiteral("Keine"), filesBox);
    tickNone_->setObjectName(QStringLiteral("Keine"));
    for (QPushButton* button : {tickAll_, tickNone_}) {
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, button] {
            choice_.tickAll(button == tickAll_);
            showAllTicks();
        });
    }
    auto* tickRow = new QHBoxLayout;
    tickRow->addWidget(ticked_, 1);
    tickRow->addWidget(tickAll_);
    tickRow->addWidget(tickNone_);
    files_->setParent(filesBox);
    auto* filesColumn = new QVBoxLayout(filesBox);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    filesColumn->addWidget(files_, 1);
    filesColumn->addLayout(tickRow);

    // What a run would not reach, grouped by why.
    auto* unlistedBox = new QWidget(this);
    unlistedText_ = new QLabel(unlistedBox);
    unlistedText_->setObjectName(QStringLiteral("NichtErfasstText"));
    unlistedText_->setWordWrap(true);
    unlisted_ = fileTree("NichtErfasst", QStringLiteral("Fundstellen"));
    unlisted_->setParent(unlistedBox);
    auto* unlistedColumn = new QVBoxLayout(unlistedBox);
    unlistedColumn->setContentsMargins(0, 0, 0, 0);
    unlistedColumn->addWidget(unlistedText_);
    unlistedColumn->addWidget(unlisted_, 1);

    // The chosen file's occurrences, one per row; its head says what they are.
    auto* detailBox = new QWidget(this);
    head_ = new QLabel(detailBox);
    head_->setObjectName(QStringLiteral("Kopf"));
    head_->setWordWrap(true);
    head_->setTextFormat(Qt::RichText);
    head_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new OccurrenceModel(this);
    occurrences_ = new QListView(detailBox);
    occurrences_->setObjectName(QStringLiteral("Fundstellen"));
    occurrences_->setModel(model_);
    occurrences_->setItemDelegate(new RichTextDelegate(occurrences_));
    occurrences_->setUniformItemSizes(true); // a million rows lay out at once
    occurrences_->setSelectionMode(QAbstractItemView::SingleSelection);
    occurrences_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(model_, &OccurrenceModel::ticked, this,
            [this](PreviewChoice::FileIndex file) {
                for (int row = 0; row < files_->topLevelItemCount(); ++row) {
                    if (choiceOf(files_->topLevelItem(row)) == file)
                        showTicks(files_->topLevelItem(row));
                }
                showTickedSum();
            });
    auto* detailColumn = new QVBoxLayout(detailBox);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->addWidget(head_);
    detailColumn->addWidget(occurrences_, 1);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(filesBox);
    splitter->addWidget(unlistedBox);
    splitter->addWidget(detailBox);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 3);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    replaceTicked_ = buttons->addButton(QStringLiteral("&Ausgewählte ersetzen"),
                                        QDialogButtonBox::ActionRole);
    replaceTicked_->setObjectName(QStringLiteral("AusgewaehlteErsetzen"));
    replaceTicked_->setAutoDefault(false);
    connect(replaceTicked_, &QPushButton::clicked, this, &PreviewDialog::replaceTicked);
    QPushButton* close =
        buttons->addButton(QStringLiteral("&Schliessen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Schliessen"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreviewDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings_);
    layout->addLayout(optionsRow);
    layout->addWidget(summary_);
    layout->addWidget(details_);
    layout->addWidget(staleBar_);
    layout->addLayout(progressRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    poll_ = new QTimer(this);
    poll_->setInterval(kPollMilliseconds);
    connect(poll_, &QTimer::timeout, this, &PreviewDialog::poll);
    showDetail(nullptr);
    showTickedSum();
    nameControlsForReaders();
}

PreviewDialog::~PreviewDialog() {
    blockSignals(true); // the window may be going too
    // The threads must end before what they report to goes.
    detailTask_.reset();
    stop();
}

void PreviewDialog::start(PreviewRequest request) {
    stop();
    request_ = std::move(request);
    request_.run.options.references = references_->isChecked();
    request_.run.options.whiteSpace = whitespace_->isChecked();
    checkedEntries_ =
        static_cast<int>(std::count_if(request_.entries.begin(), request_.entries.end(),
                                       [](const ListedFile& f) { return !f.path.isNull(); }));
    counts_ = PreviewCounts{};
    changingRows_ = 0;
    stale_ = false;
    staleBar_->hide();
    showDetail(nullptr);
    choice_.clear();
    files_->clear();
    unlisted_->clear();
    groups_.clear();
    settings_->setText(settingsSentence(request_.run));
    progress_->setRange(0, std::max<int>(1, static_cast<int>(request_.entries.size())));
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    cancel_->show();
    showCounts(counts_, false, false);
    showTickedSum();

    const int generation = ++generation_;
    task_ = std::make_unique<PreviewTask>(request_, [this, generation] {
        // On the task's thread: the dialog takes the end from its own event loop.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_)
                    finish();
            },
            Qt::QueuedConnection);
    });
    poll_->start();
    emit computingChanged(true);

    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        placeBeside();
    show();
    raise();
    activateWindow();
}

void PreviewDialog::nameControlsForReaders() {
    files_->setAccessibleName(QStringLiteral("Dateien, die verändert würden"));
    unlisted_->setAccessibleName(QStringLiteral("Nicht erfasst"));
    progress_->setAccessibleName(QStringLiteral("Fortschritt der Vorschau"));
    occurrences_->setAccessibleName(QStringLiteral("Stellen in der gewählten Datei"));
    // The list does not offer its tooltip, nor what its marks mean.
    for (QTreeWidget* tree : {files_, unlisted_})
        tree->setAccessibleDescription(tree->toolTip());
    occurrences_->setAccessibleDescription(
        QStringLiteral("Jede Zeile nennt den Text, den das Ersetzen nimmt, mit »alt:« und den, "
                       "den es schreibt, mit »neu:«."));
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        nameAfterCaption(*button);
    tickAll_->setAccessibleDescription(QStringLiteral("Alle Ersetzungen ankreuzen"));
    tickNone_->setAccessibleDescription(QStringLiteral("Keine Ersetzung ankreuzen"));
}

void PreviewDialog::placeBeside() {
    if (!beside_ || !beside_->isVisible())
        return;
    const QRect main = beside_->frameGeometry();
    const QRect screen = beside_->screen()->availableGeometry();
    if (placed_) {
        // Where the user left it stays, as long as it leaves the main window free; else it
        // moves beside it, where there is room for it as the user sized it.
        if (!frameGeometry().intersects(main))
            return;
        const QRect place = windowBeside(screen, main, frameGeometry().size(),
                                         frameGeometry().size());
        if (!place.intersects(main) && place.size() == frameGeometry().size())
            move(place.topLeft());
        return;
    }
    // Its own frame is known once it has been shown; until then the main window's stands in.
    const QSize frame = beside_->frameGeometry().size() - beside_->size();
    const QRect place = windowBeside(screen, main, size() + frame, minimumSizeHint() + frame);
    resize(place.size() - frame);
    move(place.topLeft()); // a window's position is its frame's
    placed_ = true;
}

void PreviewDialog::markStale(Stale why) {
    if (!isVisible() || (stale_ && staleWhy_ == Stale::Replaced))
        return;
    stale_ = true;
    staleWhy_ = why;
    staleText_->setText(
        why == Stale::Replaced
            ? QStringLiteral("Seit dieser Vorschau wurde ersetzt: sie zeigt die Dateien nicht "
                             "mehr, wie sie jetzt sind.")
            : QStringLiteral("Seit dieser Vorschau wurden die Liste oder die Einstellungen "
                             "geändert: sie zeigt nicht mehr, was jetzt ersetzt würde."));
    staleBar_->show();
    showTickedSum();
}

PreviewTask::Progress PreviewDialog::takeFiles() {
    std::vector<PreviewFile> found;
    std::vector<UnlistedFinding> unlisted;
    const PreviewTask::Progress progress = task_->take(found, unlisted);
    addFiles(found);
    addUnlisted(unlisted);
    return progress;
}

void PreviewDialog::poll() {
    if (!task_)
        return;
    const PreviewTask::Progress progress = takeFiles();
    if (progress.lookingBeyond)
        progress_->setRange(0, 0); // how much is left is not known
    else
        progress_->setValue(progress.value);
    showCounts(progress.counts, false, false);
    if (progress.lookingBeyond)
        details_->setText(QStringLiteral("Die Vorschau sucht in den eingefügten Ordnern nach "
                                         "Dateien, die nicht in der Liste stehen ..."));
}

void PreviewDialog::finish() {
    if (!task_)
        return;
    const PreviewTask::Progress progress = takeFiles();
    task_.reset(); // the thread has ended or is about to
    poll_->stop();
    counts_ = progress.counts;
    showCounts(counts_, true, progress.cancelled);
    progress_->hide();
    cancel_->hide();
    if (!files_->currentItem() && files_->topLevelItemCount() > 0)
        files_->setCurrentItem(files_->topLevelItem(0));
    emit computingChanged(false);
    showTickedSum();
    emit computed();
}

// Cancels the work in progress and waits for its thread.
void PreviewDialog::stop() {
    if (!task_)
        return;
    task_->cancel();
    task_.reset();
    poll_->stop();
    ++generation_; // its end, if already on its way, is not this preview's
    emit computingChanged(false);
}

void PreviewDialog::reject() {
    stop();
    QDialog::reject();
}

// New files arrive from the last entry up; the list shows them top down, as the window's list
// does, the files that would change first and those that would fail after them. What the run
// would not reach in them goes to "Nicht erfasst".
void PreviewDialog::addFiles(std::vector<PreviewFile>& found) {
    QList<QTreeWidgetItem*> changing;
    QList<QTreeWidgetItem*> failing;
    for (auto file = found.rbegin(); file != found.rend(); ++file) {
        if (file->writtenAsReferences > 0) {
            const GroupText text = writtenAsReferencesText();
            addToGroup(kReferences, {}, text.caption,
                       fileRow(file->file, DetailOf::WrittenAsReferences, text.note),
                       file->writtenAsReferences);
        }
        if (file->splitByTags > 0) {
            const GroupText text = splitByTagsText();
            addToGroup(kSplitByTags, {}, text.caption,
                       fileRow(file->file, DetailOf::SplitByTags, text.note), file->splitByTags);
        }
        if (file->strayBytes > 0) {
            const GroupText text = strayBytesText(file->strayBytes);
            addToGroup(kStrayBytes, {}, text.caption, fileRow(file->file, std::nullopt, text.note),
                       file->strayBytes);
        }
        if (!file->changing && !file->error)
            continue;
        QTreeWidgetItem* item = fileRow(file->file, DetailOf::Replacements, {});
        if (file->error) {
            const QString error = QString::fromStdString(file->error->text());
            item->setText(1, error);
            item->setToolTip(1, error);
            for (int column = 0; column < 2; ++column)
                item->setForeground(column, QColor(0xC0, 0, 0));
            failing << item;
        } else {
            const PreviewChoice::FileIndex index =
                choice_.add(file->file, file->replacements, file->asRead);
            item->setData(0, kChoiceRole, qulonglong(index));
            item->setData(0, kReadOnlyRole, file->readOnly);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            showTicks(item);
            changing << item;
        }
    }
    const QSignalBlocker quiet(files_); // no box was clicked
    if (!changing.isEmpty()) {
        files_->insertTopLevelItems(0, changing);
        changingRows_ += static_cast<int>(changing.size());
    }
    if (!failing.isEmpty())
        files_->insertTopLevelItems(changingRows_, failing);
}

void PreviewDialog::addUnlisted(std::vector<UnlistedFinding>& found) {
    for (const UnlistedFinding& file : found) {
        const GroupText text = unlistedText(file);
        const bool read = file.reason != UnlistedReason::NotRegular;
        const int rank = file.reason == UnlistedReason::Extension      ? kExtension
                         : file.reason == UnlistedReason::Hidden       ? kHidden
                         : file.reason == UnlistedReason::VtiFolder    ? kVtiFolder
                         : file.reason == UnlistedReason::InvalidName  ? kInvalidName
                         : file.reason == UnlistedReason::Unchecked    ? kUnchecked
                         : file.reason == UnlistedReason::NewSinceFill ? kNewSinceFill
                                                                       : kNotRegular;
        addToGroup(rank, file.extension, text.caption,
                   fileRow(file.file, read ? std::optional(DetailOf::SearchText) : std::nullopt,
                           text.note),
                   read ? std::optional<std::uint64_t>(file.occurrences) : std::nullopt);
    }
}

QTreeWidgetItem* PreviewDialog::group(int rank, const QString& key) {
    // Ordered by rank, then by key (the extension).
    const QString id = QString::number(rank) + QLatin1Char('\t') + key;
    if (const auto at = groups_.find(id); at != groups_.end())
        return at->second;
    auto* item = new QTreeWidgetItem;
    QFont bold = unlisted_->font();
    bold.setBold(true);
    item->setFont(0, bold);
    item->setFont(1, bold);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    const auto inserted = groups_.emplace(id, item).first;
    unlisted_->insertTopLevelItem(static_cast<int>(std::distance(groups_.begin(), inserted)), item);
    return item;
}

// A file of "Nicht erfasst" in its group, with its amount (if it has one) beside it and added
// to the group's.
void PreviewDialog::addToGroup(int rank, const QString& key, const QString& caption,
                               QTreeWidgetItem* item, std::optional<std::uint64_t> amount) {
    QTreeWidgetItem* parent = group(rank, key);
    if (amount) {
        item->setText(1, QString::number(*amount));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        parent->setText(1, QString::number(parent->text(1).toULongLong() + *amount));
    }
    parent->addChild(item);
    parent->setExpanded(true);
    parent->setText(
        0, caption + QStringLiteral(": ") +
               counted(static_cast<std::uint64_t>(parent->childCount()), "Datei", "Dateien"));
}

void PreviewDialog::showCounts(const PreviewCounts& counts, bool finished, bool cancelled) {
    // "1 von 5 Dateien würde verändert", "2 von 5 Dateien würden verändert".
    summary_->setText(QString::number(counts.changing) + QStringLiteral(" von ") +
                      counted(static_cast<std::uint64_t>(counts.examined), "Datei", "Dateien") +
                      (counts.changing == 1 ? QStringLiteral(" würde verändert.")
                                            : QStringLiteral(" würden verändert.")));
    if (!finished) {
        details_->setText(QStringLiteral("Die Vorschau wird berechnet ..."));
        unlistedText_->setText(QStringLiteral("Nicht erfasst: wird gesucht ..."));
        return;
    }
    QString text;
    if (cancelled)
        text = QStringLiteral("Abgebrochen nach ") + QString::number(counts.examined) +
               QStringLiteral(" von ") +
               counted(static_cast<std::uint64_t>(checkedEntries_), "ausgewählten Datei",
                       "ausgewählten Dateien") +
               QStringLiteral(". ");
    text += counted(counts.replacements, "Ersetzung", "Ersetzungen") + QLatin1Char('.');
    if (counts.failing > 0)
        text +=
            QLatin1Char(' ') +
            counted(static_cast<std::uint64_t>(counts.failing), "Datei liess", "Dateien liessen") +
            QStringLiteral(" sich nicht bearbeiten.");
    if (counts.readOnly == 1)
        text += QStringLiteral(" 1 Datei ist schreibgeschützt und wird beschreibbar.");
    else if (counts.readOnly > 1)
        text += QStringLiteral(" %1 Dateien sind schreibgeschützt und werden beschreibbar.")
                    .arg(counts.readOnly);
    details_->setText(text);
    unlistedText_->setText(unreachedText(counts, cancelled));
}

// The chosen file is read once more, on a thread of its own: its occurrences are not kept for
// every file, so that a preview of many files costs no more than one, and a large one does not
// hold up the window. Choosing another file cancels it.
void PreviewDialog::showDetail(QTreeWidgetItem* item) {
    detailTask_.reset();
    const int generation = ++detailGeneration_;
    // One file is chosen in both lists together, so that a click on the other list's file
    // chooses it again.
    if (item) {
        QTreeWidget* other = item->treeWidget() == files_ ? unlisted_ : files_;
        const QSignalBlocker quiet(other);
        other->setCurrentItem(nullptr);
        other->clearSelection();
    }
    model_->clear();
    if (!item || item->childCount() > 0) {
        head_->setText(QStringLiteral("Wählen Sie eine Datei, um ihre Ersetzungen oder "
                                      "Fundstellen im Zusammenhang zu sehen.")
                           .toHtmlEscaped());
        return;
    }
    detailPath_ = item->text(0);
    detailNote_ = item->data(0, kNoteRole).toString();
    detailChoice_ = choiceOf(item);
    const QVariant what = item->data(0, kDetailRole);
    if (!what.isValid()) {
        head_->setText(sayHtml(detailPath_, detailNote_));
        return;
    }
    head_->setText(sayHtml(detailPath_, QStringLiteral("Die Datei wird gelesen ...")));
    detailFile_ = listedFile(item);
    detailTask_ = std::make_unique<FileDetailTask>(
        detailFile_, static_cast<DetailOf>(what.toInt()), request_.run, [this, generation] {
            // On the task's thread: the dialog takes the detail from its own event loop.
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == detailGeneration_)
                        detailRead();
                },
                Qt::QueuedConnection);
        });
}

void PreviewDialog::detailRead() {
    if (!detailTask_)
        return;
    const std::unique_ptr<FileDetailTask> task = std::move(detailTask_);
    FileDetail& detail = task->detail();
    const Marks marks =
        detailNote_.isEmpty()
            ? replacementMarks(QString::fromStdU32String(request_.run.rule.replacement),
                               occurrences_->palette())
            : findingMarks();
    head_->setText(headHtml(detailPath_, detail, marks, detailNote_));
    if (detail.error)
        return;
    // The ticks from now on refer to the occurrences as listed here.
    if (detailChoice_ && !stale_) {
        choice_.listed(*detailChoice_, detail.occurrences.size(), detail.count, detail.asRead);
        if (QTreeWidgetItem* item = files_->currentItem())
            showTicks(item);
        showTickedSum();
    }
    model_->show(detailFile_, std::move(detail), marks, detailChoice_ && !stale_ ? &choice_ : nullptr,
                 detailChoice_.value_or(0));
}

void PreviewDialog::openFile(QTreeWidgetItem* item) {
    if (item && item->data(0, kPathRole).isValid())
        platform_.shellEdit(item->data(0, kPathRole).toString());
}

// The user clicked a file's box: all of its occurrences follow it.
void PreviewDialog::fileBoxClicked(QTreeWidgetItem* item) {
    const std::optional<PreviewChoice::FileIndex> index = choiceOf(item);
    if (!index)
        return;
    const Qt::CheckState state = item->checkState(0);
    if (state == checkState(choice_.state(*index)))
        return; // not its box
    if (state != Qt::PartiallyChecked) {
        choice_.tickFile(*index, state == Qt::Checked);
        if (model_->fileIndex() == index)
            model_->ticksChanged();
    }
    showTicks(item);
    showTickedSum();
}

void PreviewDialog::showTicks(QTreeWidgetItem* item) {
    const std::optional<PreviewChoice::FileIndex> index = choiceOf(item);
    if (!index)
        return;
    const QSignalBlocker quiet(files_);
    item->setCheckState(0, checkState(choice_.state(*index)));
    item->setText(1, fileCountText(choice_.tickedCount(*index), choice_.count(*index),
                                   item->data(0, kReadOnlyRole).toBool()));
}

void PreviewDialog::showAllTicks() {
    for (int row = 0; row < files_->topLevelItemCount(); ++row)
        showTicks(files_->topLevelItem(row));
    model_->ticksChanged();
    showTickedSum();
}

void PreviewDialog::showTickedSum() {
    ticked_->setText(tickedText(choice_.tickedTotal(), counts_.replacements, choice_.tickedFiles(),
                                counts_.changing));
    const bool choosing = !task_ && !stale_ && choice_.fileCount() > 0;
    for (QPushButton* button : {tickAll_, tickNone_})
        button->setEnabled(choosing);
    replaceTicked_->setEnabled(choosing && choice_.tickedTotal() > 0);
}

// The files in the list's order, as "Er&setzen" has them: the run goes from the last up.
void PreviewDialog::replaceTicked() {
    if (task_ || stale_)
        return;
    std::vector<TickedFile> ticked;
    for (int row = 0; row < files_->topLevelItemCount(); ++row) {
        if (const std::optional<PreviewChoice::FileIndex> index =
                choiceOf(files_->topLevelItem(row))) {
            if (std::optional<TickedFile> file = choice_.forRun(*index))
                ticked.push_back(std::move(*file));
        }
    }
    if (!ticked.empty())
        emit replaceTickedRequested(request_.run, ticked);
}

} // namespace korvalin
