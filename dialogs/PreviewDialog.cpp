#include "PreviewDialog.h"

#include "ReadableColour.h"
#include "platform/Platform.h"
#include "resources/Pictures.h"
#include "support/ProgramIdentity.h"
#include "support/Twips.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace korvalin {

namespace {

// How often the list and the counts follow the work.
constexpr int kPollMilliseconds = 50;
constexpr int kPathRole = Qt::UserRole;

// Line breaks become ↵ and other control characters a dot, so that a replacement's context
// stays on one line and shows what is there.
QString visible(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            shown += QChar(0x21B5);
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\t') {
            shown += QLatin1Char(' ');
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            shown += QChar(0xB7);
        } else {
            shown += text[i];
        }
    }
    return shown.toHtmlEscaped();
}

// A typed text as the request holds it.
QString visible(const PageText& text) {
    return visible(QString::fromStdU32String(text));
}

QString quoted(const QString& text) {
    return QStringLiteral("»") + text + QStringLiteral("«");
}

// The settings as the window's controls read, top to bottom.
QString settingsSentence(const PreviewRequest& request) {
    static const char* const modes[] = {"Text", "HTML", "Text+HTML"};
    QString sentence = QStringLiteral("Suche in ") +
                       QString::fromUtf8(modes[static_cast<int>(request.rule.mode)]) +
                       QStringLiteral(" nach ") + quoted(visible(request.run.search));
    if (request.run.caseRule == CaseRule::Exact)
        sentence += QStringLiteral(" bei gleicher Schreibweise");
    sentence += QStringLiteral(" und ersetze durch ") + quoted(visible(request.run.replacement));
    if (request.rule.mode == ReplaceMode::TextAndHtml && request.rule.radius > 0)
        sentence += QStringLiteral(", falls in der Nähe (Umkreis: ") +
                    QString::number(request.rule.radius) + QStringLiteral(" Z.) von ") +
                    quoted(visible(request.rule.nearText));
    return sentence;
}

// Removed text is struck through and inserted text underlined, so that colour is not the only
// sign; red and green are as dark or as light as the palette's base needs to read them.
QString detailHtml(const QString& path, const FileDetail& detail, const QString& replacement,
                   const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QString removedStyle = QStringLiteral("color:%1; text-decoration:line-through")
                                     .arg(readableColour(0, base).name());
    const QString insertedStyle =
        QStringLiteral("color:%1; text-decoration:underline").arg(readableColour(120, base).name());
    QString html = QStringLiteral("<p><b>") + path.toHtmlEscaped() + QStringLiteral("</b><br>");
    if (detail.error) {
        html += QStringLiteral("Diese Datei liesse sich nicht bearbeiten: ") +
                QString::fromStdString(detail.error->text()).toHtmlEscaped() +
                QStringLiteral("</p>");
        return html;
    }
    html += QString::number(detail.replacements) + QStringLiteral(" Ersetzungen, ") +
            (detail.encoding == PageEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                   : QStringLiteral("Windows-1252"));
    if (detail.replacements > detail.shown.size())
        html +=
            QStringLiteral("; gezeigt werden die ersten ") + QString::number(detail.shown.size());
    html += QStringLiteral("</p>");
    const QString added = QStringLiteral("<span style=\"") + insertedStyle + QStringLiteral("\">") +
                          visible(replacement) + QStringLiteral("</span>");
    const QString ellipsis(QChar(0x2026));
    for (const ReplacementInContext& at : detail.shown) {
        html += QStringLiteral("<p style=\"white-space:pre-wrap; margin:0 0 4px 0\">"
                               "<span style=\"color:#808080\">") +
                QString::number(at.line) + QStringLiteral(":</span> ") +
                (at.startOfFile ? QString() : ellipsis) + visible(at.before) +
                QStringLiteral("<span style=\"") + removedStyle + QStringLiteral("\">") +
                visible(at.old) + QStringLiteral("</span>") + added + visible(at.after) +
                (at.endOfFile ? QString() : ellipsis) + QStringLiteral("</p>");
    }
    return html;
}

} // namespace

