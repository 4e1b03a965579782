#pragma once
// A bare 13 x 13 check box without caption, painted from five built-in images, with a
// grayed look of the checked state.
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class TSimpleCheckBox : public QWidget {
    Q_OBJECT
public:
    explicit TSimpleCheckBox(QWidget* owner = nullptr);

    bool Checked() const { return fChecked; }
    // Fires OnClick, also when the value does not change.
    void SetChecked(bool on);
    bool Grayed() const { return fGrayed; }
    void SetGrayed(bool on);

    std::function<void(TSimpleCheckBox*)> OnClick;

    // The image the box shows now: 0 unchecked, 1 checked, 2 grayed, 3 disabled,
    // 4 disabled checked.
    int ShownImage() const;
    int PaintCount() const { return fPaints; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool fChecked = false;
    bool fGrayed = false;
    int fPaints = 0;
};

// Image index (0 to 4) drawn into target at the image's size; another index does nothing.
void GetCheckBoxBitmap(int index, QImage& target);
// A complete BMP file image drawn into target (which takes its size); nothing without one.
void LoadEmbeddedBmp(const QByteArray& bmp, QImage* target);
