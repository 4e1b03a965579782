/*
 * Shows the comment of the selected tree node in a memo and, below it, a strip of thumbnails for
 * the node's pictures. RefreshView reads the selection into node_ and data_; where data_ is set,
 * the later methods work on that data unit, otherwise on the node itself. Typing passes AllowEdit
 * and then reaches MemoChange, which stores the text. Clicks and keys on the strip end in
 * StripMouseDown and StripKeyDown, which change the current picture through SetCurrentPicture, and
 * that also updates an open viewer. RefreshPictures must run after the list of pictures changes,
 * since the slots are matched to the pictures by index.
 */
#include "ZiruvavFrameComment.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

#include "ConfBox.h"
#include "SimpleCheckBox.h"
#include "ViewerServices.h"
#include "ZiruvavAddPicture.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavGlyphs.h"
#include "ZiruvavPictures.h"
#include "ZiruvavShowPicture.h"

namespace ziruvav {

namespace {

// Language 1 picks the English text; other values give the Polish one.
QString Text(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

// The memo works with a bare \n, while stored comments use \r\n. ToCrLf expects text that holds no
// \r\n yet, or a line break would come out as \r\r\n.
QString FromCrLf(QString s) { return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
QString ToCrLf(QString s) { return s.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// Tells whether a key press would change the text. Arrows, copying and the like give false and so
// skip the prefix and lock checks.
bool IsEditKey(QKeyEvent* e)
{
    static const QKeySequence::StandardKey edits[] = {
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    for (QKeySequence::StandardKey k : edits)
        if (e->matches(k))
            return true;
    // These keys count as edits whatever modifiers are held, so a combination that matches no
    // standard sequence is still checked.
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    // What remains is typed text: its first character must be printable, and a letter pressed with
    // Ctrl or Meta, as in Ctrl+C, is not typing.
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

// Leaves the anchor at start and the caret at the end of the range; a length of 0 just places the
// caret.
void SelectRange(QPlainTextEdit* memo, int start, int length)
{
    QTextCursor c = memo->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
}

// Distance between neighbouring pictures. A frame is 100 wide, so neighbours share a 2-pixel
// border: frame 1 covers x 98 to 197, and its 96-pixel thumbnail stands inside it at 100 to 195.
constexpr int kStep = 98;
constexpr int kThumb = 96;

// The strip's content: the thumbnail panels stand on it, the frames are drawn on it.
class TStripContent : public QWidget {
public:
    // frame: where the strip keeps its frame (none once the frame is going).
    TStripContent(TFrameComment* const* frame, QWidget* parent) : QWidget(parent), frame_(frame)
    {
        setObjectName(QStringLiteral("StripContent"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The strip's own pointer is read at the time of the event. The frame clears it in its
        // destructor, while this widget lives on until the base class deletes the children.
        if (!*frame_)
            return;
        QPainter p(this);
        (*frame_)->PaintFrames(&p);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // x arrives counted from the first picture, but StripMouseDown wants it from the visible
        // left edge and adds the scroll position itself. With the strip scrolled by 196, a press
        // at 250 is passed as 54.
        if (*frame_ && e->button() == Qt::LeftButton)
            (*frame_)->StripMouseDown(int(e->position().x()) - (*frame_)->ScrollBox()->ScrollPos());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (*frame_ && e->button() == Qt::LeftButton)
            (*frame_)->StripDoubleClick(int(e->position().x()) - (*frame_)->ScrollBox()->ScrollPos());
    }

private:
    TFrameComment* const* frame_;
};

// The head of the strip: its caption written bottom to top.
class TPictHead : public QWidget {
public:
    TPictHead(int language, QWidget* parent) : QWidget(parent), language_(language)
    {
        setObjectName(QStringLiteral("PanelPictHead"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QString text = Text(language_, "ZDJĘCIA", "PICTURES");
        const QFontMetrics fm(font());
        const int w = fm.horizontalAdvance(text);
        // The origin goes to the lower end of the centred text, because after the turn by -90
        // degrees the text runs upwards. With a height of 100 and a text 60 long it starts at y 80
        // and ends at 20.
        p.translate(0, height() - (height() - w) / 2);
        p.rotate(-90);
        p.drawText(0, fm.ascent(), text);
    }
    void mousePressEvent(QMouseEvent*) override
    {
        // A click on the caption hands the focus to the panel around it, which takes it away from
        // the memo.
        if (parentWidget())
            parentWidget()->setFocus();
    }

private:
    int language_;
};

// A press that no child widget handles gives the panel the focus, so clicking beside the controls
// leaves the memo.
class TPanelPictures : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent*) override { setFocus(); }
};

class TPanelBottom : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent*) override { setFocus(); }
};

} // namespace

// ---- The memo -------------------------------------------------------------------------------

TCommentMemo::TCommentMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo"));
    setFrameShape(QFrame::NoFrame);
    // Dragging text out of the read-only prefix would remove it.
    setAcceptDrops(false);
}

// Decides whether an edit may go on. On refusal it also gives the user the answer: it moves the
// caret, selects the prefix with a beep, or has the lock message posted. The key matters for
// Enter, Escape and Backspace; a paste passes 0.
bool TCommentMemo::AllowEdit(int key)
{
    const int p = PrefixLength ? PrefixLength() : 0;
    const QTextCursor c = textCursor();
    const int s = c.selectionStart();
    const int len = c.selectionEnd() - s;
    const bool escape = key == Qt::Key_Escape;
    // A selection that starts in the prefix is refused even when it ends in the editable note,
    // since replacing it would remove part of the prefix.
    if (p > 0 && s < p) {
        // At the end of the dashed line, just before the line break that closes the prefix, Enter
        // moves the caret to the start of the note instead of inserting. With a prefix of 55
        // characters that is from position 54 to 55.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && s == p - 1) {
            SelectRange(this, p, 0);
        } else if (escape && s == 0 && len == p) {
            // Escape undoes the selection of the whole prefix made by a refusal and puts the caret
            // where typing is allowed.
            SelectRange(this, p, 0);
        } else {
            // Selecting the whole prefix shows the user which part of the text is read-only.
            SelectRange(this, 0, p);
            QApplication::beep();
        }
        return false;
    }
    // Outside the prefix Escape changes nothing here, so it passes even when the data is locked.
    if (escape)
        return true;
    // Right behind the prefix typing is allowed, but Backspace would remove the line break that
    // ends the prefix, and prefix_ would no longer match the text.
    if (p > 0 && s == p && key == Qt::Key_Backspace) {
        SelectRange(this, 0, p);
        QApplication::beep();
        return false;
    }
    // The lock is asked last, so its message appears just for edits that the prefix rules would
    // have let through.
    if (Locked && Locked()) {
        if (PostLocked)
            PostLocked();
        return false;
    }
    return true;
}

void TCommentMemo::keyPressEvent(QKeyEvent* e)
{
    const bool escape = e->key() == Qt::Key_Escape;
    // Escape goes to AllowEdit although it edits nothing, because it is the key that leaves a
    // selected prefix.
    if (!escape && !IsEditKey(e)) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    if (!AllowEdit(e->key())) {
        // The refused key is marked as handled, so it does not travel on to the parent widget.
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TCommentMemo::insertFromMimeData(const QMimeData* source)
{
    // A paste from the context menu sends no key event and is checked here. After Ctrl+V the check
    // runs a second time, which is harmless as nothing has changed in between.
    if (AllowEdit(0))
        QPlainTextEdit::insertFromMimeData(source);
}

void TCommentMemo::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = createStandardContextMenu(e->pos());
    const int p = PrefixLength ? PrefixLength() : 0;
    // Cut, delete, undo and redo chosen from the menu change the document without passing
    // keyPressEvent, so the same two conditions, lock and prefix, are tested before the menu
    // opens.
    const bool refused = (Locked && Locked()) || textCursor().selectionStart() < p;
    if (refused)
        for (QAction* a : menu->actions()) {
            // Qt gives its standard edit actions these object names; unlike the captions they do
            // not depend on the language.
            const QString n = a->objectName();
            if (n == QLatin1String("edit-cut") || n == QLatin1String("edit-paste") || n == QLatin1String("edit-delete")
                || n == QLatin1String("edit-undo") || n == QLatin1String("edit-redo"))
                a->setEnabled(false);
        }
    menu->exec(e->globalPos());
    // createStandardContextMenu leaves the menu to the caller to delete.
    delete menu;
}

// ---- The strip ------------------------------------------------------------------------------

TPictureStrip::TPictureStrip(TFrameComment* frame) : QScrollArea(nullptr), frame_(frame)
{
    setObjectName(QStringLiteral("ScrollBox"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size that RefreshPictures gives it, computed from the number of
    // pictures, rather than following the viewport.
    setWidgetResizable(false);
    content_ = new TStripContent(&frame_, this);
    content_->resize(1, 100);
    setWidget(content_);
    horizontalScrollBar()->setSingleStep(kStep);
    // Rounds the scroll position to the nearest picture: 150 gives (150 + 49) / 98 * 98 = 196, and
    // 140 gives 98. The far right end is left alone, because it is seldom a multiple of 98 and
    // rounding would pull the last picture out of view.
    auto snap = [this] {
        QScrollBar* bar = horizontalScrollBar();
        const int max = MaxScroll();
        if (bar->value() != max)
            bar->setValue(std::min((bar->value() + kStep / 2) / kStep * kStep, max));
        RedrawFrames(frame_->CurrentPicture(), -1);
    };
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, snap);
    // Qt emits actionTriggered before the bar takes its new value, so the snap waits for the next
    // turn of the event loop. Dragging is left out here and snaps on release, or the slider would
    // jump under the mouse.
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this, snap](int action) {
        if (action != QAbstractSlider::SliderMove && !horizontalScrollBar()->isSliderDown())
            QTimer::singleShot(0, this, snap);
    });
}

int TPictureStrip::ScrollPos() const { return horizontalScrollBar()->value(); }

void TPictureStrip::ScrollTo(int pos) { horizontalScrollBar()->setValue(std::clamp(pos, 0, MaxScroll())); }

// Taken from the widths, and 0 when everything fits. Five pictures make a content of 492 pixels,
// so a viewport of 300 can scroll by 192.
int TPictureStrip::MaxScroll() const { return std::max(0, content_->width() - viewport()->width()); }

// Takes up to two picture indexes, typically the old and the new current one; a negative index
// means no picture. The area of 100 pixels includes the borders shared with the neighbours.
void TPictureStrip::RedrawFrames(int a, int b)
{
    for (int i : {a, b})
        if (i >= 0)
            content_->update(QRect(i * kStep, 0, 100, 100));
}

void TPictureStrip::keyPressEvent(QKeyEvent* e)
{
    if (!frame_) {
        QScrollArea::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
        // The scroll area would use these keys to move its view; here they move the current
        // picture or tick it.
        frame_->StripKeyDown(e->key());
        e->accept();
        return;
    default:
        QScrollArea::keyPressEvent(e);
    }
}

void TPictureStrip::focusInEvent(QFocusEvent* e)
{
    QScrollArea::focusInEvent(e);
    if (!frame_)
        return;
    // The colour of the current frame depends on the focus, so it is redrawn here and again in
    // focusOutEvent. The posted Up key then brings that picture into view.
    RedrawFrames(frame_->CurrentPicture(), -1);
    frame_->PostUpKey();
}

void TPictureStrip::focusOutEvent(QFocusEvent* e)
{
    QScrollArea::focusOutEvent(e);
    if (!frame_)
        return;
    RedrawFrames(frame_->CurrentPicture(), -1);
}

// The panels and images cover the content widget, so clicks on them would miss its handlers. They
// are caught here and turned into the same strip coordinates.
bool TPictureStrip::eventFilter(QObject* watched, QEvent* e)
{
    if (frame_ && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(e);
        if (w && me->button() == Qt::LeftButton) {
            const int x = w->mapTo(content_, me->position().toPoint()).x() - ScrollPos();
            if (e->type() == QEvent::MouseButtonPress)
                frame_->StripMouseDown(x);
            else
                frame_->StripDoubleClick(x);
            // Stops the event here. Otherwise a press on an image could go on to its panel, which
            // is watched too, and be handled twice.
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, e);
}

// ---- Creation -------------------------------------------------------------------------------

TFrameComment::TFrameComment(QWidget* owner, int language) : QFrame(owner), language_(language)
{
    setObjectName(QStringLiteral("FrameComment"));
    hide();
    TViewerServices& v = ViewerServices();

    labelShowing_ = new QLabel(this);
    labelShowing_->setObjectName(QStringLiteral("LabelShowing"));
    labelShowing_->setAlignment(Qt::AlignCenter);
    labelShowing_->setWordWrap(true);
    labelTop_ = new QLabel(this);
    labelTop_->setObjectName(QStringLiteral("LabelTop"));
    memo_ = new TCommentMemo(this);
    // The memo asks these functions at the moment of an edit, so they follow prefix_ and data_
    // when the selection changes.
    memo_->PrefixLength = [this] { return prefix_; };
    memo_->Locked = [this] { return data_ && data_->Locked(); };
    memo_->PostLocked = [this] {
        if (data_)
            ViewerServices().PostDataLockMessage(data_);
    };
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        // RefreshView turns this flag off while it fills the memo, so its own text is not taken
        // for an edit by the user.
        if (memoEvents_)
            MemoChange();
    });
    panelBottom_ = new TPanelBottom(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    panelBottom_->setFocusPolicy(Qt::ClickFocus);
    chbWordWrap_ = new QCheckBox(panelBottom_);
    chbWordWrap_->setObjectName(QStringLiteral("ChBWordWrap"));
    chbWordWrap_->setText(QStringLiteral("Zawijaj wiersze"));
    connect(chbWordWrap_, &QCheckBox::clicked, this, [this] { ChBWordWrapClick(); });

    panelPictures_ = new TPanelPictures(panelBottom_);
    panelPictures_->setObjectName(QStringLiteral("PanelPictures"));
    panelPictures_->setFocusPolicy(Qt::ClickFocus);
    bevelH_ = new QFrame(panelPictures_);
    bevelH_->setObjectName(QStringLiteral("BevelH"));
    bevelH_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    panelPictHead_ = new TPictHead(language, panelPictures_);
    bevelV_ = new QFrame(panelPictHead_);
    bevelV_->setObjectName(QStringLiteral("BevelV"));
    bevelV_->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    auto button = [&](const char* name, const QString& caption, TGlyph glyph) {
        auto* b = new QPushButton(caption, panelPictHead_);
        b->setObjectName(QLatin1String(name));
        b->setIcon(GlyphIcon(glyph));
        b->setIconSize(QSize(GlyphSize, GlyphSize));
        // Reached by Tab but not by a click, so pressing a button with the mouse leaves the focus
        // where it was.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    btnAdd_ = button("BtnAdd", QString(), TGlyph::Empty);
    btnShow_ = button("BtnShow", QStringLiteral("Pokaż"), TGlyph::Show);
    btnDelete_ = button("BtnDelete", QStringLiteral("Usuń"), TGlyph::Delete);
    connect(btnAdd_, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(btnShow_, &QPushButton::clicked, this, [this] { BtnShowClick(); });
    connect(btnDelete_, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    strip_ = new TPictureStrip(this);
    // The strip's constructor sets no parent and takes the frame just as a pointer; from here on
    // the panel owns the strip.
    strip_->setParent(panelPictures_);

    // 1. The select-all box, the language.
    selectAll_ = new TSimpleCheckBox(panelPictHead_);
    selectAll_->setObjectName(QStringLiteral("SelectAll"));
    selectAll_->setEnabled(false);
    selectAll_->OnClick = [this](TSimpleCheckBox*) { SelectAllClick(); };
    // Must come before the sizes below are computed, since they are measured from the captions.
    ApplyLanguage();
    memo_->document()->setModified(false);

    // 2. Fonts.
    QFont f = font();
    f.setPointSize(8);
    QFont bold = f;
    bold.setBold(true);
    labelTop_->setFont(bold);
    labelShowing_->setFont(bold);
    chbWordWrap_->setFont(f);
    panelPictHead_->setFont(bold);
    labelTop_->setFixedHeight(FontHeight(bold) + v.ViewPanelBorder() + 1);

    // 3. The head, its buttons and the strip.
    const int margin = 2;
    int bw = TextWidth(btnAdd_->font(), btnAdd_->text()) + 2 * margin + 16;
    // The three buttons share one width, that of the longest caption, with room for the glyph.
    for (QPushButton* b : {btnShow_, btnDelete_})
        bw = std::max(bw, GlyphSize + TextWidth(b->font(), b->text()) + 2 * margin);
    bw += 12;
    // Just y matters at this point, for the button height; x follows below once the width of the
    // head is known.
    selectAll_->move(0, 3);
    // The 91 is the head's 100 pixels less three gaps of 3. With a box 13 high at y 3 the buttons
    // get (91 - 3 - 13) / 3 = 25 and stand at y 75, 47 and 19, which leaves 3 pixels under the
    // box.
    const int bh = (91 - selectAll_->y() - selectAll_->height()) / 3;
    const QFontMetrics hm(bold);
    // One text line for the upright caption, then the buttons, the 2-pixel bevel and 6 pixels of
    // spacing.
    const int headWidth = hm.height() + hm.leading() + bw + 2 + 6;
    panelPictHead_->setGeometry(0, 4, headWidth, 100);
    bevelV_->setGeometry(headWidth - 2, 0, 2, 100);
    const int right = headWidth - 2 - 2;
    for (QPushButton* b : {btnAdd_, btnShow_, btnDelete_})
        b->resize(bw, bh);
    // The buttons are stacked from the bottom upwards, so a rest from the division above ends up
    // under the check box.
    btnDelete_->move(right - bw, 100 - bh);
    btnShow_->move(right - bw, btnDelete_->y() - 3 - bh);
    btnAdd_->move(right - bw, btnShow_->y() - 3 - bh);
    selectAll_->move(right - selectAll_->width(), 3);
    chbWordWrap_->adjustSize();
    chbWordWrap_->resize(TextWidth(f, QLatin1Char(' ') + chbWordWrap_->text()) + CheckBoxSize(),
                         chbWordWrap_->sizeHint().height());
    chbWordWrap_->move(0, 2);
    neededStripHeight_ = 100;

    // 4. Word wrap.
    const bool wrap = v.Options.WordWrapComment;
    memo_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With wrapping on, lines end at the memo's width and there is nothing to scroll sideways.
    memo_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    chbWordWrap_->setChecked(wrap);

    labelTop_->hide();
    memo_->hide();
    panelBottom_->hide();
    LayoutFrame();
}

TFrameComment::~TFrameComment()
{
    // The strip is deleted later, by the base class destructor. Its handlers and those of its
    // content test this pointer and then do nothing.
    strip_->frame_ = nullptr;
    if (TFormShowPicture* viewer = OpenPictureViewer()) {
        // The callbacks are removed before the viewer is closed, so that closing it cannot call
        // back into a frame that is being destroyed.
        viewer->SetOnPrev(nullptr);
        viewer->SetOnNext(nullptr);
        viewer->close();
    }
}

void TFrameComment::ApplyLanguage()
{
    if (language_ == 1) {
        chbWordWrap_->setText(QStringLiteral("Word wrap"));
        btnShow_->setText(QStringLiteral("Show"));
        btnDelete_->setText(QStringLiteral("Delete"));
    }
}

void TFrameComment::FreeThumbnails()
{
    // The check box and the image are children of the panel and must go first: deleting the panel
    // would delete them too, and the slot's pointers would be deleted a second time.
    while (!slots_.empty()) {
        delete slots_.back().Check;
        delete slots_.back().Image;
        delete slots_.back().Panel;
        slots_.pop_back();
    }
    delete selectAll_;
    // Other methods test selectAll_ for null, so it has to be cleared here.
    selectAll_ = nullptr;
}

TFormShowPicture* TFrameComment::OpenPictureViewer() { return TFormShowPicture::OpenViewer(); }

QString& TFrameComment::LastPictureFolder()
{
    // One folder shared by all frames; it is empty at program start and set after the user has
    // picked files.
    static QString folder;
    return folder;
}

bool TFrameComment::WordWrap() const { return memo_->lineWrapMode() != QPlainTextEdit::NoWrap; }

QFrame* TFrameComment::Thumbnail(int i) const
{
    return i >= 0 && i < SlotCount() ? slots_[size_t(i)].Panel : nullptr;
}

QLabel* TFrameComment::ThumbnailImage(int i) const
{
    return i >= 0 && i < SlotCount() ? slots_[size_t(i)].Image : nullptr;
}

TSimpleCheckBox* TFrameComment::ThumbnailCheck(int i) const
{
    return i >= 0 && i < SlotCount() ? slots_[size_t(i)].Check : nullptr;
}

// ---- Layout ---------------------------------------------------------------------------------

void TFrameComment::LayoutFrame()
{
    // Keeps a nested call, made while the geometries below are being set, from laying out again.
    if (inResize_)
        return;
    inResize_ = true;
    labelShowing_->setGeometry(rect());
    labelTop_->setGeometry(0, 0, width(), labelTop_->height());
    const int chbBottom = chbWordWrap_->y() + chbWordWrap_->height() + 1;
    int bottom = chbBottom;
    // isHidden looks at the panel's own flag, so the height comes out right even while the frame
    // itself is not on screen.
    if (!panelPictures_->isHidden()) {
        const int headWidth = panelPictHead_->width();
        const int stripWidth = std::max(width() - headWidth - 2, 0);
        // Five pictures need 492 pixels, so a strip of 400 gets a scroll bar. The strip then grows
        // by the height of the bar, which keeps the full 100 pixels of the pictures visible.
        const bool bar = ScrollRange() > stripWidth;
        strip_->setHorizontalScrollBarPolicy(bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        neededStripHeight_ = 100 + (bar ? strip_->horizontalScrollBar()->sizeHint().height() : 0);
        panelPictHead_->resize(headWidth, 100);
        strip_->setGeometry(headWidth + 2, panelPictHead_->y(), stripWidth, neededStripHeight_);
        const int picturesHeight = panelPictHead_->y() + neededStripHeight_;
        panelPictures_->setGeometry(0, chbBottom, width(), picturesHeight);
        bevelH_->setGeometry(0, 0, width(), 2);
        bottom += picturesHeight;
    }
    panelBottom_->setGeometry(0, height() - bottom, width(), bottom);
    const int top = labelTop_->isHidden() ? 0 : labelTop_->height();
    // The memo takes what the label and the bottom panel leave, and 0 rather than a negative
    // height in a very small frame.
    memo_->setGeometry(0, top, width(), std::max(height() - bottom - top, 0));
    inResize_ = false;
}

void TFrameComment::PanelPicturesResize() { LayoutFrame(); }

void TFrameComment::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    LayoutFrame();
}

// The extra 2 pixels are the right border of the last frame: three pictures take 3 * 98 + 2 = 296.
int TFrameComment::ScrollRange() const { return slots_.empty() ? 0 : SlotCount() * kStep + 2; }

// ---- Refresh --------------------------------------------------------------------------------

void TFrameComment::RefreshView()
{
    TViewerServices& v = ViewerServices();
    // node_ still names the previous node here, so an edit reported by clear() could be stored in
    // the wrong place.
    memoEvents_ = false;
    memo_->clear();
    memoEvents_ = true;
    node_ = v.SelectedNode();
    data_ = v.GetNodeLevel(node_) == 3 ? v.NodeData(node_) : nullptr;
    // No prefix until the new text is built; a node without data has none and its whole text can
    // be edited.
    prefix_ = 0;
    TakeSelection();
    CanPresentSelection(labelShowing_, node_ != nullptr, node_ && (v.GetNodeLevel(node_) != 3 || data_), true);
    const bool selected = node_ != nullptr;
    memo_->setVisible(selected);
    labelTop_->setVisible(selected);
    panelBottom_->setVisible(selected);
    memoEvents_ = false;
    if (data_) {
        labelTop_->setText(language_ == 1 ? QStringLiteral("Data comment")
                                          : QStringLiteral("Komentarz danych (indywidualny)"));
        const QString comment = data_->DataComment();
        QString text;
        if (!comment.isEmpty()) {
            const QString dashes(50, QLatin1Char('-'));
            // The line of dashes must start on a line of its own, so a line break is added unless
            // the comment ends with one. "AB" and "AB\r\n" both give AB, a line break, 50 dashes
            // and a line break, which makes a prefix of 54 characters.
            const bool endsWithLine = comment.size() > 1 && comment.endsWith(QStringLiteral("\r\n"));
            text = FromCrLf(comment) + (endsWithLine ? dashes + QLatin1Char('\n') : QLatin1Char('\n') + dashes + QLatin1Char('\n'));
            // Counted after the conversion, because positions in the memo count a line break as
            // one character.
            prefix_ = int(text.size());
        }
        text += FromCrLf(data_->Note());
        memo_->setPlainText(text);
    } else {
        labelTop_->setText(language_ == 1 ? QStringLiteral("Main comment")
                                          : QStringLiteral("Komentarz główny (globalny)"));
        memo_->setPlainText(selected ? FromCrLf(v.GetObjectComment(node_)) : QString());
    }
    memoEvents_ = true;
    // MemoChange ignores a document that is not marked as modified, so the text just loaded is not
    // written back.
    memo_->document()->setModified(false);
    LayoutFrame();
}

void TFrameComment::TakeSelection()
{
    TViewerServices& v = ViewerServices();
    int c = CurrentPicture();
    // An open viewer needs something to show, so the first picture becomes current when none was
    // chosen.
    if (OpenPictureViewer() && c < 0 && PictureCount() > 0)
        c = 0;
    SetCurrentPicture(c);
    // Pictures are offered for a data unit and for a node of level 0; for other nodes the panel is
    // hidden.
    const bool shown = data_ || (node_ && v.GetNodeLevel(node_) == 0);
    btnAdd_->setEnabled(shown);
    // True when the visibility has to change: hidden but wanted, or visible but not wanted.
    if (panelPictures_->isHidden() == shown) {
        panelPictures_->setVisible(shown);
        PanelPicturesResize();
    }
    // Kind 1 opens picture files, kind 2 picks from the pictures already there, and kind 3 leaves
    // the button without a caption.
    SetAddKind(!node_ ? 3 : data_ ? 2 : v.GetNodeLevel(node_) == 0 ? 1 : 3);
    RefreshPictures(true);
}

void TFrameComment::SetAddKind(int kind)
{
    if (kind == addKind_)
        return;
    addKind_ = kind;
    btnAdd_->setIcon(GlyphIcon(kind == 1 ? TGlyph::Open : kind == 2 ? TGlyph::Add : TGlyph::Empty));
    btnAdd_->setText(kind == 1   ? Text(language_, "Otwórz", "Open")
                     : kind == 2 ? Text(language_, "Dodaj", "Add")
                                 : QString());
}

// ---- The current picture --------------------------------------------------------------------

int TFrameComment::CurrentPicture() const
{
    if (data_)
        return data_->CurrentPicture();
    TViewerServices& v = ViewerServices();
    if (node_ && v.GetNodeLevel(node_) == 0)
        return v.GetCurrentPicture(node_);
    return -1;
}

int TFrameComment::PictureCount() const
{
    if (data_)
        return data_->PictureCount();
    TViewerServices& v = ViewerServices();
    if (node_ && v.GetNodeLevel(node_) == 0)
        return v.GetPictureCount(node_);
    return 0;
}

void TFrameComment::SetCurrentPicture(int index)
{
    TViewerServices& v = ViewerServices();
    // The index counts in the data unit's own list, not in the object's. -1 stands for no picture
    // and is also the result for an empty list.
    if (data_)
        data_->SetCurrentPicture(std::clamp(index, -1, data_->PictureCount() - 1));
    else if (node_ && v.GetNodeLevel(node_) == 0)
        v.SetCurrentPicture(node_, index);
    // Read back instead of copied from index, because the stored value can differ, as after the
    // clamping above.
    framedPicture_ = CurrentPicture();
    btnShow_->setEnabled(framedPicture_ >= 0);
    PassPictureToViewer();
}

void TFrameComment::PassPictureToViewer()
{
    if (TFormShowPicture* viewer = OpenPictureViewer())
        viewer->SetPicture(ViewerServices().GetPicture(node_, CurrentPicture()));
}

// ---- Slots ----------------------------------------------------------------------------------

void TFrameComment::ClearSlot(int i)
{
    TSlot& s = slots_[size_t(i)];
    s.Check->SetChecked(false);
    QPixmap blank(kThumb, kThumb);
    blank.fill(s.Panel->palette().color(QPalette::Window));
    s.Image->setPixmap(blank);
    s.Image->setGeometry(0, 0, kThumb, kThumb);
}

void TFrameComment::LoadSlot(int i)
{
    const TDataPicture* p = ViewerServices().GetPicture(node_, i);
    // A missing or unusable picture leaves a blank, unticked slot, so the later slots still match
    // their picture indexes.
    if (!p || !IsUsablePicture(*p)) {
        ClearSlot(i);
        return;
    }
    const QImage img = FittedPictureImage(*p, QSize(kThumb, kThumb), language_);
    if (img.isNull())
        return;
    TSlot& s = slots_[size_t(i)];
    s.Image->setPixmap(QPixmap::fromImage(img));
    // Centres the image in the thumbnail: one of 96 x 64 is placed at x 0, y 16.
    s.Image->setGeometry((kThumb - img.width()) / 2, (kThumb - img.height()) / 2, img.width(), img.height());
}

// Adjusts the number of slots to the pictures and reuses the widgets that exist. With full set the
// images are loaded again; otherwise just the last slot is loaded, which is enough after one
// picture was appended.
void TFrameComment::RefreshPictures(bool full)
{
    TViewerServices& v = ViewerServices();
    // framedPicture_ still holds the index framed before the change, so the old frame is repainted
    // first.
    strip_->RedrawFrames(framedPicture_, -1);
    strip_->ScrollTo(0);
    const int n = PictureCount();
    while (SlotCount() > n) {
        delete slots_.back().Check;
        delete slots_.back().Image;
        delete slots_.back().Panel;
        slots_.pop_back();
    }
    while (SlotCount() < n) {
        const int i = SlotCount();
        TSlot s;
        s.Panel = new QFrame(strip_->Content());
        s.Panel->setObjectName(QStringLiteral("Thumbnail%1").arg(i));
        s.Panel->setGeometry(i * kStep + 2, 2, kThumb, kThumb);
        s.Panel->setAutoFillBackground(true);
        s.Image = new QLabel(s.Panel);
        s.Image->setObjectName(QStringLiteral("ThumbnailImage%1").arg(i));
        s.Check = new TSimpleCheckBox(s.Panel);
        s.Check->setObjectName(QStringLiteral("ThumbnailCheck%1").arg(i));
        s.Check->move(kThumb - s.Check->width() - 1, 1);
        // The check box stands in the upper right corner, and raise() keeps it above the image.
        s.Check->raise();
        s.Check->OnClick = [this](TSimpleCheckBox*) { ThumbCheckClick(); };
        s.Panel->installEventFilter(strip_);
        s.Image->installEventFilter(strip_);
        // The slot must be in slots_ before ClearSlot runs, as it is looked up there by its index.
        slots_.push_back(s);
        ClearSlot(i);
        s.Panel->show();
    }
    // Without pictures the range is 0, but the content keeps a width of 1.
    strip_->Content()->resize(std::max(ScrollRange(), 1), 100);
    if (slots_.empty())
        SetCheckQuietly(selectAll_, false);
    if (v.GetPictures(node_) && n > 0) {
        if (full)
            for (int i = 0; i < n; ++i)
                LoadSlot(i);
        else
            LoadSlot(n - 1);
    }
    if (selectAll_) {
        selectAll_->setEnabled(n > 0);
        if (full)
            selectAll_->SetChecked(false);
    }
    // The new number of pictures decides whether the strip needs a scroll bar, so the layout
    // follows the resizing of the content.
    PanelPicturesResize();
    strip_->Content()->update();
    framedPicture_ = CurrentPicture();
    strip_->RedrawFrames(framedPicture_, -1);
    // The strip was scrolled to its start above; this brings the current picture back into view.
    PostUpKey();
    // A data unit takes its pictures from those listed for its node, so with none there the button
    // has nothing to offer.
    btnAdd_->setEnabled(data_ ? v.GetPictureCount(node_) > 0 : true);
    btnShow_->setEnabled(n > 0 && CurrentPicture() >= 0);
    PassPictureToViewer();
}

void TFrameComment::PostUpKey()
{
    QPointer<TFrameComment> self(this);
    // Runs once the event loop is reached again, after the caller has finished its layout changes.
    // Up does not change the index, so StripKeyDown just scrolls to the current picture if needed.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->StripKeyDown(Qt::Key_Up);
    });
}

// ---- Check boxes ----------------------------------------------------------------------------

void TFrameComment::SetCheckQuietly(TSimpleCheckBox* box, bool on)
{
    if (!box)
        return;
    // The handler is taken out while the box changes. Otherwise setting the select-all box from
    // ThumbCheckClick could start SelectAllClick, and ticking one picture of three would tick them
    // all.
    auto handler = std::move(box->OnClick);
    box->OnClick = nullptr;
    box->SetChecked(on);
    box->OnClick = std::move(handler);
}

void TFrameComment::ThumbCheckClick()
{
    int checked = 0;
    for (const TSlot& s : slots_)
        checked += s.Check->Checked() ? 1 : 0;
    // The select-all box is off with nothing ticked, ticked and grey with some, and plainly ticked
    // with all: 2 of 5 gives grey, 5 of 5 does not.
    SetCheckQuietly(selectAll_, checked > 0);
    if (selectAll_)
        selectAll_->SetGrayed(checked > 0 && checked < SlotCount());
    btnDelete_->setEnabled(checked > 0);
}

void TFrameComment::SelectAllClick()
{
    if (!selectAll_)
        return;
    const bool on = selectAll_->Checked();
    // Set quietly, so that ThumbCheckClick does not run after each box and turn the select-all box
    // grey halfway through.
    for (const TSlot& s : slots_)
        SetCheckQuietly(s.Check, on);
    selectAll_->SetGrayed(false);
    btnDelete_->setEnabled(on);
}

// ---- The strip's keys and mouse -------------------------------------------------------------

void TFrameComment::PaintFrames(QPainter* p)
{
    const int pos = strip_->ScrollPos();
    const int viewWidth = strip_->viewport()->width();
    const int current = CurrentPicture();
    auto frame = [&](int i, const QColor& color) {
        // Edges in viewport coordinates counted from 1. A frame is skipped when it lies outside or
        // when both its sides do. Scrolled by 98, frame 0 has a right edge of 2, and those 2
        // pixels are the border that frame 1 draws as well.
        const int left = i * kStep - pos + 1, right = i * kStep - pos + 100;
        if (left > viewWidth + 1 || right <= 2 || (left < 0 && right > viewWidth))
            return;
        const QRect r(i * kStep, 0, 100, 100);
        p->fillRect(QRect(r.left(), r.top(), r.width(), 2), color);
        // bottom() is the last row inside the rectangle, 99 here, so a bar 2 high has to start at
        // 98. The right side is computed the same way.
        p->fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), color);
        p->fillRect(QRect(r.left(), r.top(), 2, r.height()), color);
        p->fillRect(QRect(r.right() - 1, r.top(), 2, r.height()), color);
    };
    p->fillRect(strip_->Content()->rect(), strip_->palette().color(QPalette::Window));
    // The other frames come first and the current one last, because neighbours share a border and
    // the current colour must end up on top.
    for (int i = 0; i < SlotCount(); ++i)
        if (i != current)
            frame(i, palette().color(QPalette::Dark));
    if (current >= 0 && current < SlotCount())
        frame(current, strip_->hasFocus() ? QColor(255, 0, 0) : QColor(192, 128, 128));
}

// The number of whole pictures in the strip, at least 1 so that Page Up and Page Down still move
// in a narrow one: a width of 400 gives 398 / 98 = 4.
int TFrameComment::PageCount() const { return std::max((strip_->width() - 2) / kStep, 1); }

void TFrameComment::StripKeyDown(int key)
{
    const int cur = CurrentPicture();
    const int count = SlotCount();
    if (cur < 0 || count == 0)
        return;
    if (key == Qt::Key_Space) {
        // The current index comes from the data and may lie beyond the slots until the strip is
        // refreshed. SetChecked runs with the handler in place, so the select-all box and the
        // delete button follow.
        if (cur < count)
            slots_[size_t(cur)].Check->SetChecked(!slots_[size_t(cur)].Check->Checked());
        return;
    }
    const int n = PageCount();
    int next = cur;
    switch (key) {
    case Qt::Key_PageUp: next = std::max(cur - n, 0); break;
    case Qt::Key_PageDown: next = std::min(cur + n, count - 1); break;
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_Left: next = std::max(cur - 1, 0); break;
    case Qt::Key_Right: next = std::min(cur + 1, count - 1); break;
    // The index stays as it is, but the scrolling below still runs; PostUpKey relies on that.
    case Qt::Key_Up:
    case Qt::Key_Down: break;
    default: return;
    }
    const int pos = strip_->ScrollPos();
    // The position that puts the picture at the left edge, as far as the strip can scroll.
    const int wanted = std::min(next * kStep, strip_->MaxScroll());
    if (next != cur || pos != wanted) {
        const int view = strip_->viewport()->width();
        // Scrolls just when the frame is not fully visible. In a view of 300 at position 0,
        // picture 2 ends at 296 and stays put, while picture 3 ends at 394 and makes the strip
        // scroll to 294.
        const bool whole = next * kStep >= pos && next * kStep + 100 <= pos + view;
        if (!whole)
            strip_->ScrollTo(wanted);
        SetCurrentPicture(next);
        strip_->RedrawFrames(cur, next);
    }
}

void TFrameComment::StripMouseDown(int x)
{
    // Done before the picture changes, so the arrow keys work on the strip straight after a click.
    strip_->setFocus();
    const int pos = strip_->ScrollPos();
    const int i = (pos + x) / kStep;
    if (x < 0 || i < 0 || i >= SlotCount())
        return;
    const int left = i * kStep;
    const int view = strip_->viewport()->width();
    // A picture cut off at the left is aligned with the edge; one cut off at the right moves the
    // strip on by one step. In a view of 250 at position 0, picture 2 ends at 296, and the strip
    // goes to 98.
    if (left < pos)
        strip_->ScrollTo(left);
    else if (left + 100 > ScrollRange())
        strip_->ScrollTo(strip_->MaxScroll());
    else if (left + 100 > pos + view)
        strip_->ScrollTo(pos + kStep);
    const int cur = CurrentPicture();
    if (i != cur) {
        SetCurrentPicture(i);
        strip_->RedrawFrames(cur, i);
    }
}

void TFrameComment::StripDoubleClick(int x)
{
    const int i = (strip_->ScrollPos() + x) / kStep;
    // Goes through the button, so a double click obeys its enabled state. The first press has
    // already made the picture current.
    if (x >= 0 && i >= 0 && i < SlotCount() && btnShow_->isEnabled())
        btnShow_->click();
}

// ---- Previous and next ----------------------------------------------------------------------

void TFrameComment::ShowPreviousPicture()
{
    const int cur = CurrentPicture();
    int next = cur - 1;
    // Before the first picture comes the last: with five pictures, 0 leads to 4. ShowNextPicture
    // goes round the other way.
    if (next < 0)
        next = PictureCount() - 1;
    SetCurrentPicture(next);
    strip_->RedrawFrames(cur, CurrentPicture());
    PostUpKey();
}

void TFrameComment::ShowNextPicture()
{
    const int cur = CurrentPicture();
    int next = cur + 1;
    if (next >= PictureCount())
        next = 0;
    SetCurrentPicture(next);
    strip_->RedrawFrames(cur, CurrentPicture());
    PostUpKey();
}

// ---- Editing ---------------------------------------------------------------------------------

void TFrameComment::MemoChange()
{
    if (!memo_->document()->isModified() || !node_)
        return;
    TViewerServices& v = ViewerServices();
    const QString text = memo_->toPlainText();
    if (!data_) {
        v.SetObjectComment(node_, ToCrLf(text));
    } else {
        // The memo also shows the data comment as its prefix, which is not part of the note and
        // must not be stored with it.
        data_->SetNote(ToCrLf(text.mid(prefix_)));
        // The note is set on the data directly, so the services are told here that the object has
        // changed.
        v.SetObjectModified(node_, true);
    }
    memo_->setFocus();
}

void TFrameComment::ChBWordWrapClick()
{
    const bool wrap = chbWordWrap_->isChecked();
    memo_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    memo_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    // Gives the focus back to the memo after the click, provided it can take it.
    if (memo_->isVisible() && memo_->isEnabled())
        memo_->setFocus();
}

// ---- Adding, showing and deleting pictures ---------------------------------------------------

std::function<QStringList(QWidget*, const QString&, const QString&)>& TFrameComment::OpenFilesQuestion()
{
    // Returned by reference, so a caller can put another function in place of the dialog. An empty
    // list means that the user cancelled.
    static std::function<QStringList(QWidget*, const QString&, const QString&)> ask =
        [](QWidget* parent, const QString& folder, const QString& filter) {
            QFileDialog dialog(parent, QString(), folder);
            dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            // Keeps the user from renaming or deleting files and creating folders in the dialog.
            dialog.setOption(QFileDialog::ReadOnly);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            const QStringList filters = DialogNameFilters(filter);
            dialog.setNameFilters(filters);
            if (dialog.exec() != QDialog::Accepted)
                return QStringList();
            return dialog.selectedFiles();
        };
    return ask;
}

// True means loaded and false that the file holds no usable picture, so the caller can go on with
// the next one. A file that could not be read at all throws instead.
bool TFrameComment::LoadPictureFile(const QString& fileName, TDataPicture& picture)
{
    QString error;
    const TPictureFileResult r = ReadPictureFile(fileName, picture, &error);
    if (r == TPictureFileResult::ReadFailed)
        throw TPictureFileError(fileName, error);
    return r == TPictureFileResult::Loaded;
}

void TFrameComment::BtnAddClick()
{
    TViewerServices& v = ViewerServices();
    // A data unit is given pictures that the object already has; a node of level 0 is given new
    // ones from files.
    if (data_) {
        if (CheckDataLocked(data_))
            return;
        const TDataPictures* pictures = v.GetPictures(node_);
        if (!pictures || pictures->empty())
            return;
        TFormAddPicture dialog(this, language_, pictures, data_->PictureIndexes());
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (data_->AddPictureIndexes(dialog.NewIndexes)) {
            // The last of the pictures becomes current. A unit that now has a single picture needs
            // just that one slot loaded; with more, several may have been added at once, so all
            // are loaded.
            data_->SetCurrentPicture(data_->PictureCount() - 1);
            RefreshPictures(data_->PictureCount() > 1);
            v.SetObjectModified(node_, true);
        }
        return;
    }
    if (!node_ || v.GetNodeLevel(node_) != 0)
        return;
    QString folder = LastPictureFolder();
    // Falls back when no folder was used yet or when the last one has since disappeared.
    if (folder.isEmpty() || !FolderExists(folder))
        folder = ShellRootPath();
    const QString filter = FilterPictures.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_);
    const QStringList files = OpenFilesQuestion()(this, folder, filter);
    if (files.isEmpty())
        return;
    LastPictureFolder() = QFileInfo(files.first()).absolutePath();
    // RefreshView reassigns node_, so a local copy sends all the files to the node that was
    // selected when they were picked.
    TTreeNode* node = node_;
    // Files that hold no picture that can be read are named together, after the others
    // were added.
    QStringList unreadable;
    const auto tellUnreadable = [&] {
        if (unreadable.isEmpty())
            return;
        const bool one = unreadable.size() == 1;
        QStringList names;
        for (const QString& f : unreadable)
            names << FitPathText(f, nullptr, -2);
        const QString text = one ? Text(language_, "Nie można odczytać zdjęcia z pliku:\r\n",
                                        "The picture in this file cannot be read:\r\n")
                                 : Text(language_, "Nie można odczytać zdjęć z plików:\r\n",
                                        "The pictures in these files cannot be read:\r\n");
        ConfirmOK(this,
                  text + names.join(QStringLiteral("\r\n"))
                      + Text(language_, "\r\n\r\nZdjęcia można dodać z plików JPEG, BMP, ICO, EMF i WMF.",
                             "\r\n\r\nPictures can be added from JPEG, BMP, ICO, EMF and WMF files."),
                  CaptionError.Pick(language_), MB_ICONEXCLAMATION);
        unreadable.clear();
    };
    for (const QString& file : files) {
        TDataPicture picture;
        try {
            if (!LoadPictureFile(file, picture)) {
                unreadable << file;
                continue;
            }
        } catch (const TPictureFileError& e) {
            // A read error ends the whole run. The files gathered so far as unreadable are named
            // first, and the pictures already added stay.
            tellUnreadable();
            ConfirmOK(this,
                      Text(language_, "Wystąpił błąd podczas odczytu pliku:\r\n", "Data reading error in file:\r\n")
                          + FitPathText(e.FileName, nullptr, -2) + QStringLiteral("\r\n") + e.Reason,
                      CaptionError.Pick(language_), MB_ICONEXCLAMATION);
            return;
        }
        v.AddPicture(node, picture, true);
    }
    tellUnreadable();
}

void TFrameComment::BtnShowClick()
{
    // One viewer serves the whole program. An open one already shows the current picture, because
    // SetCurrentPicture passes it on, so it is just brought to the front.
    if (TFormShowPicture* viewer = OpenPictureViewer()) {
        if (viewer->isMinimized())
            viewer->showNormal();
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
        return;
    }
    auto* viewer = new TFormShowPicture(this, language_, ViewerServices().GetPicture(node_, CurrentPicture()));
    // Lets the two callbacks do nothing if they are called after the frame is gone.
    QPointer<TFrameComment> self(this);
    viewer->SetOnPrev([self] {
        if (self)
            self->ShowPreviousPicture();
    });
    viewer->SetOnNext([self] {
        if (self)
            self->ShowNextPicture();
    });
    viewer->show();
}

void TFrameComment::BtnDeleteClick()
{
    if (data_ && CheckDataLocked(data_))
        return;
    if (!ConfirmYesNoDefault(this, Text(language_, "Usunąć zaznaczone zdjęcia?", "Delete selected pictures?"),
                             QStringLiteral("ZEL Ziruvav"), 1, MB_ICONINFORMATION))
        return;
    // Positions in the strip, ascending. They are passed in one call, since deleting one by one
    // would shift the rest: with 1 and 3 ticked, picture 3 would stand at 2 once picture 1 was
    // gone.
    std::vector<int> positions;
    for (int i = 0; i < SlotCount(); ++i)
        if (slots_[size_t(i)].Check->Checked())
            positions.push_back(i);
    if (!positions.empty())
        ViewerServices().DeletePictures(node_, positions);
}

} // namespace ziruvav
