/*
 * Drives the meter's calibration from a dialog by a chain of requests and replies. SendCalRequest
 * files a request in the main window's meter data; HandleCalReply takes the answer, stores its
 * stage and levels, and files the next query while the calibration is starting or running. A
 * finished stage opens a result box through ShowChoice, whose choice becomes the next request, and
 * the meter's answer to it closes the dialog or starts another run. The flags choiceShown_,
 * choiceSent_, abortRequested_ and closedByMeter_ keep late replies from being taken for the wrong
 * step.
 */
#include "ZEL40CAL.h"

#include "ConfBox.h"
#include "Cp1250.h"
#include "LabelParam.h"
#include "ZEL40Cmd.h"
#include "ZEL40DialogFun.h"
#include "ZEL40Fun.h"
#include "ZEL40Main.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

namespace zel40 {

namespace {

const TextPair kNotReady{"Trwa oczekiwanie na gotowość przyrządu do pracy.\r\nNie można uruchomić procedury kalibracji.\r\n"
                         "Odczekaj chwilę i spróbuj ponownie.",
                         "Waiting for instrument readiness to operation.\r\nThe calibration procedure cannot be started.\r\n"
                         "Wait a moment and try again."};
const TextPair kCalibrating{"Procedura kalibracji nie została zakończona.", "Calibration procedure was not finished."};
const TextPair kMeasuring{"Trwa pomiar.\r\nNie można uruchomić procedury kalibracji.",
                          "Measure in progress.\r\nCalibration procedure cannot be started."};
const TextPair kService{"Uruchomiony jest tryb serwisowy.\r\nNie można uruchomić procedury kalibracji.",
                        "Service mode is active.\r\nCalibration procedure cannot be started."};

// Indexed by stage - 2, as stages 0 and 1 carry no result: stage 4 takes entry 2, the value out of
// range.
const TextPair kStageText[5] = {
    {"Kalibracja zakończyła się powodzeniem.", "Calibration was successful."},
    {"Błąd kalibracji:\r\nNiestabilny odczyt.", "Calibration error:\r\nUnstable reading."},
    {"Błąd kalibracji:\r\nWartość poza zakresem.", "Calibration error:\r\nValue out of range."},
    {"Kalibracja\r\nprzerwana przez użytkownika.", "Calibration aborted by user."},
    {"Błąd kalibracji:\r\nPrzesterowanie.", "Calibration error:\r\nOverrange."},
};
const TextPair kConfirmResult{"Zatwierdź wynik", "Confirm result"};
const TextPair kDiscardResult{"Odrzuć wynik", "Discard result"};
const TextPair kRepeat{"Ponów kalibrację", "Repeat calibration"};
const TextPair kAbort{"Przerwij kalibrację", "Abort calibration"};
const TextPair kResetFactor{"Wyzeruj współczynnik kalibracji", "Reset calibration factor"};

// Marks a level that is not there, shown as dashes. IsLevel refuses it and 32767 as well, so real
// levels run from -327.67 to 327.66 dB.
constexpr int kNoLevel = -32768;
bool IsLevel(int v) { return v >= -32767 && v <= 32766; }

QString DbText(int level) { return LevelText(2, false, level) + QStringLiteral(" dB"); }

int16_t Le16s(const QByteArray& f, int at) { return int16_t(Le16At(f, at)); }

} // namespace

// ---------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QWidget* owner) : QWidget(owner)
{
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        // The buttons must not take the focus themselves: leaving an edit clamps its text, which
        // would disturb each step.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, b] {
            if (OnChangingEx)
                OnChangingEx(this, b == up_);
        });
    }
}

void TUpDown::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // An odd height gives the spare pixel to the lower button: 21 splits into 10 and 11.
    const int h = height() / 2;
    up_->setGeometry(0, 0, width(), h);
    down_->setGeometry(0, h, width(), height() - h);
}

// ---------------------------------------------------------------- parsing

