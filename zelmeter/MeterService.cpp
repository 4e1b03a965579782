/*
 * Runs the service window of a meter: a Qt widget with four tabbed pages for the EEPROMs, the
 * battery gauge calibration, the configuration byte and the FLASH test. Commands to the meter go
 * out through the host's request object and return at once to the event loop; the answers come in
 * later through HandleServiceReply, which stores version, serial number, configuration and screen
 * and redraws what depends on them. The USB chip's EEPROM is read and written directly instead,
 * and only for port type 0. SetLinkState closes or opens the pages as the link changes and breaks
 * off a calibration. A 500 ms timer polls the battery while its page is shown, and the same
 * battery reply also carries the calibration forward.
 */
#include "MeterService.h"

#include "MeterBATtoCAL.h"
#include "Timing.h"

#include <ConfBox.h>
#include <Registry.h>

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmeter {

// Holds both DefaultConfig and DefaultBAT: the constructor reads them, the two save handlers write
// them.
const char* const kServiceSettingsKey = "HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\ZEL-20";
// Put into the disabled producer field as the wanted value, so row 3 compares the chip with this
// text.
const char* const kEepromManufacturer = "TAVORIX";
const char* const kEepromDescription = "ZEL-20";

namespace {

// Also measures the minimum width of the status column, so a longer text here widens the window.
const QString kNotProgrammed = QString::fromUtf8("nie zaprogramowane");
const QString kEepromCaption = " FTDI - EEPROM";
const QString kBatCaption = QString::fromUtf8(" Kalibracja wskaźnika baterii");
const QString kConfigCaption = " Konfiguracja ZEL-20";
const QString kBatFailed = QString::fromUtf8("Kalibracja wskaźnika baterii nie powiodła się!");
// The comparison is strict: version 220018 has no row 6, 220019 has it.
constexpr uint32_t kNewFirmwareRow = 220018;   // row 6 needs a firmware above this

QString U(const char* s) { return QString::fromUtf8(s); }

// SN1/SN2 split at the first "/": both parts, or nothing.
bool SplitSerial(const QString& s, QString& a, QString& b)
{
    // "12/2021" gives "12" and "2021"; "1/2/3" gives "1" and "2/3". Without a slash a and b stay
    // untouched, so callers test the result before using them.
    const int i = s.indexOf('/');
    if (i < 0) return false;
    a = s.left(i);
    b = s.mid(i + 1);
    return true;
}

// Compares values and not text, so "007" equals "7". Both sides have to parse: empty or
// non-numeric parts do not match, not even each other.
bool SameNumber(const QString& a, const QString& b)
{
    bool oka = false, okb = false;
    const qlonglong x = a.toLongLong(&oka), y = b.toLongLong(&okb);
    return oka && okb && x == y;
}

} // namespace

// Touches the flags and the USB version only; ids, texts and power stay as they are.
// BtnProgramClick writes these values and EepromFlagsAsExpected checks against them, so a change
// here alters both together.
void SetExpectedEepromFlags(meterlink::TFtProgramData& r)
{
    r.pnp = true;
    r.selfPowered = false;
    r.remoteWakeup = false;
    r.rev4 = true;
    r.isoIn = false;
    r.isoOut = false;
    r.pullDownEnable = false;
    r.serNumEnable = true;
    r.usbVersionEnable = true;
    r.usbVersion = kEepromUsbVersion;
}

// Overwrites the flags in a copy of r and compares whole records. Since the other fields come from
// r itself, only a differing flag or USB version can make the result false.
bool EepromFlagsAsExpected(const meterlink::TFtProgramData& r)
{
    meterlink::TFtProgramData want = r;
    SetExpectedEepromFlags(want);
    return want == r;
}

// Identical texts match even without a slash, two empty ones included. Otherwise both parts must
// be equal as numbers: "7/2021" matches "007/2021", while "7A/2021" matches only itself.
bool SerialNumbersMatch(const QString& a, const QString& b)
{
    if (a == b) return true;
    QString a1, a2, b1, b2;
    if (!SplitSerial(a, a1, a2) || !SplitSerial(b, b1, b2)) return false;
    return SameNumber(a1, b1) && SameNumber(a2, b2);
}

// Builds one "name, tab, value" line per field for the Info box. Names are padded by pixel width,
// so the values line up only when the text is drawn in the font passed in.
QString EepromInfoText(const meterlink::TFtProgramData& r, const QFont& font)
{
    const QString hex4 = "0x%1";
    // toUpper also raises the prefix, hence the replace: 0x1a2b becomes "0X1A2B" and then
    // "0x1A2B".
    const auto h = [&](uint16_t v) { return hex4.arg(v, 4, 16, QChar('0')).toUpper().replace("0X", "0x"); };
    const auto tf = [](bool on) { return QString(on ? "True" : "False"); };
    // The USB version is shown as its high and low byte in hex: 0x0110 reads "1.10", 0x0200 reads
    // "2.0".
    const QList<QPair<QString, QString>> rows = {
        {"VendorID", h(r.vendorId)},
        {"ProductID", h(r.productId)},
        {"Manufacturer", QString::fromStdString(r.manufacturer)},
        {"ManufacturerID", QString::fromStdString(r.manufacturerId)},
        {"Description", QString::fromStdString(r.description)},
        {"SerialNumber", QString::fromStdString(r.serialNumber)},
        {"MaxPower", QString::number(r.maxPower)},
        {"PnP", QString::number(r.pnp ? 1 : 0)},
        {"SelfPowered", QString::number(r.selfPowered ? 1 : 0)},
        {"RemoteWakeup", QString::number(r.remoteWakeup ? 1 : 0)},
        {"Rev4", tf(r.rev4)},
        {"IsoIn", tf(r.isoIn)},
        {"IsoOut", tf(r.isoOut)},
        {"PullDownEnable", tf(r.pullDownEnable)},
        {"SerNumEnable", tf(r.serNumEnable)},
        {"USBVersionEnable", tf(r.usbVersionEnable)},
        {"USBVersion", QString::number(r.usbVersion >> 8, 16).toUpper() + '.' +
                           QString::number(r.usbVersion & 0xFF, 16).toUpper()},
    };
    const QFontMetrics fm(font);
    int widest = 0;
    for (const auto& r2 : rows) widest = std::max(widest, fm.horizontalAdvance(r2.first));
    QStringList lines;
    for (const auto& r2 : rows) {
        // Blanks are added as long as one more still fits into the widest name. The widest name
        // itself gets none, and the others end less than one blank short of it; the tab evens out
        // that rest.
        QString name = r2.first;
        while (fm.horizontalAdvance(name + ' ') <= widest) name += ' ';
        lines << name + '\t' + r2.second;
    }
    return lines.join("\r\n");
}

// Has no parent widget, so it is a window of its own. The host is held by reference and must
// outlive the window, because the destructor still calls it.
TFormService::TFormService(TServiceHost& host, int portType)
    : QWidget(nullptr, Qt::Window), host_(host), portType_(portType), calVoltages_(kDefaultCalVoltages)
{
    // Closing deletes the object, so it has to be created with new, and pointers to it are dead
    // after a close. The host learns of it through ServiceWindowDestroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("ZEL-20 TRYB SERWISOWY");

    // Settings.
    const plat::RegKey key(kServiceSettingsKey);
    // Must come before the pages are built, since BuildBatPage copies calVoltages_ into its edits.
    // Without the key the built-in defaults stay.
    if (key.IsOpen()) {
        // The cast keeps the low byte only, so a stored 0x1FF is taken as 0xFF.
        if (const auto v = key.ReadInteger("DefaultConfig")) configDefault_ = uint8_t(*v);
        // The check for the value keeps kDefaultCalVoltages in place when nothing has been stored.
        if (key.ValueExists("DefaultBAT")) calVoltages_ = CalVoltagesFromDefaultBat(key.ReadInteger("DefaultBAT"));
    }

    caption_ = new QLabel(this);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    pages_ = new QStackedWidget(this);
    // The order of the pages must match the order of the tab texts and of the captions in
    // ShowPage, because one index selects all three.
    pages_->addWidget(BuildEepromPage());
    pages_->addWidget(BuildBatPage());
    pages_->addWidget(BuildConfigPage());
    pages_->addWidget(BuildFlashPage());
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    for (const char* t : {"EEPROM", "BAT", "KONFIG", " FLASH"}) tabs_->addTab(t);
    btnClose_ = new QPushButton("Zamknij", this);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);

    // One width for the buttons of all pages.
    int bw = 0;
    const auto buttons = findChildren<QPushButton*>();
    // The search covers the buttons inside the pages too, so it has to run after all of them
    // exist. Texts are measured line by line because one button has a two-line text.
    for (QPushButton* b : buttons) {
        const QFontMetrics fm(b->font());
        for (const QString& line : b->text().split('\n')) bw = std::max(bw, fm.horizontalAdvance(line) + 32);
    }
    for (QPushButton* b : buttons) b->setFixedWidth(bw);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(caption_);
    lay->addWidget(pages_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(tabs_);
    bottom->addStretch();
    bottom->addWidget(btnClose_);
    lay->addLayout(bottom);

    timer_ = new plat::PreciseTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
    // Connected only after the tabs were added and the timer made: adding the first tab already
    // changes the current index, and ShowPage uses timer_.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { ShowPage(i); });

    ShowPage(PageEEPROM);
    adjustSize();
    // The size is frozen after the button widths are set, since those feed into the size hint.
    setFixedSize(sizeHint());
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        // Centres the window but keeps its top left corner on the screen. On an 800 pixel wide
        // area a window of 1000 would start at 399 - 500 = -101, so 0 is used.
        move(std::max(a.left(), a.center().x() - width() / 2), std::max(a.top(), a.center().y() - height() / 2));
    }
    editSN1_->setFocus();
}

