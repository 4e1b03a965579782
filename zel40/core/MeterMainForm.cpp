/*
 * Runs the main window of a serial meter program, alone or under a parent program, from start to
 * end. Choices of a port, whether from the user, the stored setting, the parent or a search, run
 * through CBDeviceChange(), which opens the port and resets the program only when the index
 * differs from lastConfirmed_. The port component, the parent link and the window record call back
 * into the form through handlers set while it is built, so those parts and the shared widgets must
 * exist before Start(). Closing, hiding and the tray depend on whether the link has a parent.
 */
#include "MeterMainForm.h"

#include "Comm32QB.h"
#include "ConfBox.h"
#include "Display.h"
#include "DropDownCombo.h"
#include "FormSpyCOM.h"
#include "ProgramIcon.h"
#include "RuntimeFolderBox.h"
#include "System.h"
#include "TrafficView.h"
#include "ZEL40Def.h"
#include "ZEL40Glyphs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

namespace zel40 {

using meterlink::TComm32QB;

const char* const kLogoClickUrl = "http://www.tavorix.pl";

namespace {

// Each pair holds the Polish text first and the English one second, and is picked by language_ (0
// Polish, 1 English).
const TextPair kTrayRestore{"Przywróć", "Restore"};
const TextPair kTrayClose{"Zakończ", "Close"};
const TextPair kMenuCmd{"Polecenie", "Command"};
const TextPair kHintHist{"Historia", "Measurement history"};
const TextPair kMenuDateTime{"Ustaw datę/czas", "Set date/time"};
const TextPair kMenuCAL{"Kalibracja", "Calibration"};
const TextPair kMenuSetLang{"Język", "Language"};
const TextPair kMenuQuit{"Zakończ", "Quit"};
const TextPair kMenuShow{"Widok", "View"};
const TextPair kMenuService{"Tryb serwisowy", "Sevice mode"};
const TextPair kMenuSpyCOM{"Pokaż bufor COM", "Show COM buffer"};
const TextPair kMenuHelp{"Pomoc", "Help"};
const TextPair kMenuAboutMeter{"O mierniku", "About meter"};
const TextPair kMenuAboutProgram{"O programie", "About program"};

// The type is tested before the cast, because only a mouse event may be read as a QMouseEvent.
bool LeftButton(QEvent* e, QEvent::Type type)
{
    return e->type() == type && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
}

} // namespace

// The order is baud rate, parity, data bits, stop bits. TakeSearchResult() reads the four values
// back by position, so both must change together.
TLineSettings PortLine(const TComm32QB& c)
{
    return {uint8_t(c.BaudRate()), uint8_t(c.Parity()), uint8_t(c.DataBits()), uint8_t(c.StopBits())};
}

// The present setting is saved before it is switched off, so the destructor can put back exactly
// what it found.
TPortKeptForUs::TPortKeptForUs(TComm32QB& comm) : comm_(comm), announce_(comm.BroadCastPortOFF())
{
    comm_.SetBroadCastPortOFF(false);
}

// Restores the saved value instead of plain true, so a guard inside another one does not switch
// the announcement on too early.
TPortKeptForUs::~TPortKeptForUs() { comm_.SetBroadCastPortOFF(announce_); }

TMeterMainForm::TMeterMainForm(TProgramTraits traits, QWidget* parent) : QMainWindow(parent), traits_(std::move(traits))
{
    sharelink::LinkMessages();
}

// The flag goes up before anything is torn down: WndProc(), the status handler, PortListChanged()
// and changeEvent() test it and leave a half-destroyed form alone.
TMeterMainForm::~TMeterMainForm()
{
    destroying_ = true;
    if (tray_)
        tray_->hide();
}

// Gives 0 until CreateWindowRecord() has made the record.
plat::HWND TMeterMainForm::Handle() const { return window_ ? window_->Handle() : 0; }

// Looks among the child widgets by object name; null when no tool button bears that name.
QToolButton* TMeterMainForm::Button(const char* name) const
{
    return findChild<QToolButton*>(QString::fromLatin1(name));
}

QAction* TMeterMainForm::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

// ---------------------------------------------------------------- start and end

void TMeterMainForm::StartUpFailed()
{
    // A start that failed leaves a window no one sees and ends the program (Start()).
    failed_ = true;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(0, 0);
}

// The order matters: the record takes its title from windowTitle(), so the caption is set first,
// and the link can only be given the handle once the record exists.
void TMeterMainForm::CreateWindowRecord()
{
    setWindowTitle(traits_.caption);
    window_ = std::make_unique<plat::TopWindow>(QStringLiteral("TMainForm"), windowTitle(), this);
    window_->MakeMain();
    window_->SetHandler([this](const plat::Message& m) { return WndProc(m); });
    link_.SetWindow(window_->Handle());
}

void TMeterMainForm::Start()
{
    if (failed_) {
        // RunMeterProgram() calls Start() before the event loop runs, and an exit asked for at
        // that time would be lost. The zero timer puts it off until the loop is running.
        QTimer::singleShot(0, qApp, [this] { EndProgram(); });
        return;
    }
    BeforeShow();
    // Shown unless it starts hidden or in the tray; a tray icon that could not be added
    // (no notification area) leaves the window shown.
    const bool show = (!flags_.Tray && !flags_.OpenHide) || (flags_.Tray && (flags_.TrayShow || !inTray_));
    // OpenHide counts only without Tray. With both set, the window still shows when TrayShow is
    // set or when no icon could be added.
    if (show) {
        this->show();
        FocusPanel()->setFocus();
    }
    // Posted, so it runs from the event loop after Start() has returned.
    QMetaObject::invokeMethod(this, [this] { LateStartUp(); }, Qt::QueuedConnection);
}

void TMeterMainForm::LateStartUp()
{
    // Runs once at most, and not at all when the form is already being destroyed.
    if (lateStartDone_ || destroying_)
        return;
    lateStartDone_ = true;
    update();
    // The traffic view asked for on the command line.
    if (flags_.Buf) {
        // BtnSpyCOMClick() acts on the button's checked state, so the button is set before the
        // call.
        btnSpyCOM_->setChecked(true);
        BtnSpyCOMClick();
        activateWindow();
    }
    // The parent.
    if (link_.HasParent() && link_.State().childId >= 0) {
        repaint();
        link_.Announce();
        ShareDeviceNameBlock();
    }
    // Needs only a parent, whereas the announcement above also needs a child number of 0 or more.
    if (link_.HasParent())
        ShareDeviceListBlock();
    LateStartUpForParent();
    // The port of the last run, when it is listed (never the search entry behind the ports).
    QString& stored = PortNameSetting();
    if (!meterlink::IsNoPortName(stored)) {
        // MatchFixedString ignores case, so a stored name in other letters still finds its port.
        // Entry 0 is the "none" entry and is not accepted below.
        const int at = cbDevice_->findText(stored, Qt::MatchFixedString);
        if (at >= 1 && at < comm_->PortNames().size()) {
            {
                // The index is set with signals blocked, so that the one explicit CBDeviceChange()
                // below handles the new port.
                const QSignalBlocker block(cbDevice_);
                cbDevice_->setCurrentIndex(at);
            }
            CBDeviceChange();
        } else {
            // stored is a reference to the program's own setting, so this forgets the port there
            // as well.
            stored.clear();
        }
    }
}

void TMeterMainForm::Quit()
{
    if (quitting_)
        return;
    quitting_ = true;
    if (OnQuit)
        OnQuit();
    else
        QCoreApplication::quit();
}

void TMeterMainForm::EndProgram()
{
    if (ended_)
        return;
    // Both flags are set, so a later Quit() does nothing. Only ended_ is tested above, so a Quit()
    // already under way does not hold this back.
    ended_ = quitting_ = true;
    if (OnQuit)
        OnQuit();
    else
        QCoreApplication::exit(0);   // no window is asked: every loop ends, a dialog's too
}

void TMeterMainForm::closeEvent(QCloseEvent* e)
{
    // A parent that is gone is forgotten; with a parent the window only goes away.
    if (link_.HasParent() && !plat::IsWindow(link_.Parent()))
        link_.ForgetParent();
    // With a living parent the close is refused and MayClose() is not asked. A parent forgotten
    // just above leads on to the ordinary close.
    if (link_.HasParent()) {
        e->ignore();
        HideForParent();
        return;
    }
    if (!MayClose()) {
        e->ignore();
        return;
    }
    e->accept();
    if (traffic_) {
        // The handler is removed first, so that switching the view off calls nothing back into a
        // window that is closing.
        traffic_->OnClosed = nullptr;
        traffic_->SwitchOff();
    }
    Quit();
}

// ---------------------------------------------------------------- the parent link

void TMeterMainForm::ConnectParentLink()
{
    // The bits are tested one by one, since one mask may ask for several blocks at once.
    link_.OnSendMask = [this](uint32_t mask) {
        if (mask & sharelink::SendDeviceName)
            ShareDeviceNameBlock();
        if (mask & sharelink::SendDeviceList)
            ShareDeviceListBlock();
        // The identification comes first again; its reply brings the data.
        if (mask & sharelink::SendDeviceInfo)
            AskIdentification();
    };
    link_.OnHide = [this] { HideForParent(); };
    link_.OnShow = [this] {
        // In tray mode the icon has to go as well, so the tray path is taken; it does nothing when
        // the window is not in the tray.
        if (flags_.Tray) {
            RestoreFromTray();
        } else {
            ShowOwnedWindows();
            showNormal();
            raise();
            activateWindow();
        }
    };
    link_.OnEnd = [this] { EndProgram(); };
    link_.OnFrameWrite = [this](QByteArray& frame) {
        // Only while the port is open; frames of 5 bytes or less carry no request, and a
        // frame that does not fit the port's send buffer is refused whole rather than cut.
        if (!comm_ || !comm_->PortHandle() || frame.size() <= 5 || frame.size() > comm_->SizeBufTXD())
            return;
        // The size test above guarantees that byte 4 exists. The frame comes by reference, so the
        // change is made in the caller's data.
        frame[4] = char(DeviceType());   // seen by the parent in its own block
        AddParentFrame(frame);
    };
    link_.OnSetDevice = [this](const QString& choice) {
        // A negative result means the parent's choice fits no entry; the present port then stays.
        const int chosen = sharelink::ResolveDeviceChoice(choice, DeviceChoices());
        if (chosen >= 0)
            ChooseDevice(chosen);
    };
}

void TMeterMainForm::HideForParent()
{
    if (flags_.Tray) {
        MinimizeToTray();
    } else {
        HideOwnedWindows();
        hide();
    }
}

QString TMeterMainForm::DeviceNameText() const
{
    // The identified meter comes first, then the port's name, and an empty text while there is no
    // port component.
    const QString meter = IdentifiedName();
    return !meter.isEmpty() ? meter : comm_ ? comm_->COMPort() : QString();
}

void TMeterMainForm::ShareDeviceNameBlock() { link_.ShareDeviceNameChanged(DeviceNameText()); }

void TMeterMainForm::ShareDeviceListBlock() { link_.ShareDeviceList(DeviceChoices()); }

plat::LRESULT TMeterMainForm::WndProc(const plat::Message& m)
{
    // From here on the handlers below could reach parts that are already gone, so messages are
    // dropped.
    if (destroying_)
        return 0;
    if (traffic_ && traffic_->HandleMessage(m))
        return 0;
    if (link_.HandleMessage(m))
        return 0;
    if (m.msg != 0)
        ProgramMessage(m);
    return 0;
}

void TMeterMainForm::TimerAppTimer()
{
    AppTimerTick();
    link_.CheckParent(plat::GetTickCount());
}

// ---------------------------------------------------------------- the port

void TMeterMainForm::ConnectPort()
{
    comm_->SetOnPortListChange([this](TComm32QB*) { PortListChanged(); });
    comm_->SetOnReceive([this](TComm32QB*, const uint8_t* b, int n) { PortReceive(b, n); });
    comm_->SetOnTxdEmpty([this](TComm32QB*, const uint8_t* b, int n) { PortSent(b, n); });
    comm_->SetOnCOMStatus([this](TComm32QB*, int index, const QString& text) {
        // Dropped during a language switch, where SwitchPortLanguage() asks for the status again
        // afterwards.
        if (!holdStatus_ && !destroying_)
            PortStatus(index, text);
    });
}

// Status texts raised while the component changes its language are held back; RepeatStatus() then
// brings the current one once the flag is down.
void TMeterMainForm::SwitchPortLanguage()
{
    holdStatus_ = true;
    comm_->SetLanguage(language_);
    holdStatus_ = false;
    comm_->RepeatStatus();
}

void TMeterMainForm::ApplyLanguage(int languageIndex)
{
    // Values other than 1 become 0, so language_ is always a valid index into a text pair.
    language_ = languageIndex == 1 ? 1 : 0;
    plat::UseQtTranslation(language_ == 0);
    btnSetLang_->setIcon(LanguageGlyph(language_));
    // The language may be applied before the port component has been created.
    if (comm_)
        SwitchPortLanguage();
}

// The pointers are used without a test, so the menus, actions and buttons must all be built before
// this runs, and BuildTrayMenu() must have been called for the tray items.
void TMeterMainForm::SetCommonCaptions()
{
    const int l = language_;
    menuCmd_->setTitle(kMenuCmd.Pick(l));
    menuDateTime_->setText(kMenuDateTime.Pick(l));
    menuCAL_->setText(kMenuCAL.Pick(l));
    menuQuit_->setText(kMenuQuit.Pick(l));
    menuSetLang_->setTitle(kMenuSetLang.Pick(l));
    menuShow_->setTitle(kMenuShow.Pick(l));
    menuService_->setText(kMenuService.Pick(l));
    menuSpyCOM_->setText(kMenuSpyCOM.Pick(l));
    menuHelp_->setTitle(kMenuHelp.Pick(l));
    menuAboutMeter_->setText(kMenuAboutMeter.Pick(l));
    menuAboutProgram_->setText(kMenuAboutProgram.Pick(l));
    btnHist_->setToolTip(kHintHist.Pick(l));
    btnDateTime_->setToolTip(kMenuDateTime.Pick(l));
    btnCAL_->setToolTip(kMenuCAL.Pick(l));
    btnSetLang_->setToolTip(kMenuSetLang.Pick(l));
    SetTrayCaptions();
    ConfirmLanguage = l == 1 ? 9 : 21;
}

// The item starts without text; the caption functions fill it in, again at each change of
// language. The object name is what Action() finds it by. The inner lambda drops the checked flag
// that triggered() carries.
QAction* TMeterMainForm::AddMenuItem(QMenu* menu, const char* name, std::function<void()> handler)
{
    QAction* a = menu->addAction(QString());
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    return a;
}

void TMeterMainForm::PopupBelow(QMenu* menu, QWidget* button)
{
    // popup() wants screen coordinates: for a button 24 pixels high the menu opens at the button's
    // point (0, 24), turned into a place on the screen.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TMeterMainForm::BtnSetLangClick() { PopupBelow(pMenuSetLang_, btnSetLang_); }

void TMeterMainForm::ShowLinkStatus(int index, const QString& text)
{
    panelStatus_->setText(QLatin1Char(' ') + text);
    QPalette p = panelStatus_->palette();
    p.setColor(QPalette::WindowText, index > 1 ? QColor(255, 0, 0) : QColor(0, 0, 0x80));
    panelStatus_->setPalette(p);
    if (link_.HasParent())
        link_.ShareStatus(index, text);
}

// A choice made in the open list reports through OnChange and OnCloseUp alike. CBDeviceChange()
// ignores the call while the list is down, so the closing one does the work. Leaving the list
// without a choice puts the confirmed entry back.
void TMeterMainForm::SetUpDeviceCombo(TDropDownCombo* combo)
{
    cbDevice_ = combo;
    cbDevice_->setItemDelegate(new TPortItemDelegate(cbDevice_));
    cbDevice_->OnChange = [this] { CBDeviceChange(); };
    cbDevice_->OnCloseUp = [this] { CBDeviceChange(); };
    cbDevice_->OnAbandon = [this](bool escape) { EscapeDeviceList(escape || traits_.exitFocusesPanel); };
    cbDevice_->OnExit = [this] { EscapeDeviceList(traits_.exitFocusesPanel); };
}

QString TMeterMainForm::PortText() const
{
    return cbDevice_->currentIndex() >= 0 ? cbDevice_->currentText() : QString();
}

QString TMeterMainForm::PortNameToKeep() const
{
    const int i = cbDevice_ ? cbDevice_->currentIndex() : -1;
    // The search entry lies behind the port names, so the remembered port is kept for it: with 3
    // names, index 3 is the search. The "none" entry at index 0 counts as a choice and ends as an
    // empty name.
    const QString port = i >= 0 && comm_ && i < comm_->PortNames().size() ? cbDevice_->currentText() : rememberedPort_;
    return meterlink::IsNoPortName(port) ? QString() : port;
}

QStringList TMeterMainForm::DeviceChoices() const
{
    QStringList items;
    for (int i = 0; i < cbDevice_->count(); ++i)
        items << cbDevice_->itemText(i);
    return items;
}

void TMeterMainForm::PortListChanged()
{
    if (destroying_ || !cbDevice_ || !comm_)
        return;
    // A dropped-down list closes, as on leaving it.
    if (cbDevice_->DroppedDown()) {
        // Closing the list may run CBDeviceChange() through OnCloseUp. It is held off here,
        // because the combo is about to be refilled.
        holdChange_ = true;
        EscapeDeviceList(traits_.exitFocusesPanel);
        holdChange_ = false;
        cbDevice_->update();
    }
    // Taken before the combo is cleared, since the selection is found again by its text and not by
    // its index.
    const QString selected = PortText();
    QStringList items = comm_->PortNames();
    if (items.isEmpty())
        items << comm_->COMPort();   // the "none" entry of the component's language
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->clear();
        cbDevice_->addItems(items);
        // With searchEntryAfter at 1, a list with only the "none" entry gets no search entry,
        // while "none" and one port (2 > 1) does.
        if (items.size() > traits_.searchEntryAfter)
            cbDevice_->addItem(maintext::SearchEntry.Pick(language_));
    }
    // The port is still listed, perhaps at another place: if a new port comes in before it, index
    // 1 becomes 2. Only the index moves and the port is not opened again. A port that has gone
    // falls back to entry 0, and CBDeviceChange() handles that as a choice.
    const int at = items.indexOf(selected);
    if (at >= 0) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(at);
    } else {
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
    }
    // Brought up to date in both cases, or the moved index would later look like a change of port.
    lastConfirmed_ = cbDevice_->currentIndex();
}

