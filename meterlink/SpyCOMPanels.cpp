/*
 * Implements a splitter that resizes a neighbouring pane and a flat-painted button with a bevelled
 * edge. A drag does not resize anything while it runs: the press fixes the limits, each move works
 * out a size and shifts a dithered line, and only the release resizes the pane and has the panel
 * realign its children.
 */
#include "SpyCOMPanels.h"

#include "SpyCOMLayout.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace meterlink {

// ---------------------------------------------------------------- TPaneSplitter

TPaneSplitter::TPaneSplitter(TAlignPanel* parent, const QString& name) : QWidget(parent), panel_(parent)
{
    setObjectName(name);
    setCursor(Qt::SplitVCursor);
    resize(100, kSplitterHeight);
    setMinimumHeight(0);
}

void TPaneSplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
}

void TPaneSplitter::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !control_)
        return;
    sizing_ = true;
    downY_ = int(e->globalPosition().y());
    newSize_ = control_->height();
    const int client = panel_->contentsRect().height() - 2 * panel_->BorderWidth();
    // The limit is taken once per drag, from the heights at the press, which stay valid because
    // the pane is not resized before the release.
    maxSize_ = SplitterMaxSize(client, minSize_, panel_->AlignedHeights(), control_->height());
    // The line is made on the first drag and reused; as a child of the panel it can be drawn over
    // the panes.
    if (!line_) {
        line_ = new QWidget(panel_);
        line_->setObjectName(objectName() + QStringLiteral("Line"));
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = line_->palette();
        pal.setBrush(QPalette::Window, QBrush(Qt::black, Qt::Dense4Pattern));
        line_->setPalette(pal);
        // A plain child widget does not paint its window brush by itself.
        line_->setAutoFillBackground(true);
    }
    PlaceLine();
    line_->show();
    line_->raise();
}

void TPaneSplitter::mouseMoveEvent(QMouseEvent* e)
{
    if (!sizing_)
        return;
    const int split = int(e->globalPosition().y()) - downY_;
    // The split is counted from the press and applied to the unchanged pane height, so moves do
    // not add up. A size that OnCanResize refuses leaves newSize_ and the line at the last
    // accepted one.
    const int size = SplitterNewSize(control_->height(), split, top_, minSize_, maxSize_);
    if (!OnCanResize || OnCanResize(size)) {
        newSize_ = size;
        PlaceLine();
    }
}

void TPaneSplitter::mouseReleaseEvent(QMouseEvent* e)
{
    if (!sizing_ || e->button() != Qt::LeftButton)
        return;
    sizing_ = false;
    if (line_)
        line_->hide();
    if (newSize_ != control_->height()) {
        control_->resize(control_->width(), newSize_);
        panel_->Realign();
    }
}

void TPaneSplitter::PlaceLine()
{
    // The line shows where the splitter will land. For a bottom pane at y 200, 100 high, growing
    // to 130 with a splitter of 3, that is 200 + 100 - 130 - 3 = 167.
    const int y = top_ ? control_->y() + newSize_ : control_->y() + control_->height() - newSize_ - height();
    line_->setGeometry(x(), y, width(), height());
}

// ---------------------------------------------------------------- TSpeedButton

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    // Without focus, a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const bool down = isDown() || isChecked();
    const QRect r = rect();
    p.fillRect(r, pal.color(QPalette::Button));
    const QColor light = pal.color(QPalette::Light).lighter(110);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    // The outer edge: light top-left and dark bottom-right when up, the other way when down.
    p.setPen(down ? shadow : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? light : shadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    if (r.width() > 4 && r.height() > 4) {
        p.setPen(dark);
        if (down) {
            p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
            p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
        } else {
            p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
            p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
        }
    }
    if (isChecked() && !isDown()) {
        // A button that stays down shows a dithered face, as toggled speed buttons do.
        p.fillRect(r.adjusted(2, 2, -1, -1), QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
    }
    if (!glyph_.isNull()) {
        const QPixmap pm = isEnabled() ? glyph_ : QIcon(glyph_).pixmap(glyph_.size(), QIcon::Disabled);
        // Moving the glyph one pixel right and down makes the button look pressed.
        const int off = down ? 1 : 0;
        p.drawPixmap((r.width() - pm.width()) / 2 + off, (r.height() - pm.height()) / 2 + off, pm);
    } else if (!text().isEmpty()) {
        p.setPen(pal.color(isEnabled() ? QPalette::ButtonText : QPalette::PlaceholderText));
        p.drawText(r.translated(down ? 1 : 0, down ? 1 : 0), Qt::AlignCenter, text());
    }
}

} // namespace meterlink
