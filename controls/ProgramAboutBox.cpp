/*
 * Builds a fixed-size about dialog whose panel is papered with a repeated name pattern, and
 * supplies the maker's texts and that pattern. Build does all the layout once, in a strict order:
 * labels are measured, the panel width follows from them, the description wraps to that width, and
 * the height is rounded to whole pattern rows before the background is drawn. Later only the
 * background is redrawn, on a palette change. The event filter gives the web and mail labels their
 * hover colour and passes clicks to Open.
 */
#include "ProgramAboutBox.h"

#include "System.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <cmath>

namespace {

// One colour channel of the shade, 8 steps darker and held at 0: 240 gives 232, 5 gives 0.
int Channel(int v) { return std::max(0, v - 8); }

const char* const kProducer = "TAVORIX Sp. z o.o.";
const char* const kAddressPl = "ul. Akustyczna 20, 30-020 Kraków";
const char* const kAddressEn = "ul. Akustyczna 20, 30-020 Krakow, Poland";
const char* const kTelFaxPl = "tel. +48 12 345 67 89, fax +48 12 345 67 90";
const char* const kTelFaxEn = "phone +48 12 345 67 89, fax +48 12 345 67 90";
const char* const kWww = "www.tavorix.pl";
const char* const kMail = "biuro@tavorix.pl";

} // namespace

void SetMakerContact(TAboutTexts& t, int language)
{
    // Language 1 selects the English address and phone lines, any other value the Polish ones. The
    // remaining fields of the texts are left as they are.
    const bool en = language == 1;
    t.Producer = QString::fromUtf8(kProducer);
    t.Address = QString::fromUtf8(en ? kAddressEn : kAddressPl);
    t.TelFax = QString::fromUtf8(en ? kTelFaxEn : kTelFaxPl);
    t.Www = QString::fromUtf8(kWww);
    t.Mail = QString::fromUtf8(kMail);
}

QImage MakerNamePattern()
{
    QImage img(66, 14, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    // Without antialiasing the image holds just black and white. Grey edge pixels would be neither
    // shaded nor transparent in DrawAboutBackground and would be copied as they are.
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 66, 14), Qt::AlignCenter, QStringLiteral("TAVORIX"));
    return img;
}

QString MakerWebAddress() { return QString::fromUtf8(kWww); }

QImage DrawAboutBackground(const QImage& pattern, QSize size, QColor formColour)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(formColour);
    if (pattern.isNull() || size.isEmpty()) return out;
    const int tw = pattern.width(), th = pattern.height();
    // The tile: the pattern over the form colour, its top-left colour transparent,
    // its black pixels in the shade. Only pixels of the pattern itself are read.
    QImage tile(tw, th, QImage::Format_RGB32);
    tile.fill(formColour);
    // The mask drops the alpha byte, so the comparisons below look at the colour alone, whatever
    // the pattern's format.
    const QRgb transparent = pattern.pixel(0, 0) & 0xFFFFFF;
    const QRgb shade = qRgb(Channel(formColour.red()), Channel(formColour.green()), Channel(formColour.blue()));
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const QRgb p = pattern.pixel(x, y) & 0xFFFFFF;
            if (p == 0) tile.setPixel(x, y, shade);
            else if (p != transparent) tile.setPixel(x, y, pattern.pixel(x, y));
        }
    QPainter painter(&out);
    const int w = size.width(), h = size.height();
    int shift = 0;
    // Rows lie one pixel apart, and the count errs on the high side: the painter clips what falls
    // below the image.
    for (int r = 0; r <= h / th; ++r) {
        const int y = r * (th + 1);
        int last = 0;
        for (int c = 0; c <= w / tw + 1; ++c) {
            const int x = c * (tw + 1) - shift;
            if (x >= w) continue;
            painter.drawImage(x, y, tile);
            last = x;
        }
        // The next row goes on where this one was cut off at the right edge. With tw = 66 and w =
        // 180 the tiles of row 0 start at 0, 67 and 134, so 46 pixels of the last one show; shift
        // = 66 + 180 - 134 = 112, less 66 is 46, and row 1 starts at -46.
        shift = tw + w - last;
        if (shift > tw) shift -= tw;
    }
    return out;
}