bool ParseHundredths(const QString& text, int32_t* out)
{
    // Both decimal signs are accepted: "93,97" becomes 93.97 and then 9397. The output is written
    // only on success, so a caller's preset value survives a failed parse.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    const double h = std::round(v * 100.0);
    // Checked while still a double, because converting a value outside the int32_t range is
    // undefined.
    if (h < -2147483648.0 || h > 2147483647.0)
        return false;
    *out = int32_t(h);
    return true;
}

bool ParseLevel(const QString& text, int16_t* out)
{
    // Narrows the result to a level that fits 16 bits: "327.66" passes, "327.67" is refused.
    int32_t v = 0;
    if (!ParseHundredths(text, &v) || !IsLevel(v))
        return false;
    *out = int16_t(v);
    return true;
}

// ---------------------------------------------------------------- creation

TFormCAL::TFormCAL(TMainForm& main) : QDialog(&main), main_(main)
{
    try {
        FormCreate();
    } catch (...) {
        // The TCreationAborted of a refusal lands here like other failures, at a point where the
        // edits, the radio buttons and the progress bar have not been made yet.
        AbandonWindow(this);
    }
}

TFormCAL::~TFormCAL()
{
    // The levels go back to the settings once the calibration was started.
    if (started_) {
        // These are the values UpdateLevels stored last, and it stores them only when both edits
        // could be read. A dialog closed without a start leaves the settings alone.
        if (IsLevel(calLevel_))
            main_.Settings().LevelCAL = calLevel_;
        if (IsLevel(micCorr_))
            main_.Settings().LevelMicCorr = micCorr_;
    }
}

void TFormCAL::FormCreate()
{
    setObjectName(QStringLiteral("FormCAL"));
    panelTop_ = new QFrame(this);
    panelTop_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    labelCalLevel_ = new QLabel(QStringLiteral("Poziom kalibratora akustycznego [dB]:"), panelTop_);
    labelMicCorr_ = new QLabel(QStringLiteral("Poprawka swobodnego pola [dB]:"), panelTop_);
    labelFreqWeight_ = new QLabel(QStringLiteral("Charakterystyka RMS:"), panelTop_);
    btnClose_ = new QPushButton(QStringLiteral("Zamknij"), this);
    btnStop_ = new QPushButton(QStringLiteral("Przerwij"), this);
    btnStart_ = new QPushButton(QStringLiteral("START"), this);
    // Replaces the Polish texts set above, so it must follow the making of these widgets and
    // precede Layout, which measures them.
    SetLanguage();
    const QAction* menu = main_.Action("MenuCAL");
    setWindowTitle(QStringLiteral("ZEL40 ") + StripAmpersands(menu ? menu->text() : QString()));

    // Refusals: not ready, calibrating, measuring, service mode.
    const TMeterData& m = main_.Meter();
    const TextPair* refusal = nullptr;
    // The first matching state gives the message: a meter that is both not ready and measuring is
    // reported as not ready.
    if (m.Status & stNotReady)
        refusal = &kNotReady;
    else if (m.Status & stCalibrating)
        refusal = &kCalibrating;
    else if (m.Status & stMeasuring)
        refusal = &kMeasuring;
    else if (m.Status & stService)
        refusal = &kService;
    if (refusal) {
        ConfirmOK(&main_, refusal->Pick(main_.Language()), QStringLiteral("ZEL40"), MB_ICONEXCLAMATION);
        throw TCreationAborted();
    }

    QFont f10 = font();
    f10.setPointSize(10);
    editCalLevel_ = new QLineEdit(panelTop_);
    editMicCorr_ = new QLineEdit(panelTop_);
    for (QLineEdit* e : {editCalLevel_, editMicCorr_}) {
        e->setFont(f10);
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { EditChange(); });
    }
    // Buttons 0 to 2 belong to the calibrator level and 3 to 5 to the correction, each group going
    // from whole decibels to hundredths. Step relies on this order.
    for (int i = 0; i < 6; ++i) {
        upDowns_[size_t(i)] = new TUpDown(panelTop_);
        upDowns_[size_t(i)]->OnChangingEx = [this](TUpDown* b, bool up) { Step(b, up); };
    }
    for (QFrame*& d : dots_) {
        d = new QFrame(panelTop_);
        d->setAutoFillBackground(true);
        QPalette p = d->palette();
        p.setColor(QPalette::Window, Qt::black);
        d->setPalette(p);
        d->resize(3, 3);
    }
    const char* letters[3] = {"A", "C", "Z"};
    for (int i = 0; i < 3; ++i) {
        rbWeight_[size_t(i)] = new QRadioButton(QString::fromLatin1(letters[i]), panelTop_);
        connect(rbWeight_[size_t(i)], &QRadioButton::toggled, this, [this] { UpdateButtons(); });
    }
    progress_ = new QProgressBar(panelTop_);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStop_, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(btnStart_, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    // Otherwise Enter could press one of these buttons from elsewhere in the dialog.
    for (QPushButton* b : {btnClose_, btnStop_, btnStart_})
        b->setAutoDefault(false);

    // The level labels.
    QFont f16(QStringLiteral("Arial"));
    f16.setPointSize(16);
    f16.setBold(true);
    const char* names[3] = {"L|REF", "L|AF", "$D$L"};
    for (int i = 0; i < 3; ++i) {
        names_[size_t(i)] = new TLabelParam(panelTop_);
        names_[size_t(i)]->setFont(f16);
        names_[size_t(i)]->SetText(QString::fromLatin1(names[i]));
        values_[size_t(i)] = new TLabelParam(panelTop_);
        values_[size_t(i)]->setFont(f16);
        values_[size_t(i)]->SetAlignment(TLabelParam::taRightJustify);
    }
    Layout();

    // This already fires EditChange while the second edit is empty, which UpdateLevels reads as 0.
    editCalLevel_->setText(LevelText(2, false, main_.Settings().LevelCAL));
    editMicCorr_->setText(LevelText(2, false, main_.Settings().LevelMicCorr));
    rbWeight_[0]->setChecked(true);
    UpdateLevels();
    CenterOver(this, &main_);
    // The first state query, once the dialog runs.
    QMetaObject::invokeMethod(this, [this] { SendCalRequest(0); }, Qt::QueuedConnection);
}

