#pragma once
// TFrameCheckBox: a check box without a caption inside a dotted frame that shows while
// it has the focus; it can be read-only (the user cannot change it, the program can).
#include <QCheckBox>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace zel40 {

class TFrameCheckBox : public QWidget {
public:
    explicit TFrameCheckBox(QWidget* owner = nullptr);

    bool Checked() const { return checked_; }
    // Stores the value and sets the box (its click handling then runs).
    void SetChecked(bool on);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }

    std::function<void(TFrameCheckBox*)> OnClick;

    QCheckBox* Box() const { return box_; }
    bool FrameShown() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class TFrameInnerBox;
    void BoxClick();
    void BuildPatterns();
    // The frame round the control, drawn in a painter whose origin is at `origin` of
    // the control.
    void DrawFrame(QPainter& p, const QPoint& origin);

    QCheckBox* box_ = nullptr;
    bool checked_ = false;
    bool readOnly_ = false;
    QPixmap focused_, unfocused_;
};

} // namespace zel40