void TMeterMainForm::EscapeDeviceList(bool focusPanel)
{
    cbDevice_->CloseUp();
    // The value is -1 until an entry has been confirmed; the selection is then left as it is.
    if (lastConfirmed_ >= 0 && lastConfirmed_ < cbDevice_->count()) {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(lastConfirmed_);
    }
    if (focusPanel && isVisible())
        FocusPanel()->setFocus();
}

void TMeterMainForm::ChooseDevice(int index)
{
    // The search entry is a valid index here too, and choosing it starts the search.
    if (index < 0 || index >= cbDevice_->count())
        return;
    // Closed first, because CBDeviceChange() does nothing while the list is down.
    if (cbDevice_->DroppedDown())
        EscapeDeviceList(traits_.exitFocusesPanel);
    {
        const QSignalBlocker block(cbDevice_);
        cbDevice_->setCurrentIndex(index);
    }
    CBDeviceChange();
}

void TMeterMainForm::CBDeviceChange()
{
    // Nothing while the list is dropped down: its closing runs this again.
    if (holdChange_ || cbDevice_->DroppedDown() || !comm_)
        return;
    const int index = cbDevice_->currentIndex();
    // The search entry (the last entry, behind the ports).
    if (cbDevice_->count() > 2 && index == cbDevice_->count() - 1 && index >= comm_->PortNames().size()) {
        // RunSearch() selects entry 0 and calls this method again, so the search entry itself
        // never becomes lastConfirmed_.
        RunSearch();
        return;
    }
    const QString text = PortText();
    // Another entry: its port opens (none closes the port).
    const bool changed = index != lastConfirmed_;
    if (changed) {
        QCoreApplication::processEvents();
        // Bytes still waiting came from the old port and must not be read as the new meter's, so
        // they go before the port is switched.
        DropReceivedBytes();
        comm_->SetCOMPort(text);
        QThread::yieldCurrentThread();
        // Choosing "none" leaves the last real port remembered.
        if (!meterlink::IsNoPortName(text))
            rememberedPort_ = text;
        if (traffic_)
            traffic_->DeviceChanged(0, text);
    }
    // Set before the reset below, so that a nested call with the same index finds no change.
    lastConfirmed_ = index;
    // The meter is another one now.
    if (changed)
        PortChangedReset();
    // A port chosen while none is remembered.
    if (index >= 0 && rememberedPort_.isEmpty() && !meterlink::IsNoPortName(PortText()))
        rememberedPort_ = PortText();
    if (!cbDevice_->DroppedDown() && isVisible())
        FocusPanel()->setFocus();
}