void TFormCAL::SetLanguage()
{
    if (main_.Language() != 1)
        return;
    btnClose_->setText(QStringLiteral("Close"));
    btnStop_->setText(QStringLiteral("Abort"));
    btnStart_->setText(QStringLiteral("START"));
    labelCalLevel_->setText(QStringLiteral("Acoustic calibrator level [dB]:"));
    labelMicCorr_->setText(QStringLiteral("Free field correction [dB]:"));
    labelFreqWeight_->setText(QStringLiteral("RMS f-weighting:"));
}

void TFormCAL::Layout()
{
    for (QRadioButton* r : rbWeight_)
        r->resize(TextWidthOfFont(r->font(), QStringLiteral(" ") + r->text()) + CheckBoxWidth(),
                  std::max(r->sizeHint().height(), FontHeight(r->font()) + 4));
    // The value labels: as wide as the widest text they show, first dashes.
    const QString sample = plat::FromCp1250(QByteArray("\x24\xAF\x24\x20", 4)) + DbText(10000);
    for (TLabelParam* v : values_) {
        // The width is fixed at the widest sample so that changing levels stay right-aligned and
        // do not upset the layout.
        v->SetAutoWidth(false);
        v->resize(v->MeasureText(sample), v->height());
        v->SetText(DbText(kNoLevel));
    }
    for (TLabelParam* n : names_)
        n->SetAutoWidth(true);

    const int editH = FontHeight(editCalLevel_->font()) + 4 + 4;   // the text and the frame
    const int editW = TextWidthOfFont(editCalLevel_->font(), LevelText(2, false, -10000)) + 4 + 8;
    const int udH = editH, udW = int(std::lround(editH * 2.0 / 3.0));
    SizeButtons({btnClose_, btnStop_, btnStart_});
    for (QLabel* l : {labelCalLevel_, labelMicCorr_, labelFreqWeight_})
        l->adjustSize();
    int labelsRight = 0;
    for (QLabel* l : {labelCalLevel_, labelMicCorr_, labelFreqWeight_})
        labelsRight = std::max(labelsRight, 8 + l->width());
    int namesW = 0;
    for (TLabelParam* n : names_)
        namesW = std::max(namesW, n->width());
    const int editLeft = std::max(labelsRight, 8 + namesW) + 8;

    // The two edit rows with their up-down buttons.
    const int rowTop[2] = {8, 8 + editH + 8};
    QLineEdit* edits[2] = {editCalLevel_, editMicCorr_};
    QLabel* labels[2] = {labelCalLevel_, labelMicCorr_};
    int udRight = 0;
    for (int r = 0; r < 2; ++r) {
        edits[r]->setGeometry(editLeft, rowTop[r], editW, editH);
        labels[r]->move(8, rowTop[r] + (editH - labels[r]->height()) / 2);
        int x = editLeft + editW + 4;
        UpDown(r, 0)->setGeometry(x, rowTop[r], udW, udH);
        x += udW;
        // The dot stands between the whole-decibel button and the tenths button, like the decimal
        // point of the value they change.
        dots_[size_t(r)]->move(x + 1, rowTop[r] + udH - 5);
        x += 1 + 3 + 1;
        UpDown(r, 1)->setGeometry(x, rowTop[r], udW, udH);
        x += udW + 2;
        UpDown(r, 2)->setGeometry(x, rowTop[r], udW, udH);
        udRight = x + udW;
    }
    // The weighting row, as far below the correction row as that is below the first.
    const int wTop = rowTop[1] + (rowTop[1] - rowTop[0]);
    const int rbH = rbWeight_[0]->height();
    labelFreqWeight_->move(8, wTop + (editH - labelFreqWeight_->height()) / 2);
    rbWeight_[0]->move(editLeft, wTop + (editH - rbH) / 2);
    rbWeight_[2]->move(udRight - rbWeight_[2]->width(), rbWeight_[0]->y());
    const int cLeft = rbWeight_[0]->x() + rbWeight_[0]->width();
    rbWeight_[1]->move(cLeft + (rbWeight_[2]->x() - cLeft - rbWeight_[1]->width()) / 2, rbWeight_[0]->y());

    // The level rows, centred as a block between 8 and the up-down buttons' right edge.
    const int valueW = values_[0]->width();
    const int blockW = namesW + 8 + valueW;
    // With udRight 300 and a block 200 wide, the block starts at 8 + (292 - 200) / 2 = 54; a block
    // too wide for the space starts at 8.
    const int blockLeft = 8 + std::max(0, (udRight - 8 - blockW) / 2);
    int y = labelFreqWeight_->y() + labelFreqWeight_->height() + 24;
    for (int i = 0; i < 3; ++i) {
        const int h = std::max(names_[size_t(i)]->height(), values_[size_t(i)]->height());
        names_[size_t(i)]->move(blockLeft, y);
        values_[size_t(i)]->move(blockLeft + namesW + 8, y);
        y += h + 8;
    }
    const int valuesRight = blockLeft + namesW + 8 + valueW;
    // The loop has already added 8 below the last row, so this makes the gap 16.
    y += 16 - 8;
    const int bw = btnClose_->width(), bh = btnClose_->height();
    // The 32 leaves room between the three buttons: at a button width of 80, working is 272 and
    // the client 280, so Close ends at 88, Stop runs from 100 to 180 and Start begins at 192.
    const int working = std::max({3 * bw + 32, udRight, valuesRight});
    const int clientW = working + 8;
    progress_->setGeometry(8, y, working - 8, FontHeight(font()));
    panelTop_->setGeometry(0, 0, clientW, progress_->y() + progress_->height() + 8);
    const int by = panelTop_->height() + 16;
    btnClose_->move(8, by);
    btnStart_->move(working - bw, by);
    btnStop_->move((clientW - bw) / 2, by);
    FixClientSize(this, clientW, by + bh + 8);
}