TFormService::~TFormService()
{
    // Set before anything else: from here on HandleServiceReply drops incoming frames and
    // RunBatteryTimer no longer starts the timer.
    destroying_ = true;
    if (calDialog_) calDialog_->reject();
    host_.ServiceWindowDestroyed(this);
}

// Tells whether a port or USB device is open, not whether the meter answers; that is what
// linkState_ is for. With port type 0 a missing USB component counts as not connected.
bool TFormService::Connected() const
{
    if (portType_ == 0) {
        const meterlink::TFtdiUSB* usb = host_.UsbComponent();
        return usb && usb->DeviceIndex() > 0;
    }
    return host_.SerialPortOpen();
}

void TFormService::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later show events, such as a restore after minimising, do not read the EEPROM again. The
    // flag is cleared before RefreshAll because that can open a message box, during which another
    // show event may arrive.
    if (firstActivation_) {
        firstActivation_ = false;
        RefreshAll();
    }
}

// Gives the filtered edits an undo for Escape and makes Enter move to the next field. One
// entryText_ serves all of them, as only one edit has the focus at a time; it is taken anew at
// each focus-in.
bool TFormService::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<QLineEdit*>(watched);
    // Edits that belong to another window, such as a dialog, are left to their own handling.
    if (e && e->parentWidget() && e->window() == this) {
        if (event->type() == QEvent::FocusIn) {
            entryText_ = e->text();
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Escape) {
                e->setText(entryText_);
                // setText does not emit textEdited, so the status rows would keep the state of the
                // discarded text without this call.
                EditChange(e);
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormService::RefreshAll()
{
    ReadUsbEeprom();
    UpdateBatControls();
    UpdateConfigButtons();
    UpdateFlashButton();
}

// Brings tab bar, page, caption and timer into step. Clicking a tab and calling this from code
// both end here; an index outside 0 to 3 is ignored, which covers the -1 of a tab bar without a
// current tab.
void TFormService::ShowPage(int page)
{
    static const char* const captions[4] = {
        "Pamięć EEPROM sterownika USB i miernika", "Kalibracja wskaźnika baterii miernika ZEL-20",
        "Konfiguracja miernika ZEL-20", "Testowanie pamięci FLASH miernika ZEL-20"};
    if (page < 0 || page > 3) return;
    if (tabs_->currentIndex() != page) {
        // The signal from the tab bar has already done all the work below when this returns, so
        // the outer call must stop here.
        tabs_->setCurrentIndex(page);   // comes back here
        return;
    }
    pages_->setCurrentIndex(page);
    caption_->setText(U(captions[page]));
    if (page == PageBAT) {
        // Passing true lets the polling start even after a lost link, which a plain restart would
        // refuse.
        RunBatteryTimer(true);
        btnCAL_->setFocus();
    } else {
        timer_->stop();
    }
    // Redraws from editedConfig_, so ticks not yet sent to the meter survive a visit to another
    // tab while the link is ready.
    if (page == PageCONFIG) ShowConfiguration();
}

bool TFormService::BatteryTimerActive() const
{
    return timer_->isActive();
}

// Stops the polling before the box opens and lets RunBatteryTimer decide afterwards. That call
// passes no page choice, so a link lost in the meantime keeps the timer off.
void TFormService::Message(const QString& text, const QString& caption)
{
    const bool wasRunning = timer_->isActive();
    timer_->stop();
    ConfirmOK(this, text, caption, MB_ICONEXCLAMATION);
    if (wasRunning || pages_->currentIndex() == PageBAT) RunBatteryTimer();
}

// --- EEPROM page ---

QWidget* TFormService::BuildEepromPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    labelDevice_ = new QLabel(U("Brak urządzenia"), page);
    g->addWidget(labelDevice_, 0, 0, 1, 4);
    const char* labels[kRows] = {"VID:", "PID:", "Zasilanie [mA]:", "Producent:", "Typ:", "Numer seryjny:",
                                 "Numer seryjny EEPROM miernika:", "Inne parametry: "};
    const auto edit = [&](int maxLen) {
        auto* e = new QLineEdit(page);
        e->setMaxLength(maxLen);
        return e;
    };
    // Four hex digits fill exactly the 16 bits of an id, so the later cast to uint16_t loses
    // nothing.
    editVID_ = edit(4);
    editPID_ = edit(4);
    editPower_ = edit(3);
    editProducer_ = edit(32);
    editType_ = edit(64);
    editSN1_ = edit(4);
    editSN2_ = edit(4);
    for (int r = 0; r < kRows; ++r) {
        rowLabel_[r] = new QLabel(U(labels[r]), page);
        rowStatus_[r] = new QLabel(page);
        // Reserves room for the longer status text while the labels are still empty; the window
        // size is fixed before the first comparison fills them.
        rowStatus_[r]->setMinimumWidth(QFontMetrics(rowStatus_[r]->font()).horizontalAdvance(kNotProgrammed));
        g->addWidget(rowLabel_[r], r + 1, 0);
        g->addWidget(rowStatus_[r], r + 1, 3);
    }
    QLineEdit* rowEdits[5] = {editVID_, editPID_, editPower_, editProducer_, editType_};
    for (int r = 0; r < 5; ++r) {
        g->addWidget(rowEdits[r], r + 1, 1, 1, 2);
        // These five rows show the wanted values and are not for typing; EnableSerialEdits turns
        // on only the two serial number fields.
        rowEdits[r]->setEnabled(false);
        rowLabel_[r]->setEnabled(false);
    }
    auto* sn = new QHBoxLayout;
    sn->addWidget(editSN1_);
    sn->addWidget(new QLabel("/", page));
    sn->addWidget(editSN2_);
    g->addLayout(sn, 6, 1, 1, 2);
    btnProgram_ = new QPushButton("Programuj", page);
    btnErase_ = new QPushButton(U("Wyczyść"), page);
    btnInfo_ = new QPushButton("Info...", page);
    auto* row = new QHBoxLayout;
    row->addWidget(btnProgram_);
    row->addWidget(btnErase_);
    row->addWidget(btnInfo_);
    row->addStretch();
    g->addLayout(row, kRows + 1, 0, 1, 4);
    connect(btnProgram_, &QPushButton::clicked, this, [this] { BtnProgramClick(); });
    connect(btnErase_, &QPushButton::clicked, this, [this] { BtnEraseClick(); });
    connect(btnInfo_, &QPushButton::clicked, this, [this] { BtnInfoClick(); });
    QLineEdit* all[7] = {editVID_, editPID_, editPower_, editProducer_, editType_, editSN1_, editSN2_};
    for (QLineEdit* e : all) {
        // textEdited reports typing but not setText, so the correction EditChange makes to the
        // text does not call it again.
        connect(e, &QLineEdit::textEdited, this, [this, e] { EditChange(e); });
        e->installEventFilter(this);
    }
    // Everything stays off until ReadUsbEeprom has found a chip, or a meter on the serial port
    // that keeps its own serial number.
    EnableSerialEdits(false);
    btnProgram_->setEnabled(false);
    btnErase_->setEnabled(false);
    btnInfo_->setEnabled(false);
    return page;
}

// Gives the state of a chip with nothing in it. With pnp and rev4 false EepromFlagsAsExpected
// fails, so the last row reports such a chip as not programmed.
void TFormService::ClearRecord()
{
    record_ = meterlink::TFtProgramData{};
    record_.signature2 = 0;
    record_.vendorId = 0;
    record_.productId = 0;
    record_.maxPower = 0;
    record_.pnp = false;
    record_.rev4 = false;
    record_.usbVersion = 0;
}

// Leaves the label of row 6 alone; CompareEepromRow switches that one by firmware version.
void TFormService::EnableSerialEdits(bool on)
{
    editSN1_->setEnabled(on);
    editSN2_->setEnabled(on);
    rowLabel_[5]->setEnabled(on);
}

// Two empty fields give "/", which splits into two empty parts and so matches no number.
QString TFormService::EditedSerial() const
{
    return editSN1_->text() + "/" + editSN2_->text();
}

// Reads the chip if there is one, sets up the page for the outcome and then queries the meter
// again. recordOk_ ends up true only for a chip of the accepted type. Programming and erasing call
// this afterwards, so the rows show what is really stored.
void TFormService::ReadUsbEeprom()
{
    QString failure;
    bool ok = false;
    meterlink::TFtdiUSB* usb = host_.UsbComponent();
    if (portType_ == 0 && usb && usb->DeviceIndex() > 0) {
        uint32_t type = meterlink::kFtDeviceUnknown, id = 0;
        std::string serial, description;
        if (!usb->GetDeviceInfo(type, id, serial, description)) {
            failure = U("Błąd komunikacji z urządzeniem");
        } else if (type != 0) {
            failure = U("Urządzenie nie jest typu FT232BM");
        } else {
            // A failed read still counts as a usable device: the record is cleared and the page
            // enabled, so that a chip without valid contents can be programmed.
            if (!usb->ReadEE(record_)) ClearRecord();
            ok = true;
        }
    }
    recordOk_ = ok;
    if (ok) {
        ShowEepromValues();
    } else {
        ClearRecord();
        for (QLabel* s : rowStatus_) s->clear();
        for (QLineEdit* e : {editVID_, editPID_, editPower_, editProducer_, editType_, editSN1_, editSN2_}) e->clear();
        btnProgram_->setEnabled(false);
        btnErase_->setEnabled(false);
        btnInfo_->setEnabled(false);
        EnableSerialEdits(false);
        labelDevice_->setText(U("Brak urządzenia"));
        // With a serial port there is no chip to read, but a new enough firmware stores the serial
        // number in the meter, so those two fields stay editable.
        if (portType_ == 1 && meterVersion_ > kNewFirmwareRow) {
            EnableSerialEdits(true);
            CompareEepromRow(6);
        }
        // Comes last so that the page is already cleared and disabled while the box is open.
        // Having no device at all gives no message.
        if (!failure.isEmpty()) ConfirmOK(this, failure, kEepromCaption, MB_ICONEXCLAMATION);
    }
    // Read the analyser's data anew.
    TZel20Requests& rq = host_.Requests();
    // Done with or without a chip, so that the meter's own serial number in row 6 is fetched again
    // after a write.
    rq.Records[rqIdentification].Pending = true;
    rq.Records[rqSerialNumber].Pending = true;
    rq.Records[rqConfiguration].Pending = true;
    rq.RequestIdentification();
}

// Only the serial number comes from the chip; the other fields get the wanted constants, and
// CompareAllRows then marks where the chip differs from them.
void TFormService::ShowEepromValues()
{
    QString a, b;
    const QString serial = QString::fromStdString(record_.serialNumber);
    if (SplitSerial(serial, a, b) && !a.isEmpty() && !b.isEmpty()) {
        editSN1_->setText(a);
        editSN2_->setText(b);
    } else {
        // A missing or half-empty number such as "/2021" is dropped: the first field is left empty
        // and the second offers the current year.
        editSN1_->clear();
        editSN2_->setText(QString::number(QDate::currentDate().year()));
    }
    editVID_->setText(QString("%1").arg(kEepromVendorId, 4, 16, QChar('0')).toUpper());
    editPID_->setText(QString("%1").arg(kEepromProductId, 4, 16, QChar('0')).toUpper());
    editPower_->setText(QString::number(kEepromMaxPower));
    editProducer_->setText(kEepromManufacturer);
    editType_->setText(kEepromDescription);
    EnableSerialEdits(true);
    btnInfo_->setEnabled(true);
    CompareAllRows();
    // The device line, cut to fit left of the status column. A label shows "&" as it is.
    const QString text = QString::fromStdString(record_.description) + " " + serial;
    // Before the layout has run the status column still reports x = 0, so 260 stands in for it; 40
    // is the least width used.
    const int room = std::max(40, rowStatus_[0]->x() > 0 ? rowStatus_[0]->x() : 260);
    labelDevice_->setText(QFontMetrics(labelDevice_->font()).elidedText(text, Qt::ElideRight, room));
}

void TFormService::CompareAllRows()
{
    for (int r = 0; r < kRows; ++r) CompareEepromRow(r);
}

// Compares one row with its source: rows 0 to 5 and the last one with the chip record, row 6 with
// the serial number in the meter. A row that does not apply is blanked and counts as not OK.
void TFormService::CompareEepromRow(int row)
{
    // Row 6 exists only with a firmware that keeps the serial number in the analyser.
    const bool row6 = meterVersion_ > kNewFirmwareRow;
    rowLabel_[6]->setEnabled(row6);
    QLabel* status = rowStatus_[row];
    // On the serial port only row 6 has anything to compare with. A comparison also needs an open
    // connection.
    bool applies = Connected() && (portType_ == 0 || row == 6);
    if (row == 6 && !row6) applies = false;
    if (!applies) {
        status->clear();
        rowOk_[row] = false;
        UpdateEepromButtons();
        return;
    }
    bool ok = false;
    bool num = false;
    switch (row) {
    // Empty text parses as 0 and would equal the zero id of a cleared record; num rules that out.
    // It must stand after the comparison, because the conversion on the left sets it.
    case 0: ok = editVID_->text().toUInt(&num, 16) == record_.vendorId && num; break;
    case 1: ok = editPID_->text().toUInt(&num, 16) == record_.productId && num; break;
    case 2: ok = editPower_->text().toUInt(&num, 10) == record_.maxPower && num; break;
    case 3: ok = editProducer_->text() == QString::fromStdString(record_.manufacturer); break;
    case 4: ok = editType_->text() == QString::fromStdString(record_.description); break;
    case 5: ok = SerialNumbersMatch(EditedSerial(), QString::fromStdString(record_.serialNumber)); break;
    case 6: ok = SerialNumbersMatch(EditedSerial(), meterSerial_); break;
    default:
        ok = EepromFlagsAsExpected(record_);
        break;
    }
    rowOk_[row] = ok;
    status->setText(ok ? "OK" : kNotProgrammed);
    QPalette p = status->palette();
    // The normal colour is set explicitly, since the label would otherwise stay red after an
    // earlier mismatch.
    p.setColor(QPalette::WindowText, ok ? palette().color(QPalette::WindowText) : QColor(Qt::red));
    status->setPalette(p);
    UpdateEepromButtons();
}

// Programming is offered as soon as one field can be edited, which on the serial port means the
// serial number. Erasing needs a chip that was accepted.
void TFormService::UpdateEepromButtons()
{
    bool anyEdit = false;
    for (QLineEdit* e : {editVID_, editPID_, editPower_, editProducer_, editType_, editSN1_, editSN2_})
        anyEdit = anyEdit || e->isEnabled();
    btnProgram_->setEnabled(anyEdit);
    btnErase_->setEnabled(portType_ == 0 && recordOk_);
}

// Cleans up typed text and refreshes the rows that depend on it. All fields are upper-cased; ids
// keep hex digits, while power and serial number keep decimal digits.
void TFormService::EditChange(QLineEdit* e)
{
    int caret = e->cursorPosition();
    const QString before = e->text();
    QString t = before.toUpper();
    const bool hex = e == editVID_ || e == editPID_;
    if (hex || e == editPower_ || e == editSN1_ || e == editSN2_) {
        QString kept;
        for (int i = 0; i < t.size(); ++i) {
            const QChar c = t[i];
            const bool ok = (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
            // A dropped character left of the caret moves the caret back with it: "12X4" with the
            // caret after the X becomes "124" with the caret after the 2.
            if (ok) kept += c;
            else if (i < caret) --caret;
        }
        t = kept;
        // Three digits allow up to 999, so 750 is cut to 500 here.
        if (e == editPower_ && t.toInt() > 500) t = "500";
    }
    // Text that needs no correction is left alone, because setText would move the caret and clear
    // the undo history.
    if (t != before) {
        e->setText(t);
        e->setCursorPosition(std::clamp(caret, 0, int(t.size())));
    }
    // Both serial rows compare with the same two fields, one against the chip and one against the
    // meter.
    if (e == editSN1_ || e == editSN2_) {
        CompareEepromRow(5);
        CompareEepromRow(6);
    } else if (e == editVID_) CompareEepromRow(0);
    else if (e == editPID_) CompareEepromRow(1);
    else if (e == editPower_) CompareEepromRow(2);
    else if (e == editProducer_) CompareEepromRow(3);
    else if (e == editType_) CompareEepromRow(4);
}

// Fills empty fields, writes the chip when port type is 0, sends the serial number to the meter
// for either port type, then reads everything back. The status rows catch up in that last step, as
// setText does not call EditChange.
void TFormService::BtnProgramClick()
{
    for (QLineEdit* e : {editVID_, editPID_, editPower_, editSN1_})
        if (e->text().isEmpty()) e->setText("0");
    // The first part is padded to three digits: "7" is stored as "007". SerialNumbersMatch ignores
    // such zeros.
    QString sn1 = editSN1_->text();
    while (sn1.size() < 3) sn1.prepend('0');
    editSN1_->setText(sn1);
    if (editSN2_->text().isEmpty() || editSN2_->text() == "0")
        editSN2_->setText(QString::number(QDate::currentDate().year()));
    const QString serial = EditedSerial();
    bool written = true;
    if (portType_ == 0) {
        // Starts from the record read, so that fields not set below go back to the chip unchanged.
        meterlink::TFtProgramData d = record_;
        bool okV = false, okP = false, okM = false;
        d.vendorId = uint16_t(editVID_->text().toUInt(&okV, 16));
        d.productId = uint16_t(editPID_->text().toUInt(&okP, 16));
        d.maxPower = uint16_t(editPower_->text().toUInt(&okM, 10));
        d.manufacturer = editProducer_->text().toStdString();
        d.manufacturerId.clear();
        d.description = editType_->text().toStdString();
        d.serialNumber = serial.toStdString();
        SetExpectedEepromFlags(d);
        meterlink::TFtdiUSB* usb = host_.UsbComponent();
        // The order matters: the chip is written only if all three numbers parsed and the USB
        // component exists.
        written = okV && okP && okM && usb && usb->ProgramEE(d);
    }
    host_.Requests().WriteSerialNumber(serial);
    ReadUsbEeprom();
    // Reported after the read-back, so the rows behind the box already show the chip's present
    // contents.
    if (portType_ == 0 && !written)
        ConfirmOK(this, U("Programowanie pamięci EEPROM sterownika USB\r\nzakończyło się niepowodzeniem."),
                  kEepromCaption, MB_ICONEXCLAMATION);
}

void TFormService::BtnEraseClick()
{
    if (portType_ != 0) return;
    if (!ConfirmYesNo(this, U("Pamięć EEPROM sterownika USB\r\nzostanie bezpowrotnie wymazana.\r\n\r\nKontynuować?"),
                      kEepromCaption, MB_ICONEXCLAMATION))
        return;
    meterlink::TFtdiUSB* usb = host_.UsbComponent();
    if (usb && usb->EraseEE()) ClearRecord();
    else
        ConfirmOK(this, U("Kasowanie pamięci EEPROM sterownika USB\r\nzakończyło się niepowodzeniem."),
                  kEepromCaption, MB_ICONEXCLAMATION);
    // Runs after a failure as well, so the page shows what the chip holds and not what was
    // intended.
    ReadUsbEeprom();
}

void TFormService::BtnInfoClick()
{
    // The names are padded for this window's font, so the columns line up only if the box uses the
    // same one.
    ConfirmDlg(this, EepromInfoText(record_, font()), kEepromCaption, true, false, MB_ICONINFORMATION);
}

// --- battery page ---

QWidget* TFormService::BuildBatPage()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    batUpperPanel_ = new QWidget(page);
    auto* g = new QGridLayout(batUpperPanel_);
    const QChar sep = VoltageSeparator();
    // Turns hundredths of a volt into text: 1005 gives "10", the separator and "05". The two-digit
    // format keeps that zero; without it 10.05 would read as 10.5.
    const auto voltText = [&](uint32_t hundredths) {
        return *NormaliseVoltageText(QString::number(hundredths / 100) + sep +
                                         QString::asprintf("%02u", unsigned(hundredths % 100)),
                                     sep);
    };
    // Both voltages share one 32-bit value, U1 in the low half and U2 in the high half: 0x044C03E8
    // is 1000 and 1100, that is 10.00 V and 11.00 V.
    editU1_ = new QLineEdit(voltText(calVoltages_ & 0xFFFF), batUpperPanel_);
    editU2_ = new QLineEdit(voltText(calVoltages_ >> 16), batUpperPanel_);
    g->addWidget(new QLabel("U<sub>1BAT</sub>", batUpperPanel_), 0, 0);
    g->addWidget(editU1_, 0, 1);
    g->addWidget(new QLabel("V", batUpperPanel_), 0, 2);
    g->addWidget(new QLabel("U<sub>2BAT</sub>", batUpperPanel_), 1, 0);
    g->addWidget(editU2_, 1, 1);
    g->addWidget(new QLabel("V", batUpperPanel_), 1, 2);
    lay->addWidget(batUpperPanel_);
    chbEditDefaultBat_ = new QCheckBox(U("Edytuj wartości domyślne"), page);
    btnSaveDefBAT_ = new QPushButton("Zapisz domyślne", page);
    auto* row = new QHBoxLayout;
    row->addWidget(chbEditDefaultBat_);
    row->addWidget(btnSaveDefBAT_);
    lay->addLayout(row);
    auto* readout = new QGridLayout;
    lwBAT_ = new QLabel("?", page);
    luBAT_ = new QLabel("?", page);
    readout->addWidget(new QLabel(U("Wskaźnik baterii: "), page), 0, 0);
    readout->addWidget(lwBAT_, 0, 1);
    readout->addWidget(new QLabel(U("Napięcie baterii: "), page), 1, 0);
    readout->addWidget(luBAT_, 1, 1);
    lay->addLayout(readout);
    btnCAL_ = new QPushButton("Kalibruj...", page);
    lay->addWidget(btnCAL_);
    lay->addStretch();

    SetupVoltageEdit(editU1_, [this] { editU2_->setFocus(); });
    SetupVoltageEdit(editU2_, [this] { editU1_->setFocus(); });
    // textChanged also covers text set by code, so the calibration button follows every change of
    // either voltage.
    connect(editU1_, &QLineEdit::textChanged, this, [this] { UpdateBatControls(); });
    connect(editU2_, &QLineEdit::textChanged, this, [this] { UpdateBatControls(); });
    connect(chbEditDefaultBat_, &QCheckBox::clicked, this, [this] { ChBEditDefaultBatClick(); });
    connect(btnSaveDefBAT_, &QPushButton::clicked, this, [this] { BtnSaveDefBATClick(); });
    connect(btnCAL_, &QPushButton::clicked, this, [this] { StartCalibrationStep(1); });
    SetDefaultBatEditable(false);
    return page;
}

// Without a frame and read-only the two edits look like plain values; the panel is disabled along
// with them.
void TFormService::SetDefaultBatEditable(bool on)
{
    for (QLineEdit* e : {editU1_, editU2_}) {
        e->setReadOnly(!on);
        e->setFrame(on);
    }
    batUpperPanel_->setEnabled(on);
    btnSaveDefBAT_->setEnabled(on);
}

void TFormService::ChBEditDefaultBatClick()
{
    if (chbEditDefaultBat_->isChecked()) {
        const bool yes = ConfirmYesNo(
            this,
            U("UWAGA\r\nKażdą zmianę domyślnych wartości napięć\r\nkalibracji wskaźnika baterii należy\r\n"
              "skonsultowac z konstruktorem przyrządu.\r\n\r\nCzy chcesz zmienić domyślne wartości napięć?"),
            kBatCaption, MB_ICONEXCLAMATION);
        if (!yes) {
            // The handler hangs on clicked, which setChecked does not emit, so taking the tick
            // back does not ask again. The fields are still read-only at this point.
            chbEditDefaultBat_->setChecked(false);
            return;
        }
    }
    SetDefaultBatEditable(chbEditDefaultBat_->isChecked());
}

void TFormService::BtnSaveDefBATClick()
{
    if (!ConfirmYesNo(this,
                      U("Aktualnie ustawione napięcia kalibracji wskaźnika\r\nbaterii zostaną zapisane jako "
                        "domyślne.\r\nKontynuować?"),
                      kConfigCaption, MB_ICONQUESTION))
        return;
    const QChar sep = VoltageSeparator();
    const auto u1 = VoltageValue(editU1_->text(), sep), u2 = VoltageValue(editU2_->text(), sep);
    // Nothing is stored unless both texts are valid voltages.
    if (!u1 || !u2) return;
    plat::RegKey key(kServiceSettingsKey, true);
    key.WriteInteger("DefaultBAT", DefaultBatFromVoltages(*u1, *u2));
}

// Follows the link state and both voltage texts. Losing readiness also ends the editing of the
// defaults, so it has to be confirmed anew later.
void TFormService::UpdateBatControls()
{
    const bool ready = Ready();
    chbEditDefaultBat_->setEnabled(ready);
    if (!ready && chbEditDefaultBat_->isChecked()) {
        chbEditDefaultBat_->setChecked(false);
        SetDefaultBatEditable(false);
    }
    const QChar sep = VoltageSeparator();
    const auto u1 = VoltageValue(editU1_->text(), sep), u2 = VoltageValue(editU2_->text(), sep);
    // The first voltage must be strictly lower: 10.00 and 10.00 keep the button off. The two
    // emptiness tests come first because the values are dereferenced after them.
    btnCAL_->setEnabled(ready && u1 && u2 && *u1 < *u2);
}

void TFormService::RunBatteryTimer(bool pageChosen)
{
    // A lost link holds the timer until the link is back or the page is chosen again.
    if (!pageChosen && linkState_ > 0) return;
    // A calibration dialog holds the polling off; StartCalibrationStep resumes it once the dialog
    // is gone.
    if (pages_->currentIndex() == PageBAT && !calDialog_ && !destroying_) timer_->start();
}

void TFormService::TimerTimer()
{
    if (Connected()) host_.Requests().SendBareCommand(cmdBattery);
}

// Asks for one reference voltage and then requests a battery reading. The path is step 1, its
// reply, step 2, its reply, then the computation; cancelling either dialog ends it there. The
// target comes from the edit, so a changed value counts even if it was not saved as default.
void TFormService::StartCalibrationStep(int step)
{
    timer_->stop();
    QLineEdit* edit = step == 1 ? editU1_ : editU2_;
    const auto target = VoltageValue(edit->text(), VoltageSeparator());
    // Zero means that battery replies are for display only. It is set before the dialog opens, so
    // a late reply to the polling is not taken as a measurement.
    calStep_ = 0;
    if (target) {
        TFormBATtoCAL dlg(this, *target);
        // Published while exec runs its own event loop, so that SetLinkState can reject the dialog
        // when the link drops.
        calDialog_ = &dlg;
        const int result = dlg.exec();
        calDialog_ = nullptr;
        if (result == QDialog::Accepted) {
            (step == 1 ? calU1_ : calU2_) = dlg.Voltage();
            // The link can have gone while the dialog was open, so the connection is checked
            // again.
            if (!destroying_ && Connected()) {
                // Set before the command is sent, so that the reply finds the step already marked.
                calStep_ = step;
                host_.Requests().SendBareCommand(cmdBattery);
            }
        }
    }
    RunBatteryTimer();
}

void TFormService::CalibrationFailed()
{
    // Cleared before the message, because replies handled while the box is open must no longer
    // count as calibration.
    calStep_ = 0;
    Message(kBatFailed, kBatCaption);
}

// Updates the readout and, when a step is pending, uses the raw value as its measurement. An
// unreadable reply ends step 2 with a message, but leaves step 1 waiting for the next reply.
void TFormService::HandleBatteryReply(const uint8_t* frame, int length)
{
    const auto r = ParseBatteryReply(frame, length);
    if (!r) {
        lwBAT_->setText("?");
        luBAT_->setText("?");
        if (calStep_ == 2) CalibrationFailed();
        return;
    }
    lwBAT_->setText(BatteryLevelText(r->level));
    luBAT_->setText(BatteryVoltageText(r->Volts(), VoltageSeparator()));
    if (calStep_ == 1) {
        calRaw1_ = r->raw;
        calStep_ = 0;
        // The second step opens once this reply has been handled.
        QTimer::singleShot(0, this, [this] { StartCalibrationStep(2); });
    } else if (calStep_ == 2) {
        calRaw2_ = r->raw;
        calStep_ = 0;
        // Both pairs of voltage and raw value are complete only here. Gain and offset are sent
        // only if ComputeBatteryCalibration accepts the pairs.
        float gain = 0, offset = 0;
        if (ComputeBatteryCalibration(calU1_, calU2_, calRaw1_, calRaw2_, gain, offset))
            host_.Requests().SendBatteryCalibration(gain, offset);
        else
            CalibrationFailed();
    }
}

// --- configuration and FLASH pages ---

QWidget* TFormService::BuildConfigPage()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    // Box i stands for bit i of the configuration byte. The last two are labelled as unused but
    // still take part in the byte.
    const char* texts[8] = {"Włącz analizator oktawowy", "Włącz analizator tercjowy", "Włącz grzanie mikrofonu",
                            "Wyłącz transmisję danych rejestrowanych", "Włącz filtr G", "Włącz tryb SLAVE",
                            "nie używane", "nie używane"};
    for (int i = 0; i < 8; ++i) {
        configBoxes_[i] = new QCheckBox(U(texts[i]), page);
        if (i < 6) {
            QFont f = configBoxes_[i]->font();
            f.setBold(true);
            configBoxes_[i]->setFont(f);
        }
        connect(configBoxes_[i], &QCheckBox::clicked, this, [this] { ConfigBoxClick(); });
        lay->addWidget(configBoxes_[i]);
    }
    btnConfig_ = new QPushButton("Programuj", page);
    btnSetDefault_ = new QPushButton(U("Ustaw domyślne"), page);
    btnSaveConfig_ = new QPushButton(U("Zapisz bieżące\njako domyślne"), page);
    auto* row = new QHBoxLayout;
    row->addWidget(btnConfig_);
    row->addWidget(btnSetDefault_);
    row->addWidget(btnSaveConfig_);
    lay->addLayout(row);
    // Only sends the byte; the colours compare with the meter's value, which changes when a
    // configuration reply arrives.
    connect(btnConfig_, &QPushButton::clicked, this, [this] { host_.Requests().WriteConfiguration(TickedComplement()); });
    connect(btnSetDefault_, &QPushButton::clicked, this, [this] {
        // Loads the stored default into the boxes without sending it, so boxes that differ from
        // the meter turn red until it is programmed.
        editedConfig_ = configDefault_;
        ShowConfiguration();
    });
    connect(btnSaveConfig_, &QPushButton::clicked, this, [this] { BtnSaveConfigClick(); });
    return page;
}

