/*
 * Builds the about dialog from a layout given in twips, converted to pixels with the platform's
 * logical DPI. Form_Load, which must run after construction and before showing, fills in the
 * captions, position and text. The picture and button 1 open the maker's site, while button 3 and
 * Escape close the dialog, which deletes itself on close. When centring happens before the frame
 * size is known, move and resize events centre it once more. InfoFormInstance holds at most one
 * dialog through a QPointer and raises an open dialog instead of building another.
 */
#include "InfoFormCommercial.h"

#include "ButtonAccess.h"
#include "MakerLink.h"
#include "platform/Platform.h"
#include "resources/Pictures.h"
#include "support/HelpAndLinks.h"
#include "support/ProgramIdentity.h"
#include "support/Twips.h"

#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace korvalin {

namespace {

// Arial where it is installed, else its metric twin, so the text fills the label as designed.
QFont fontOf(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    takeDesignFace(font);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace

// dpiX_ and dpiY_ must be set before the first designRect call, which setFixedSize makes. The
// buttons get no captions here; Form_Load supplies them.
InfoFormCommercial::InfoFormCommercial(Platform& platform, CenterFunction center, Clock today)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      platform_(platform), center_(std::move(center)), today_(std::move(today)) {
    setObjectName(QStringLiteral("InfoFormCommercial"));
    // Closing unloads the dialog; the next "&Info" builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    const QSizeF dpi = platform_.logicalDpi();
    dpiX_ = dpi.width();
    dpiY_ = dpi.height();
    setFont(fontOf(8.25));
    setWindowIcon(programIcon());
    setWindowTitle(QStringLiteral("Info"));
    // 9390 × 4875 twips at 96 dpi and 1440 twips per inch come to about 626 × 325 pixels.
    setFixedSize(designRect(0, 0, 9390, 4875).size());

    image1_ = new QLabel(this);
    place(image1_, QStringLiteral("Image1"), 60, 120, 975, 4635);
    showAsMakerLink(*image1_, makerBanner(image1_->size()), [this] { Image1_Click(); });

    label0_ = new QLabel(QStringLiteral("Label1"), this);
    place(label0_, QStringLiteral("Label_0"), 1140, 120, 8115, 3975);
    label0_->setFont(fontOf(9.75));
    label0_->setTextFormat(Qt::PlainText);
    label0_->setWordWrap(true);
    label0_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* line1 = new QFrame(this);
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    // A sunken line is two pixels high; centre them on the design's y.
    const QRect line = designRect(1140, 4200, 9300 - 1140, 0);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setGeometry(line.x(), line.y() - 1, line.width(), 3);

    makeButton(1, 1140, 4320, 1875, 435)
        ->setToolTip(QStringLiteral("... startet Ihren Internet-Browser mit dem Ziel ") +
                     MakerWebAddress().toLower());
    makeButton(3, 7500, 4320, 1845, 435)
        ->setToolTip(QStringLiteral("... bringt Sie zurück zum Programm"));
    QWidget::setTabOrder(btn_[1], btn_[3]);
    btn_[1]->setFocus();
}

QRect InfoFormCommercial::designRect(double left, double top, double width, double height) const {
    return twipsToPixels(QRectF(left, top, width, height), dpiX_, dpiY_);
}

QWidget* InfoFormCommercial::place(QWidget* control, const QString& name, double left, double top,
                                   double width, double height) {
    control->setObjectName(name);
    control->setGeometry(designRect(left, top, width, height));
    return control;
}

QAbstractButton* InfoFormCommercial::makeButton(int index, double left, double top, double width,
                                                double height) {
    auto* button = new QPushButton(this);
    place(button, QStringLiteral("Btn_%1").arg(index), left, top, width, height);
    connect(button, &QAbstractButton::clicked, this, [this, index] { Btn_Click(index); });
    pressWithReturn(*button);
    // btn_ is keyed by the index Btn_Click switches on, and Form_Load and the tab order look
    // buttons up by 1 and 3. Reusing an index would replace the earlier entry.
    btn_[index] = button;
    return button;
}

void InfoFormCommercial::Form_Load() {
    setWindowTitle(ProgramTitle() + QStringLiteral(" - Info"));
    btn_[1]->setText(QStringLiteral("Tervanox besuchen"));
    btn_[3]->setText(QStringLiteral("&Schliessen"));
    // Run after setText so the accessible names follow the final captions; "&Schliessen" is read
    // as "Schliessen".
    for (QAbstractButton* button : {btn_[1], btn_[3]})
        nameAfterCaption(*button);

    // On a small screen the dialog would not fit centered; it takes the top-left corner.
    const QSize screen = platform_.screenSize();
    // Either dimension at or below 640 × 480 is enough. Without a centre function, and on larger
    // screens, the window system's own placement is kept.
    if (screen.width() <= 640 || screen.height() <= 480) {
        move(0, 0);
    } else if (center_) {
        center_(*this);
        centeredWithoutFrame_ = true;
        // Records the frame size at centring time; followFrame centres again once the reported
        // frame differs from it.
        frame_ = frameGeometry().size() - size();
    }

    // Padded to four digits, so year 999 prints as "0999". The Clock lets tests fix the year.
    const QString year = QStringLiteral("%1").arg(today_().year(), 4, 10, QLatin1Char('0'));
    const QStringList paragraphs = {
        ProgramTitle() + VersionText(256) + QStringLiteral(" –") + QLatin1Char(' ') +
            QStringLiteral("schnell, praktisch, gut."),
        QStringLiteral("Copyright © 2001–") + year + QStringLiteral(" Tervanox Software"),
        ProgramTitle() + QLatin1Char(' ') +
            QStringLiteral("gehört zu einer ganzen Serie von nützlichen, kleinen Helfern im "
                           "PC-Alltag. Interesse? Weitere Infos gibt es im Internet unter ") +
            MakerWebAddress().toUpper() +
            QStringLiteral(". Mit einem Klick auf den Taster links unten können Sie sich direkt "
                           "verbinden lassen ...")};
    // A Qt label breaks lines at line feeds, not at carriage returns.
    label0_->setText(paragraphs.join(QStringLiteral("\n\n")));
}

// Indexes other than 1 and 3 do nothing.
void InfoFormCommercial::Btn_Click(int index) {
    switch (index) {
    case 1:
        OpenMakerSite(platform_);
        break;
    case 3:
        close();
        break;
    default:
        break;
    }
}

// Escape closes the dialog, as "&Schliessen" does.
void InfoFormCommercial::keyPressEvent(QKeyEvent* event) {
    // Only Escape without modifiers closes the dialog; every other key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Btn_Click(3);
        return;
    }
    QWidget::keyPressEvent(event);
}

void InfoFormCommercial::Image1_Click() {
    OpenMakerSite(platform_);
}

void InfoFormCommercial::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followFrame();
}

