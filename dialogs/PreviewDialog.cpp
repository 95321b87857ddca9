#include "PreviewDialog.h"

#include "ReadableColour.h"
#include "platform/Platform.h"
#include "resources/Pictures.h"
#include "support/ProgramIdentity.h"
#include "support/Twips.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>

namespace korvalin {

namespace {

// How often the list and the counts follow the work.
constexpr int kPollMilliseconds = 50;
// A row's file: the path to open in the editor (none where the name is no UTF-8), the path as
// the file system holds it, and what its findings in context are.
constexpr int kPathRole = Qt::UserRole;
constexpr int kNativePathRole = Qt::UserRole + 1;
constexpr int kDetailRole = Qt::UserRole + 2;
constexpr int kNoteRole = Qt::UserRole + 3; // said above them, or instead of them
// Width of the column beside the paths, so that a long error never squeezes them.
constexpr double kCountColumnTwips = 3000;

// "1 Datei", "2 Dateien".
QString counted(std::uint64_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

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
    const RuleSettings& rule = request.run.rule;
    QString sentence = QStringLiteral("Suche in ") +
                       QString::fromUtf8(modes[static_cast<int>(rule.mode)]) +
                       QStringLiteral(" nach ") + quoted(visible(rule.search));
    if (rule.caseRule == CaseRule::Exact)
        sentence += QStringLiteral(" bei gleicher Schreibweise");
    sentence += QStringLiteral(" und ersetze durch ") + quoted(visible(rule.replacement));
    if (rule.radius > 0)
        sentence += QStringLiteral(", falls in der Nähe (Umkreis: ") +
                    QString::number(rule.radius) + QStringLiteral(" Z.) von ") +
                    quoted(visible(rule.nearText));
    return sentence;
}

// The head of a file's findings: its path, how many there are, its encoding; left open for a
// note.
QString headHtml(const QString& path, const FileDetail& detail, const char* one, const char* many) {
    QString html = QStringLiteral("<p><b>") + path.toHtmlEscaped() + QStringLiteral("</b><br>") +
                   counted(detail.replacements, one, many) + QStringLiteral(", ") +
                   (detail.encoding == PageEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                          : QStringLiteral("Windows-1252"));
    if (detail.replacements > detail.shown.size())
        html +=
            QStringLiteral("; gezeigt werden die ersten ") + QString::number(detail.shown.size());
    return html;
}

// Each finding on a line of its own, in its context, with `marked` in place of the found text.
QString inContextHtml(const FileDetail& detail,
                      const std::function<QString(const QString& found)>& marked) {
    QString html;
    const QString ellipsis(QChar(0x2026));
    for (const ReplacementInContext& at : detail.shown) {
        html += QStringLiteral("<p style=\"white-space:pre-wrap; margin:0 0 4px 0\">"
                               "<span style=\"color:#808080\">") +
                QString::number(at.line) + QStringLiteral(":</span> ") +
                (at.startOfFile ? QString() : ellipsis) + visible(at.before) + marked(at.old) +
                visible(at.after) + (at.endOfFile ? QString() : ellipsis) + QStringLiteral("</p>");
    }
    return html;
}

// The path and a sentence in its place.
QString sayHtml(const QString& path, const QString& sentence) {
    return QStringLiteral("<p><b>") + path.toHtmlEscaped() + QStringLiteral("</b><br>") +
           sentence.toHtmlEscaped() + QStringLiteral("</p>");
}

// Removed text is struck through and inserted text underlined, so that colour is not the only
// sign; red and green are as dark or as light as the palette's base needs to read them.
QString detailHtml(const QString& path, const FileDetail& detail, const QString& replacement,
                   const QPalette& palette) {
    if (detail.error)
        return sayHtml(path, QStringLiteral("Diese Datei liesse sich nicht bearbeiten: ") +
                                 QString::fromStdString(detail.error->text()));
    const QColor base = palette.color(QPalette::Base);
    const QString removedStyle = QStringLiteral("color:%1; text-decoration:line-through")
                                     .arg(readableColour(0, base).name());
    const QString insertedStyle =
        QStringLiteral("color:%1; text-decoration:underline").arg(readableColour(120, base).name());
    const QString added = QStringLiteral("<span style=\"") + insertedStyle + QStringLiteral("\">") +
                          visible(replacement) + QStringLiteral("</span>");
    return headHtml(path, detail, "Ersetzung", "Ersetzungen") + QStringLiteral("</p>") +
           inContextHtml(detail, [&](const QString& old) {
               return QStringLiteral("<span style=\"") + removedStyle + QStringLiteral("\">") +
                      visible(old) + QStringLiteral("</span>") + added;
           });
}

// The occurrences a run would not reach, each in its context with the found text in bold: none
// of them is replaced. The note says why.
QString findingsHtml(const QString& path, const FileDetail& detail, const QString& note) {
    if (detail.error)
        return sayHtml(path, QStringLiteral("Die Datei lässt sich nicht lesen: ") +
                                 QString::fromStdString(detail.error->text()));
    return headHtml(path, detail, "Fundstelle", "Fundstellen") + QStringLiteral("<br>") +
           note.toHtmlEscaped() + QStringLiteral("</p>") +
           inContextHtml(detail, [](const QString& found) {
               return QStringLiteral("<b>") + visible(found) + QStringLiteral("</b>");
           });
}

// A row of a file, with what opens it and what its findings are.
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

// The groups of "Nicht erfasst", in the order shown.
enum GroupRank {
    kReferences,
    kStrayBytes,
    kExtension,
    kHidden,
    kVtiFolder,
    kInvalidName,
    kUnchecked,
    kNewSinceFill,
    kNotRegular,
};

// What a group says of its files, and what the detail of one of them says.
struct GroupText {
    QString caption;
    QString note;
};

GroupText groupText(const UnlistedFinding& found) {
    if (found.reason == UnlistedReason::Extension && !found.extension.isEmpty())
        return {QStringLiteral("Endung »") + found.extension +
                    QStringLiteral("« nicht in der Optionsdatei"),
                QStringLiteral("Die Liste nimmt nur Dateien mit den Endungen der Optionsdatei "
                               "auf; »") +
                    found.extension + QStringLiteral("« gehört nicht dazu.")};
    static const struct {
        UnlistedReason reason;
        const char* caption;
        const char* note;
    } kWords[] = {
        {UnlistedReason::Extension, "Ohne Endung, also nicht in der Optionsdatei",
         "Die Liste nimmt nur Dateien mit den Endungen der Optionsdatei auf."},
        {UnlistedReason::Hidden, "Versteckt (der Name beginnt mit ».«)",
         "Versteckte Dateien nimmt die Liste beim Einfügen eines Ordners nicht auf."},
        {UnlistedReason::VtiFolder, "In einem »_vti_«-Ordner",
         "Dateien in »_vti_«-Ordnern nimmt die Liste nicht auf."},
        {UnlistedReason::InvalidName, "Name nicht in gültigem UTF-8",
         "Namen, die kein gültiges UTF-8 sind, kann die Liste nicht zeigen."},
        {UnlistedReason::Unchecked, "Eintrag nicht ausgewählt",
         "Die Datei steht in der Liste, ihr Eintrag ist aber nicht ausgewählt."},
        {UnlistedReason::NewSinceFill, "Nach dem Füllen der Liste hinzugekommen",
         "Die Datei kam nach dem Einfügen ihres Ordners hinzu; ziehen Sie den Ordner erneut in "
         "die Liste."},
        {UnlistedReason::NotRegular, "Keine gewöhnliche Datei, nicht gelesen",
         "Ein Gerät, eine FIFO oder ein Socket wird nicht gelesen."},
    };
    for (const auto& words : kWords) {
        if (words.reason == found.reason)
            return {QString::fromUtf8(words.caption), QString::fromUtf8(words.note)};
    }
    return {};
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
    resize(twipsToPixels(QRectF(0, 0, 12000, 9600), dpi.width(), dpi.height()).size());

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

    detail_ = new QTextBrowser(this);
    detail_->setObjectName(QStringLiteral("Ersetzungen"));
    detail_->setOpenLinks(false);
    detail_->setPlaceholderText(QStringLiteral(
        "Wählen Sie eine Datei, um ihre Ersetzungen oder Fundstellen im Zusammenhang zu "
        "sehen."));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(files_);
    splitter->addWidget(unlistedBox);
    splitter->addWidget(detail_);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 2);
    splitter->setStretchFactor(2, 3);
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
    // The threads must end before what they report to goes.
    detailTask_.reset();
    stop();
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
    showDetail(nullptr);
    files_->clear();
    unlisted_->clear();
    groups_.clear();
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
        const ListedFile listed(file->path);
        if (file->writtenAsReferences > 0)
            addToGroup(kReferences, {},
                       QStringLiteral("Mit Zeichenreferenzen geschrieben, wird nicht ersetzt"),
                       fileRow(listed, DetailOf::WrittenAsReferences,
                               QStringLiteral("Diese Stellen werden nicht ersetzt, weil die Seite "
                                              "sie mit Zeichenreferenzen schreibt (etwa "
                                              "»&uuml;« für »ü«).")),
                       file->writtenAsReferences);
        if (file->strayBytes > 0)
            addToGroup(kStrayBytes, {},
                       QStringLiteral("UTF-8 mit ungültigen Bytes, in denen nichts gefunden wird"),
                       fileRow(listed, std::nullopt,
                               QStringLiteral("Die Seite ist UTF-8, enthält aber ") +
                                   counted(file->strayBytes, "Byte", "Bytes") +
                                   QStringLiteral(", die zu keinem Zeichen gehören. Sie bleiben "
                                                  "beim Ersetzen, wie sie sind; ein Text, der "
                                                  "dort ein Zeichen hat, wird nicht gefunden.")),
                       file->strayBytes);
        if (!file->changing && !file->error)
            continue;
        QTreeWidgetItem* item = fileRow(listed, DetailOf::Replacements, {});
        if (file->error) {
            const QString error = QString::fromStdString(file->error->text());
            item->setText(1, error);
            item->setToolTip(1, error);
            for (int column = 0; column < 2; ++column)
                item->setForeground(column, QColor(0xC0, 0, 0));
            failing << item;
        } else {
            // A run rewrites a page its owner may not write all the same, and it is writable
            // afterwards: the user sees it before.
            item->setText(1, QString::number(file->replacements) +
                                 (file->readOnly ? QStringLiteral(" (schreibgeschützt, wird "
                                                                  "beschreibbar)")
                                                 : QString()));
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

void PreviewDialog::addUnlisted(std::vector<UnlistedFinding>& found) {
    for (const UnlistedFinding& file : found) {
        const GroupText text = groupText(file);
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

    QStringList unreached;
    if (counts.notListed > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.notListed),
                             "Datei, die das Ersetzen nicht erreicht, enthält",
                             "Dateien, die das Ersetzen nicht erreicht, enthalten") +
                         QStringLiteral(" den Suchtext");
    if (counts.writtenAsReferences > 0)
        unreached << counted(counts.writtenAsReferences, "Stelle ist", "Stellen sind") +
                         QStringLiteral(" mit Zeichenreferenzen geschrieben");
    if (counts.strayBytePages > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.strayBytePages), "Seite enthält",
                             "Seiten enthalten") +
                         QStringLiteral(" ungültige Bytes");
    if (counts.notRegular > 0)
        unreached << counted(static_cast<std::uint64_t>(counts.notRegular),
                             "Eintrag ist keine gewöhnliche Datei",
                             "Einträge sind keine gewöhnlichen Dateien");
    unlistedText_->setText(
        QStringLiteral("Nicht erfasst: ") +
        (unreached.isEmpty() ? QStringLiteral("nichts") : unreached.join(QStringLiteral("; "))) +
        (cancelled ? QStringLiteral(" (bis zum Abbruch).") : QStringLiteral(".")));
}

// The chosen file is read once more, on a thread of its own: its findings are not kept for every
// file, so that a file with a million of them costs no more than one with a few, and a large one
// does not hold up the window. Choosing another file cancels it.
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
    if (!item || item->childCount() > 0) {
        detail_->clear();
        return;
    }
    detailPath_ = item->text(0);
    detailNote_ = item->data(0, kNoteRole).toString();
    const QVariant what = item->data(0, kDetailRole);
    if (!what.isValid()) {
        detail_->setHtml(sayHtml(detailPath_, detailNote_));
        return;
    }
    detail_->setHtml(sayHtml(detailPath_, QStringLiteral("Die Datei wird gelesen ...")));
    ListedFile file;
    file.path = detailPath_;
    file.nativePath = item->data(0, kNativePathRole).toByteArray().toStdString();
    detailTask_ =
        std::make_unique<FileDetailTask>(std::move(file), static_cast<DetailOf>(what.toInt()),
                                         request_.run, kShownReplacements, [this, generation] {
                                             // On the task's thread: the dialog takes the detail
                                             // from its own event loop.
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
    const FileDetail& detail = task->detail();
    detail_->setHtml(detailNote_.isEmpty()
                         ? detailHtml(detailPath_, detail,
                                      QString::fromStdU32String(request_.run.rule.replacement),
                                      detail_->palette())
                         : findingsHtml(detailPath_, detail, detailNote_));
}

void PreviewDialog::openFile(QTreeWidgetItem* item) {
    if (item && item->data(0, kPathRole).isValid())
        platform_.shellEdit(item->data(0, kPathRole).toString());
}

} // namespace korvalin