// A ticked box means a cleared bit. Boxes 0 and 2 ticked give 0x05 and the result 0xFA; no ticks
// give 0xFF. The cast drops the upper bits that ~ sets after promotion to int.
uint8_t TFormService::TickedComplement() const
{
    uint8_t ticked = 0;
    for (int i = 0; i < 8; ++i)
        if (configBoxes_[i]->isChecked()) ticked |= uint8_t(1u << i);
    return uint8_t(~ticked);
}

// The reverse of TickedComplement: 0xFA ticks boxes 0 and 2. While the link is not ready, edits
// are dropped by falling back to 255, which ticks nothing.
void TFormService::ShowConfiguration()
{
    const bool ready = Ready();
    if (!ready) editedConfig_ = 255;
    for (int i = 0; i < 8; ++i) {
        QCheckBox* b = configBoxes_[i];
        const QSignalBlocker block(b);
        b->setEnabled(ready);
        b->setChecked(ready && editedConfig_ != 255 ? !(editedConfig_ >> i & 1) : false);
    }
    ColourConfigBoxes();
}

void TFormService::ColourConfigBoxes()
{
    for (int i = 0; i < 8; ++i) {
        QCheckBox* b = configBoxes_[i];
        // Since a tick means a cleared bit, a box differs from the meter when tick and bit are
        // equal: bit 0 set and box 0 ticked is shown in red. A negative meterConfig_ means no
        // value has been received, and all boxes are red.
        const bool bitSet = meterConfig_ >= 0 && (meterConfig_ >> i & 1);
        const bool differs = meterConfig_ < 0 || b->isChecked() == bitSet;
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, differs ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        // Both text roles are set, so the colour holds whichever of them the widget style draws
        // with.
        p.setColor(QPalette::ButtonText, p.color(QPalette::WindowText));
        b->setPalette(p);
    }
}