void InfoFormCommercial::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followFrame();
}

// The window system reports the frame only once the dialog is shown; centred without it, the
// dialog would lie off centre by half the frame.
void InfoFormCommercial::followFrame() {
    // Called on every move and resize, including those that center_ itself causes. The flag is
    // cleared before center_ runs, so the resulting move does not centre again.
    if (!centeredWithoutFrame_ || frameGeometry().size() - size() == frame_)
        return;
    centeredWithoutFrame_ = false;
    center_(*this);
}

InfoFormInstance::InfoFormInstance(Platform& platform, InfoFormCommercial::CenterFunction center)
    : platform_(platform), center_(std::move(center)) {}

// If Qt has already deleted the dialog, the QPointer is null and deleting it does nothing.
InfoFormInstance::~InfoFormInstance() {
    delete form_;
}

void InfoFormInstance::Show() {
    // A closed dialog may still wait for its deletion; it counts as gone.
    if (form_ && form_->isVisible()) {
        form_->setWindowState(form_->windowState() & ~Qt::WindowMinimized);
        form_->raise();
        form_->activateWindow();
        return;
    }
    // Each new dialog runs the constructor and Form_Load again, so it reads the date, the DPI and
    // the screen size afresh.
    form_ = new InfoFormCommercial(platform_, center_);
    form_->Form_Load();
    form_->show();
    form_->activateWindow();
}

InfoFormCommercial* InfoFormInstance::form() const {
    // A dialog that is closed but not yet deleted reads as null, just like a deleted one.
    return form_ && form_->isVisible() ? form_.data() : nullptr;
}

} // namespace korvalin