// ---------------------------------------------------------------- levels and buttons

void TFormCAL::ShowLevels(int ref, int af, int delta)
{
    values_[0]->SetText(DbText(ref));
    values_[1]->SetText(DbText(af));
    values_[2]->SetText(DbText(delta));
}

void TFormCAL::UpdateLevels()
{
    // A reply with a stage other than 0 brings the meter's own levels. Before that the reference
    // is worked out from the edits, and the other two rows show dashes.
    if (inputValid_ && replySeen_ && stage_ != 0) {
        ShowLevels(levels_[0], levels_[1], levels_[2]);
    } else {
        int16_t cal = 0, corr = 0;
        const QString calText = editCalLevel_->text().trimmed(), corrText = editMicCorr_->text().trimmed();
        // An empty edit counts as 0, so only text that cannot be read makes the input invalid.
        // Both are parsed before either is stored.
        if ((!calText.isEmpty() && !ParseLevel(calText, &cal)) || (!corrText.isEmpty() && !ParseLevel(corrText, &corr))) {
            inputValid_ = false;
            expectedRef_ = kNoLevel;
        } else {
            calLevel_ = cal;
            micCorr_ = corr;
            // Added as int, since two valid levels can exceed 16 bits: 9400 and -10 give a
            // reference of 93.90 dB, while 32766 twice gives 65532 and makes the input invalid.
            const int sum = cal + corr;
            inputValid_ = IsLevel(sum);
            expectedRef_ = inputValid_ ? sum : kNoLevel;
        }
        ShowLevels(expectedRef_, kNoLevel, kNoLevel);
    }
    UpdateButtons();
}

