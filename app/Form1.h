#pragma once

#include "Placement.h"
#include "ResizeLayout.h"
#include "engine/RuleTypes.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "run/ApplicationLog.h"
#include "run/ReplaceRun.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QStatusBar;

namespace korvalin {

class DropIntake;
class FillStatus;
class InfoFormInstance;
class ListeView;
class Platform;
class PreviewDialog;

// The main window. Its handlers carry the names of the events they answer
// (control, underscore, event), so that the window reads like its design.
class Form1 : public QWidget, private RunObserver {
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
    // What the user may ask for while a long operation may be under way.
    enum class Action { ClearList, Sort, Drop, Replace, Preview };
    // Whether the operation in progress lets the action start now.
    bool allows(Action action) const;

    // What the replace run and the preview start with, from the controls as they are now;
    // nothing, after the run's message, when a run would refuse them.
    std::optional<RunRequest> runRequest();
    // What the last replace run did; nothing before the first.
    const std::optional<RunResult>& lastRun() const { return lastRun_; }

    // Event handlers.
    void Btn_Click(int index);
    void ModeOpt_Click(int index);
    void Image1_Click();
    void Liste_DblClick();
    void Liste_ColumnClick(int column);
    // The list's context menu is about to open: its entries are enabled as they apply now.
    void Liste_ContextMenu();
    // "&Vorschau ...": what "Er&setzen" would do now, in the preview dialog.
    void Vorschau_Click();
    // Files dropped onto the list: the fill starts from the event loop.
    void Liste_OLEDragDrop(const QList<QUrl>& urls);
    void NearChk_Click();
    void NearSlider_Change();
    void NearSlider_Click();
    void NearSlider_Scroll();

signals:
    // A fill started by a drop has ended (or was stopped by "&Ende").
    void fillFinished();
    // A replace run has ended; lastRun() keeps the result too.
    void runEnded(const korvalin::RunResult& result);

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
    // The one place that changes the activity.
    void setActivity(Activity activity) { activity_ = activity; }
    void connectStaleMarking();
    // The fill of dropped files, from the event loop.
    void fillList(const QList<QUrl>& urls);
    // An entry of the list's context menu, enabled while `offered` says so.
    QAction* addListeMenuEntry(const QString& text, const char* name, void (Form1::*handler)(),
                               std::function<bool()> offered);
    QRect designRect(double left, double top, double width, double height) const;
    QWidget* place(QWidget* control, const char* name, double left, double top, double width,
                   double height);
    void setTwips(QWidget* control, const TwipsRect& twips);
    QAbstractButton* makeButton(int index, QWidget* container, double left, double top,
                                double width, double height, const QString& caption);

    // The replace run's view of the window.
    int entryCount() const override;
    std::optional<ListedFile> checkedEntry(int row) override;
    const EntryRule& currentRule() override;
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
    std::unique_ptr<FillStatus> fillStatus_;
    std::unique_ptr<DropIntake> dropIntake_;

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
    std::optional<RunResult> lastRun_;
    // The settings a run reads for every entry; the proximity text is converted only after it
    // was edited.
    EntryRule rule_;
    bool nearTextEdited_ = true;

    QGroupBox* frame1_ = nullptr;
    QGroupBox* frame2_ = nullptr;
    ListeView* liste_ = nullptr;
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
    // The entries of the list's context menu and when each is offered.
    std::vector<std::pair<QAction*, std::function<bool()>>> listeMenuEntries_;
    // The preview's single instance, made on first use; closing only hides it.
    PreviewDialog* preview_ = nullptr;
};

} // namespace korvalin