void TFormService::ConfigBoxClick()
{
    editedConfig_ = TickedComplement();
    ColourConfigBoxes();
}

// Disables and clears the boxes when the link is not ready, but does not enable them again;
// ShowConfiguration does that on a configuration reply or when the page is opened.
void TFormService::UpdateConfigButtons()
{
    const bool ready = Ready();
    for (QPushButton* b : {btnConfig_, btnSetDefault_, btnSaveConfig_}) b->setEnabled(ready);
    if (!ready) {
        editedConfig_ = 255;
        for (QCheckBox* b : configBoxes_) {
            const QSignalBlocker block(b);
            b->setEnabled(false);
            b->setChecked(false);
        }
    }
}

void TFormService::BtnSaveConfigClick()
{
    if (!ConfirmYesNo(this, U("Aktualnie ustawiona konfiguracja\r\nzostanie zapisana jako domyślna.\r\nKontynuować?"),
                      kConfigCaption, MB_ICONQUESTION))
        return;
    const uint8_t value = TickedComplement();
    plat::RegKey key(kServiceSettingsKey, true);
    // The default in memory changes only after a successful write, so "Ustaw domyślne" does not
    // offer a value that was not stored.
    if (key.IsOpen() && key.WriteInteger("DefaultConfig", value)) configDefault_ = value;
    else ConfirmOK(this, U("Wpis konfiguracji do rejestru nie powiódł się"), kConfigCaption, MB_ICONEXCLAMATION);
}

