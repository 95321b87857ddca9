#pragma once

#include "Placement.h"
#include "ResizeLayout.h"
#include "RunController.h"
#include "engine/RuleTypes.h"
#include "filelist/ExtensionFilter.h"
#include "filelist/FileListModel.h"
#include "run/ApplicationLog.h"
#include "run/ReplaceRun.h"
#include "run/RunJournal.h"
#include "run/UndoRun.h"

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
class Form1 : public QWidget {
    Q_OBJECT

public:
    // The indexes of the button array: the design's, kept where they have no button between.
    enum class Button {
        ClearList = 0,
        SelectAll = 1,
        SelectNone = 2,
        InvertSelection = 3,
        OpenLog = 4,
        DeleteLog = 5,
        OpenOptions = 6,
        Replace = 8,
        End = 9,
        Help = 10,
        Info = 25,
    };

    explicit Form1(Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: caption, placement, proximity controls, mode, then shows the window.
    void Form_Load();
    // Paths that go into the list once the window is shown and the backup warning is closed,
    // as if they had been dropped: the program's command line. Before Form_Load.
    void dropAtStart(const QList<QUrl>& urls) { startDrop_ = urls; }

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

    // The long operation in progress, and whether it lets an action start now (RunController).
    using Activity = RunController::Activity;
    using Action = RunController::Action;
    Activity activity() const { return controller_.activity(); }
    bool allows(Action action) const { return controller_.allows(action); }

    // What the replace run and the preview start with, from the controls as they are now;
    // nothing, after the run's message, when a run would refuse them.
    std::optional<RunRequest> runRequest();
    // What the last replace run did; nothing before the first.
    const std::optional<RunResult>& lastRun() const { return controller_.lastRun(); }

    // Event handlers. The button array's handler takes the design's index (see Button) and
    // ignores an index without a button.
    void Btn_Click(int index);
    void ModeOpt_Click(int index);
    void Image1_Click();
    void Liste_DblClick();
    void Liste_ColumnClick(int column);
    // The list's context menu is about to open: its entries are enabled as they apply now.
    void Liste_ContextMenu();
    // "&Vorschau ...": what "Er&setzen" would do now, in the preview dialog.
    void Vorschau_Click();
    // "&Dateien hinzufügen ..." and "&Ordner hinzufügen ...": what the desktop's file dialog
    // gives goes into the list as a drop of it would.
    void DateienHinzufuegen_Click();
    void OrdnerHinzufuegen_Click();
    // "Letzten Lauf &rückgängig machen ...": the newest run not yet taken back, after a question.
    void Rueckgaengig_Click();
    // "Letzten Lauf verwerfen ...": the newest run's journal goes, after a question.
    void Verwerfen_Click();
    // The preview once "&Vorschau ..." has made it.
    PreviewDialog* preview() const { return preview_.get(); }
    // Where the runs' journals are kept.
    const JournalStore& journals() const { return journals_; }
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
    // An undo has ended.
    void undoEnded(const korvalin::UndoResult& result);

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
    // The backup warning, then the paths of the command line.
    void afterFirstExpose();
    void createControls();
    void setTabOrder();
    void syncSortIndicator();
    // The file in the text editor; a message when no editor could open it.
    void openInTextEditor(const QString& path);
    // The controls that make up the rule: locked while a run or an undo works.
    void lockRule(bool locked);
    void connectStaleMarking();
    // The fill of dropped files, from the event loop.
    void fillList(const QList<QUrl>& urls);
    // Paths from a file dialog, dropped onto the list.
    void dropChosen(const QStringList& paths);
    // The accessible names that the captions do not give.
    void nameControlsForReaders();
    // An entry of the list's context menu, enabled while `offered` says so.
    QAction* addListeMenuEntry(const QString& text, const char* name, void (Form1::*handler)(),
                               std::function<bool()> offered);
    QRect designRect(double left, double top, double width, double height) const;
    QWidget* place(QWidget* control, const char* name, double left, double top, double width,
                   double height);
    void setTwips(QWidget* control, const TwipsRect& twips);
    QAbstractButton* makeButton(Button index, QWidget* container, double left, double top,
                                double width, double height, const QString& caption);
    QAbstractButton* btn(Button index) const { return btn_.at(static_cast<int>(index)); }
    void connectController();

    Platform& platform_;
    FileListModel* model_;
    double dpiX_ = 96;
    double dpiY_ = 96;
    korvalin::ReplaceMode replaceMode_ = ReplaceMode::Text;
    int lastSortColumn_ = 0;
    QList<QUrl> startDrop_;
    // Where the file dialogs start: the folder of the last choice, at first the home folder.
    QString chooserFolder_;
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
    JournalStore journals_;
    // The long work and what may happen meanwhile.
    RunController controller_;
    // What the long work showed last in the status bar.
    QString runStatus_;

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
    // The preview's single instance, made on first use; closing only hides it. A window of its
    // own beside this one, not owned by it in the window system, but closed and gone with it.
    std::unique_ptr<PreviewDialog> preview_;
};

} // namespace korvalin