void TFormCAL::UpdateButtons()
{
    // Does nothing until FormCreate has made the widgets it depends on.
    if (!btnStart_ || !editCalLevel_)
        return;
    const TMeterData& m = main_.Meter();
    // Start waits for an accepted reply with stage 0, so it stays disabled until the first state
    // query has been answered. Stop needs a calibration that is running.
    btnStart_->setEnabled(m.StatusKnown && !(m.Status & stCalibrating) && inputValid_ && replySeen_ && stage_ == 0);
    btnStop_->setEnabled(m.StatusKnown && stage_ == 1);
}

void TFormCAL::EditChange() { UpdateLevels(); }

// ---------------------------------------------------------------- editing

void TFormCAL::EditExit(QLineEdit* edit)
{
    int16_t v = 0;
    // Unreadable text becomes 0 and is then clamped, so the calibrator level turns into 93.00 and
    // the correction into 0.00. Likewise a level of 96 ends as 95.00. Writing the text back runs
    // UpdateLevels through EditChange.
    if (!ParseLevel(edit->text(), &v))
        v = 0;
    int clamped = v;
    if (edit == editCalLevel_)
        clamped = std::clamp(clamped, 9300, 9500);
    else
        clamped = std::clamp(clamped, -50, 50);
    edit->setText(HundredthsText(2, clamped));
}

