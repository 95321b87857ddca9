#pragma once

#include "Placement.h"
#include "ResizeLayout.h"
#include "engine/RuleTypes.h"
#include "filelist/DropIntake.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "run/ApplicationLog.h"
#include "run/ReplaceRun.h"

#include <QElapsedTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QContextMenuEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QStatusBar;
class QTreeView;

namespace korvalin {

class InfoFormInstance;
class Platform;
class PreviewDialog;

// The main window. Its handlers carry the names of the events they answer
// (control, underscore, event), so that the window reads like its design.
class Form1 : public QWidget, private DropObserver, private RunObserver {
    Q_OBJECT

public:
    explicit Form1(Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: caption, placement, proximity controls, mode, then shows the window.
    void Form_Load();

    // Public methods of the window.
    void InitListe();
    void ListeSelect(ListSelection mode);
    void SetNearStatus(bool enable);
    void SetStatusText(const QString& text);
    void ShowFileCount(int count);
    void EditFile(const QString& path);
    void UpdateNearCaption();
    void OpenOptionsFile();
    void SuchenUndErsetzen();
    void OpenLog();
    void DeleteLog(bool ask);

    korvalin::ReplaceMode ReplaceMode() const { return replaceMode_; }
    // The case rule of the last replace run.
    CaseRule CompareMode() const { return compareMode_; }
    ApplicationLog& log() { return log_; }
    FileListModel& fileList() { return *model_; }
    const ExtensionFilter& extensionFilter() const { return extensionFilter_; }
    int lastSortColumn() const { return lastSortColumn_; }
    // The row the user highlighted last, or -1.
    int highlightedRow() const;

    // The long operation in progress. A fill and a run yield to the event loop while they
    // work; a preview works on a copy of the list on a thread of its own.
    enum class Activity { Idle, Filling, Replacing, Previewing };
    Activity activity() const { return activity_; }

    // Event handlers.
    void Btn_Click(int index);
    void ModeOpt_Click(int index);
    void Image1_Click();
    void Liste_DblClick();
    void Liste_ColumnClick(int column);
    // The list's context menu, from the right mouse button or the menu key.
    void Liste_ContextMenu(const QContextMenuEvent& event);
    // "&Vorschau ...": what "Er&setzen" would do now, in the preview dialog.
    void Vorschau_Click();
    // The fill from a drop onto the list; the drop event itself only accepts the data.
    void Liste_OLEDragDrop(const QList<QUrl>& urls);
    void NearChk_Click();
    void NearSlider_Change();
    void NearSlider_Click();
    void NearSlider_Scroll();

signals:
    // A fill started by a drop has ended (or was stopped by "&Ende").
    void fillFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Resize();
    void Form_Unload();
    enum class LayoutPass { Record, Apply };
    void ResizeControls(LayoutPass pass);
    void followFrame();
    void showBackupWarningWhenExposed();
    void createControls();
    void setTabOrder();
    void syncSortIndicator();
    // The file in the text editor; a message when no editor could open it.
    void openInTextEditor(const QString& path);
    // True, after the run's message, when a run would refuse these texts with the list and
    // mode as they are.
    bool refuseRunInputs(const QString& search, const QString& replacement);
    bool acceptDrag(QDropEvent* event);

    // How a fill shows its progress.
    void setProgressRange(int minimum, int maximum) override;
    void setProgressValue(int value) override;
    void setStatusText(const QString& text) override { pendingStatus_ = text; }
    void showFileCount(int count) override { pendingCount_ = count; }
    void showMessage(const QString& text, DropMessage kind) override;
    void setBusyPointer(bool busy) override;
    bool yield() override;
    void showPendingStatus();
    QRect designRect(double left, double top, double width, double height) const;
    QWidget* place(QWidget* control, const char* name, double left, double top, double width,
                   double height);
    void setTwips(QWidget* control, const TwipsRect& twips);
    QAbstractButton* makeButton(int index, QWidget* container, double left, double top,
                                double width, double height, const QString& caption);

    // The replace run's view of the window.
    std::optional<ListedFile> checkedEntry(int row) override;
    EntryRule currentRule() override;
    void runStarted(int entryCount) override;
    void progressChanged(int value) override;
    RunDecision fileFailed(const QString& path, const FileError& error) override;
    RunDecision yieldToEvents() override;
    void runFinished(int changedFiles) override;

    Platform& platform_;
    FileListModel* model_;
    double dpiX_ = 96;
    double dpiY_ = 96;
    korvalin::ReplaceMode replaceMode_ = ReplaceMode::Text;
    int lastSortColumn_ = 0;
    Activity activity_ = Activity::Idle;
    // Set by "&Ende"; a long operation that sees it after a yield stops at once.
    bool endRequested_ = false;
    ExtensionFilter extensionFilter_;
    DropIntake dropIntake_;
    bool busyPointer_ = false;
    // The fill's latest status text and count, shown when the window can be seen: setting
    // the labels once per added file, or laying them out at every yield, would cost more
    // than the rest of the fill.
    std::optional<QString> pendingStatus_;
    std::optional<int> pendingCount_;
    QElapsedTimer statusShown_;
    static constexpr qint64 kStatusInterval = 40; // milliseconds

    ResizeLayout layout_;
    // Each control's position and size in twips as last placed; its pixels follow from it.
    std::map<const QWidget*, TwipsRect> twips_;
    // The window frame as far as the window system has reported it, in pixels.
    QSize frame_;
    // What the start-up placement did, until the frame is known.
    RestoredPlacement placed_;
    bool warningPending_ = false;
    ApplicationLog log_;
    CaseRule compareMode_ = CaseRule::Exact;
    ReplaceRun* run_ = nullptr; // while a replace run is in progress

    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    QTreeView* liste_ = nullptr;
    std::map<int, QAbstractButton*> btn_;
    QRadioButton* modeOpt_[3] = {};
    QLabel* label1_4_ = nullptr;
    QPlainTextEdit* sucheText_ = nullptr;
    QCheckBox* sameCaseChk_ = nullptr;
    QPlainTextEdit* ersetzeText_ = nullptr;
    QCheckBox* nearChk_ = nullptr;
    QSlider* nearSlider_ = nullptr;
    QPlainTextEdit* nearText_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* image1_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* statusPanel_[2] = {};
    // The Info dialog's single instance; it has no owner window.
    std::unique_ptr<InfoFormInstance> info_;
    QMenu* listeMenu_ = nullptr;
    QAction* vorschauMnu_ = nullptr;
    // The preview's single instance, made on first use; closing only hides it.
    PreviewDialog* preview_ = nullptr;
};

} // namespace korvalin
