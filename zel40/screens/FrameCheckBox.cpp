/*
 * Puts a captionless check box inside a small control that draws a dotted frame while the box has
 * the focus. The control and its inner box each paint the part of the frame that falls on them,
 * both through DrawFrame. User clicks and program changes meet in BoxClick, which either accepts
 * the box's state into checked_ or, when read-only, puts the box back to checked_. An event filter
 * on the box repaints the frame on focus changes and turns the arrow keys into focus moves.
 */
#include "FrameCheckBox.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace zel40 {

// The inner box: the frame is drawn over its edges after its own painting, so that it
// runs round the whole control.
class TFrameInnerBox : public QCheckBox {
public:
    TFrameInnerBox(TFrameCheckBox* owner) : QCheckBox(owner), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QCheckBox::paintEvent(e);
        QPainter p(this);
        owner_->DrawFrame(p, pos());
    }

private:
    TFrameCheckBox* owner_;
};

TFrameCheckBox::TFrameCheckBox(QWidget* owner) : QWidget(owner)
{
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    setFont(f);
    box_ = new TFrameInnerBox(this);
    int gw = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    int gh = style()->pixelMetric(QStyle::PM_IndicatorHeight);
    if (gw <= 0 || gh <= 0)
        gw = gh = 13;
    // With a 13 pixel indicator the box is 17 by 17 at x = 2 and the control 17 by 17, so the
    // box's last two columns are clipped. The box covers the top, bottom and right edges of the
    // frame but not the left one, which is why both widgets have to draw it.
    box_->setGeometry(2, 0, gw + 4, gh + 4);
    resize(box_->height(), box_->height());
    // Focus given to the control goes to the inner box.
    setFocusProxy(box_);
    box_->installEventFilter(this);
    // clicked comes from the user and from click(), not from setChecked, so SetChecked calls
    // BoxClick itself.
    connect(box_, &QCheckBox::clicked, this, [this] { BoxClick(); });
}

void TFrameCheckBox::SetChecked(bool on)
{
    // Stored before BoxClick runs, because a read-only control restores the box from checked_. The
    // program's change therefore holds in read-only mode too, but OnClick is not called then.
    checked_ = on;
    if (box_->isChecked() != on) {
        box_->setChecked(on);
        BoxClick();
    }
}

void TFrameCheckBox::BoxClick()
{
    if (readOnly_) {
        // Blocked so that putting the box back sends no signals of its own.
        const QSignalBlocker block(box_);
        box_->setChecked(checked_);
        return;
    }
    checked_ = box_->isChecked();
    if (OnClick)
        OnClick(this);
}

bool TFrameCheckBox::FrameShown() const { return box_->hasFocus(); }

void TFrameCheckBox::BuildPatterns()
{
    const QColor back = palette().color(QPalette::Window);
    QImage img(8, 8, QImage::Format_RGB32);
    // Black where x and y are both even or both odd, so a line one pixel wide cut from the tile in
    // either direction shows every second pixel black.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, (x % 2) == (y % 2) ? qRgb(0, 0, 0) : back.rgb());
    focused_ = QPixmap::fromImage(img);
    // A plain tile in the window colour: drawing the frame with it wipes the dots once the focus
    // has gone.
    unfocused_ = QPixmap(8, 8);
    unfocused_.fill(back);
}

void TFrameCheckBox::DrawFrame(QPainter& p, const QPoint& origin)
{
    if (focused_.isNull())
        BuildPatterns();
    QBrush brush(box_->hasFocus() ? focused_ : unfocused_);
    // The pattern is aligned to the frame's origin (the control's top-left).
    brush.setTransform(QTransform::fromTranslate(-origin.x(), -origin.y()));
    // In the inner box's painter the origin is (2, 0), so a 17 pixel control becomes x from -2 to
    // 14. The brush moves by the same amount and the dots of both parts join up.
    const QRect r = rect().translated(-origin);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), brush);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), brush);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), brush);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), brush);
}

void TFrameCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawFrame(p, QPoint(0, 0));
}

void TFrameCheckBox::mousePressEvent(QMouseEvent* e)
{
    box_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

void TFrameCheckBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    // The release also arrives when the mouse was dragged out of the control, hence the test
    // against the rectangle. The first two columns and rows do not count as the box.
    if (e->button() == Qt::LeftButton && rect().contains(at) && at.x() > 1 && at.y() > 1)
        box_->click();
    QWidget::mouseReleaseEvent(e);
}

void TFrameCheckBox::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        box_->setEnabled(isEnabled());
    else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) {
        BuildPatterns();
        update();
    }
}

bool TFrameCheckBox::eventFilter(QObject* o, QEvent* e)
{
    if (o == box_) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();
            box_->update();
            break;
        case QEvent::KeyPress: {
            // The arrow keys move to the neighbouring control of the parent.
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Up) {
                QWidget* w = (key == Qt::Key_Right || key == Qt::Key_Down) ? box_->nextInFocusChain()
                                                                           : box_->previousInFocusChain();
                // The focus chain is a ring, so the search ends at the box when nothing else can
                // take the focus. The control itself is passed over because its focus proxy would
                // lead straight back to the box.
                while (w && w != box_ && (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() ||
                                          !w->isEnabled() || w == this))
                    w = (key == Qt::Key_Right || key == Qt::Key_Down) ? w->nextInFocusChain()
                                                                      : w->previousInFocusChain();
                if (w && w != box_)
                    w->setFocus(Qt::TabFocusReason);
                // The key is consumed even if no other control was found, so the box does not see
                // it.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace zel40