QWidget* TFormService::BuildFlashPage()
{
    auto* page = new QWidget;
    auto* lay = new QVBoxLayout(page);
    auto* l = new QLabel(U("Test może być uruchomiony tylko wówczas, gdy miernik wyświetla ekran powitalny.\n"
                           "Wyniki testu są wyświetlane na ekranie przyrządu, a miernik przestaje reagować na "
                           "klawiaturę oraz traci komunikację z komputerem.\n"
                           "Po zakończeniu testu miernik należy zresetować."),
                         page);
    l->setWordWrap(true);
    lay->addWidget(l);
    btnFlash_ = new QPushButton("Testuj...", page);
    lay->addWidget(btnFlash_);
    lay->addStretch();
    connect(btnFlash_, &QPushButton::clicked, this, [this] { host_.Requests().RequestFlashTest(); });
    btnFlash_->setEnabled(false);
    return page;
}

// Needs a working link and screen number 0, as last reported by a display reply. The page text
// allows the test only on the welcome screen.
void TFormService::UpdateFlashButton()
{
    btnFlash_->setEnabled(Connected() && linkState_ == 0 && meterScreen_ == 0);
}

// --- replies and link state ---

void TFormService::SetLinkState(int index, const QString&)
{
    // Stored first, because the button updates and RunBatteryTimer below depend on it.
    linkState_ = index;
    UpdateBatControls();
    UpdateConfigButtons();
    UpdateFlashButton();
    if (index != 0) {
        timer_->stop();
        // Cleared before the dialog is rejected, so the broken-off step leaves nothing pending for
        // a later battery reply.
        calStep_ = 0;
        if (calDialog_) calDialog_->reject();
        lwBAT_->setText("?");
        luBAT_->setText("?");
    } else if (!calDialog_) {
        RunBatteryTimer();
    }
}