void TMeterMainForm::RunSearch()
{
    // "none" first: the port closes and the search has every port. It is closed for the
    // search, not given up, so no other program hears that it is free: one that waits
    // for it (a second meter program whose opening was refused) would take it before the
    // search could look for the meter there.
    const QString closed = comm_->PortHandle() ? comm_->COMPort() : QString();
    {
        // The guard covers only the closing of the port. It ends with this block, so the
        // announcement setting is back before the search dialog runs.
        const TPortKeptForUs kept(*comm_);
        {
            const QSignalBlocker block(cbDevice_);
            cbDevice_->setCurrentIndex(0);
        }
        CBDeviceChange();
    }
    // When this finds the meter on the port closed above, that port is open again and nothing is
    // announced. When it finds it elsewhere or not at all, the old port is reported free below.
    TakeSearchResult();
    // Not opened again by the search's result: now the port is free for the others.
    if (!closed.isEmpty() && !(comm_->PortHandle() && comm_->COMPort() == closed))
        comm_->BroadcastPortFree(closed);
}

void TMeterMainForm::TakeSearchResult()
{
    QString port;
    // The dialog gets the starting line and may overwrite it, so a copy is kept to tell whether
    // anything has changed.
    TLineSettings line = SearchStartLine();
    const TLineSettings start = line;
    const bool found = RunSearchDialog(&port, &line);
    repaint();
    if (!found || (port == comm_->COMPort() && line == start))
        return;
    DropReceivedBytes();
    // The positions are those of PortLine(). The calls below take baud rate, stop bits, data bits
    // and parity, which is a different order.
    const auto baud = meterlink::TBaudRate(line[0]);
    const auto parity = meterlink::TParityBit(line[1]);
    const auto data = meterlink::TDataBits(line[2]);
    const auto stop = meterlink::TStopBits(line[3]);
    // The line is set before ChooseDevice() selects the port, so that the port opens with the
    // settings the search found. No port is named here.
    if (comm_->PortHandle())
        comm_->SetPortAndLine(std::nullopt, baud, stop, data, parity);
    else
        comm_->Configure(std::nullopt, baud, stop, data, parity);
    SearchLineTaken();
    const int at = cbDevice_->findText(port, Qt::MatchFixedString);
    // Leaves out entry 0 ("none") and the search entry behind the port names.
    if (at > 0 && at < comm_->PortNames().size())
        ChooseDevice(at);
}

