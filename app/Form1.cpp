#include "Form1.h"

#include "FillStatus.h"
#include "FittingIndicatorStyle.h"
#include "ListeView.h"
#include "WidgetWindow.h"
#include "dialogs/ButtonAccess.h"
#include "dialogs/InfoFormCommercial.h"
#include "dialogs/MakerLink.h"
#include "dialogs/PreviewDialog.h"
#include "filelist/DropIntake.h"
#include "filelist/FileListModel.h"
#include "filelist/UnlistedScan.h"
#include "platform/Platform.h"
#include "resources/Pictures.h"
#include "run/RunRequest.h"
#include "support/BackupWarning.h"
#include "support/HelpAndLinks.h"
#include "support/ProgramIdentity.h"
#include "support/Twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <initializer_list>
#include <utility>

namespace korvalin {

namespace {

// The list's path column is wider than the list itself.
constexpr float kColumnTwips = 8000;

// A frame without border or caption: only a container that moves its controls together.
QWidget* plainFrame(QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

// A screen reader names a text box after the words of the sentence before it; left alone, it
// would take the frame's caption for all three.
QPlainTextEdit* textBox(QWidget* parent, const QString& name, const QString& tooltip) {
    auto* box = new QPlainTextEdit(parent);
    box->setAccessibleName(name);
    box->setToolTip(tooltip);
    box->setTabChangesFocus(true);
    return box;
}

// Frame captions are bold; the controls inside keep the regular font.
QGroupBox* boldFrame(QWidget* parent, const QString& caption) {
    auto* frame = new QGroupBox(caption, parent);
    QFont bold = parent->font();
    bold.setBold(true);
    frame->setFont(bold);
    return frame;
}

void useRegularFont(QGroupBox* frame) {
    QFont regular = frame->font();
    regular.setBold(false);
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFont(regular);
}

// The controls are sized for a narrow sans-serif of Arial's widths; a wider system font
// such as DejaVu Sans would clip their captions.
QFont designFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    takeDesignFace(font);
    font.setPointSizeF(8.25);
    return font;
}

// Qt offers a plain widget to a screen reader as a client area, which AT-SPI calls a filler;
// the main window is a frame.
QAccessibleInterface* mainWindowForReaders(const QString& className, QObject* object) {
    if (className == QLatin1String(Form1::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

Form1::Form1(Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform), model_(new FileListModel(this)), log_(AppFolder()),
      controller_(*model_, platform, log_, journals_),
      info_(std::make_unique<InfoFormInstance>(
          platform, [&platform](QWidget& w) { centerWidget(w, platform); })) {
    setObjectName(QStringLiteral("Form1"));
    static const bool readersSeeAFrame = [] {
        QAccessible::installFactory(mainWindowForReaders);
        return true;
    }();
    Q_UNUSED(readersSeeAFrame);
    chooserFolder_ = QDir::homePath();
    const QSizeF dpi = platform_.logicalDpi();
    dpiX_ = dpi.width();
    dpiY_ = dpi.height();
    setFont(designFont());
    setWindowIcon(programIcon());
    resize(designRect(0, 0, 9600, 6375).size());
    createControls();
    setTabOrder();
    fillStatus_ = std::make_unique<FillStatus>(*bar_, *statusPanel_[0], *statusPanel_[1], platform_,
                                               [this] { return controller_.stopRequested(); });
    connectController();
    dropIntake_ = std::make_unique<DropIntake>(*model_, extensionFilter_, *fillStatus_);
}

Form1::~Form1() = default;

QRect Form1::designRect(double left, double top, double width, double height) const {
    return twipsToPixels(QRectF(left, top, width, height), dpiX_, dpiY_);
}

QWidget* Form1::place(QWidget* control, const char* name, double left, double top, double width,
                      double height) {
    control->setObjectName(QString::fromLatin1(name));
    setTwips(control, {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                       static_cast<float>(height)});
    return control;
}

void Form1::setTwips(QWidget* control, const TwipsRect& twips) {
    twips_[control] = twips;
    control->setGeometry(designRect(twips.left, twips.top, twips.width, twips.height));
}

QAbstractButton* Form1::makeButton(Button index, QWidget* container, double left, double top,
                                   double width, double height, const QString& caption) {
    auto* button = new QPushButton(caption, container);
    button->setAutoDefault(false);
    const int number = static_cast<int>(index);
    place(button, QStringLiteral("Btn_%1").arg(number).toLatin1().constData(), left, top, width,
          height);
    connect(button, &QAbstractButton::clicked, this, [this, number] { Btn_Click(number); });
    pressWithReturn(*button);
    nameAfterCaption(*button);
    btn_[number] = button;
    return button;
}

// The window shows what the long work tells; the work itself lives in the controller.
void Form1::connectController() {
    connect(&controller_, &RunController::ruleLocked, this, &Form1::lockRule);
    connect(&controller_, &RunController::progressRangeChanged, this,
            [this](int maximum) { bar_->setRange(0, maximum); });
    connect(&controller_, &RunController::progressMoved, bar_, &QProgressBar::setValue);
    connect(&controller_, &RunController::statusTextChanged, this, [this](const QString& text) {
        runStatus_ = text;
        SetStatusText(text);
    });
    connect(&controller_, &RunController::filesChanging, this, [this] {
        if (preview_)
            preview_->markStale(PreviewDialog::Stale::Replaced);
    });
    connect(&controller_, &RunController::runEnded, this, &Form1::runEnded);
    // "Anhalten" shows while a run or an undo works; Escape is its key.
    auto* halt = new QToolButton(status_);
    halt->setObjectName(QStringLiteral("AnhaltenBtn"));
    halt->setText(QStringLiteral("Anhalten"));
    halt->setMaximumHeight(status_->height());
    status_->addPermanentWidget(halt);
    halt->hide();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setEnabled(false);
    connect(halt, &QAbstractButton::clicked, &controller_, &RunController::stop);
    connect(escape, &QShortcut::activated, &controller_, &RunController::stop);
    connect(&controller_, &RunController::activityChanged, this, [this, halt, escape] {
        const bool stoppable = allows(Action::Stop);
        halt->setVisible(stoppable);
        escape->setEnabled(stoppable);
    });
    connect(&controller_, &RunController::undoEnded, this, &Form1::undoEnded);
    connect(&controller_, &RunController::closeNow, this, &QWidget::close);
}

void Form1::createControls() {
    // Left: the candidate files and the four selection buttons.
    frame1_ = boldFrame(this, QStringLiteral("Kandidaten für Suchen und Ersetzen ..."));
    place(frame1_, "Frame1", 72, 60, 3600, 5955);

    liste_ = new ListeView(frame1_);
    place(liste_, "Liste", 120, 240, 3375, 4755);
    liste_->setModel(model_);
    liste_->setToolTip(QStringLiteral("Relevante Dateien hier hineinziehen, Doppelklick = Edit"));
    liste_->setRootIsDecorated(false);
    liste_->setUniformRowHeights(true);
    liste_->setItemsExpandable(false);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->setSelectionMode(QAbstractItemView::SingleSelection);
    liste_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    liste_->header()->setStretchLastSection(false);
    liste_->header()->setSectionsClickable(true);
    liste_->header()->setSectionsMovable(false);
    liste_->header()->resizeSection(0, twipsToPixels(kColumnTwips, dpiX_));
    connect(model_, &FileListModel::sortStateChanged, this, &Form1::syncSortIndicator);
    connect(liste_->header(), &QHeaderView::sectionClicked, this,
            [this](int logicalIndex) { Liste_ColumnClick(logicalIndex + 1); });
    liste_->setDropsAllowed([this] { return allows(Action::Drop); });
    connect(liste_, &ListeView::urlsDropped, this, &Form1::Liste_OLEDragDrop);
    connect(liste_, &ListeView::rowActivated, this, &Form1::Liste_DblClick);
    connect(liste_, &ListeView::menuRequested, this, &Form1::Liste_ContextMenu);
    // Filling without dragging: what a drop could start now.
    addListeMenuEntry(QStringLiteral("&Dateien hinzufügen ..."), "DateienMnu",
                      &Form1::DateienHinzufuegen_Click, [this] { return allows(Action::Drop); });
    addListeMenuEntry(QStringLiteral("&Ordner hinzufügen ..."), "OrdnerMnu",
                      &Form1::OrdnerHinzufuegen_Click, [this] { return allows(Action::Drop); });
    liste_->menu()->addSeparator();
    // A preview needs entries and a search text.
    addListeMenuEntry(QStringLiteral("&Vorschau ..."), "VorschauMnu", &Form1::Vorschau_Click,
                      [this] {
                          return allows(Action::Preview) && model_->count() > 0 &&
                                 !sucheText_->toPlainText().isEmpty();
                      });
    // An undo needs a run to take back.
    addListeMenuEntry(QStringLiteral("Letzten Lauf &rückgängig machen ..."), "RueckgaengigMnu",
                      &Form1::Rueckgaengig_Click,
                      [this] { return allows(Action::Undo) && journals_.hasJournal(); });
    addListeMenuEntry(QStringLiteral("Letzten Lauf verwerfen ..."), "VerwerfenMnu",
                      &Form1::Verwerfen_Click,
                      [this] { return allows(Action::Undo) && journals_.hasJournal(); });

    QWidget* frame6 = place(plainFrame(frame1_), "Frame6", 120, 5100, 3435, 795);
    makeButton(Button::SelectAll, frame6, 0, 0, 1635, 315, QStringLiteral("&Alle auswählen"));
    makeButton(Button::SelectNone, frame6, 1740, 0, 1635, 315, QStringLiteral("&Keine Auswahl"));
    makeButton(Button::InvertSelection, frame6, 0, 420, 1635, 315,
               QStringLiteral("Auswahl &umkehren"));
    makeButton(Button::ClearList, frame6, 1740, 420, 1635, 315, QStringLiteral("Liste l&öschen"));
    useRegularFont(frame1_);

    // Right: one sentence from top to bottom — search in ... for ... and replace by ...
    frame2_ = boldFrame(this, QStringLiteral("Steuerung"));
    place(frame2_, "Frame2", 3780, 60, 5715, 5955);

    QWidget* frame3 = place(plainFrame(frame2_), "Frame3", 120, 300, 4755, 255);
    label1_4_ = new QLabel(QStringLiteral("Suche in"), frame3);
    place(label1_4_, "Label1_4", 0, 0, 630, 195);
    static const char* const modeCaptions[] = {"&Text", "&HTML", "Te&xt+HTML     nach"};
    static const double modeGeometry[][2] = {{720, 675}, {1440, 795}, {2220, 2055}};
    for (int i = 0; i < 3; ++i) {
        modeOpt_[i] = new QRadioButton(QString::fromUtf8(modeCaptions[i]), frame3);
        place(modeOpt_[i], QStringLiteral("ModeOpt_%1").arg(i).toLatin1().constData(),
              modeGeometry[i][0], 0, modeGeometry[i][1], 195);
        connect(modeOpt_[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (!checked)
                return;
            // The group is one tab stop, the selected option; arrows move inside it.
            for (QRadioButton* option : modeOpt_)
                option->setFocusPolicy(option == modeOpt_[i] ? Qt::StrongFocus : Qt::ClickFocus);
            ModeOpt_Click(i);
        });
    }

    sucheText_ = textBox(frame2_, QStringLiteral("Suche nach"),
                         QStringLiteral("Geben Sie hier den zu suchenden Text ein ..."));
    place(sucheText_, "SucheText", 120, 600, 5415, 1155);

    sameCaseChk_ = new QCheckBox(
        QStringLiteral("bei gleicher &Schreibweise            und ersetze durch"), frame2_);
    place(sameCaseChk_, "SameCaseChk", 120, 1920, 4275, 195);

    ersetzeText_ =
        textBox(frame2_, QStringLiteral("ersetze durch"),
                QStringLiteral(
                    "Geben Sie hier den Text ein, durch den der gesuchte ersetzt werden soll ..."));
    place(ersetzeText_, "ErsetzeText", 120, 2280, 5415, 1155);

    QWidget* frame4 = place(plainFrame(frame2_), "Frame4", 120, 3480, 5475, 435);
    nearChk_ = new QCheckBox(frame4);
    place(nearChk_, "NearChk", 0, 120, 3315, 195);
    connect(nearChk_, &QCheckBox::toggled, this, &Form1::NearChk_Click);

    nearSlider_ = new QSlider(Qt::Horizontal, frame4);
    place(nearSlider_, "NearSlider", 3540, 0, 1935, 435);
    nearSlider_->setRange(1, 2000);
    nearSlider_->setSingleStep(1);
    nearSlider_->setPageStep(200);
    nearSlider_->setTickInterval(100);
    nearSlider_->setTickPosition(QSlider::TicksBelow);
    connect(nearSlider_, &QSlider::valueChanged, this, &Form1::NearSlider_Change);
    connect(nearSlider_, &QSlider::sliderMoved, this, &Form1::NearSlider_Scroll);
    connect(nearSlider_, &QSlider::sliderReleased, this, &Form1::NearSlider_Click);

    nearText_ = textBox(frame2_, QStringLiteral("in der Nähe von"),
                        QStringLiteral("Tragen Sie hier ggf. ein weiteres Suchkriterium ein ..."));
    place(nearText_, "NearText", 120, 3960, 5415, 975);

    QWidget* frame5 = place(plainFrame(frame2_), "Frame5", 120, 5100, 5535, 735);
    auto* replaceButton = new QToolButton(frame5);
    replaceButton->setText(QStringLiteral("Er&setzen"));
    replaceButton->setIcon(replaceIcon());
    replaceButton->setIconSize(designRect(0, 0, 480, 480).size());
    replaceButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    replaceButton->setFocusPolicy(Qt::StrongFocus);
    place(replaceButton, "Btn_8", 0, 0, 1095, 735);
    connect(replaceButton, &QAbstractButton::clicked, this,
            [this] { Btn_Click(static_cast<int>(Button::Replace)); });
    pressWithReturn(*replaceButton);
    nameAfterCaption(*replaceButton);
    btn_[static_cast<int>(Button::Replace)] = replaceButton;
    makeButton(Button::OpenLog, frame5, 1200, 0, 1035, 315, QStringLiteral("&Log öffnen"));
    makeButton(Button::DeleteLog, frame5, 1200, 420, 1035, 315, QStringLiteral("&Log l&öschen"));
    makeButton(Button::OpenOptions, frame5, 2340, 0, 1035, 315, QStringLiteral("&Opt. öffnen"));
    bar_ = new QProgressBar(frame5);
    place(bar_, "Bar", 2340, 420, 1035, 315);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    makeButton(Button::Info, frame5, 3480, 0, 615, 315, QStringLiteral("&Info"));
    makeButton(Button::Help, frame5, 4140, 0, 615, 315, QStringLiteral("&Hilfe"));
    makeButton(Button::End, frame5, 4800, 0, 615, 315, QStringLiteral("&Ende"));
    image1_ = new QLabel(frame5);
    place(image1_, "Image1", 3480, 420, 1920, 315);
    showAsMakerLink(*image1_, makerLogo(image1_->size()), [this] { Image1_Click(); });
    useRegularFont(frame2_);
    QFont bold = replaceButton->font();
    bold.setBold(true);
    replaceButton->setFont(bold);

    // Along the bottom edge: the file count and the status text.
    status_ = new QStatusBar(this);
    place(status_, "Status", 0, 6120, 9600, 255);
    for (int i = 0; i < 2; ++i) {
        statusPanel_[i] = new QLabel(status_);
        statusPanel_[i]->setObjectName(QStringLiteral("Status_%1").arg(i + 1));
    }
    statusPanel_[0]->setMinimumWidth(twipsToPixels(1440, dpiX_));
    statusPanel_[0]->setText(QStringLiteral("0 Dateien"));
    status_->addWidget(statusPanel_[0]);
    status_->addWidget(statusPanel_[1], 1);

    // The design's check boxes and options are lower than many styles' indicators.
    auto* fitting = new FittingIndicatorStyle;
    fitting->setParent(this);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             sameCaseChk_, nearChk_, modeOpt_[0], modeOpt_[1], modeOpt_[2]})
        button->setStyle(fitting);
    nameControlsForReaders();
}

void Form1::nameControlsForReaders() {
    liste_->setAccessibleName(QStringLiteral("Kandidaten für Suchen und Ersetzen"));
    liste_->setAccessibleDescription(liste_->toolTip()); // a list view does not offer its tooltip
    for (QRadioButton* option : modeOpt_)
        nameAfterCaption(*option);
    // The rest of its caption belongs to the text box below it.
    sameCaseChk_->setAccessibleName(QStringLiteral("bei gleicher Schreibweise"));
    // Its value is the radius, which a reader gives with the name.
    nearSlider_->setAccessibleName(QStringLiteral("Umkreis in Zeichen"));
    bar_->setAccessibleName(QStringLiteral("Fortschritt"));
    status_->setAccessibleName(QStringLiteral("Statuszeile"));
}

void Form1::setTabOrder() {
    // The keyboard reading order of the design: the list first, the end button and the logo
    // below it last.
    const QList<QWidget*> order = {liste_,
                                   btn(Button::SelectAll),
                                   btn(Button::SelectNone),
                                   btn(Button::InvertSelection),
                                   btn(Button::ClearList),
                                   modeOpt_[0],
                                   modeOpt_[1],
                                   modeOpt_[2],
                                   sucheText_,
                                   sameCaseChk_,
                                   ersetzeText_,
                                   nearChk_,
                                   nearSlider_,
                                   nearText_,
                                   btn(Button::Replace),
                                   btn(Button::OpenLog),
                                   btn(Button::DeleteLog),
                                   btn(Button::OpenOptions),
                                   btn(Button::Info),
                                   btn(Button::Help),
                                   btn(Button::End),
                                   image1_};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Form1::Form_Load() {
    setWindowTitle(ProgramTitle());
    ResizeControls(LayoutPass::Record); // before anything moves or sizes the window
    WidgetWindow window(*this, platform_);
    placed_ = RestorePlacement(window);
    // A bare name: in the program folder, or in the user's data folder when a system-wide
    // install leaves the program folder read-only.
    log_.WriteLog(QString(), ProgramTitle() + QStringLiteral(".txt"), true);
    nearSlider_->setValue(200);
    modeOpt_[2]->setChecked(true);
    extensionFilter_.LoadExtensionFilter(AppFolder());
    liste_->setFocus();
    show();
    showBackupWarningWhenExposed();
}

// The warning belongs over the painted window: it opens after the first expose and the
// paint that the expose starts.
void Form1::showBackupWarningWhenExposed() {
    QWindow* handle = windowHandle();
    if (handle && !handle->isExposed()) {
        warningPending_ = true;
        handle->installEventFilter(this);
        return;
    }
    QTimer::singleShot(0, this, &Form1::afterFirstExpose);
}

void Form1::afterFirstExpose() {
    ShowBackupWarning(platform_);
    if (!startDrop_.isEmpty())
        Liste_OLEDragDrop(std::exchange(startDrop_, {}));
}

void Form1::Btn_Click(int index) {
    if (!btn_.contains(index))
        return; // indexes without a button
    switch (static_cast<Button>(index)) {
    case Button::ClearList:
        if (!allows(Action::ClearList))
            return;
        InitListe();
        break;
    case Button::SelectAll:
        ListeSelect(ListSelection::All);
        break;
    case Button::SelectNone:
        ListeSelect(ListSelection::None);
        break;
    case Button::InvertSelection:
        ListeSelect(ListSelection::Invert);
        break;
    case Button::OpenLog:
        OpenLog();
        return;
    case Button::DeleteLog:
        DeleteLog(true);
        return;
    case Button::OpenOptions:
        OpenOptionsFile();
        return;
    case Button::Replace:
        if (allows(Action::Replace))
            SuchenUndErsetzen();
        return;
    case Button::End:
        controller_.end(); // the program ends, once a run has settled
        return;
    case Button::Help:
        ShowHelp(platform_);
        return;
    case Button::Info:
        info_->Show();
        return;
    }
    // After each of the four list buttons the list has the keyboard focus.
    liste_->setFocus();
}

void Form1::ModeOpt_Click(int index) {
    replaceMode_ = static_cast<korvalin::ReplaceMode>(index);
    SetNearStatus(index == 2);
}

void Form1::Image1_Click() {
    OpenMakerSite(platform_);
}

void Form1::InitListe() {
    model_->clear();
    ShowFileCount(0);
    // The last run's report speaks of entries that are gone now.
    if (!runStatus_.isEmpty() && statusPanel_[1]->text() == runStatus_)
        SetStatusText(QString());
}

void Form1::ListeSelect(ListSelection mode) {
    model_->selectAll(mode);
}

int Form1::highlightedRow() const {
    // The current row, not the selection: a click below the last row clears the selection
    // but leaves the row highlighted that the user chose last.
    const QModelIndex current = liste_->currentIndex();
    return current.isValid() ? model_->listRow(current) : -1;
}

void Form1::Liste_DblClick() {
    const int row = highlightedRow();
    if (row >= 0)
        EditFile(model_->text(row));
}

void Form1::Liste_ColumnClick(int column) {
    if (!allows(Action::Sort))
        return;
    if (column == lastSortColumn_) {
        model_->setSortOrder(model_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
    } else {
        lastSortColumn_ = column;
        model_->setSortKey(column - 1);
        model_->setSorted(true);
    }
}

// The header shows the order only while the list keeps itself sorted.
void Form1::syncSortIndicator() {
    QHeaderView* header = liste_->header();
    header->setSortIndicatorShown(model_->sorted());
    header->setSortIndicator(model_->sortKey(), model_->sortOrder());
}

void Form1::OpenOptionsFile() {
    openInTextEditor(extensionFilter_.OptionsFileToEdit());
}

void Form1::openInTextEditor(const QString& path) {
    if (!platform_.startTextEditor(path))
        platform_.messageBox(QStringLiteral("Der Editor konnte die Datei »") + path +
                                 QStringLiteral("« nicht öffnen."),
                             ProgramTitle(), MessageButtons::Ok, MessageIcon::Critical);
}

void Form1::EditFile(const QString& path) {
    platform_.shellEdit(path);
}

void Form1::SetStatusText(const QString& text) {
    statusPanel_[1]->setText(text);
}

void Form1::ShowFileCount(int count) {
    statusPanel_[0]->setText(fileCountText(count));
}

void Form1::UpdateNearCaption() {
    nearChk_->setText(QStringLiteral("falls in der Nähe (Umkreis: ") +
                      QString::number(nearSlider_->value()) + QStringLiteral(" Z.)  von"));
    nameAfterCaption(*nearChk_);
}

void Form1::SetNearStatus(bool enable) {
    nearChk_->setEnabled(enable);
    const bool active = enable && nearChk_->isChecked();
    nearText_->setEnabled(active);
    nearSlider_->setEnabled(active);
    // A disabled proximity text takes the window's colour, so that it looks greyed.
    QPalette palette = nearText_->palette();
    palette.setColor(QPalette::Base, active ? sucheText_->palette().color(QPalette::Base)
                                            : this->palette().color(QPalette::Window));
    nearText_->setPalette(palette);
}

void Form1::NearChk_Click() {
    SetNearStatus(true);
}

void Form1::NearSlider_Change() {
    UpdateNearCaption();
}

void Form1::NearSlider_Click() {
    UpdateNearCaption();
}

void Form1::NearSlider_Scroll() {
    UpdateNearCaption();
}

void Form1::SuchenUndErsetzen() {
    const std::optional<RunRequest> request = runRequest();
    if (!request)
        return;
    compareMode_ = request->rule.caseRule;
    controller_.replace(*request);
}

void Form1::lockRule(bool locked) {
    for (QWidget* control : std::initializer_list<QWidget*>{modeOpt_[0], modeOpt_[1], modeOpt_[2],
                                                            sucheText_, ersetzeText_, sameCaseChk_})
        control->setEnabled(!locked);
    SetNearStatus(!locked && replaceMode_ == ReplaceMode::TextAndHtml);
}

std::optional<RunRequest> Form1::runRequest() {
    // The proximity condition counts as the window shows it: its box enabled and checked.
    const bool proximity = nearChk_->isEnabled() && nearChk_->isChecked();
    RunRequest request = makeRunRequest(
        sucheText_->toPlainText(), ersetzeText_->toPlainText(),
        sameCaseChk_->isChecked() ? CaseRule::Exact : CaseRule::IgnoreCase, replaceMode_,
        nearText_->toPlainText(), proximity ? nearSlider_->value() : 0);
    if (const std::optional<RunRefusal> refusal = checkRunInputs(model_->count(), request)) {
        platform_.messageBox(refusalMessage(*refusal), ProgramTitle(), MessageButtons::Ok,
                             MessageIcon::Critical);
        return std::nullopt;
    }
    return request;
}

QAction* Form1::addListeMenuEntry(const QString& text, const char* name, void (Form1::*handler)(),
                                  std::function<bool()> offered) {
    QAction* entry = liste_->menu()->addAction(text, this, handler);
    entry->setObjectName(QLatin1String(name));
    listeMenuEntries_.emplace_back(entry, std::move(offered));
    return entry;
}

void Form1::Rueckgaengig_Click() {
    if (allows(Action::Undo))
        controller_.undo();
}

void Form1::Verwerfen_Click() {
    if (allows(Action::Undo))
        controller_.discard();
}

void Form1::Liste_ContextMenu() {
    for (const auto& [entry, offered] : listeMenuEntries_)
        entry->setEnabled(offered());
}

void Form1::Vorschau_Click() {
    if (!allows(Action::Preview))
        return;
    // Settings the run would refuse get the run's message, not a preview.
    std::optional<RunRequest> request = runRequest();
    if (!request)
        return;
    if (!preview_) {
        preview_ = std::make_unique<PreviewDialog>(platform_, this);
        connect(preview_.get(), &PreviewDialog::computingChanged, &controller_,
                &RunController::previewComputing);
        connect(preview_.get(), &PreviewDialog::recomputeRequested, this, &Form1::Vorschau_Click);
        connect(preview_.get(), &PreviewDialog::replaceTickedRequested, this,
                [this](const RunRequest& request, const std::vector<TickedFile>& ticked) {
                    if (allows(Action::Replace))
                        controller_.replaceTicked(request, ticked);
                });
        connectStaleMarking();
    }
    preview_->start({std::move(*request), model_->checkedPaths(),
                     std::make_shared<UnlistedScan>(*model_, extensionFilter_)});
}

// A change of the list or of a setting makes an open preview stale.
void Form1::connectStaleMarking() {
    const auto stale = [this] { preview_->markStale(PreviewDialog::Stale::Changed); };
    connect(model_, &QAbstractItemModel::rowsInserted, preview_.get(), stale);
    connect(model_, &QAbstractItemModel::modelReset, preview_.get(), stale);
    connect(model_, &QAbstractItemModel::dataChanged, preview_.get(), stale);
    for (QPlainTextEdit* text : {sucheText_, ersetzeText_, nearText_})
        connect(text, &QPlainTextEdit::textChanged, preview_.get(), stale);
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{
             sameCaseChk_, nearChk_, modeOpt_[0], modeOpt_[1], modeOpt_[2]})
        connect(box, &QAbstractButton::toggled, preview_.get(), stale);
    connect(nearSlider_, &QSlider::valueChanged, preview_.get(), stale);
}

void Form1::DateienHinzufuegen_Click() {
    if (allows(Action::Drop))
        dropChosen(platform_.chooseFiles(QStringLiteral("Dateien hinzufügen"), chooserFolder_));
}

void Form1::OrdnerHinzufuegen_Click() {
    if (!allows(Action::Drop))
        return;
    const QString folder =
        platform_.chooseFolder(QStringLiteral("Ordner hinzufügen"), chooserFolder_);
    dropChosen(folder.isEmpty() ? QStringList() : QStringList{folder});
}

void Form1::dropChosen(const QStringList& paths) {
    // A desktop's dialog need not block the window: a drop may have started a fill meanwhile.
    if (paths.isEmpty() || !allows(Action::Drop))
        return;
    chooserFolder_ = QFileInfo(paths.front()).absolutePath();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    Liste_OLEDragDrop(urls);
}

void Form1::OpenLog() {
    openInTextEditor(log_.LogFilePath());
}

void Form1::DeleteLog(bool ask) {
    if (ask &&
        platform_.messageBox(QStringLiteral("Soll die Protokolldatei wirklich gelöscht werden?"),
                             ProgramTitle(), MessageButtons::YesNo,
                             MessageIcon::Question) != MessageAnswer::Yes)
        return;
    if (!log_.deleteFile())
        platform_.messageBox(QStringLiteral("Die Datei »") + log_.LogFilePath() +
                                 QStringLiteral("« konnte nicht gelöscht werden."),
                             ProgramTitle(), MessageButtons::Ok, MessageIcon::Critical);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The status bar is docked to the bottom edge, outside the proportional layout.
    if (status_)
        status_->setGeometry(0, height() - status_->height(), width(), status_->height());
    followFrame();
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followFrame();
}

// Restoring a minimized window need not change its size, but the layout skipped the sizes
// it had meanwhile.
void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void Form1::Form_Resize() {
    if (isMinimized() || !layout_.isRecorded())
        return;
    ResizeControls(LayoutPass::Apply);
}

void Form1::ResizeControls(LayoutPass pass) {
    static constexpr LayoutObject controls[] = {
        LayoutObject::Frame1,      LayoutObject::Frame2,   LayoutObject::Frame4,
        LayoutObject::Frame5,      LayoutObject::Frame6,   LayoutObject::SucheText,
        LayoutObject::ErsetzeText, LayoutObject::NearText, LayoutObject::Liste,
        LayoutObject::SameCaseChk};
    WidgetWindow window(*this, platform_);
    if (pass == LayoutPass::Record) {
        layout_.record(LayoutObject::Window,
                       {window.left(), window.top(), window.width(), window.height()});
        for (LayoutObject object : controls)
            layout_.record(object, twips_.at(findChild<QWidget*>(layoutObjectName(object))));
        layout_.record(LayoutObject::ListeColumn, {0, 0, kColumnTwips, 0});
        frame_ = frameGeometry().size() - size();
        // The window manager keeps to it too; the layout sets a smaller window back itself.
        setMinimumSize(size());
        return;
    }
    const Arrangement arrangement = layout_.apply(window.width(), window.height());
    // Each of these lays the controls out from within for the corrected size; what follows
    // places them for the same size.
    if (arrangement.windowWidth)
        window.setWidth(*arrangement.windowWidth);
    if (arrangement.windowHeight)
        window.setHeight(*arrangement.windowHeight);
    for (LayoutObject object : controls)
        setTwips(findChild<QWidget*>(layoutObjectName(object)), arrangement[object]);
    liste_->header()->resizeSection(
        0, twipsToPixels(arrangement[LayoutObject::ListeColumn].width, dpiX_));
}

// The window system reports the frame only once the window is shown. The recorded outer
// size takes it in, and what the start-up placement did without it is done again.
void Form1::followFrame() {
    const QSize frame = frameGeometry().size() - size();
    if (frame == frame_ || !layout_.isRecorded())
        return;
    const QSize added = frame - frame_;
    frame_ = frame;
    const WidgetWindow window(*this, platform_);
    layout_.addWindowFrame(window.toTwipsX(added.width()), window.toTwipsY(added.height()));
    const RestoredPlacement placed = std::exchange(placed_, RestoredPlacement());
    if (placed.width || placed.height)
        resize(width() - (placed.width ? added.width() : 0),
               height() - (placed.height ? added.height() : 0));
    if (placed.centered)
        centerWidget(*this, platform_);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Hidden, the window would leave its work going on unseen: the controller ends it, and
    // closes the window when it has.
    if (!controller_.requestClose()) {
        event->ignore();
        return;
    }
    // The preview belongs to the window: its work stops and it goes too.
    if (preview_)
        preview_->close(); // as its close button: the work stops, it hides
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload() {
    const WidgetWindow window(*this, platform_);
    SavePlacement(window);
}

// A fill may take a while: the drop is accepted at once, so that the dragging program is
// free again, and the fill starts from the event loop. Until it has ended, further drops are
// refused.
void Form1::Liste_OLEDragDrop(const QList<QUrl>& urls) {
    controller_.fillStarting();
    QMetaObject::invokeMethod(
        this, [this, urls] { fillList(urls); }, Qt::QueuedConnection);
}

void Form1::fillList(const QList<QUrl>& urls) {
    fillStatus_->begin();
    dropIntake_->takeDrop(urls);
    fillStatus_->end(); // also when "&Ende" or the close box stopped the fill
    controller_.fillEnded();
    emit fillFinished();
    controller_.settle();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (warningPending_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        warningPending_ = false;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &Form1::afterFirstExpose);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvalin
