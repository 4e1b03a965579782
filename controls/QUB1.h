#pragma once
// Hover button and the two integer spin edits.
#include <QImage>
#include <QPushButton>
#include "Timing.h"
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

// A bitmap button that reports the pointer entering and leaving it (also while the button
// is held down).
class TSpecBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TSpecBitBtn(QWidget* owner = nullptr);
    std::function<void(TSpecBitBtn*)> OnMouseEnter;
    std::function<void(TSpecBitBtn*)> OnMouseLeave;
    bool PointerInside() const { return fInside; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void SetInside(bool in);
    bool fInside = false;
};

// A flat speed button that reports the pointer entering and leaving it.
class TSpecSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpecSpeedButton(QWidget* owner = nullptr);
    std::function<void(TSpecSpeedButton*)> OnMouseEnter;
    std::function<void(TSpecSpeedButton*)> OnMouseLeave;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

// The arrow glyph of TIntEdit2: two pictures side by side (black enabled, grey disabled) on
// an olive background that counts as transparent; 7 x 5 each below 109 pixels per inch,
// else 9 x 7.
bool UseLargeArrowGlyphs(int dpi);
QImage ArrowGlyphImage(bool up, bool large);

enum TShowWidth { swNarrow, swWide };

// Integer edit with a description on each side and one to four spin buttons stepping the
// value by 1, 10, 100 and 1000.
class TIntEdit : public QWidget {
    Q_OBJECT
public:
    explicit TIntEdit(QWidget* owner = nullptr);
    ~TIntEdit() override;

    int Value() const { return fValue; }
    void SetValue(int v);
    int MinValue() const { return fMin; }
    void SetMinValue(int v);
    int MaxValue() const { return fMax; }
    void SetMaxValue(int v);
    int MaxLength() const { return fMaxLength; }
    void SetMaxLength(int n);
    QString Description1() const { return fDesc1; }
    void SetDescription1(const QString& s);
    QString Description2() const { return fDesc2; }
    void SetDescription2(const QString& s);
    QFont FontDesc1() const;
    void SetFontDesc1(const QFont& f);
    QFont FontDesc2() const;
    void SetFontDesc2(const QFont& f);
    QColor FontColor() const { return fFontColor; }
    void SetFontColor(const QColor& c);
    int SpinBtnNumber() const { return int(fSpins.size()); }
    void SetSpinBtnNumber(int n);
    TShowWidth ShowWidth() const { return fShowWidth; }
    void SetShowWidth(TShowWidth w);

    std::function<void(TIntEdit*)> OnChange;

    QLineEdit* Edit() const { return fEdit; }
    // Spin button k (1-based): its up and down halves and its step label.
    QToolButton* UpArrow(int k) const { return fSpins.at(size_t(k - 1)).up; }
    QToolButton* DownArrow(int k) const { return fSpins.at(size_t(k - 1)).down; }
    QLabel* StepLabel(int k) const { return fSpins.at(size_t(k - 1)).label; }
    int BeepCount() const { return fBeeps; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Spin {
        QWidget* box = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QLabel* label = nullptr;
    };
    void Show();
    void Typed();
    void Validate();
    void Step(int k, int dir);
    void Layout();
    void Beep();

    QLineEdit* fEdit = nullptr;
    QLabel* fLabel1 = nullptr;
    QLabel* fLabel2 = nullptr;
    std::vector<Spin> fSpins;
    int fValue = 1, fMin = 0, fMax = 2147483647, fMaxLength = 10;
    QString fDesc1, fDesc2, fLastText;
    QColor fFontColor = Qt::black;
    TShowWidth fShowWidth = swWide;
    int fBeeps = 0;
    bool fBuilding = true;
};

// Compact integer edit with a down and an up arrow button, a value range, a step raster, a
// display minimum below which the field stays empty, a read-only mode and auto-repeat.
class TIntEdit2 : public QWidget {
    Q_OBJECT
public:
    explicit TIntEdit2(QWidget* owner = nullptr);
    ~TIntEdit2() override;

    int Value() const { return fValue; }
    void SetValue(int v);
    int MinVal() const { return fMin; }
    void SetMinVal(int v);
    int MaxVal() const { return fMax; }
    void SetMaxVal(int v);
    int MinShowVal() const { return fMinShow; }
    void SetMinShowVal(int v);
    uint16_t ValInterval() const { return fInterval; }
    void SetValInterval(uint16_t v);
    bool CheckRaster() const { return fCheckRaster; }
    void SetCheckRaster(bool on);
    int MaxLength() const;
    void SetMaxLength(int n);
    bool ShowValue() const { return fShowValue; }
    void SetShowValue(bool on);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool on);
    int WidthDigitNumber() const { return fWidthDigits; }
    void SetWidthDigitNumber(int n);
    // The total width; lays the parts out.
    void SetWidth(int w);

    std::function<void(TIntEdit2*)> OnChange;
    std::function<void(TIntEdit2*)> OnDownENTER;
    std::function<void(TIntEdit2*, const QString& text)> OnEditChange;
    // Every key of the edit reaches this too, after the edit's own handling.
    std::function<void(TIntEdit2*, int key)> OnKeyDown;

    QLineEdit* Edit() const { return fEdit; }
    TSpecBitBtn* DownButton() const { return fDown; }
    TSpecBitBtn* UpButton() const { return fUp; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ApplyValue(int v, bool forceShow = false);
    void Typed();
    void Validate();
    void Arrow(TSpecBitBtn* b);
    void Heights();
    void Tick();
    void RenewButtons();

    QLineEdit* fEdit = nullptr;
    TSpecBitBtn* fDown = nullptr;
    TSpecBitBtn* fUp = nullptr;
    plat::PreciseTimer fTimer;
    TSpecBitBtn* fPressed = nullptr;
    TSpecBitBtn* fHovered = nullptr;
    int fValue = 0;
    int fMin = INT32_MIN, fMinShow = INT32_MIN, fMax = INT32_MAX;
    uint16_t fInterval = 1;
    bool fCheckRaster = true, fShowValue = true, fPrevShowValue = true, fReadOnly = false;
    int fWidthDigits = 0;
    QString fRemembered = "0";
    bool fSettingText = false, fDestroying = false, fLayingOut = false;
    int fH = 0;
};
