/*
 * Shows a modal-style picker in which the user ticks pictures from a list and gets back their
 * indexes. The grid paints and scrolls the rows and turns keys and clicks into a current row or a
 * toggle, while the dialog owns the tick states, thumbnails and preview and draws each row for the
 * grid. A change of row calls back into the dialog to load the preview. Pictures already assigned
 * are shown but can't be ticked, and applying collects the ticked indexes before the dialog is
 * accepted.
 */
#include "ZiruvavAddPicture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "SimpleCheckBox.h"
#include "ZiruvavFun.h"
#include "ZiruvavGlyphs.h"
#include "ZiruvavPictures.h"

namespace ziruvav {

namespace {

constexpr int kBorder = 4;

// Language 1 selects the English text; every other value falls back to Polish. The literals are
// read as UTF-8, which the Polish letters need.
QString Text(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

// The 8 x 8 pattern of the focus frame: the window colour with dots where x + y is odd.
QImage FocusPattern(const QColor& window, bool focused)
{
    QImage img(8, 8, QImage::Format_RGB32);
    // The dots are black while the grid has the focus and light grey otherwise, so the current row
    // stays marked either way.
    const QColor dot = focused ? QColor(0, 0, 0) : QColor(192, 192, 192);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixelColor(x, y, (x + y) % 2 ? dot : window);
    return img;
}

} // namespace

// ---- The grid -------------------------------------------------------------------------------

TAddPictureGrid::TAddPictureGrid(TFormAddPicture* form) : QAbstractScrollArea(form), form_(form)
{
    setObjectName(QStringLiteral("SGData"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(RowHeight);
    // Rows are placed from the bar's value at paint time, so a new value shows only after a
    // repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

int TAddPictureGrid::RowCount() const { return form_->PictureCount(); }

QRect TAddPictureGrid::CellRect(int row) const
{
    // Content coordinates minus the scroll offset: the top goes negative for a row scrolled off
    // above.
    return QRect(0, row * RowHeight - verticalScrollBar()->value(), viewport()->width(), RowHeight);
}

void TAddPictureGrid::UpdateScroll()
{
    const int total = RowCount() * RowHeight;
    // The range is the overflow in pixels: 500 pixels of rows in a 300 pixel viewport give 0 to
    // 200, and rows that all fit give 0.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(std::max(viewport()->height(), 1));
}

void TAddPictureGrid::SetRow(int row)
{
    // An empty list must leave here, since the clamp below would get an upper bound of -1 under
    // its lower bound of 0.
    if (RowCount() == 0)
        return;
    row = std::clamp(row, 0, RowCount() - 1);
    const bool changed = row != row_;
    row_ = row;
    const QRect r = CellRect(row);
    // Scrolls by the least amount that shows the whole row: one cut off above is aligned to the
    // top edge, one cut off below to the bottom edge.
    if (r.top() < 0)
        verticalScrollBar()->setValue(row * RowHeight);
    else if (r.bottom() >= viewport()->height())
        verticalScrollBar()->setValue((row + 1) * RowHeight - viewport()->height());
    viewport()->update();
    // The preview loads and scales a picture, so it is renewed only when the row really changes.
    if (changed)
        form_->ShowPreview(row);
}

void TAddPictureGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    for (int r = 0; r < RowCount(); ++r) {
        const QRect cell = CellRect(r);
        // Rows wholly outside the viewport are skipped; one that is partly visible is still drawn.
        if (cell.bottom() < 0 || cell.top() >= viewport()->height())
            continue;
        form_->DrawRow(&p, r, cell, r == row_, hasFocus());
    }
}

void TAddPictureGrid::keyPressEvent(QKeyEvent* e)
{
    // At least one row, so that the page keys still move when the viewport is lower than a row.
    const int page = std::max(viewport()->height() / RowHeight, 1);
    switch (e->key()) {
    case Qt::Key_Up: SetRow(row_ - 1); break;
    // Stepping past either end is harmless because SetRow clamps: Down on the last row stays
    // there.
    case Qt::Key_Down: SetRow(row_ + 1); break;
    case Qt::Key_PageUp: SetRow(row_ - page); break;
    case Qt::Key_PageDown: SetRow(row_ + page); break;
    case Qt::Key_Home: SetRow(0); break;
    case Qt::Key_End: SetRow(RowCount() - 1); break;
    case Qt::Key_Space: form_->ToggleRow(row_); break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    e->accept();
}

void TAddPictureGrid::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    // Adding the scroll offset turns the click into a content position. A click below the last row
    // gives a row past the end and is ignored.
    const int row = (pos.y() + verticalScrollBar()->value()) / RowHeight;
    if (row < 0 || row >= RowCount())
        return;
    SetRow(row);
    const QRect cell = CellRect(row);
    const int left = cell.left() + 3, top = cell.top() + (cell.height() - 13) / 2;
    // The strict comparisons leave out the outline of the 13 pixel box: with left at 3, x from 4
    // to 14 toggles. A click elsewhere in the row only selects it.
    if (pos.x() > left && pos.x() < left + 12 && pos.y() > top && pos.y() < top + 12)
        form_->ToggleRow(row);
}

void TAddPictureGrid::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void TAddPictureGrid::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

void TAddPictureGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScroll();
}

// ---- The dialog -----------------------------------------------------------------------------

TFormAddPicture::TFormAddPicture(QWidget* owner, int language, const TDataPictures* pictures,
                                 const TPictureIndexes& assigned)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      language_(language), pictures_(pictures)
{
    setObjectName(QStringLiteral("FormAddPicture"));
    setWindowTitle(QStringLiteral("ZEL Ziruvav  ") + Text(language, "Dodaj zdjęcia", "Add pictures"));
    // The picture list is kept by pointer and read again while painting, so it must outlive the
    // dialog. A null list counts as empty.
    const int count = pictures ? int(pictures->size()) : 0;
    checked_.assign(size_t(count), false);
    assigned_.assign(size_t(count), false);
    // Marks the pictures already in use; indexes outside the list are ignored.
    for (int32_t i : assigned)
        if (i >= 0 && i < count)
            assigned_[size_t(i)] = true;

    panelClient_ = new QWidget(this);
    panelClient_->setObjectName(QStringLiteral("PanelClient"));
    grid_ = new TAddPictureGrid(this);
    // The grid's constructor takes the form as parent, so it is moved into the client panel here;
    // its link to the form for callbacks stays.
    grid_->setParent(panelClient_);
    panelImage_ = new QWidget(panelClient_);
    panelImage_->setObjectName(QStringLiteral("PanelImage"));
    panelImage_->setAutoFillBackground(true);
    preview_ = new QLabel(panelImage_);
    preview_->setObjectName(QStringLiteral("Image"));
    panelBottom_ = new QWidget(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    btnAbort_ = new QPushButton(Text(language, "Anuluj", "Abort"), panelBottom_);
    btnAbort_->setObjectName(QStringLiteral("BtnAbort"));
    btnAbort_->setIcon(GlyphIcon(TGlyph::Delete));
    btnApply_ = new QPushButton(Text(language, "Zastosuj", "Apply"), panelBottom_);
    btnApply_->setObjectName(QStringLiteral("BtnApply"));
    btnApply_->setIcon(GlyphIcon(TGlyph::Add));
    btnApply_->setEnabled(false);
    for (QPushButton* b : {btnAbort_, btnApply_}) {
        b->setIconSize(QSize(GlyphSize, GlyphSize));
        // Keeps Enter from pressing a button merely because it belongs to a dialog.
        b->setAutoDefault(false);
    }
    connect(btnAbort_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply_, &QPushButton::clicked, this, [this] { BtnApplyClick(); });

    const int h = std::max(GlyphSize, FontHeight(font())) + 11;
    int w = 0;
    // Both buttons get the width of the wider caption, so they match in either language.
    for (QPushButton* b : {btnAbort_, btnApply_})
        w = std::max(w, GlyphSize + TextWidth(b->font(), b->text()) + 2 * 2 + 12);
    for (QPushButton* b : {btnAbort_, btnApply_})
        b->resize(w, h);
    btnAbort_->move(kBorder, kBorder);
    panelBottom_->resize(width(), kBorder + h + kBorder);

    for (int i = 0; i < 3; ++i) {
        checkImages_[i] = QImage(13, 13, QImage::Format_RGB32);
        GetCheckBoxBitmap(i, checkImages_[i]);
    }
    for (int i = 0; i < count; ++i)
        thumbnails_.push_back(LoadPicture(i, 48, 48));
    QPalette pal = panelImage_->palette();
    panelImage_->setPalette(pal);

    const QSize minimum(2 * kBorder + 512, 2 * kBorder + 5 * TAddPictureGrid::RowHeight + panelBottom_->height());
    setMinimumSize(minimum);
    resize(minimum);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect work = s->availableGeometry();
        // Centres the dialog in the work area: 520 wide in 1920 starts at 700. The lower limit
        // keeps the top left corner visible when the dialog is larger than the area.
        move(std::max(work.left() + (work.width() - width()) / 2, work.left()),
             std::max(work.top() + (work.height() - height()) / 2, work.top()));
    }
    // Qt holds back resize events until a widget is shown, so the panels are laid out by hand; the
    // preview below needs their sizes.
    LayoutClient();
    if (count == 0) {
        resize(0, 0);
        // Rejecting is put off until the event loop runs, because a rejection inside the
        // constructor would come before the dialog is opened.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    grid_->setFocus();
    ShowPreview(0);
}

bool TFormAddPicture::Checked(int row) const { return row >= 0 && row < PictureCount() && checked_[size_t(row)]; }

bool TFormAddPicture::Assigned(int row) const
{
    return row >= 0 && row < PictureCount() && assigned_[size_t(row)];
}

void TFormAddPicture::ToggleRow(int row)
{
    // Assigned rows can't be ticked, by mouse or by Space.
    if (row < 0 || row >= PictureCount() || assigned_[size_t(row)])
        return;
    checked_[size_t(row)] = !checked_[size_t(row)];
    grid_->viewport()->update();
    // Apply is enabled exactly while some row is ticked: with rows 2 and 5 ticked, clearing 2
    // leaves it enabled and clearing 5 as well disables it.
    btnApply_->setEnabled(std::find(checked_.begin(), checked_.end(), true) != checked_.end());
}

// Returns a null image for a missing list, a bad index or an unusable picture; callers test for
// that. Height comes before width here, the reverse of QSize.
QImage TFormAddPicture::LoadPicture(int index, int maxHeight, int maxWidth) const
{
    if (!pictures_ || index < 0 || index >= int(pictures_->size()))
        return QImage();
    const TDataPicture& p = (*pictures_)[size_t(index)];
    if (!IsUsablePicture(p))
        return QImage();
    return FittedPictureImage(p, QSize(maxWidth, maxHeight), language_);
}

void TFormAddPicture::ShowPreview(int row)
{
    // The old preview goes first, so a picture that fails to load leaves the pane empty instead of
    // showing the previous one.
    preview_->hide();
    preview_->clear();
    const QImage img = LoadPicture(row, panelImage_->height(), panelImage_->width() - kBorder);
    if (img.isNull())
        return;
    preview_->setPixmap(QPixmap::fromImage(img));
    preview_->resize(img.size());
    // Centred in the part right of a 4 pixel margin: in a 256 wide panel, an image 100 wide starts
    // at 4 + 152 / 2 = 80.
    preview_->move(kBorder + (panelImage_->width() - kBorder - img.width()) / 2,
                   (panelImage_->height() - img.height()) / 2);
    preview_->show();
}

void TFormAddPicture::BtnApplyClick()
{
    // Filled in ascending order before the dialog is accepted, so the caller finds the result
    // ready; aborting never touches it.
    NewIndexes.clear();
    for (int i = 0; i < PictureCount(); ++i)
        if (checked_[size_t(i)] && !assigned_[size_t(i)])
            NewIndexes.push_back(i);
    accept();
}

void TFormAddPicture::DrawRow(QPainter* p, int row, const QRect& cell, bool selected, bool focused) const
{
    const QPalette& pal = palette();
    p->save();
    p->fillRect(cell, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const bool inside = row >= 0 && row < PictureCount();
    // Image 2 marks an assigned row and wins over the tick state; otherwise 1 is ticked and 0 is
    // not.
    const int image = !inside || assigned_[size_t(row)] ? 2 : checked_[size_t(row)] ? 1 : 0;
    p->drawImage(cell.left() + 3, cell.top() + (cell.height() - 13) / 2, checkImages_[image]);
    if (inside) {
        const QImage& thumb = thumbnails_[size_t(row)];
        const QRect box(cell.left() + 18, cell.top() + 1, 48, 48);
        if (!thumb.isNull()) {
            p->setClipRect(box);
            // Centres the thumbnail in its 48 pixel square: one 48 x 30 is drawn 9 pixels down.
            p->drawImage(box.left() + (48 - thumb.width()) / 2, box.top() + (48 - thumb.height()) / 2, thumb);
            p->setClipping(false);
        }
        const QString& name = (*pictures_)[size_t(row)].Name;
        if (!name.isEmpty()) {
            // The name starts 2 pixels after the thumbnail square, which ends at 18 + 48 = 66.
            const QRect clip(cell.left() + 68, cell.top(), cell.right() - 1 - (cell.left() + 68), cell.height() - 1);
            const QFontMetrics fm(font());
            p->setClipRect(clip);
            p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            // drawText expects the baseline, hence the ascent added to the centred top of the
            // line.
            p->drawText(clip.left(), cell.top() + (cell.height() - fm.height()) / 2 + fm.ascent(),
                        FitPathText(name, font(), std::max(clip.width(), 1)));
            p->setClipping(false);
        }
    }
    if (selected) {
        // Drawn last, over the row's background. The four edges share one pattern origin, so the
        // dots meet at the corners.
        const QBrush pattern(FocusPattern(pal.color(QPalette::Window), focused));
        p->fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), pattern);
        p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), pattern);
        p->fillRect(QRect(cell.left(), cell.top(), 1, cell.height()), pattern);
        p->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), pattern);
    }
    p->restore();
}

void TFormAddPicture::LayoutClient()
{
    // The bottom panel takes its new width first, as the Apply button is placed from its right
    // edge.
    panelBottom_->setGeometry(0, height() - panelBottom_->height(), width(), panelBottom_->height());
    btnApply_->move(panelBottom_->width() - kBorder - btnApply_->width(), kBorder);
    panelClient_->setGeometry(0, 0, width(), height() - panelBottom_->height());
    const QRect inner = panelClient_->rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const int half = inner.width() / 2;
    // QRect's right() is the last pixel inside, hence the + 1. At 520 wide, inner is 512, so the
    // grid covers 4 to 259 and the image starts at 260; an odd pixel goes to the grid.
    panelImage_->setGeometry(inner.right() + 1 - half, inner.top(), half, inner.height());
    grid_->setGeometry(inner.left(), inner.top(), inner.width() - half, inner.height());
    grid_->UpdateScroll();
    // The preview is scaled to its panel, so a new size means loading it again.
    ShowPreview(grid_->Row());
}

void TFormAddPicture::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayoutClient();
}

} // namespace ziruvav