bool TFormCAL::eventFilter(QObject* o, QEvent* e)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (edit && (edit == editCalLevel_ || edit == editMicCorr_)) {
        // The event is not consumed, as the edit itself still has to handle losing the focus.
        if (e->type() == QEvent::FocusOut) {
            EditExit(edit);
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus runs EditExit again through FocusOut, by then on a value
                // already in range. Returning true keeps Enter from reaching the edit and the
                // dialog.
                EditExit(edit);
                QLineEdit* other = edit == editCalLevel_ ? editMicCorr_ : editCalLevel_;
                other->setFocus();
                other->selectAll();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFormCAL::Step(TUpDown* button, bool up)
{
    const int index = int(std::find(upDowns_.begin(), upDowns_.end(), button) - upDowns_.begin());
    if (index >= 6)
        return;
    QLineEdit* edit = index < 3 ? editCalLevel_ : editMicCorr_;
    // Moving the focus here clamps the other edit if that was being typed in. The stepped edit
    // itself is clamped only when it is left, so 95.00 can step up to 96.00 and falls back to
    // 95.00 later.
    edit->setFocus();
    // Hundredths of a decibel, by the button's place in its group: index 4 is the correction's
    // second button and steps by 10, which is 0.10 dB.
    static const int steps[3] = {100, 10, 1};
    const int step = steps[index % 3];
    int32_t old = 0;
    const QString text = edit->text().trimmed();
    if (!text.isEmpty() && !ParseHundredths(text, &old))
        return;
    if (up ? old >= 32767 : old < -32767)
        return;
    edit->setText(HundredthsText(2, int64_t(old) + (up ? step : -step)));
}

// ---------------------------------------------------------------- start and stop

void TFormCAL::BtnStartClick()
{
    // An edit still being left is clamped first.
    for (QLineEdit* e : {editCalLevel_, editMicCorr_})
        if (e->hasFocus())
            EditExit(e);
    // From here on the destructor writes the levels back to the settings.
    started_ = true;
    // Locks the edits, the up-down buttons and the weighting during the run. The three push
    // buttons belong to the dialog and not to this panel, so Stop can still be used.
    panelTop_->setEnabled(false);
    progress_->setValue(0);
    ShowLevels(inputValid_ ? expectedRef_ : kNoLevel, kNoLevel, kNoLevel);
    SendCalRequest(1);
}

// Only leaves a note. HandleCalReply sends the abort when the next reply arrives, in place of its
// usual next query.
void TFormCAL::BtnStopClick() { abortRequested_ = true; }

void TFormCAL::SendCalRequest(int type)
{
    if (type < 0 || type > 3)
        return;
    int weighting = -1;
    for (int i = 0; i < 3; ++i)
        if (rbWeight_[size_t(i)]->isChecked())
            weighting = i;
    int16_t cal = 0, corr = 0;
    // A start needs a weighting and two readable levels. When one is missing the function returns
    // without touching Pending, which ShowChoice uses to tell whether a request was filed.
    if (type == 1 && (weighting < 0 || !ParseLevel(editCalLevel_->text(), &cal) || !ParseLevel(editMicCorr_->text(), &corr)))
        return;
    // The request is filled in between the hold and the release, with Pending set last, so that it
    // is complete before it can be sent. Types other than 1 leave the levels and the weighting as
    // they were.
    main_.HoldSending();
    TMeterData& m = main_.Meter();
    m.CalRequest.Type = uint8_t(type);
    if (type == 1) {
        m.CalRequest.CalLevel = cal;
        m.CalRequest.MicCorr = corr;
        m.CalRequest.Weighting = uint8_t(weighting);
    }
    m.CalRequest.Pending = true;
    main_.ReleaseSending();
}

// ---------------------------------------------------------------- replies

void TFormCAL::HandleCalReply(const QByteArray& frame)
{
    // Byte 7 echoes the request type, byte 8 is the stage, and three signed 16-bit levels follow
    // from byte 9 to byte 14, so shorter frames cannot be read.
    if (frame.size() < 16)
        return;
    const uint8_t stage = uint8_t(frame[8]);
    // From the moment a result box is queued until it has closed, other replies are dropped, so
    // that a repeated result does not open a second box.
    if (choiceShown_) {
        // A running calibration closes a result box the meter no longer waits on.
        if (stage != 1 || !choiceBox_)
            return;
        // Set before the close, so that ShowChoice finds it when its box returns and sends no
        // request. Clearing choiceBox_ keeps a further reply from closing the same box twice.
        closedByMeter_ = true;
        TConfirmForm* box = choiceBox_;
        choiceBox_ = nullptr;
        box->close();
    }
    if (uint8_t(frame[3]) != 0x84)
        return;
    // The reply in hand is dropped and the abort goes out instead. The answer that echoes 2 then
    // closes the dialog below.
    if (abortRequested_) {
        abortRequested_ = false;
        SendCalRequest(2);
        return;
    }
    // A state answer that was on its way when the user chose still shows the result
    // just answered, and the main window dropped the choice with it: the choice goes
    // out again, and only its own answer counts.
    if (choiceSent_ >= 0) {
        // After a confirmation, for example, an answer echoing 0 makes type 3 go out again, and
        // the one echoing 3 is let through and ends the dialog with accept.
        if (uint8_t(frame[7]) != choiceSent_) {
            SendCalRequest(choiceSent_);
            return;
        }
        choiceSent_ = -1;
    }
    echo_ = uint8_t(frame[7]);
    stage_ = stage;
    levels_ = {Le16s(frame, 9), Le16s(frame, 11), Le16s(frame, 13)};
    replySeen_ = true;
    if (echo_ == 2) {
        reject();
        return;
    }
    if (echo_ == 3) {
        accept();
        return;
    }
    UpdateLevels();
    // The bar counts replies and not real progress: after 100 it starts again at 1.
    if (stage_ == 1)
        progress_->setValue(progress_->value() >= progress_->maximum() ? 1 : progress_->value() + 1);
    else
        progress_->setValue(0);
    // Stage 0 with echo 1 means the start was answered but the run has not begun, so the polling
    // goes on. Stage 0 after a plain query ends the polling until Start is pressed.
    if ((stage_ == 0 && echo_ == 1) || stage_ == 1) {
        SendCalRequest(0);
        return;
    }
    // Lets only stages 2 to 6 through, which are the ones kStageText has entries for.
    if (stage_ == 0 || stage_ > 6)
        return;
    // The result box runs outside the receive handler, so that the link goes on (and
    // the meter can close it) while it is shown.
    choiceShown_ = true;
    QMetaObject::invokeMethod(this, [this, s = stage_] { ShowChoice(s); }, Qt::QueuedConnection);
}

void TFormCAL::ShowChoice(int stage)
{
    const int lang = main_.Language();
    const bool success = stage == 2;
    const QStringList choices = success ? QStringList{kConfirmResult.Pick(lang), kDiscardResult.Pick(lang)}
                                        : QStringList{kRepeat.Pick(lang), kAbort.Pick(lang), kResetFactor.Pick(lang)};
    // Request type for each choice. After a success, confirm sends 3 and discard sends 2; after an
    // error, repeat sends 1, abort 2 and reset 3. The -1 is filler that the clamp below keeps out
    // of reach.
    const int types[2][3] = {{3, 2, -1}, {1, 2, 3}};
    int32_t index = 0;
    // The mode is shared with other boxes, so the old value is put back afterwards.
    const bool okMode = ConfirmOKMode;
    ConfirmOKMode = true;
    // The box leaves the levels it asks about in sight.
    const TConfirmKeepClear keep(ScreenAreaOf({names_.front(), values_.back()}));
    // Waits here until the box is closed. Handing over choiceBox_ lets HandleCalReply and
    // CancelByMeter close it in the meantime.
    const bool yes = ConfirmYesNoRefChoice(this, choiceBox_, kStageText[stage - 2].Pick(lang),
                                           success ? MB_ICONINFORMATION : MB_ICONEXCLAMATION, index, choices,
                                           QStringLiteral("ZEL40"));
    ConfirmOKMode = okMode;
    choiceBox_ = nullptr;
    choiceShown_ = false;
    // Leaving the box without an answer counts as the second choice, which is type 2 in both rows:
    // discard or abort.
    if (!yes)
        index = 1;
    if (closedByMeter_) {
        closedByMeter_ = false;
        return;
    }
    const int type = types[success ? 0 : 1][std::clamp(index, 0, success ? 1 : 2)];
    // Cleared first, so that Pending afterwards shows whether SendCalRequest filed the choice.
    // Only then does HandleCalReply wait for its echo.
    main_.Meter().CalRequest.Pending = false;
    SendCalRequest(type);
    if (main_.Meter().CalRequest.Pending)
        choiceSent_ = type;
}

void TFormCAL::CancelByMeter()
{
    // The flag has to be set before the box closes, or ShowChoice would take the closing for a
    // user's answer and send an abort.
    closedByMeter_ = true;
    if (TConfirmForm* box = choiceBox_) {
        choiceBox_ = nullptr;
        box->close();
    }
    reject();
}

} // namespace zel40
