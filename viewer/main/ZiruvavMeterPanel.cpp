// TMainZiruvav: the meter panel (the meter type, the name of the connected meter, the
// buttons of the meter program, the mirrored display), the command that gets data from
// the meter, and the meter line of the status bar.
#include "ZiruvavMain.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include "ConfBox.h"
#include "ShareBmpLCD.h"
#include "USB_FT8U2xx.h"
#include "ZiruvavBlock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavMeterLink.h"
#include "ZiruvavResources.h"

namespace ziruvav {

namespace {

// The value is laid out as 0x00BBGGRR, so the lowest byte is red: DisplayGreen, 0xC0FF40, gives
// red 0x40, green 0xFF and blue 0xC0. Written in the usual RRGGBB order, a constant would come out
// with red and blue swapped.
QColor WinColour(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
const QColor kRed = WinColour(0x0000FF);
const QColor kNavy = WinColour(0x800000);

// Every language index other than English gets the Polish text. Both literals are read as UTF-8,
// which the Polish letters need.
QString Pick(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == LangIndexEnglish ? en : pl); }

void SetTextColour(QLabel* label, const QColor& c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

// Watches the left pane's size and the display's double clicks for the main window.
class TPanelWatcher : public QObject {
public:
    // One filter serves two jobs, told apart by the watched object: pane_ is looked at for
    // resizes, everything else for double clicks. The object has no Qt parent; TMeterLink's
    // PanelWatcher owns it, and Qt drops the filter when it is destroyed.
    TPanelWatcher(TMainZiruvav& main, QWidget* pane, std::initializer_list<QWidget*> display) : main_(main)
    {
        pane->installEventFilter(this);
        pane_ = pane;
        for (QWidget* w : display)
            w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == pane_ && e->type() == QEvent::Resize)
            main_.LayoutMeterPanel();
        else if (watched != pane_ && e->type() == QEvent::MouseButtonDblClick
                 && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            main_.ImLCDDoubleClick();
        // False lets the event go on to the widget, so the pane still handles its own resize.
        return false;
    }

private:
    TMainZiruvav& main_;
    QObject* pane_ = nullptr;
};

// The 16 colours of the standard palette, for a 4-bit colour image.
const QRgb kPalette16[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                             0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                             0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

} // namespace

// Checks the record first and touches the rows only after that, since the block comes from another
// process. Each refusal gives a null image, which ShowDisplayDib takes as nothing to show.
QImage ReadDisplayDib(const QByteArray& block)
{
    if (block.size() < 24)
        return {};
    const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
    // These are the fields of the Windows BITMAP record: bmWidth at 4, bmHeight at 8, bmWidthBytes
    // at 12. The planes at 16 are passed over, and the bits per pixel are the 16-bit value at 18.
    const int32_t width = GetI32(b + 4), height = GetI32(b + 8), rowBytes = GetI32(b + 12);
    const int bits = GetU16(b + 18);
    if (width <= 0 || height <= 0 || rowBytes <= 0 || width > 4096 || height > 4096)
        return {};
    // The product is taken in 64 bits because rowBytes has no upper limit of its own: 0x40000000
    // bytes times 4 rows would wrap to 0 in 32 bits and pass.
    if (int64_t(rowBytes) * height > block.size() - 24)
        return {};
    // 15-bit pixels are stored in 16 bits each. A row must then hold the whole width: 132 pixels
    // of 4 bits are 528 bits, so rowBytes must be at least 66. An unknown depth such as 0 can pass
    // this test and is refused by the switch.
    const int pixelBits = bits == 15 ? 16 : bits;
    if (int64_t(rowBytes) * 8 < int64_t(width) * pixelBits)
        return {};
    const uchar* rows = b + 24;
    QImage image;
    switch (bits) {
    case 1:
        // A QImage built on foreign memory only points at it. The copy gives the image its own
        // pixels, so that it can outlive the block; the other depths that wrap the rows do the
        // same.
        image = QImage(rows, width, height, rowBytes, QImage::Format_Mono).copy();
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        break;
    case 4: {
        // QImage has no 4-bit format, so each pixel is widened to a byte that indexes the
        // 16-colour table.
        image = QImage(width, height, QImage::Format_Indexed8);
        image.setColorTable(QList<QRgb>(std::begin(kPalette16), std::end(kPalette16)));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Two pixels share a byte, the left one in the high half: x = 4 is the high half
                // of byte 2, x = 5 its low half.
                const uint8_t v = rows[y * rowBytes + x / 2];
                image.scanLine(y)[x] = x % 2 ? (v & 0x0F) : (v >> 4);
            }
        break;
    }
    case 8: {
        // No palette is taken from the block, so an 8-bit value is shown as a grey level, 0 black
        // and 255 white.
        image = QImage(rows, width, height, rowBytes, QImage::Format_Indexed8).copy();
        QList<QRgb> grey;
        for (int i = 0; i < 256; ++i)
            grey << qRgb(i, i, i);
        image.setColorTable(grey);
        break;
    }
    case 15: image = QImage(rows, width, height, rowBytes, QImage::Format_RGB555).copy(); break;
    case 16: image = QImage(rows, width, height, rowBytes, QImage::Format_RGB16).copy(); break;
    case 24: image = QImage(rows, width, height, rowBytes, QImage::Format_BGR888).copy(); break;
    case 32: image = QImage(rows, width, height, rowBytes, QImage::Format_RGB32).copy(); break;
    default: return {};
    }
    // Every depth ends as RGB32, the format the Display image is kept in elsewhere.
    return image.convertToFormat(QImage::Format_RGB32);
}

// ---- The handlers -------------------------------------------------------------------------------

void TMainZiruvav::ConnectMeterHandlers()
{
    // Connects the named command and records its name in wired_. The button and the menu item of
    // one action are wired in the same loop, so they cannot drift apart.
    const auto on = [this](const char* name, auto&& f) {
        connect(Command(QLatin1String(name)), &QAction::triggered, this, f);
        wired_ << QLatin1String(name);
    };
    for (const char* n : {"BtnShowMeter", "MenuShowWinMeter"})
        on(n, [this] { BtnShowMeterClick(); });
    for (const char* n : {"BtnHideMeter", "MenuHideWinMeter"})
        on(n, [this] { BtnHideMeterClick(); });
    for (const char* n : {"BtnFreeMeter", "MenuCloseProgramMeter"})
        on(n, [this] { BtnFreeMeterClick(); });
    for (const char* n : {"BtnShowLCD", "MenuShowHideLCDMeter"})
        on(n, [this] { BtnShowLCDClick(); });
    for (const char* n : {"BtnShowPanelMeter", "MenuShowPanelMeter"})
        on(n, [this] { BtnShowPanelMeterClick(); });
    for (const char* n : {"BtnGetMem", "MenuGetMem"})
        on(n, [this] { BtnGetMemClick(); });
    on("PMenuPortZEL40USB", [this] { PMenuPortZEL40USBClick(); });
    on("PMenuPortZEL40RS232", [this] { PMenuPortZEL40RS232Click(); });
    // QComboBox sends activated only for a choice by the user, so setting the index back from
    // within the handler does not call it again.
    connect(cbMetersAvail_, &QComboBox::activated, this, [this] { CBMetersAvailSelect(); });
}

// Moves the link to the newly chosen row. ComboIndex holds the last accepted choice and is what a
// refused change goes back to; Row and ComboIndex change only after the old row has agreed to be
// left.
void TMainZiruvav::CBMetersAvailSelect()
{
    if (!meter_)
        return;
    TMeterLink& k = *meter_;
    if (creationComplete_ && pHeaderMeter_->focusPolicy() != Qt::NoFocus)
        pHeaderMeter_->setFocus();
    const int index = cbMetersAvail_->currentIndex();
    if (index == k.ComboIndex)
        return;
    // Leaving the row may be refused.
    bool refused = false;
    if (k.Row == MeterTypeZel40 || k.Row == MeterTypeZel40Old) {
        // Only a transfer whose program window still exists blocks the change. If the window is
        // gone, the Transfer flag is stale and is cleared, or it would go on counting as a running
        // download.
        if (k.Transfer && k.Link.Child() != 0 && plat::IsWindow(k.Link.Child())) {
            ConfirmOK(this,
                      Pick(language_,
                           "Trwa odbiór danych zarejestrowanych przez miernik.\r\nZatrzymaj operację i spróbuj ponownie.",
                           "Data downloading in progress.\r\nStop and try again."),
                      Pick(language_, "UWAGA", "WARNING"), MB_ICONEXCLAMATION);
            refused = true;
        } else {
            k.Transfer = false;
        }
    } else if ((k.Row == MeterTypeRtm6x || k.Row == MeterTypeZel20) && k.GetMemo) {
        // A download window that is not busy is deleted here, and the QPointer then becomes null
        // by itself. A busy one keeps the old row.
        if (k.GetMemo->CheckNotBusy())
            delete k.GetMemo.data();
        else
            refused = true;
    }
    if (refused) {
        // The combo box already shows the new row, so it is put back, and Row is read again from
        // the restored text.
        cbMetersAvail_->setCurrentIndex(k.ComboIndex);
        k.Row = MeterTypeIndex(cbMetersAvail_->currentText());
        return;
    }
    k.ComboIndex = index;
    k.Row = index >= 0 ? MeterTypeIndex(cbMetersAvail_->itemText(index)) : MeterTypeNone;
    // The menu's get-data item: for the ZEL-40 the two port choices as its sub-items.
    QAction* item = Command(QStringLiteral("MenuGetMem"));
    if (k.Row == MeterTypeZel40) {
        // The sub-menu is built once and kept while the row stays. Its entries trigger the popup's
        // own actions, so both ways run the same handlers; text and enabled state are copied at
        // the time of building.
        if (!item->menu()) {
            auto* sub = new QMenu(this);
            sub->setObjectName(QStringLiteral("MenuGetMemPorts"));
            for (QAction* port : popupPortZel40_->actions()) {
                QAction* copy = sub->addAction(port->text());
                copy->setEnabled(port->isEnabled());
                connect(copy, &QAction::triggered, port, &QAction::trigger);
            }
            item->setMenu(sub);
        }
    } else if (QMenu* sub = item->menu()) {
        // The menu is detached from the item first and deleted later from the event loop, so the
        // item never points at a deleted menu.
        item->setMenu(static_cast<QMenu*>(nullptr));
        sub->deleteLater();
    }
    // Whether the display mirror exists depends on Row, so the layout must follow the change of
    // row.
    LayoutMeterPanel();
    // A start the program before was waiting for was one of the old row's.
    k.StartPending = false;
    // Linked stays set after this close; only the close button clears it. Going from an RTM6x to
    // the ZEL-40 therefore closes the program and starts none, and going on to a ZEL-20 starts one
    // again. Row is already the new one here, but the reason given for the close names the old
    // program, because it is taken from ProgramRow.
    if (k.Linked) {
        CloseMeterProgram();
        // A child that is still linked did not answer the close in time, and no other program is
        // started beside it. If the child is gone but its process still runs,
        // StartOrShowMeterProgram puts the start off until it ends.
        if (k.Link.Child() == 0 && k.Row != MeterTypeZel40)
            StartOrShowMeterProgram(false);
    }
}

// The row decides the way: the ZEL-40 rows offer a choice of port, the RTM6x and ZEL-20 open the
// download window, and other rows do nothing.
void TMainZiruvav::BtnGetMemClick()
{
    if (!meter_)
        return;
    const int row = MeterRow();
    if (row == MeterTypeZel40 || row == MeterTypeZel40Old) {
        QToolButton* b = ToolButton(QStringLiteral("BtnGetMem"));
        // The menu opens at the lower left corner of the button, or at the mouse pointer when
        // there is no such button.
        popupPortZel40_->popup(b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
        return;
    }
    if (row != MeterTypeRtm6x && row != MeterTypeZel20)
        return;
    TMeterLink& k = *meter_;
    // There is one download window at most; a second click brings it back from minimised and to
    // the front.
    if (k.GetMemo) {
        k.GetMemo->showNormal();
        k.GetMemo->raise();
        k.GetMemo->activateWindow();
    } else {
        k.GetMemo = new TFormGetMemo(this, language_, k.Host);
        k.GetMemo->show();
    }
    // Without a known meter the program is needed first. If one is already linked, this only shows
    // its window, where the user can see to the connection.
    if (meterlink::IsNoDeviceName(k.DeviceName))
        StartOrShowMeterProgram(false);
}

// The ZEL-40's measurement files from its removable drive.
void TMainZiruvav::PMenuPortZEL40USBClick() { ShowImportDialog(1); }

void TMainZiruvav::PMenuPortZEL40RS232Click()
{
    if (!meter_)
        return;
    const plat::HWND child = MeterChild();
    // With no program linked, the start itself carries the request: the true adds "Explorer" to
    // the ZEL40 command line. A linked program gets the fatGetFiles message instead.
    if (child == 0) {
        StartOrShowMeterProgram(true);
        return;
    }
    plat::LRESULT r = 0;
    // The send carries the CloseAfter flag as 1 or 0. Its time limit keeps a program that does not
    // answer from holding the viewer up for good.
    plat::SendMessageTimeout(child, RegisterViewerMessages().fatGetFiles, Handle(), meter_->CloseAfter ? 1 : 0,
                             sharelink::ParentLink::kSendTimeoutMs, &r, Handle());
}

void TMainZiruvav::BtnHideMeterClick()
{
    if (MeterChild() != 0)
        meter_->Link.Hide();
}

void TMainZiruvav::BtnFreeMeterClick()
{
    if (MeterChild() == 0)
        return;
    if (!ConfirmYesNo(this, Pick(language_, "Zamknąć program sterujący miernikiem?", "Close meter control application?"),
                      QString::fromUtf8(ProgramCaption), MB_ICONQUESTION))
        return;
    // Linked is cleared after the close so that a later change of row does not start a program the
    // user has closed on purpose.
    CloseMeterProgram();
    meter_->Linked = false;
}

void TMainZiruvav::BtnShowLCDClick()
{
    // This is only the user's wish: the display appears when the panel is shown too and the row
    // has a mirror, which LayoutMeterPanel decides.
    meter_->DisplayView = !meter_->DisplayView;
    UpdateMeterPanelButton();
}

void TMainZiruvav::BtnShowPanelMeterClick()
{
    meter_->PanelShown = !meter_->PanelShown;
    UpdateMeterPanelButton();
}

// Fits the left pane to the display's width: the display panel plus the same margin on both sides,
// 136 + 2 * 4 = 144 for a 136-pixel panel at x = 4. A vertical scroll bar is added when the panel
// is higher than its box.
void TMainZiruvav::ImLCDDoubleClick()
{
    if (!panelLeft_->isVisible())
        return;
    const int left = scrollBoxLCD_->x();
    int w = panelLCD_->width() + 2 * left;
    if (panelLCD_->height() > scrollBoxLCD_->height())
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The right-hand view keeps its minimum width. Should the two limits conflict in a narrow
    // window, leftMin_ wins, as it is applied last.
    const int most = splitter_->width() - splitter_->handleWidth() - panelViewParent_->minimumWidth();
    SetLeftPanelWidth(std::max(leftMin_, std::min(w, most)));
}

// ---- The panel's layout --------------------------------------------------------------------------

void TMainZiruvav::LayoutMeterPanel()
{
    // Runs on each resize of the left pane and after changes of row, view or display size, so it
    // works everything out anew from the current state.
    if (!meter_ || !scrollBoxLCD_)
        return;
    TMeterLink& k = *meter_;
    const bool mirror = MeterExeFile(k.Row).displayMirror;
    // The display commands follow the row alone and stay enabled while the panel is folded.
    Command(QStringLiteral("BtnShowLCD"))->setEnabled(mirror);
    Command(QStringLiteral("MenuShowHideLCDMeter"))->setEnabled(mirror);
    const bool shown = k.PanelShown;
    labelMeterName_->setVisible(shown);
    for (const char* n : {"BtnShowMeter", "BtnShowLCD", "BtnHideMeter", "BtnFreeMeter"})
        buttons_[QLatin1String(n)]->setVisible(shown);
    const int headerH = pHeaderMeter_->height();
    if (!shown) {
        scrollBoxLCD_->hide();
        pLeftTop_->setFixedHeight(headerH + 2);
        return;
    }
    const int left = labelMeterName_->x();
    // QRect's bottom() is the last row inside the rectangle, so the first + 1 steps below the
    // button. A button at y = 30 that is 24 high has bottom 53; with left = 8 the result is 53 + 1
    // + 8 - 1 = 61.
    const int top = buttons_[QStringLiteral("BtnHideMeter")]->geometry().bottom() + 1 + left - 1;
    if (!(k.DisplayView && mirror)) {
        scrollBoxLCD_->hide();
        pLeftTop_->setFixedHeight(top);
        return;
    }
    const int width = std::max(20, panelLeft_->width() - 2 * left);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A display wider than the box gets a horizontal scroll bar, whose height is added so that it
    // does not cover the lowest rows.
    int height = panelLCD_->height() + (panelLCD_->width() > width ? bar : 0);
    // A pane without a height yet gives no usable limit. Otherwise the lower part keeps its
    // minimum: a pane of 400 with top 61, left 8 and a minimum of 100 leaves 231 for the display.
    // The box never gets lower than 20, even when less is left.
    if (panelLeft_->height() > 0) {
        const int room = panelLeft_->height() - top - left - pLeftBottom_->minimumHeight();
        height = std::max(20, std::min(height, room));
    }
    scrollBoxLCD_->setGeometry(left, top, width, height);
    scrollBoxLCD_->show();
    pLeftTop_->setFixedHeight(top + height + left);
}

// The common end of each change to the panel: it lays the panel out, then sets arrow, menu text
// and hint to name what the next click will do.
void TMainZiruvav::UpdateMeterPanelButton()
{
    LayoutMeterPanel();
    const bool shown = meter_ && meter_->PanelShown;
    Command(QStringLiteral("BtnShowPanelMeter"))->setIcon(PanelArrowGlyph(shown));
    const QString caption = shown ? Pick(language_, "Ukryj panel miernika", "Hide meter panel")
                                  : Pick(language_, "Pokaż panel miernika", "Show meter panel");
    Command(QStringLiteral("MenuShowPanelMeter"))->setText(caption);
    SetHint(QStringLiteral("BtnShowPanelMeter"), caption);
}

void TMainZiruvav::UpdateMeterLinkButtons()
{
    const bool child = MeterChild() != 0;
    for (const char* n : {"BtnHideMeter", "MenuHideWinMeter", "BtnFreeMeter", "MenuCloseProgramMeter"})
        Command(QLatin1String(n))->setEnabled(child);
    if (TFormGetMemo* w = GetMemo()) {
        // The two lists belong to the meter that was connected, so they are emptied before the
        // window works out its buttons.
        if (meterlink::IsNoDeviceName(MeterDeviceName())) {
            w->ChLBMeas()->clear();
            w->ChLBHist()->clear();
        }
        w->UpdateButtons();
    }
}

// ---- The meter's name and the status line ----------------------------------------------------------

void TMainZiruvav::ShowMeterName()
{
    if (!meter_)
        return;
    TMeterLink& k = *meter_;
    if (meterlink::IsNoDeviceName(k.DeviceName)) {
        SetTextColour(labelMeterName_, kRed);
        // The entry for no meter is written again in the current language, so the label and the
        // comparison below use one spelling.
        k.DeviceName = meterlink::NoDeviceName(language_);
    } else {
        SetTextColour(labelMeterName_, palette().color(QPalette::WindowText));
    }
    // No meter any more, or another one than a download identified: the download ends.
    if (labelMeterName_->text() != k.DeviceName) {
        if (meterlink::IsNoDeviceName(k.DeviceName) && k.Downloads.Busy())
            k.Downloads.EndAllDownloads(LinkEndReason(TLinkEnd::NoMeter, language_, QString()));
        else if (k.Downloads.Identified())
            k.Downloads.EndAllDownloads(LinkEndReason(TLinkEnd::MeterChanged, language_, k.DeviceName));
    }
    labelMeterName_->setText(k.DeviceName);
    labelMeterName_->adjustSize();
    UpdateMeterLinkButtons();
    // The status line is left alone until the main window is complete; the name label is set
    // regardless.
    if (creationComplete_)
        ShowMeterStatus();
}

void TMainZiruvav::ShowMeterStatus()
{
    if (!meter_)
        return;
    TMeterLink& k = *meter_;
    if (meterlink::IsNoDeviceName(k.DeviceName)) {
        pStatusMeter_->setText(Pick(language_, "Dołączony miernik:  ", "Connected meter:  "));
        labelStatusMeter_->setText(meterlink::NoDeviceName(language_));
        SetTextColour(labelStatusMeter_, kRed);
        return;
    }
    pStatusMeter_->setText(k.DeviceName + QStringLiteral(":  "));
    labelStatusMeter_->setText(k.StatusText);
    // Codes 0 and 1 are the good ones. Any other is shown in red, including the -1 that stands
    // until the program has sent its first status.
    const bool good = k.StatusCode == 0 || k.StatusCode == 1;
    SetTextColour(labelStatusMeter_, good ? kNavy : kRed);
    // Reached on each refresh with a bad status, whether a status or a name brought it, so the
    // pending request is tried again each time.
    if (!good)
        k.Downloads.ResendPending();
}

// ---- The display mirror ---------------------------------------------------------------------------

void TMainZiruvav::ResizeDisplayImage(int width, int height)
{
    if (!meter_)
        return;
    // An image already placed keeps its offset; before that the panel's frame width is used, so
    // the image does not cover the frame.
    const int offset = imLCD_->x() > 0 ? imLCD_->x() : panelLCD_->frameWidth();
    // A QImage with a side of 0 would be null and could not be filled, hence the minimum of 1.
    meter_->Display = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    meter_->Display.fill(WinColour(DisplayGrey));
    imLCD_->setGeometry(offset, offset, width, height);
    imLCD_->setPixmap(QPixmap::fromImage(meter_->Display));
    // The panel surrounds the image with the offset on both sides: 132 x 68 with an offset of 2
    // makes 136 x 72.
    panelLCD_->resize(width + 2 * offset, height + 2 * offset);
    // The watcher is made on the first call that finds the left pane and then kept, so later size
    // changes do not install a second filter.
    if (!meter_->PanelWatcher && panelLeft_)
        meter_->PanelWatcher = std::make_unique<TPanelWatcher>(*this, panelLeft_,
                                                               std::initializer_list<QWidget*>{imLCD_, panelLCD_});
    // The box height comes from the panel's size just set, so the layout has to run after it.
    UpdateMeterPanelButton();
}

void TMainZiruvav::FillDisplayImage(uint32_t colour)
{
    if (!meter_)
        return;
    meter_->Display.fill(WinColour(colour));
    // The label holds its own pixmap, so a change to Display is not seen until it is set again.
    imLCD_->setPixmap(QPixmap::fromImage(meter_->Display));
}

void TMainZiruvav::ShowDisplayBitmap(const QByteArray& record)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.constData());
    const auto lcd = sharelink::ReadSharedLcd(bytes, size_t(record.size()));
    // An unreadable or empty record leaves the last picture standing.
    if (!meter_ || !lcd || lcd->width == 0 || lcd->height == 0)
        return;
    // Resizing also lays the whole panel out again, so it is done only when the size really
    // differs, not for every picture.
    if (meter_->Display.size() != QSize(lcd->width, lcd->height))
        ResizeDisplayImage(lcd->width, lcd->height);
    QImage bits;
    OneBitToBitmap(bytes, record.size(), bits);
    if (bits.isNull())
        return;
    // The white dots take the background colour, the black ones stay black.
    const uint32_t brush = meterlink::IsNoDeviceName(meter_->DeviceName) ? DisplayGrey : DisplayGreen;
    // The colour table is replaced, not the pixels: entry 0 stays black and entry 1 becomes the
    // background, red 0x40, green 0xFF, blue 0xC0 with a meter connected.
    bits.setColorTable({qRgb(0, 0, 0), WinColour(brush).rgb()});
    meter_->Display = bits.convertToFormat(QImage::Format_RGB32);
    imLCD_->setPixmap(QPixmap::fromImage(meter_->Display));
}

void TMainZiruvav::ShowDisplayDib(const QByteArray& block)
{
    const QImage image = ReadDisplayDib(block);
    if (!meter_ || image.isNull())
        return;
    // The resize fills Display with grey, so the picture must be stored after it. Colour images
    // keep their own colours and take no background from the meter's state.
    if (meter_->Display.size() != image.size())
        ResizeDisplayImage(image.width(), image.height());
    meter_->Display = image;
    imLCD_->setPixmap(QPixmap::fromImage(meter_->Display));
}

} // namespace ziruvav
