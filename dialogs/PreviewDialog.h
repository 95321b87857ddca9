#pragma once

#include "run/Preview.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvalin {

class Platform;

// "Korvalin - Vorschau": what "Er&setzen" would do with the settings of the moment, worked out
// without writing anything: the files that would change with their numbers of replacements,
// the files that would fail with their errors, and every replacement of the chosen file in
// context. Modeless; closing only hides it, so that it keeps its size and place for the
// session. The work runs on a thread of its own and can be cancelled.
class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    // Replacements shown in context for one file; the rest are counted.
    static constexpr std::size_t kShownReplacements = 1000;

    explicit PreviewDialog(Platform& platform, QWidget* parent = nullptr);
    ~PreviewDialog() override;

    // Shows the dialog (or brings it forward) and works the preview out anew for `request`.
    void start(PreviewRequest request);
    // A run has started since the preview was worked out: it no longer shows the files as
    // they are.
    void markStale();

    bool computing() const { return task_ != nullptr; }
    bool stale() const { return stale_; }
    // What the finished (or cancelled) preview counted.
    const PreviewCounts& counts() const { return counts_; }

signals:
    void computingChanged(bool computing);
    // The work has ended, completed or cancelled.
    void computed();
    // "&Neu berechnen": the window hands over a new request.
    void recomputeRequested();

protected:
    // Escape, "&Schliessen" and the window's close button: the work stops, the dialog hides.
    void reject() override;

private:
    void poll();
    void finish();
    void stop();
    void addFiles(std::vector<PreviewFile>& found);
    // The task's progress, with the files found since the last look added to the list.
    PreviewTask::Progress takeFiles();
    void showCounts(const PreviewCounts& counts, bool finished, bool cancelled);
    void showDetail();
    void openFile(QTreeWidgetItem* item);

    Platform& platform_;
    std::unique_ptr<PreviewTask> task_;
    PreviewRequest request_; // of the preview shown
    int checkedEntries_ = 0;
    PreviewCounts counts_;
    int changingRows_ = 0; // the list shows them first, the failing files after them
    bool stale_ = false;
    int generation_ = 0; // of the work in progress; an end reported by older work is ignored

    QLabel* settings_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* details_ = nullptr;
    QWidget* staleBar_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTreeWidget* files_ = nullptr;
    QTextBrowser* detail_ = nullptr;
    QTimer* poll_ = nullptr;
};

} // namespace korvalin