// ---------------------------------------------------------------- traffic view

void TMeterMainForm::BtnSpyCOMClick()
{
    // The button holds the state and the menu item follows it, whichever of the two was used.
    menuSpyCOM_->setChecked(btnSpyCOM_->isChecked());
    if (btnSpyCOM_->isChecked())
        traffic_->SwitchOn(0, PortText());
    else
        traffic_->SwitchOff();
}

void TMeterMainForm::MenuSpyCOMClick()
{
    btnSpyCOM_->setChecked(!btnSpyCOM_->isChecked());
    BtnSpyCOMClick();
}

// Only the marks are cleared. BtnSpyCOMClick() is not called, as the viewer has closed by itself
// and needs no switching off.
void TMeterMainForm::TrafficViewerClosed()
{
    btnSpyCOM_->setChecked(false);
    menuSpyCOM_->setChecked(false);
}

// ---------------------------------------------------------------- owned windows and tray

void TMeterMainForm::TKept::Hide(QWidget* w)
{
    // Kept until shown again: a second hide finds the window hidden already.
    if (!w || !w->isVisible())
        return;
    visible = true;
    // Saved so that a maximised window comes back maximised.
    state = w->windowState();
    w->hide();
}

// Shows only a window that Hide() found visible, so one the user had closed stays closed. The
// record is then emptied, and a second call does nothing.
void TMeterMainForm::TKept::Show(QWidget* w)
{
    if (w && visible) {
        w->setWindowState(state);
        w->show();
    }
    *this = TKept{};
}

