#pragma once

#include "run/FileDetail.h"
#include "run/Preview.h"
#include "run/PreviewChoice.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvalin {

class OccurrenceModel;
class Platform;

// "Korvalin - Vorschau": what "Er&setzen" would do with the settings of the moment, worked out
// without writing anything: the files that would change with their numbers of replacements,
// the files that would fail with their errors, what the run would not reach ("Nicht erfasst":
// files beyond the list that hold the search text, occurrences written with character
// references or split by a tag, pages with stray bytes), and the chosen file's occurrences in
// context. Each occurrence a run would replace can be ticked or unticked, and "&Ausgewählte
// ersetzen" replaces the ticked ones. Two options of its own widen what the rule finds.
// A window of its own beside the main window, which can be raised above it: it has no owner in
// the window system, and whoever makes it closes and deletes it. Closing only hides it, so that
// it keeps its size and place for the session. The work, and the reading of the chosen file, run
// on threads of their own; the work can be cancelled.
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    // `beside` is the window it opens beside, with whose font it is written.
    explicit PreviewDialog(Platform& platform, QWidget* beside = nullptr);
    ~PreviewDialog() override;

    // Shows the dialog (or brings it forward) and works the preview out anew for `request`,
    // with the dialog's options.
    void start(PreviewRequest request);
    // What happened since the preview was worked out.
    enum class Stale {
        Replaced, // a run has started: it no longer shows the files as they are
        Changed,  // the list or the settings changed: it no longer shows what a run would do
    };
    void markStale(Stale why);

    bool computing() const { return task_ != nullptr; }
    // The chosen file is being read for its occurrences.
    bool readingDetail() const { return detailTask_ != nullptr; }
    bool stale() const { return stale_; }
    // What the finished (or cancelled) preview counted.
    const PreviewCounts& counts() const { return counts_; }

signals:
    void computingChanged(bool computing);
    // The work has ended, completed or cancelled.
    void computed();
    // "&Neu berechnen", or an option changed: the window hands over a new request.
    void recomputeRequested();
    // "&Ausgewählte ersetzen": a run of the preview's request over the ticked occurrences.
    void replaceTickedRequested(const korvalin::RunRequest& request,
                                const std::vector<korvalin::TickedFile>& ticked);

protected:
    // Escape, "&Schliessen" and the window's close button: the work stops, the dialog hides.
    void reject() override;

private:
    // On opening: beside the window it belongs to, unless where it stood still leaves that free.
    void placeBeside();
    // The accessible names that the captions do not give.
    void nameControlsForReaders();
    void poll();
    void finish();
    void stop();
    void addFiles(std::vector<PreviewFile>& found);
    void addUnlisted(std::vector<UnlistedFinding>& found);
    // The group of "Nicht erfasst" for `key`, made when first needed.
    QTreeWidgetItem* group(int rank, const QString& key);
    void addToGroup(int rank, const QString& key, const QString& caption, QTreeWidgetItem* item,
                    std::optional<std::uint64_t> amount);
    // The task's progress, with the files found since the last look added to the lists.
    PreviewTask::Progress takeFiles();
    void showCounts(const PreviewCounts& counts, bool finished, bool cancelled);
    // The chosen file's occurrences, read on a thread of their own.
    void showDetail(QTreeWidgetItem* item);
    void detailRead();
    void openFile(QTreeWidgetItem* item);
    // The ticks as the choice holds them: the files' boxes and counts, the occurrences' boxes,
    // the sum and the button.
    void fileBoxClicked(QTreeWidgetItem* item);
    void showTicks(QTreeWidgetItem* item);
    void showAllTicks();
    void showTickedSum();
    void replaceTicked();

    Platform& platform_;
    QPointer<QWidget> beside_;
    bool placed_ = false;
    std::unique_ptr<PreviewTask> task_;
    std::unique_ptr<FileDetailTask> detailTask_;
    QString detailPath_;                         // of the file being read
    QString detailNote_;                         // said above its occurrences
    std::optional<PreviewChoice::FileIndex> detailChoice_; // its ticks, if it has any
    ListedFile detailFile_;
    int detailGeneration_ = 0;                   // of the file chosen last
    std::map<QString, QTreeWidgetItem*> groups_; // of "Nicht erfasst", by key
    PreviewRequest request_;                     // of the preview shown
    PreviewChoice choice_;
    int checkedEntries_ = 0;
    PreviewCounts counts_;
    int changingRows_ = 0; // the list shows them first, the failing files after them
    bool stale_ = false;
    Stale staleWhy_ = Stale::Changed;
    int generation_ = 0; // of the work in progress; an end reported by older work is ignored

    QLabel* settings_ = nullptr;
    QCheckBox* references_ = nullptr;
    QCheckBox* whitespace_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* details_ = nullptr;
    QWidget* staleBar_ = nullptr;
    QLabel* staleText_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTreeWidget* files_ = nullptr;
    QLabel* ticked_ = nullptr;
    QPushButton* tickAll_ = nullptr;
    QPushButton* tickNone_ = nullptr;
    QPushButton* replaceTicked_ = nullptr;
    QLabel* unlistedText_ = nullptr;
    QTreeWidget* unlisted_ = nullptr;
    QLabel* head_ = nullptr;
    QListView* occurrences_ = nullptr;
    OccurrenceModel* model_ = nullptr;
    QTimer* poll_ = nullptr;
};

} // namespace korvalin
