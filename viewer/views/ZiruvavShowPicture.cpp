/*
 * Keeps its own copy of a picture record and shows it fitted to the window, with the scaled image
 * made anew from the record whenever the picture or the window size changes. Stepping to another
 * picture is left to two handlers set from outside; they answer by calling SetPicture, which
 * refreshes the buttons first and the image after. Resizing lays out the panels before the image,
 * because the fit is measured on the client panel. Printing is static and needs no window, while
 * saving writes the stored bytes and shares its last folder across viewers.
 */
#include "ZiruvavShowPicture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "SafeFile.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavGlyphs.h"
#include "ZiruvavPictures.h"
#include "ZiruvavPrint.h"

namespace ziruvav {

namespace {

// Free pixels around the picture and at the sides of the button row; the bottom panel is also this
// much higher than its row, which leaves a strip below the buttons.
constexpr int kBorder = 4;

// Language 1 gives the English text, any other number the Polish one.
QString Text(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

QPushButton* GlyphButton(QWidget* parent, const char* name, TGlyph glyph)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(GlyphIcon(glyph));
    b->setIconSize(QSize(GlyphSize, GlyphSize));
    b->setAutoDefault(false);
    return b;
}

// Not an owner: the constructor sets it as its last step but the deferred refresh, and the
// destructor clears it.
TFormShowPicture* gOpenViewer = nullptr;

} // namespace

TFormShowPicture* TFormShowPicture::OpenViewer() { return gOpenViewer; }

// Handed out by reference so that a save can write it; it is empty until the first save succeeds.
QString& TFormShowPicture::LastSaveFolder()
{
    static QString folder;
    return folder;
}

// The reference lets the question be replaced, but it must go on holding a callable: BtnSaveClick
// calls it without testing, and an empty std::function throws.
std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& TFormShowPicture::SaveFileQuestion()
{
    static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> ask = AskSaveFileName;
    return ask;
}

// The owner argument is ignored, so the window does not stay above or close with another one. Both
// navigation buttons start hidden, until a handler is set.
TFormShowPicture::TFormShowPicture(QWidget*, int language, const TDataPicture* picture)
    : QWidget(nullptr, Qt::Window), language_(language)
{
    setObjectName(QStringLiteral("FormShowPicture"));
    // close() deletes the object, so it must be created with new and not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    if (picture)
        picture_ = *picture;
    setWindowTitle(QStringLiteral("ZEL Ziruvav  ") + Text(language, "ZDJĘCIA", "PICTURES"));

    panelClient_ = new QFrame(this);
    panelClient_->setObjectName(QStringLiteral("PanelClient"));
    image_ = new QLabel(panelClient_);
    image_->setObjectName(QStringLiteral("Image"));
    panelBottom_ = new QWidget(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    btnPrev_ = GlyphButton(panelBottom_, "BtnPrev", TGlyph::Previous);
    btnNext_ = GlyphButton(panelBottom_, "BtnNext", TGlyph::Next);
    btnClp_ = GlyphButton(panelBottom_, "BtnClp", TGlyph::Copy);
    btnPrint_ = GlyphButton(panelBottom_, "BtnPrint", TGlyph::Print);
    btnSave_ = GlyphButton(panelBottom_, "BtnSave", TGlyph::Save);
    btnClose_ = GlyphButton(panelBottom_, "BtnClose", TGlyph::Close);
    btnClose_->setText(Text(language, "Zamknij", "Close"));
    connect(btnPrev_, &QPushButton::clicked, this, [this] {
        if (onPrev_)
            onPrev_();
    });
    connect(btnNext_, &QPushButton::clicked, this, [this] {
        if (onNext_)
            onNext_();
    });
    connect(btnClp_, &QPushButton::clicked, this, [this] { BtnClpClick(); });
    connect(btnPrint_, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
    connect(btnSave_, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connect(btnClose_, &QPushButton::clicked, this, [this] { close(); });

    // Button sizes.
    const int navSize = GlyphSize + 10;
    for (QPushButton* b : {btnPrev_, btnNext_})
        b->resize(navSize, navSize);
    const int textHeight = FontHeight(btnClose_->font());
    const int height = std::max(GlyphSize, textHeight) + 11;
    for (QPushButton* b : {btnClp_, btnPrint_, btnSave_})
        b->resize(GlyphSize + 10, height);
    const int margin = 2;
    // The width is the glyph, the text in the current language and 16 pixels of padding (2 * 2 +
    // 12).
    btnClose_->resize(GlyphSize + TextWidth(btnClose_->font(), btnClose_->text()) + 2 * margin + 12, height);
    // The row takes the higher of the square navigation buttons and the font-dependent others, so
    // neither kind is cut off.
    const int row = std::max(navSize, height);
    panelBottom_->resize(panelBottom_->width(), row + kBorder);

    // Hides both buttons and places them; this has to follow the sizing above, since ArrangeNav
    // centres on the panel's height.
    SetOnPrev(nullptr);
    SetOnNext(nullptr);

    int buttons = 0;
    // Hidden buttons are counted too, so setting a handler later cannot make the row too narrow.
    for (QPushButton* b : {btnPrev_, btnNext_, btnClp_, btnPrint_, btnSave_, btnClose_})
        buttons += b->width();
    const int content = std::max(192, buttons + 16);
    // At this size the picture area inside the borders is still at least 192 by 256 pixels.
    minimum_ = QSize(2 * kBorder + content, 2 * kBorder + panelBottom_->height() + 256);
    setMinimumSize(minimum_);
    resize(minimum_ + QSize(192, 256));

    // Beside the main window, inside the work area.
    QPoint at(0, 0);
    if (QWidget* main = ViewerServices().Window())
        at = QPoint(main->frameGeometry().right() + 1, main->frameGeometry().top());
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect work = s->availableGeometry();
        // The right limit is applied first and the left one last, so a window wider than the work
        // area keeps its left edge visible. With a work area of 1920 pixels from 0 and a window of
        // 600, x is at most 1320.
        at.setX(std::max(std::min(at.x(), work.right() + 1 - width()), work.left()));
        at.setY(std::max(std::min(at.y(), work.bottom() + 1 - this->height()), work.top()));
    }
    move(at);
    gOpenViewer = this;
    // Runs when control returns to the event loop, after the creator has had time to set the
    // handlers. With this as context the call is dropped if the window is destroyed earlier.
    QTimer::singleShot(0, this, [this] {
        UpdateButtons();
        ShowImage();
    });
}

TFormShowPicture::~TFormShowPicture()
{
    // The test keeps a newer viewer registered when an older one is destroyed after it.
    if (gOpenViewer == this)
        gOpenViewer = nullptr;
}

void TFormShowPicture::SetOnPrev(std::function<void()> handler)
{
    onPrev_ = std::move(handler);
    btnPrev_->setVisible(bool(onPrev_));
    ArrangeNav();
}

void TFormShowPicture::SetOnNext(std::function<void()> handler)
{
    onNext_ = std::move(handler);
    btnNext_->setVisible(bool(onNext_));
    ArrangeNav();
}

void TFormShowPicture::SetPicture(const TDataPicture* picture)
{
    if (picture)
        picture_ = *picture;
    else
        picture_.reset();
    UpdateButtons();
    ShowImage();
}

void TFormShowPicture::ArrangeNav()
{
    const int top = (panelBottom_->height() - kBorder - btnPrev_->height()) / 2;
    btnPrev_->move(kBorder, top);
    // isVisibleTo ignores that the window itself may not be shown yet; isVisible would be false
    // then. Without Previous, Next takes its place at the border.
    btnNext_->move(btnPrev_->isVisibleTo(this) ? btnPrev_->x() + btnPrev_->width() : btnPrev_->x(), top);
    // This also happens on each resize, since LayoutBottom ends here.
    if (btnNext_->isVisibleTo(this))
        btnNext_->setFocus();
    remembered_ = focusWidget();
}

void TFormShowPicture::UpdateButtons()
{
    // Read before the buttons are disabled, because Qt moves the focus away from a widget that
    // gets disabled.
    if (QWidget* f = focusWidget())
        remembered_ = f;
    const bool has = picture_.has_value();
    // Close is left out, so the window can be closed without a picture.
    for (QPushButton* b : {btnPrev_, btnNext_, btnClp_, btnPrint_, btnSave_})
        b->setEnabled(has);
    if (has) {
        // Gives the focus back after a spell without a picture, unless that button has been hidden
        // meanwhile.
        if (remembered_ && remembered_->isVisibleTo(this) && remembered_->isEnabled())
            remembered_->setFocus();
    } else if (QWidget* f = focusWidget()) {
        f->clearFocus();
    }
}

void TFormShowPicture::ShowImage()
{
    // Cleared first, so each early return below leaves an empty panel and not the previous
    // picture.
    image_->clear();
    image_->hide();
    if (!picture_ || !IsUsablePicture(*picture_))
        return;
    const QRect area = panelClient_->rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    if (area.isEmpty())
        return;
    const QImage img = FittedPictureImage(*picture_, area.size(), language_);
    if (img.isNull())
        return;
    image_->setPixmap(QPixmap::fromImage(img));
    image_->resize(img.size());
    image_->move(area.left() + (area.width() - img.width()) / 2, area.top() + (area.height() - img.height()) / 2);
    image_->show();
}

// Places the buttons from right to left, each 4 pixels from the one placed just before, so the
// order of the moves matters.
void TFormShowPicture::LayoutBottom()
{
    const int h = panelBottom_->height();
    panelBottom_->setGeometry(0, height() - h, width(), h);
    panelClient_->setGeometry(0, 0, width(), height() - h);
    const int row = h - kBorder;
    for (QPushButton* b : {btnClp_, btnPrint_, btnSave_, btnClose_})
        b->move(b->x(), (row - b->height()) / 2);
    btnClose_->move(width() - kBorder - btnClose_->width(), btnClose_->y());
    btnSave_->move(btnClose_->x() - 4 - btnSave_->width(), btnSave_->y());
    btnPrint_->move(btnSave_->x() - 4 - btnPrint_->width(), btnPrint_->y());
    btnClp_->move(btnPrint_->x() - 4 - btnClp_->width(), btnClp_->y());
    ArrangeNav();
}

void TFormShowPicture::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutBottom();
    ShowImage();
}

void TFormShowPicture::BtnClpClick()
{
    if (picture_)
        CopyPictureToClipboard(*picture_);
}

// True also covers the cases with nothing to report: a picture that does not decode, and no
// printer returned by MakePrinter. False comes only from the painting itself.
bool TFormShowPicture::PrintPicture(const TDataPicture& picture, QWidget* parent, int language)
{
    QImage img;
    if (DecodePicture(picture, &img) != TPictureLook::Picture || img.isNull())
        return true;
    const QString title = QStringLiteral("ZEL Ziruvav - ") + QFileInfo(picture.Name).fileName();
    std::unique_ptr<QPrinter> printer = MakePrinter(parent, language, title);
    if (!printer)
        return true;
    const TPrinterPage page = PrinterPage(*printer);
    const bool offX = page.OffsetX != 0, offY = page.OffsetY != 0;
    // The wider value of each pair applies where the page has an offset on that axis. Portrait
    // puts the widest margin on the left, landscape at the top.
    const int a = CmToPixels(page.DpiX, offX ? 2 : 1.5), b = CmToPixels(page.DpiX, offX ? 1.5 : 1),
              c = CmToPixels(page.DpiX, 1);
    const int d = CmToPixels(page.DpiY, offY ? 2 : 1.5), e = CmToPixels(page.DpiY, offY ? 1.5 : 1),
              f = CmToPixels(page.DpiY, 1);
    // The borders are those of the page as it is turned.
    int left, top, right, bottom;
    if (!page.Landscape) {
        // The offset counts as part of the margin: a margin of 236 pixels with an offset of 50
        // leaves 186.
        left = a - page.OffsetX;
        top = e - page.OffsetY;
        right = c - page.BorderRight;
        bottom = e - page.BorderBottom;
    } else {
        left = b - page.OffsetX;
        top = d - page.OffsetY;
        right = b - page.BorderRight;
        bottom = f - page.BorderBottom;
    }
    // An offset or border larger than the margin would give a negative value, which becomes 0.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::max(right, 0);
    bottom = std::max(bottom, 0);
    printer->setDocName(title);
    // An icon is laid on white first, in a format without alpha, so its transparent parts come out
    // white.
    if (picture.Kind == PictureIcon) {
        QImage bmp(img.size(), QImage::Format_RGB32);
        bmp.fill(Qt::white);
        QPainter p(&bmp);
        p.drawImage(0, 0, img);
        p.end();
        img = bmp;
    }
    const int W = page.PageWidth - left - right, H = page.PageHeight - top - bottom;
    // Natural size at 96 pixels per inch: 960 pixels at 600 dpi become 6000 device pixels.
    const int64_t w = int64_t(img.width()) * page.DpiX / 96;
    const int64_t h = int64_t(img.height()) * page.DpiY / 96;
    // Never below 1, so a picture is shrunk but not enlarged, and one factor for both sides keeps
    // its proportions. With 6000 by 4000 on a page of 4500 by 6500, s is 1.333 and the result 4500
    // by 3000.
    const double s = std::max(w > W && W > 0 ? double(w) / W : 1.0, h > H && H > 0 ? double(h) / H : 1.0);
    const int w2 = int(std::nearbyint(double(w) / s)), h2 = int(std::nearbyint(double(h) / s));
    QPainter painter;
    if (!painter.begin(printer.get()))
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(left + (W - w2) / 2, top, w2, h2), img);
    // Ending the painter finishes the page, so an error may show only here.
    const bool ended = painter.end();
    return ended && printer->printerState() != QPrinter::Error;
}

void TFormShowPicture::BtnPrintClick()
{
    if (!picture_ || !ViewerServices().CheckPrinter())
        return;
    if (!PrintPicture(*picture_, this, language_))
        ShowPrintError(this, language_);
}

void TFormShowPicture::BtnSaveClick()
{
    if (!picture_)
        return;
    QString folder = QFileInfo(picture_->Name).absolutePath();
    // An empty name is tested on its own, as its absolute path would say nothing about the
    // picture.
    if (picture_->Name.isEmpty() || !FolderExists(folder))
        folder = FolderExists(LastSaveFolder()) ? LastSaveFolder() : ShellRootPath();
    const QString filter = FilterPictures.Pick(language_) + QLatin1Char('|') + FilterAllFiles.Pick(language_);
    const QString file = SaveFileQuestion()(this, folder, QFileInfo(picture_->Name).fileName(), filter);
    if (file.isEmpty())
        return;
    plat::SafeFileWriter out(file);
    // The chain stops at the first failure, so Commit is reached only with the bytes written.
    if (!out.Open() || !out.Write(picture_->Bytes) || !out.Commit()) {
        ConfirmOK(this,
                  Text(language_, "Wystąpił błąd podczas zapisu pliku:\r\n", "Data writing error in file:\r\n")
                      + FitPathText(file, nullptr, -2),
                  CaptionError.Pick(language_), MB_ICONEXCLAMATION);
        return;
    }
    // Set only after a commit, so a failed save leaves the remembered folder as it was.
    LastSaveFolder() = QFileInfo(file).absolutePath();
}

} // namespace ziruvav