void TMeterMainForm::HideOwnedWindows()
{
    HideProgramWindows();
    if (traffic_) {
        traffic_->MainShown(false);
        viewerKept_.Hide(traffic_->Viewer());
    }
}

void TMeterMainForm::ShowOwnedWindows()
{
    ShowProgramWindows();
    if (traffic_) {
        // The reverse of HideOwnedWindows(): the viewer is back on the screen before the view
        // hears that the main window is shown.
        viewerKept_.Show(traffic_->Viewer());
        traffic_->MainShown(true);
    }
}

void TMeterMainForm::ShowAgain(QWidget* w)
{
    if (!w)
        return;
    if (w->isMaximized())
        w->show();
    else
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void TMeterMainForm::BuildTrayMenu()
{
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName(QStringLiteral("TaskBarPopupMenu"));
    trayRestore_ = AddMenuItem(trayMenu_, "PopupMenuTaskBarRestore", [this] { RestoreFromTray(); });
    // Goes through closeEvent(), so the same rules hold as for closing the window itself.
    trayClose_ = AddMenuItem(trayMenu_, "PopupMenuTaskBarClose", [this] { close(); });
}

void TMeterMainForm::SetTrayCaptions()
{
    trayRestore_->setText(kTrayRestore.Pick(language_));
    trayClose_->setText(kTrayClose.Pick(language_));
}

// Adds no icon when show is true; the icon comes only with the window's move to the tray.
void TMeterMainForm::SetupTrayIcon(bool show)
{
    if (!show)
        MinimizeToTray();
}

void TMeterMainForm::MinimizeToTray()
{
    bool added = false;
    if (trayOp_) {
        added = trayOp_(true);
    } else if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Made at the first use and then only hidden and shown again. The form is its parent and
        // deletes it.
        if (!tray_) {
            tray_ = new QSystemTrayIcon(windowIcon(), this);
            tray_->setToolTip(windowTitle().left(63));
            connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger)
                    RestoreFromTray();
                else if (r == QSystemTrayIcon::Context && !link_.HasParent())
                    ShowTrayMenu();
            });
        }
        tray_->show();
        added = tray_->isVisible();
    }
    // Without an icon the user would have nothing to bring the window back with, so it stays on
    // the screen.
    if (!added)
        return;
    inTray_ = true;
    HideOwnedWindows();
    hide();
}