// Sorts frames by byte 3 and updates the state they carry; unknown types are ignored. Payload
// starts at byte 5, and the text loop stops before the last byte of the frame.
void TFormService::HandleServiceReply(const uint8_t* frame, int length)
{
    // Six bytes are the least for which the fixed accesses below, up to frame[5] and frame[length
    // - 2], stay inside the frame.
    if (destroying_ || !frame || length < 6) return;
    switch (frame[3]) {
    case 0x7F:
        // Byte 5 names the command that failed. Only battery and configuration failures are
        // reported; the length test makes sure that byte is not the last one.
        if (length > 6 && frame[5] == cmdBattery) {
            calStep_ = 0;
            Message(kBatFailed, kBatCaption);
        } else if (length > 6 && frame[5] == cmdConfigWriteSecond) {
            Message(U("Zmiana konfiguracji nie powiodła się!"), kConfigCaption);
        }
        break;
    case replyBattery:
        HandleBatteryReply(frame, length);
        break;
    case replyIdentify: {
        // Walks through zero-terminated lines. Each round moves pos past the terminator, so the
        // loop ends even with empty lines.
        int pos = 5;
        while (pos < length - 1) {
            const QString line = ReplyText(frame, length, pos);
            int end = pos;
            while (end < length - 1 && frame[end] != 0) ++end;
            // Starts from the known version, which is replaced only when a line parses as a
            // firmware line.
            int number = int(meterVersion_);
            QString fw;
            if (ParseFirmwareLine(line, fw, number)) {
                meterVersionText_ = fw;
                meterVersion_ = uint32_t(number);
            }
            pos = end + 1;
        }
        // On the serial port the version is known only now, so the fields that ReadUsbEeprom may
        // have left disabled are opened here.
        if (portType_ == 1 && meterVersion_ > kNewFirmwareRow) EnableSerialEdits(true);
        CompareEepromRow(6);
        break;
    }
    case replyConfig:
        // The value is the byte before the last one. Taking it over as editedConfig_ also replaces
        // ticks that were not sent yet.
        meterConfig_ = frame[length - 2];
        editedConfig_ = meterConfig_;
        ShowConfiguration();
        break;
    case replyConfigWritten: {
        // A write is followed by a fresh read, so the page shows what the meter took over. Pending
        // is set after Reset so that it holds whatever Reset does to it.
        TPendingRequest& r = host_.Requests().Records[rqConfiguration];
        r.Reset();
        r.Pending = true;
        break;
    }
    case replyDisplay:
        // Byte 6 exists only in frames longer than the minimum; a shorter one keeps the last known
        // screen.
        if (length > 6) meterScreen_ = frame[6];
        UpdateFlashButton();
        break;
    case replySerialNumber:
    case replySerialNumberWritten:
        meterSerial_ = ReplyText(frame, length, 5);
        // Without a chip the meter is the only source for these fields. With USB they keep the
        // chip's number, and row 6 shows whether the meter agrees.
        if (portType_ == 1) {
            QString a, b;
            if (SplitSerial(meterSerial_, a, b)) {
                editSN1_->setText(a);
                editSN2_->setText(b);
            }
        }
        CompareEepromRow(6);
        break;
    default:
        break;
    }
}

} // namespace zelmeter