PreviewDialog::PreviewDialog(Platform& platform, QWidget* parent)
    : QDialog(parent), platform_(platform) {
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(ProgramTitle() + QStringLiteral(" - Vorschau"));
    setWindowIcon(programIcon());
    setModal(false);
    setSizeGripEnabled(true);
    const QSizeF dpi = platform_.logicalDpi();
    resize(twipsToPixels(QRectF(0, 0, 11400, 8100), dpi.width(), dpi.height()).size());

    settings_ = new QLabel(this);
    settings_->setObjectName(QStringLiteral("Einstellungen"));
    settings_->setWordWrap(true);
    settings_->setTextFormat(Qt::RichText);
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
    auto* staleText = new QLabel(
        QStringLiteral("Seit dieser Vorschau wurde ersetzt: sie zeigt die Dateien nicht mehr, "
                       "wie sie jetzt sind."),
        staleBar_);
    staleText->setObjectName(QStringLiteral("VeraltetText"));
    staleText->setWordWrap(true);
    auto* recompute = new QPushButton(QStringLiteral("&Neu berechnen"), staleBar_);
    recompute->setObjectName(QStringLiteral("NeuBerechnen"));
    recompute->setAutoDefault(false);
    connect(recompute, &QPushButton::clicked, this, &PreviewDialog::recomputeRequested);
    auto* staleRow = new QHBoxLayout(staleBar_);
    staleRow->setContentsMargins(0, 0, 0, 0);
    staleRow->addWidget(staleText, 1);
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

    files_ = new QTreeWidget(this);
    files_->setObjectName(QStringLiteral("Dateien"));
    files_->setHeaderLabels({QStringLiteral("Datei"), QStringLiteral("Ersetzungen")});
    files_->setRootIsDecorated(false);
    files_->setUniformRowHeights(true);
    files_->setSelectionMode(QAbstractItemView::SingleSelection);
    files_->setToolTip(QStringLiteral("Doppelklick = Edit"));
    files_->header()->setStretchLastSection(false);
    files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    files_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    connect(files_, &QTreeWidget::currentItemChanged, this, &PreviewDialog::showDetail);
    connect(files_, &QTreeWidget::itemDoubleClicked, this, &PreviewDialog::openFile);

    detail_ = new QTextBrowser(this);
    detail_->setObjectName(QStringLiteral("Ersetzungen"));
    detail_->setOpenLinks(false);
    detail_->setPlaceholderText(
        QStringLiteral("Wählen Sie eine Datei, um ihre Ersetzungen im Zusammenhang zu sehen."));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(files_);
    splitter->addWidget(detail_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close =
        buttons->addButton(QStringLiteral("&Schliessen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Schliessen"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreviewDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings_);
    layout->addWidget(summary_);
    layout->addWidget(details_);
    layout->addWidget(staleBar_);
    layout->addLayout(progressRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    poll_ = new QTimer(this);
    poll_->setInterval(kPollMilliseconds);
    connect(poll_, &QTimer::timeout, this, &PreviewDialog::poll);
}

PreviewDialog::~PreviewDialog() {
    blockSignals(true); // the window may be going too
    stop();             // the thread must end before what it reports to goes
}

void PreviewDialog::start(PreviewRequest request) {
    stop();
    request_ = std::move(request);
    checkedEntries_ =
        static_cast<int>(std::count_if(request_.entries.begin(), request_.entries.end(),
                                       [](const ListedFile& f) { return !f.path.isNull(); }));
    counts_ = PreviewCounts{};
    changingRows_ = 0;
    stale_ = false;
    staleBar_->hide();
    files_->clear();
    detail_->clear();
    settings_->setText(settingsSentence(request_));
    progress_->setRange(0, std::max<int>(1, static_cast<int>(request_.entries.size())));
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    cancel_->show();
    showCounts(counts_, false, false);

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
    show();
    raise();
    activateWindow();
}

void PreviewDialog::markStale() {
    if (isVisible() && !stale_) {
        stale_ = true;
        staleBar_->show();
    }
}

PreviewTask::Progress PreviewDialog::takeFiles() {
    std::vector<PreviewFile> found;
    const PreviewTask::Progress progress = task_->take(found);
    addFiles(found);
    return progress;
}

void PreviewDialog::poll() {
    if (!task_)
        return;
    const PreviewTask::Progress progress = takeFiles();
    progress_->setValue(progress.value);
    showCounts(progress.counts, false, false);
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
// does, the files that would change first and those that would fail after them.
void PreviewDialog::addFiles(std::vector<PreviewFile>& found) {
    QList<QTreeWidgetItem*> changing;
    QList<QTreeWidgetItem*> failing;
    for (auto file = found.rbegin(); file != found.rend(); ++file) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, file->path);
        item->setData(0, kPathRole, file->path);
        if (file->error) {
            const QString error = QString::fromStdString(file->error->text());
            item->setText(1, error);
            item->setToolTip(1, error);
            for (int column = 0; column < 2; ++column)
                item->setForeground(column, QColor(0xC0, 0, 0));
            failing << item;
        } else {
            item->setText(1, QString::number(file->replacements));
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            changing << item;
        }
    }
    if (!changing.isEmpty()) {
        files_->insertTopLevelItems(0, changing);
        changingRows_ += static_cast<int>(changing.size());
    }
    if (!failing.isEmpty())
        files_->insertTopLevelItems(changingRows_, failing);
}

void PreviewDialog::showCounts(const PreviewCounts& counts, bool finished, bool cancelled) {
    summary_->setText(QStringLiteral("%1 von %2 Dateien würden verändert.")
                          .arg(counts.changing)
                          .arg(counts.examined));
    if (!finished) {
        details_->setText(QStringLiteral("Die Vorschau wird berechnet ..."));
        return;
    }
    QString text;
    if (cancelled)
        text = QStringLiteral("Abgebrochen nach %1 von %2 ausgewählten Dateien. ")
                   .arg(counts.examined)
                   .arg(checkedEntries_);
    text += QString::number(counts.replacements) + QStringLiteral(" Ersetzungen.");
    if (counts.failing > 0)
        text += QLatin1Char(' ') + QString::number(counts.failing) +
                QStringLiteral(" Dateien liessen sich nicht bearbeiten.");
    details_->setText(text);
}

// The chosen file is read once more: its replacements are not kept for every file, so that a
// file with a million of them costs no more than one with a few.
void PreviewDialog::showDetail() {
    QTreeWidgetItem* item = files_->currentItem();
    if (!item) {
        detail_->clear();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FileDetail detail = replacementsInContext(
        item->data(0, kPathRole).toString(), request_.run, request_.rule, kShownReplacements);
    detail_->setHtml(detailHtml(item->data(0, kPathRole).toString(), detail,
                                QString::fromStdU32String(request_.run.replacement),
                                detail_->palette()));
    QApplication::restoreOverrideCursor();
}

void PreviewDialog::openFile(QTreeWidgetItem* item) {
    if (item)
        platform_.shellEdit(item->data(0, kPathRole).toString());
}

} // namespace korvalin