void TMeterMainForm::RestoreFromTray()
{
    if (!inTray_)
        return;
    bool removed = false;
    if (trayOp_)
        removed = trayOp_(false);
    else if (tray_) {
        tray_->hide();
        removed = true;
    }
    // If the icon could not be removed, inTray_ stays set and the call can be made again.
    if (!removed)
        return;
    inTray_ = false;
    ShowOwnedWindows();
    showNormal();
    raise();
    activateWindow();
}

void TMeterMainForm::ShowTrayMenu()
{
    activateWindow();
    trayMenu_->popup(QCursor::pos());
}

void TMeterMainForm::AppMinimize()
{
    if (flags_.Tray) {
        MinimizeToTray();
        return;
    }
    // With a parent the windows are hidden whatever the trait says; alone, the trait decides.
    if (!traits_.ownedFollowMinimise && !link_.HasParent())
        return;
    HideOwnedWindows();
    // With a parent the window leaves the task bar as well.
    if (link_.HasParent())
        hide();
}

void TMeterMainForm::AppRestore()
{
    if (!traits_.ownedFollowMinimise)
        return;
    ShowOwnedWindows();
    // AppMinimize() hides the main window too when there is a parent, so it has to be shown again
    // here.
    if (link_.HasParent() && !isVisible()) {
        showNormal();
        raise();
        activateWindow();
    }
}

void TMeterMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || creating_ || destroying_)
        return;
    const auto* sc = static_cast<QWindowStateChangeEvent*>(e);
    // Old and new state are compared, so only a step into or out of the minimised state counts;
    // going from normal to maximised does nothing. Minimising is posted, so the windows are hidden
    // after this event has been dealt with.
    if ((windowState() & Qt::WindowMinimized) && !(sc->oldState() & Qt::WindowMinimized))
        QMetaObject::invokeMethod(this, [this] { AppMinimize(); }, Qt::QueuedConnection);
    else if (!(windowState() & Qt::WindowMinimized) && (sc->oldState() & Qt::WindowMinimized))
        AppRestore();
}

// ---------------------------------------------------------------- the logo

void TMeterMainForm::BuildLogo()
{
    logo_ = new QLabel(menuBar());
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setPixmap(LogoPixmap());
    logo_->setCursor(Qt::PointingHandCursor);
    logo_->setContentsMargins(0, 0, 4, 0);
    // A QLabel has no click signal, so the form watches the label's mouse events in eventFilter().
    logo_->installEventFilter(this);
    menuBar()->setCornerWidget(logo_, Qt::TopRightCorner);
}

void TMeterMainForm::OpenUrl(const QString& url)
{
    if (OnOpenUrl)
        OnOpenUrl(url);
    else
        plat::OpenUrl(url);
}

