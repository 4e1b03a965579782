#pragma once
// ZEL_Vevor's only window: an enlarged copy of the ZEL-20 display, painted from
// the pictures that ZEL_Meter (started as this window's child) shares with it.
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <memory>

#include "Messages.h"
#include "ParentLink.h"

class QFrame;
class QLabel;
class QToolButton;

namespace vevor {

constexpr int kLcdWidth = 132;
constexpr int kLcdHeight = 68;
constexpr int kBorderWidth = 8;
constexpr int kMaxStartScale = 4;
constexpr QRgb kNoDeviceColor = 0xE0E0E0;   // grey
constexpr QRgb kDeviceColor = 0x40FFC0;     // light green (red 0x40, green 0xFF, blue 0xC0)

// The program's icon (the display enlarged), and its drawing at a size; the name of its
// desktop entry.
QIcon ProgramIcon();
QImage ProgramIconImage(int size);
constexpr const char* kDesktopEntry = "tavorix-zel-vevor";

// The largest scale at which the LCD fits the work area's width (may be 0).
int LargestScale(int workAreaWidth, int borderWidth = kBorderWidth);
// The scale the window starts with: the largest, at most 4, and never below 1.
int StartScale(int largestScale);

class TFormVevor : public QWidget {
    Q_OBJECT
public:
    // `meterProgram`: the ZEL_Meter program file to start (empty: the one in our folder).
    explicit TFormVevor(QString meterProgram = QString(), QWidget* parent = nullptr);
    ~TFormVevor() override;

    plat::HWND Handle() const;
    plat::HWND Partner() const { return link_.Child(); }
    QString DeviceName() const { return deviceName_; }
    int Scale() const { return scale_; }
    int MaxScale() const { return largestScale_; }
    const QImage& Picture() const { return picture_; }

    void BtnShowKeyboardClick();
    void BtnDecScaleClick() { ChangeScale(-1); }
    void BtnIncScaleClick() { ChangeScale(+1); }
    // Recomputes the largest scale for a work area of this width (the desktop's at start).
    void SetWorkAreaWidth(int width);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void PaintImage(const QByteArray& block);
    void FillBackground();
    QRgb BackgroundColor() const;
    void ChangeScale(int step);
    void FitWindow();
    void StartMeter();
    void SayGoodbye();

    std::unique_ptr<plat::TopWindow> window_;
    QString meterProgram_;
    sharelink::ParentLink link_;
    QString deviceName_;
    int scale_ = 1;
    int largestScale_ = 1;
    bool activated_ = false;
    bool farewellSent_ = false;
    QImage picture_;

    QFrame* pSpeed_ = nullptr;
    QToolButton* btnShowKeyboard_ = nullptr;
    QToolButton* btnDecScale_ = nullptr;
    QToolButton* btnIncScale_ = nullptr;
    QFrame* panelLCD_ = nullptr;
    QLabel* imLCD_ = nullptr;
};

} // namespace vevor
