#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QAbstractButton;
class QLabel;

namespace korvalin {

class Platform;

// The about box: title, version and slogan, the maker's copyright line and a word about the
// program, with two ways to the maker's web site. A fixed dialog without an owner window.
class InfoFormCommercial : public QWidget {
    Q_OBJECT

public:
    // Centers a window on the screen; the main window passes its own placement rule in.
    using CenterFunction = std::function<void(QWidget&)>;
    // Today's date; tests set the year.
    using Clock = std::function<QDate()>;

    InfoFormCommercial(Platform& platform, CenterFunction center,
                       Clock today = &QDate::currentDate);

    // Caption, button captions, position and text, once per load.
    void Form_Load();

    // Event handlers.
    void Btn_Click(int index);
    void Image1_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followFrame();
    QRect designRect(double left, double top, double width, double height) const;
    QWidget* place(QWidget* control, const QString& name, double left, double top, double width,
                   double height);
    QAbstractButton* makeButton(int index, double left, double top, double width, double height);

    Platform& platform_;
    CenterFunction center_;
    Clock today_;
    double dpiX_ = 96;
    double dpiY_ = 96;
    QLabel* image1_ = nullptr;
    QLabel* label0_ = nullptr;
    std::map<int, QAbstractButton*> btn_;
    // Centred before the window system reported the frame: centred again once it has.
    bool centeredWithoutFrame_ = false;
    QSize frame_;
};

// The dialog's single default instance, as the main window's "&Info" shows it: loaded and
// shown when it is not open, only brought to the front when it is; a closed dialog is gone,
// and the next call loads it afresh.
class InfoFormInstance {
public:
    InfoFormInstance(Platform& platform, InfoFormCommercial::CenterFunction center);
    // An open dialog goes with its instance.
    ~InfoFormInstance();
    InfoFormInstance(const InfoFormInstance&) = delete;
    InfoFormInstance& operator=(const InfoFormInstance&) = delete;

    void Show();
    // The open dialog, or null.
    InfoFormCommercial* form() const;

private:
    Platform& platform_;
    InfoFormCommercial::CenterFunction center_;
    QPointer<InfoFormCommercial> form_;
};

} // namespace korvalin