bool TMeterMainForm::eventFilter(QObject* o, QEvent* e)
{
    if (o == logo_) {
        // A press and a release on the logo open the maker's page.
        if (LeftButton(e, QEvent::MouseButtonPress)) {
            logoPressed_ = true;
        } else if (LeftButton(e, QEvent::MouseButtonRelease)) {
            // The label gets the release even when the mouse has been dragged off it, so the
            // position is checked: pressing, moving away and letting go opens nothing.
            const bool inside = logo_->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint());
            if (logoPressed_ && inside)
                OpenUrl(QString::fromLatin1(kLogoClickUrl));
            logoPressed_ = false;
        }
    }
    // The logo's events are passed on, not swallowed.
    return QMainWindow::eventFilter(o, e);
}

// ---------------------------------------------------------------- the program's body

namespace {

class TMeterApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Qt delivers events through this method, which makes it the place to stop an exception before
    // it reaches the event loop. The event is then reported as not handled and the loop goes on.
    bool notify(QObject* receiver, QEvent* e) override
    {
        try {
            return QApplication::notify(receiver, e);
        } catch (...) {
            return false;
        }
    }
};

} // namespace

int RunMeterProgram(int argc, char** argv, const QString& caption, const std::function<int()>& language,
                    const std::function<QIcon()>& icon, const char* desktopEntry,
                    const std::function<std::unique_ptr<TMeterMainForm>(const QStringList& params)>& make)
{
    // Must come before the application object, since QApplication ends the process itself when it
    // finds no display.
    plat::DisplayCheck display(argc, argv, language() == 0, caption);
    if (display.Missing())
        return plat::kNoDisplayExit;
    TMeterApplication app(argc, argv);
    display.Made();
    SetProgramIcon(icon(), desktopEntry);
    if (!RuntimeFolderUsable(language() == 0, caption))
        return kNoRuntimeFolderExit;
    app.setQuitOnLastWindowClosed(false);   // the main window decides when the program ends
    sharelink::LinkMessages();
    plat::QuitOnTerminationSignals();
    int rc = 0;
    {
        // The block destroys the window before app, as Qt requires of widgets, while rc outlives
        // it to be returned.
        const std::unique_ptr<TMeterMainForm> form = make(QApplication::arguments().mid(1));
        form->Start();
        rc = app.exec();
    }
    return rc;
}

} // namespace zel40