TProgramAboutBox::TProgramAboutBox(QWidget* owner, const TAboutTexts& texts)
    : QDialog(owner)
{
    // Asks for the keys held at this moment rather than those of the last event handled. Both
    // Shift and Ctrl must be down for the hidden line to appear.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    Build(texts, (m & Qt::ShiftModifier) && (m & Qt::ControlModifier));
}

TProgramAboutBox::TProgramAboutBox(QWidget* owner, const TAboutTexts& texts, bool shiftAndCtrl)
    : QDialog(owner)
{
    Build(texts, shiftAndCtrl);
}

void TProgramAboutBox::Build(const TAboutTexts& t, bool shiftAndCtrl)
{
    setWindowTitle(t.Caption);
    pattern_ = t.Pattern;
    www_ = t.Www;
    mail_ = t.Mail;

    QFont f8 = font();
    f8.setPointSize(8);
    setFont(f8);
    QFont f10 = f8;
    f10.setPointSize(10);
    f10.setBold(true);

    panel_ = new QFrame(this);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->move(8, 8);
    image1_ = new QLabel(panel_);
    image1_->hide();
    const auto label = [&](const QString& text, const QFont& font) {
        auto* l = new QLabel(text, panel_);
        l->setFont(font);
        // Lets the pattern behind the labels show through.
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->adjustSize();
        return l;
    };
    programIcon_ = new QLabel(panel_);
    programIcon_->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    // Without an application icon the style's computer icon fills the place, as the header row is
    // laid out for 32 pixels.
    if (programIcon_->pixmap().isNull())
        programIcon_->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    programIcon_->resize(32, 32);
    productName_ = label(t.ProductName, f10);
    wersja_ = label(t.Version, f8);
    opis_ = label(t.Description, f8);
    opis_->setAlignment(Qt::AlignHCenter);
    label1_ = label(t.HiddenLine, f8);
    label1_->setVisible(shiftAndCtrl);
    producent_ = label(t.Producer, f8);
    adres_ = label(t.Address, f8);
    telFax_ = label(t.TelFax, f8);
    labelWWW_ = label(t.Www, f8);
    labelMail_ = label(QStringLiteral("e-mail: ") + t.Mail, f8);
    for (QLabel* l : {labelWWW_, labelMail_}) {
        l->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so hover and click are picked up in eventFilter.
        l->installEventFilter(this);
        l->setAttribute(Qt::WA_Hover);
    }
    btnOK_ = new QPushButton("OK", this);
    btnOK_->setFont(f8);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);

    // Panel width: the larger of the header row's and the text's need.
    const int pl = 8; // Producent's left
    producent_->move(pl, 0);
    // A provisional place: only its x, 16 + 32 + 8 = 56, enters the width sum below. The name is
    // centred once the panel width is known.
    productName_->move(2 * pl + 32 + 8, 8);
    // With a name of 120 and a version of 60 pixels this is 112 + 120 + 16 + 60 - 24 - 32 + 32 =
    // 284.
    const int headerNeed = productName_->x() * 2 + productName_->width() + 2 * pl + wersja_->width() -
                           3 * pl - programIcon_->width() + 32;
    const QStringList descLines = opis_->text().split('\n');
    const QFontMetrics fm(f8);
    // The callback is optional; its 0 simply loses in the maximum below. split() returns at least
    // one element even for an empty text, so last() is valid.
    const int textNeed = t.TextNeed ? t.TextNeed(adres_->width(), fm.horizontalAdvance(descLines.last()), pl) : 0;
    // The widest line as the label lays it out, and a pixel to spare for the rounding of
    // the glyph advances: the description keeps its own line breaks.
    const int widest = opis_->fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), Qt::AlignHCenter, opis_->text()).width() + 2;
    const int panelW = std::max({headerNeed, textNeed, widest + 16, telFax_->width() + 2 * pl});
    panel_->resize(panelW, 100);

    // Description word-wrapped across the panel, centred.
    opis_->setWordWrap(true);
    // The width has to be fixed before adjustSize, which then finds the height of the wrapped
    // text; everything below hangs on that height.
    opis_->setFixedWidth(panelW - 16);
    opis_->adjustSize();
    opis_->move((panelW - opis_->width()) / 2, 48);

    // Header row.
    wersja_->move(panelW - wersja_->width() - pl, 16);
    programIcon_->move(2 * pl, 8);
    const int iconRight = programIcon_->x() + programIcon_->width();
    // Centred between icon and version: with a panel of 300, a version of 60 and a name of 120 the
    // free span runs from 48 to 232, so the name starts at 48 + 64 / 2 = 80.
    productName_->move(iconRight + (wersja_->x() - iconRight - productName_->width()) / 2, 14);

    // Top to bottom.
    const int opisBottom = opis_->y() + opis_->height();
    label1_->move(pl, opisBottom + 14);
    // When the hidden line is not shown, the producer line takes its place and leaves no hole.
    int y = shiftAndCtrl ? label1_->y() + label1_->height() + 4 : opisBottom + 14;
    producent_->move(pl, y);
    adres_->move(pl, producent_->y() + producent_->height() + 4);
    telFax_->move(pl, adres_->y() + adres_->height());
    labelWWW_->move(pl, telFax_->y() + telFax_->height() + 4);
    labelMail_->move(pl, labelWWW_->y() + labelWWW_->height() + 4);
    int panelH = labelMail_->y() + labelMail_->height() + 10;
    // A whole number of pattern rows.
    const int ph = pattern_.height();
    // The image is 8 pixels lower than the panel and n rows need n * (ph + 1) - 1 pixels, as the
    // last has no gap below. With ph = 14 and a height of 200, 192 / 15 rounds up to 13 rows and
    // the panel becomes 13 * 15 + 7 = 202. A null pattern has height 0, and ph + 1 still gives a
    // divisor of 1.
    const int n = int(std::ceil(double(panelH - 8) / (ph + 1)));
    panelH = n * (ph + 1) + 7;
    panel_->resize(panelW, panelH);
    // The two link lines are set again from the bottom edge, so the height won by the rounding
    // falls between the fax and the web line.
    labelMail_->move(pl, panelH - 10 - labelMail_->height());
    labelWWW_->move(pl, labelMail_->y() - 4 - labelWWW_->height());

    // The geometry must be final here, because DrawBackground paints to the size of this label. It
    // is then lowered behind the text labels.
    image1_->setGeometry(4, 4, panelW - 8, panelH - 8);
    image1_->lower();
    DrawBackground();
    image1_->show();

    btnOK_->resize(81, 27);
    btnOK_->move((panelW + 16 - btnOK_->width()) / 2, panel_->y() + panelH + 10);
    setFixedSize(panelW + 16, btnOK_->y() + btnOK_->height() + 8);
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Centred on the primary screen's free area; the lower limits keep the top-left corner
        // visible when the dialog is larger than that area.
        move(std::max(a.left(), a.center().x() - width() / 2), std::max(a.top(), a.center().y() - height() / 2));
    }
}

void TProgramAboutBox::DrawBackground()
{
    const QColor form = palette().color(QPalette::Window);
    image1_->setPixmap(QPixmap::fromImage(DrawAboutBackground(pattern_, image1_->size(), form)));
}

void TProgramAboutBox::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The form colour and its shade are baked into the pixmap, so a new palette shows only after
    // drawing it again.
    if (event->type() == QEvent::PaletteChange && image1_) DrawBackground();
}

void TProgramAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TProgramAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    auto* l = qobject_cast<QLabel*>(watched);
    if (l && (l == labelWWW_ || l == labelMail_)) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, event->type() == QEvent::Enter ? Qt::blue : Qt::black);
            l->setPalette(p);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The stored texts carry no scheme, and the mail label's visible "e-mail: " prefix is
            // not part of mail_, so the link is put together here.
            Open(l == labelWWW_ ? QStringLiteral("http://") + www_ : QStringLiteral("mailto:") + mail_);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TProgramAboutBox::Open(const QString& url)
{
    // Recorded before the test, so the link can be read back even when recordOnly_ keeps it from
    // being opened.
    lastOpened_ = url;
    if (!recordOnly_) plat::OpenUrl(url);
}

