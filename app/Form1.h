#pragma once

#include "engine/RuleTypes.h"
#include "filelist/FileListModel.h"
#include "run/ApplicationLog.h"
#include "run/ReplaceRun.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QSlider;
class QStatusBar;
class QTreeView;

namespace korvalin {

class Platform;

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
    void SuchenUndErsetzen();
    void OpenLog();
    void DeleteLog(bool ask);

    korvalin::ReplaceMode ReplaceMode() const { return replaceMode_; }
    // The case rule of the last replace run.
    CaseRule CompareMode() const { return compareMode_; }
    ApplicationLog& log() { return log_; }
    FileListModel& fileList() { return *model_; }
    int lastSortColumn() const { return lastSortColumn_; }
    // The row the user highlighted last, or -1.
    int highlightedRow() const;

    // The long operation in progress; both yield to the event loop while they work.
    enum class Activity { Idle, Filling, Replacing };
    Activity activity() const { return activity_; }

    // Event handlers.
    void Btn_Click(int index);
    void ModeOpt_Click(int index);
    void Image1_Click();
    void Liste_DblClick();
    void Liste_ColumnClick(int column);
    void NearChk_Click();
    void NearSlider_Change();
    void NearSlider_Click();
    void NearSlider_Scroll();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Resize();
    void Form_Unload();
    void createControls();
    void setTabOrder();
    void syncSortIndicator();
    QRect designRect(double left, double top, double width, double height) const;
    QWidget* place(QWidget* control, const char* name, double left, double top, double width,
                   double height);
    QAbstractButton* makeButton(int index, QWidget* container, double left, double top,
                                double width, double height, const QString& caption);

    // The replace run's view of the window.
    std::optional<QString> checkedEntry(int row) override;
    EntryRule currentRule() override;
    void runStarted(int entryCount) override;
    void progressChanged(int value) override;
    RunDecision fileFailed(const QString& path, const FileError& error) override;
    RunDecision yield() override;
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
};

} // namespace korvalin
