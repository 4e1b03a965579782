/*
 * Runs a calibration dialogue with the meter as a chain of requests and replies. Opening the
 * dialog asks for the state, and START sends the expected level; while the meter reports that it
 * is starting or working, each reply triggers the next state request. A finished stage opens a box
 * whose answer goes back to the meter, and the echo of that answer closes the dialog or begins
 * another run. Replies are queued and handled one at a time from the event loop. The edits and the
 * last reply share the level rows, and the destructor stores the entered values when the meter has
 * confirmed.
 */
#include "RTM6xCAL.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ConfBox.h"
#include "Cp1250.h"
#include "LabelParam.h"
#include "RTM6xConfBox.h"
#include "RTM6xDef.h"
#include "RTM6xFun.h"
#include "RTM6xMain.h"
#include "RTM6xMemory.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

namespace rtm6x {

namespace {

using ziruvav::TextPair;
const TextPair kClose{"Zamknij", "Close"};
const TextPair kLabelCalLevel{"Poziom kalibratora akustycznego [dB]:", "Acoustic calibrator level [dB]:"};
const TextPair kLabelMicCorr{"Poprawka swobodnego pola [dB]:", "Free field correction [dB]:"};
const TextPair kCalibrating{"Procedura kalibracji nie została zakończona.", "Calibration procedure was not finished."};
const TextPair kMeasuring{"Trwa pomiar.\r\nNie można uruchomić procedury kalibracji.",
                          "Measure in progress.\r\nCalibration procedure cannot be started."};
const TextPair kService{"Uruchomiony jest tryb serwisowy.\r\nNie można uruchomić procedury kalibracji.",
                        "Service mode is active.\r\nCalibration procedure cannot be started."};
const TextPair kSuccess{"Kalibracja zakończyła się powodzeniem.", "Calibration was successful."};
const TextPair kUnstable{"Błąd kalibracji:\r\nNiestabilny odczyt.", "Calibration error:\r\nUnstable reading."};
const TextPair kRange{"Błąd kalibracji:\r\nWartość poza zakresem.", "Calibration error:\r\nValue out of range."};
const TextPair kUnknown{"Błąd kalibracji:\r\nNieznany błąd.", "Calibration error:\r\nUnknown error."};
const TextPair kConfirm{"Zatwierdź wynik", "Confirm result"};
const TextPair kDiscard{"Odrzuć wynik", "Discard result"};
const TextPair kRepeat{"Ponów kalibrację", "Repeat calibration"};
const TextPair kAbort{"Przerwij kalibrację", "Abort calibration"};
const TextPair kReset{"Wyzeruj współczynnik kalibracji", "Reset calibration factor"};
// In hundredths of a decibel, so the three buttons of a row change it by 1 dB, 0.1 dB and 0.01 dB.
constexpr int kSteps[3] = {100, 10, 1};

QString Db(int v) { return LevelText(2, v) + QStringLiteral(" dB"); }

} // namespace

TFormCAL::TFormCAL(TMainForm& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("FormCAL"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const int l = main_.Language();
    QAction* item = main_.Action("MenuCAL");
    setWindowTitle(QStringLiteral("RTM6x ") + zel40::StripAmpersands(item ? item->text() : QString()));

    const TRtmMeter& m = main_.Meter();
    // The first matching state decides the text. The dialog is still built in full after a
    // refusal; exec then shows the text in its place, and no calibration request is sent.
    if (m.Status & stCalibrating)
        refusal_ = kCalibrating.Pick(l);
    else if (m.Status & stMeasuring)
        refusal_ = kMeasuring.Pick(l);
    else if (m.Status & stService)
        refusal_ = kService.Pick(l);

    panelTop_ = new QFrame(this);
    panelTop_->setObjectName(QStringLiteral("PanelTop"));
    labelCalLevel_ = new QLabel(kLabelCalLevel.Pick(l), panelTop_);
    labelMicCorr_ = new QLabel(kLabelMicCorr.Pick(l), panelTop_);
    const char* editNames[2] = {"EditCalLevel", "EditMicCorr"};
    QFont ef = font();
    ef.setPointSize(10);
    const QFontMetrics efm(ef);
    const int editH = efm.height() + 4 + 4;
    const int editW = efm.horizontalAdvance(LevelText(2, -10000)) + 4 + 12;
    for (int r = 0; r < 2; ++r) {
        auto* e = new QLineEdit(panelTop_);
        e->setObjectName(QLatin1String(editNames[r]));
        e->setFont(ef);
        e->installEventFilter(this);
        // textEdited reports typing but not setText, so code that sets the text itself has to call
        // UpdateLevels afterwards.
        connect(e, &QLineEdit::textEdited, this, [this] { UpdateLevels(); });
        connect(e, &QLineEdit::editingFinished, this, [this, r] { EditExit(r); });
        edits_[size_t(r)] = e;
        for (int b = 0; b < 3; ++b)
            for (int dir : {1, -1}) {
                auto* t = new QToolButton(panelTop_);
                t->setObjectName(QStringLiteral("Btn%1%2%3").arg(r ? "MicCorr" : "CalLevel").arg(b + 1).arg(dir > 0 ? "Up" : "Down"));
                t->setArrowType(dir > 0 ? Qt::UpArrow : Qt::DownArrow);
                t->setAutoRepeat(true);
                connect(t, &QToolButton::clicked, this, [this, r, b, dir] { Step(r, b, dir); });
                // Up buttons take the even places and down buttons the odd ones: button 1 down is
                // at 1 * 2 + 1 = 3. The layout below relies on this order.
                steps_[size_t(r)][size_t(b * 2 + (dir > 0 ? 0 : 1))] = t;
            }
    }
    const QString names[3] = {QStringLiteral("L|REF"), QStringLiteral("L|AF"), QStringLiteral("$D$L")};
    QFont lf(QStringLiteral("Arial"));
    lf.setPointSize(16);
    lf.setBold(true);
    for (int i = 0; i < 3; ++i) {
        names_[size_t(i)] = new zel40::TLabelParam(panelTop_);
        names_[size_t(i)]->setFont(lf);
        names_[size_t(i)]->SetText(names[i]);
        values_[size_t(i)] = new zel40::TLabelParam(panelTop_);
        values_[size_t(i)]->setFont(lf);
        values_[size_t(i)]->SetAlignment(zel40::TLabelParam::taRightJustify);
        values_[size_t(i)]->SetText(Db(-32768));
    }
    bar_ = new QProgressBar(panelTop_);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    btnClose_ = new QPushButton(kClose.Pick(l), this);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    // Without autoDefault, QDialog does not make this button the one that Enter presses.
    btnClose_->setAutoDefault(false);
    btnStart_ = new QPushButton(QStringLiteral("START"), this);
    btnStart_->setObjectName(QStringLiteral("BtnStart"));
    btnStart_->setAutoDefault(false);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStart_, &QPushButton::clicked, this, &TFormCAL::BtnStartClick);

    // Layout: the two edit rows with their up-down buttons, the level rows, the bar, and
    // the buttons under the panel (START right, Close left).
    int labelW = std::max(labelCalLevel_->sizeHint().width(), labelMicCorr_->sizeHint().width());
    for (auto* n : names_)
        labelW = std::max(labelW, n->MeasureText(n->Text()));
    const int ex = 8 + labelW + 8;
    // Two thirds of the edit's height, rounded to the nearest pixel and at least 12: a height of
    // 25 gives 51 / 3 = 17.
    const int udW = std::max(12, (editH * 2 + 1) / 3);
    int y = 8;
    int right = 0;
    for (int r = 0; r < 2; ++r) {
        QLabel* lab = r ? labelMicCorr_ : labelCalLevel_;
        edits_[size_t(r)]->setGeometry(ex, y, editW, editH);
        lab->setGeometry(8, y + (editH - lab->sizeHint().height()) / 2, labelW, lab->sizeHint().height());
        int x = ex + editW + 4;
        for (int b = 0; b < 3; ++b) {
            steps_[size_t(r)][size_t(b * 2)]->setGeometry(x, y, udW, editH / 2);
            // The lower button takes the odd pixel, so the pair is exactly as high as the edit.
            steps_[size_t(r)][size_t(b * 2 + 1)]->setGeometry(x, y + editH / 2, udW, editH - editH / 2);
            if (b == 0) {
                // The decimal point between the whole decibels and the tenths.
                auto* dot = new QFrame(panelTop_);
                dot->setObjectName(r ? QStringLiteral("ShapeDPMicCorr") : QStringLiteral("ShapeDPCalLevel"));
                dot->setAutoFillBackground(true);
                QPalette pal = dot->palette();
                pal.setColor(QPalette::Window, Qt::black);
                dot->setPalette(pal);
                dot->setGeometry(x + udW + 1, y + editH - 5, 3, 3);
            }
            // After the first button the gap is 5 pixels, one on each side of the 3-pixel dot;
            // after the others it is 2.
            x += udW + (b == 0 ? 1 + 3 + 1 : 2);
        }
        right = x;
        y += editH + 8;
    }
    y += 16;
    int nameW = 0, valueW = 0;
    const QString sample = QStringLiteral("$") + plat::FromCp1250(QByteArray("\xAF")) + QStringLiteral("$ ") + Db(10000);
    for (int i = 0; i < 3; ++i) {
        nameW = std::max(nameW, names_[size_t(i)]->MeasureText(names_[size_t(i)]->Text()));
        // Measured from a sample and not from the present text, because the labels are filled
        // again with other values later and keep this width.
        valueW = std::max(valueW, values_[size_t(i)]->MeasureText(sample));
    }
    const int block = nameW + 8 + valueW;
    // Centres the name and value block under the edit rows; max keeps it at the left margin when
    // it is wider than they are.
    const int bx = 8 + std::max(0, (right - 8 - block) / 2);
    const int rowH = QFontMetrics(lf).height() + 4;
    for (int i = 0; i < 3; ++i) {
        names_[size_t(i)]->setGeometry(bx, y, nameW + 4, rowH);
        values_[size_t(i)]->setGeometry(bx + nameW + 8, y, valueW, rowH);
        y += rowH + 8;
    }
    y += 8;
    const int work = std::max({right, bx + block, 2 * 100 + 32});
    bar_->setGeometry(8, y, work - 8, fontMetrics().height());
    y += fontMetrics().height() + 8;
    panelTop_->setGeometry(0, 0, work + 8, y);
    int bw = 81, bh = 0;
    for (QPushButton* b : {btnClose_, btnStart_}) {
        bw = std::max(bw, b->fontMetrics().horizontalAdvance(b->text()) + 2 * 4 + 12);
        bh = std::max(bh, b->fontMetrics().height() + 11);
    }
    y += 16 - 8;
    btnClose_->setGeometry(8, y, bw, bh);
    btnStart_->setGeometry(work - bw, y, bw, bh);
    setFixedSize(work + 8, y + bh + 8);
    zel40::CenterOver(this, &main_);

    // The calibrator's level, and the correction of the model identified.
    edits_[0]->setText(LevelText(2, main_.Settings().LevelCAL));
    // The destructor must use the same mapping from model to setting. For a meter that is neither
    // model the correction starts at 0 and is not stored.
    const int16_t corr = m.Rtm61 ? main_.Settings().LevelMicCorr0 : m.Rtm62 ? main_.Settings().LevelMicCorr1 : 0;
    edits_[1]->setText(LevelText(2, corr));
    UpdateLevels();
    // START stays disabled until a first reply has come, so the state is asked for at once. The
    // timer puts this off until the event loop runs, and having this as its context it is dropped
    // if the dialog is gone by then.
    if (refusal_.isEmpty())
        QTimer::singleShot(0, this, [this] { SendCalRequest(0, true); });
}

TFormCAL::~TFormCAL()
{
    TRtm6xSettings& s = main_.Settings();
    // Process accepts the dialog when the meter echoes the confirmation; closing, discarding,
    // aborting and resetting all end as rejected and leave the settings alone.
    if (result() == QDialog::Accepted) {
        int16_t v = 0;
        // Text that does not parse leaves the stored value as it was.
        if (ParseLevel(edits_[0]->text(), &v))
            s.LevelCAL = v;
        if (ParseLevel(edits_[1]->text(), &v)) {
            if (main_.Meter().Rtm61)
                s.LevelMicCorr0 = v;
            else if (main_.Meter().Rtm62)
                s.LevelMicCorr1 = v;
        }
    }
    if (refusal_.isEmpty()) {
        main_.Requests().MarkPending(slPoll);
        main_.KickScheduler();
    }
}

int TFormCAL::exec()
{
    // ConfirmOK is given the main window as its parent, since this dialog is never shown in this
    // case.
    if (!refusal_.isEmpty()) {
        ConfirmOK(&main_, refusal_, QStringLiteral("RTM6x"), MB_ICONEXCLAMATION);
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

bool TFormCAL::ParseHundredths(const QString& text, int32_t* out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    // Rounding is needed because decimals are inexact in binary: 0.29 * 100 comes out just below
    // 29, and a plain cast would make it 28.
    const double h = std::round(v * 100.0);
    // Checked while still a double, as converting a value that does not fit the integer is
    // undefined. This also catches a product that overflowed to infinity.
    if (h < double(std::numeric_limits<int32_t>::min()) || h > double(std::numeric_limits<int32_t>::max()))
        return false;
    *out = int32_t(h);
    return true;
}

bool TFormCAL::ParseLevel(const QString& text, int16_t* out)
{
    int32_t v = 0;
    // The level check runs on the 32-bit value, before the narrowing below could wrap it into a
    // different level.
    if (!ParseHundredths(text, &v) || !IsLevelValid(v))
        return false;
    *out = int16_t(v);
    return true;
}

QString TFormCAL::LevelValue(int row) const { return values_[size_t(row)]->Text(); }

void TFormCAL::UpdateLevels()
{
    // Once the meter has left stage 0 the rows show its own levels; until then they show the sum
    // of the two entries and no value for the other two.
    if (inputValid_ && replySeen_ && stage_ != 0) {
        values_[0]->SetText(Db(ref_));
        values_[1]->SetText(Db(af_));
        values_[2]->SetText(Db(dl_));
    } else {
        const QString a = edits_[0]->text().trimmed(), b = edits_[1]->text().trimmed();
        int16_t x = 0, y = 0;
        // An empty edit counts as 0, so clearing one while typing does not make the input invalid
        // by itself.
        if ((!a.isEmpty() && !ParseLevel(a, &x)) || (!b.isEmpty() && !ParseLevel(b, &y))) {
            inputValid_ = false;
            expected_ = -32768;
        } else {
            calLevel_ = x;
            micCorr_ = y;
            // Added as int so that it cannot wrap, then checked again, because two valid levels
            // may have a sum that is not. For 94.00 and -0.15 it is 9400 - 15 = 9385.
            const int sum = int(x) + int(y);
            inputValid_ = IsLevelValid(sum);
            expected_ = inputValid_ ? int16_t(sum) : int16_t(-32768);
        }
        values_[0]->SetText(Db(expected_));
        values_[1]->SetText(Db(-32768));
        values_[2]->SetText(Db(-32768));
    }
    UpdateButtons();
}

void TFormCAL::UpdateButtons()
{
    const TRtmMeter& m = main_.Meter();
    // Besides a connected meter and valid input, this needs a reply that reported stage 0, so a
    // result still waiting in the meter has to be answered first.
    btnStart_->setEnabled(m.Connected && !(m.Status & stCalibrating) && inputValid_ && replySeen_ && stage_ == 0);
}

void TFormCAL::EditExit(int row)
{
    QLineEdit* e = edits_[size_t(row)];
    const QString t = e->text().trimmed();
    int16_t v = 0;
    // Empty text becomes zero and a valid level is rewritten in the standard form. Other text
    // stays for the user to correct, and UpdateLevels then keeps START disabled.
    if (t.isEmpty())
        e->setText(HundredthsText(2, 0));
    else if (ParseLevel(t, &v))
        e->setText(HundredthsText(2, v));
    UpdateLevels();
}

bool TFormCAL::eventFilter(QObject* o, QEvent* e)
{
    // Enter leaves the edit and goes to the other one with its text selected.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        for (int r = 0; r < 2; ++r)
            if (o == edits_[size_t(r)] && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                EditExit(r);
                QLineEdit* other = edits_[size_t(1 - r)];
                other->setFocus();
                other->selectAll();
                // Returning true swallows the key, so neither the edit nor the dialog handles
                // Enter a second time.
                return true;
            }
    }
    return QDialog::eventFilter(o, e);
}

void TFormCAL::Step(int row, int button, int direction)
{
    QLineEdit* e = edits_[size_t(row)];
    e->setFocus();
    int32_t v = 0;
    const QString t = e->text().trimmed();
    // Parsed without the level check, so that a number outside the valid levels can still be
    // stepped back; text that is no number is left untouched.
    if (!t.isEmpty() && !ParseHundredths(t, &v))
        return;
    // Tested before the step, not after: 32700 plus 100 still goes to 32800, and the next step up
    // does nothing.
    if ((direction > 0 && v >= 32767) || (direction < 0 && v < -32767))
        return;
    e->setText(HundredthsText(2, v + direction * kSteps[button]));
    UpdateLevels();
}

void TFormCAL::BtnStartClick()
{
    // Locks the edits, so the texts the destructor stores are the ones the expected level was made
    // from. A repeat after a failure sends that same level again.
    panelTop_->setEnabled(false);
    bar_->setValue(0);
    values_[0]->SetText(Db(expected_));
    values_[1]->SetText(Db(-32768));
    values_[2]->SetText(Db(-32768));
    SendCalRequest(1, true);
}

void TFormCAL::SendCalRequest(uint8_t type, bool kick)
{
    TRequestSlot& s = main_.Requests().Slot(slCalibration);
    s.P2 = type;
    // Only a start carries the level. The cast keeps the bits of a negative one: -15 travels as
    // 65521. The slot is filled before the request is queued, so that it is complete when the
    // scheduler takes it.
    if (type == 1)
        s.P3 = uint16_t(expected_);
    // Placed at the head of the queue, before requests already waiting there.
    main_.Requests().EnqueueHead(QByteArray(1, char(cmdCalibration)));
    if (kick)
        main_.KickScheduler();
}

void TFormCAL::HandleCalReply(const QByteArray& frame)
{
    // Taken from the event loop: the result box must not stand inside the receive handler.
    replies_.push_back(frame);
    QTimer::singleShot(0, this, &TFormCAL::ProcessNext);
}

void TFormCAL::ProcessNext()
{
    // The result box runs an event loop of its own, in which further replies arrive and their
    // timers fire. Those calls return here, and the frames wait until the box is closed.
    if (processing_ || replies_.empty())
        return;
    processing_ = true;
    const QByteArray f = replies_.front();
    // Taken out before processing, because HandleCalReply may add to the queue while Process is
    // still running.
    replies_.pop_front();
    Process(f);
    processing_ = false;
    if (!replies_.empty())
        QTimer::singleShot(0, this, &TFormCAL::ProcessNext);
}

void TFormCAL::Process(const QByteArray& f)
{
    if (f.size() < 16 || uint8_t(f[3]) != ReplyCodeOf(cmdCalibration))
        return;
    // Byte 7 repeats the type of the request answered and byte 8 holds the stage. The two are
    // judged separately: the echo decides whether the dialog closes, the stage what happens
    // otherwise.
    echo_ = uint8_t(f[7]);
    stage_ = uint8_t(f[8]);
    ref_ = int16_t(Le16(f, 9));
    // The frame carries the difference before AF, while the rows show it after AF.
    dl_ = int16_t(Le16(f, 11));
    af_ = int16_t(Le16(f, 13));
    replySeen_ = true;
    if (echo_ == 2) {
        accept();
        return;
    }
    // 3 answers a discard or an abort and 4 a reset; in these cases there is nothing to store.
    if (echo_ == 3 || echo_ == 4) {
        reject();
        return;
    }
    UpdateLevels();
    // The bar counts replies and is no measure of the time left: in stage 1 it grows by 1 per
    // reply and after 100 starts again at 1; in any other stage it is 0.
    bar_->setValue(stage_ == 1 ? (bar_->value() >= bar_->maximum() ? 1 : bar_->value() + 1) : 0);
    // Stage 0 with echo 1 means the start was received but work has not begun, so the polling must
    // go on. Stage 0 after a plain state request ends the chain.
    if ((stage_ == 0 && echo_ == 1) || stage_ == 1) {
        SendCalRequest(0, true);   // the scheduler's pass after this reply has gone by
        return;
    }
    if (stage_ >= 2 && stage_ <= 5)
        ShowResult();
}

void TFormCAL::ShowResult()
{
    const int l = main_.Language();
    QString text;
    uint32_t icon = MB_ICONEXCLAMATION;
    QStringList choices;
    std::vector<uint8_t> types;
    if (stage_ == 2) {
        text = kSuccess.Pick(l);
        icon = MB_ICONINFORMATION;
        choices = {kConfirm.Pick(l), kDiscard.Pick(l)};
        // Runs parallel to choices: the index of the chosen entry picks the request type, so both
        // lists must change together.
        types = {2, 3};
    } else {
        text = (stage_ == 3 ? kUnstable : stage_ == 4 ? kRange : kUnknown).Pick(l);
        choices = {kRepeat.Pick(l), kAbort.Pick(l), kReset.Pick(l)};
        types = {1, 3, 4};
    }
    int32_t choice = 0;
    // The box leaves the levels it asks about in sight.
    const TConfirmKeepClear keep(ScreenAreaOf({names_.front(), values_.back()}));
    if (!ConfirmYesNoChoice(this, text, QStringLiteral("RTM6x"), icon, choice, choices))
        choice = 1;
    // The clamp keeps the index inside types whatever number the box handed back.
    SendCalRequest(types[size_t(std::clamp<int32_t>(choice, 0, int32_t(types.size()) - 1))], true);
}

} // namespace rtm6x
