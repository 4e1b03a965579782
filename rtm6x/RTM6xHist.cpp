/*
 * Builds the history dialog and carries its talk with the meter through one command, cmdRecording,
 * whose second byte tells stop (0), start (1) or read (2). The constructor places the controls and
 * queues a read; until that is answered, waiting_ keeps everything but Cancel and STOP's own rule
 * disabled. The main form passes replies to HandleRecordingReply, which fills the lists once and
 * closes the dialog when a start or stop is answered. UpdateControls works out the buttons from
 * waiting_, recording_ and the meter's status.
 */
#include "RTM6xHist.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "OtherObjects.h"
#include "RTM6xDef.h"
#include "RTM6xFun.h"
#include "RTM6xMain.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

namespace rtm6x {

namespace {

using ziruvav::TextPair;
const TextPair kHistNum{"Numer historii:", "History no:"};
const TextPair kInt{"Interwał:", "Interval:"};
const TextPair kAuto{"Autostart:", "Autostart:"};
const TextPair kParam{"Parametry:", "Parameters:"};
const TextPair kCancel{"Anuluj", "Cancel"};
const TextPair kNone{"brak", "none"};
const TextPair kNo{"NIE", "NO"};
const TextPair kYes{"TAK", "YES"};

} // namespace

TFormHist::TFormHist(TMainForm& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("FormHist"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const int l = main_.Language();
    QAction* item = main_.Action("MenuHist");
    setWindowTitle(QStringLiteral("RTM6x ") + zel40::StripAmpersands(item ? item->text() : QString()));
    small_ = QFont(QStringLiteral("Small Fonts"));
    small_.setPointSize(7);
    small_.setBold(true);

    auto label = [this](const char* name, const QString& text) {
        auto* w = new QLabel(text, this);
        w->setObjectName(QLatin1String(name));
        return w;
    };
    labelHistNum_ = label("LabelHistNum", kHistNum.Pick(l));
    labelValHistNum_ = label("LabelValHistNum", QString());
    QFont bold = labelValHistNum_->font();
    bold.setBold(true);
    labelValHistNum_->setFont(bold);
    labelInt_ = label("LabelInt", kInt.Pick(l));
    labelAuto_ = label("LabelAuto", kAuto.Pick(l));
    labelParam_ = label("LabelParam", kParam.Pick(l));
    cbInt_ = new TMarkupCombo(this, &small_, TMarkupCombo::TLook::Bold);
    cbInt_->setObjectName(QStringLiteral("CBInt"));
    // A list index is also the interval code, 0 to 6: SendRecording sends the index and
    // HandleRecordingReply selects by it, so the order of these items must not change.
    for (int c = 0; c <= 6; ++c)
        cbInt_->addItem(IntervalText(c));
    cbInt_->setCurrentIndex(0);
    cbAuto_ = new TMarkupCombo(this, &small_, TMarkupCombo::TLook::Bold);
    cbAuto_->setObjectName(QStringLiteral("CBAuto"));
    cbAuto_->addItems({kNo.Pick(l), kYes.Pick(l)});
    cbAuto_->setCurrentIndex(0);
    for (int i = 0; i < 4; ++i) {
        auto* cb = new TMarkupCombo(this, &small_, TMarkupCombo::TLook::Bold);
        cb->setObjectName(QStringLiteral("CBParam%1").arg(i + 1));
        cb->addItem(kNone.Pick(l));
        for (int c = 1; c <= 4; ++c)
            cb->addItem(ParamName(c, true));
        cb->setCurrentIndex(0);
        // QComboBox emits activated for the user's choice and not for setCurrentIndex, so the
        // cascade can change lists without calling itself again.
        connect(cb, qOverload<int>(&QComboBox::activated), this, [this, i](int) { CascadeParameters(i); });
        cbParam_[size_t(i)] = cb;
    }
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default on, Enter anywhere in the dialog could press a button and start or
        // stop a recording.
        b->setAutoDefault(false);
        return b;
    };
    btnCancel_ = button("BtnCancel", kCancel.Pick(l));
    btnStop_ = button("BtnStop", QStringLiteral("STOP"));
    btnStart_ = button("BtnStart", QStringLiteral("START"));
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnStart_, &QPushButton::clicked, this, &TFormHist::BtnStartClick);
    connect(btnStop_, &QPushButton::clicked, this, &TFormHist::BtnStopClick);

    // Layout: one height and width for all lists; labels at 8, the lists 8 pixels right
    // of the widest label, rows downward, the buttons 22 pixels below the last list.
    const QFontMetrics fm(cbInt_->font());
    // The '|' is markup and takes no room, so it is removed before measuring. The other three
    // parameter lists hold the same items as the first.
    int itemW = 0;
    for (QComboBox* cb : {static_cast<QComboBox*>(cbInt_), static_cast<QComboBox*>(cbAuto_),
                          static_cast<QComboBox*>(cbParam_[0])})
        for (int i = 0; i < cb->count(); ++i)
            itemW = std::max(itemW, fm.horizontalAdvance(QString(cb->itemText(i)).remove(QLatin1Char('|'))) + 2);
    const int listW = itemW + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8 + 16;
    const int itemH = fm.height() + 2 + 4;
    int labelW = 0;
    for (QLabel* w : {labelHistNum_, labelInt_, labelAuto_, labelParam_})
        labelW = std::max(labelW, w->fontMetrics().horizontalAdvance(w->text()));
    const int x = 8 + labelW + 8;
    int y = 8;
    labelHistNum_->setGeometry(8, y, labelW + 4, fm.height());
    labelValHistNum_->setGeometry(x, y, fm.horizontalAdvance(QStringLiteral("255")) + 8, fm.height());
    std::vector<std::pair<QLabel*, QComboBox*>> rows{{labelInt_, cbInt_}, {labelAuto_, cbAuto_}, {labelParam_, cbParam_[0]}};
    y += fm.height();
    for (auto& [lab, cb] : rows) {
        y += 14;
        cb->setGeometry(x, y, listW, itemH);
        lab->setGeometry(8, y + (itemH - fm.height()) / 2, labelW + 4, fm.height());
        y += itemH;
    }
    for (int i = 1; i < 4; ++i) {
        y += 10;
        cbParam_[size_t(i)]->setGeometry(x, y, listW, itemH);
        y += itemH;
    }
    int bw = 81, bh = 0;
    for (QPushButton* b : {btnCancel_, btnStop_, btnStart_}) {
        bw = std::max(bw, b->fontMetrics().horizontalAdvance(b->text()) + 12 + 16);
        bh = std::max(bh, b->fontMetrics().height() + 11);
    }
    // Wide enough for the whole title too (minimise, maximise and close in its bar).
    const int work = std::max({x + listW, 3 * bw + 24, TitleBarWidthFor(windowTitle(), 3) - 8});
    y += 22;
    btnCancel_->setGeometry(8, y, bw, bh);
    btnStart_->setGeometry(work - bw, y, bw, bh);
    // The window is work + 8 wide. With bw = 81 and work = 267 the buttons start at 8, 97 and 186,
    // which leaves gaps of 8.
    btnStop_->setGeometry((work + 8 - bw) / 2, y, bw, bh);
    setFixedSize(work + 8, y + bh + 8);
    zel40::CenterOver(this, &main_);

    UpdateControls();
    // Put off to the event loop, so the read is queued after the constructor has returned.
    QTimer::singleShot(0, this, [this] { SendRecording(2); });
}

void TFormHist::UpdateControls()
{
    // controlsDisabled_ lets this block run once more after waiting_ falls, to enable the
    // controls. Later calls skip it, because it would enable parameter lists that
    // CascadeParameters has disabled.
    if (waiting_ || controlsDisabled_) {
        for (QWidget* w : std::initializer_list<QWidget*>{labelHistNum_, labelValHistNum_, labelInt_, labelAuto_,
                                                          labelParam_, cbInt_, cbAuto_, btnStop_})
            w->setEnabled(!waiting_);
        for (TMarkupCombo* cb : cbParam_)
            cb->setEnabled(!waiting_);
        controlsDisabled_ = waiting_;
    }
    const bool quiet = (main_.Meter().Status & (stMeasuring | stCalibrating)) == 0;
    btnStart_->setEnabled(!waiting_ && quiet && cbParam_[0]->currentIndex() > 0);
    btnStop_->setEnabled(recording_ && quiet);
}

void TFormHist::StatusChanged()
{
    const int status = main_.Meter().Status;
    if (status != lastStatus_) {
        lastStatus_ = status;
        UpdateControls();
    }
}

// Keeps the chosen parameters free of gaps: a list set to "none" clears and disables the next one,
// and so on down. Setting the second list to "none" clears the third and fourth and leaves the
// first alone.
void TFormHist::CascadeParameters(int list)
{
    for (int i = list; i < 3; ++i) {
        TMarkupCombo* next = cbParam_[size_t(i + 1)];
        if (cbParam_[size_t(i)]->currentIndex() <= 0)
            next->setCurrentIndex(0);
        next->setEnabled(cbParam_[size_t(i)]->currentIndex() > 0);
        if (i == 0)
            UpdateControls();
    }
    if (list == 0)
        UpdateControls();
}

void TFormHist::HandleRecordingReply(const QByteArray& f)
{
    // The highest byte read below is f[15], hence the least size of 16.
    if (f.size() < 16 || uint8_t(f[3]) != ReplyCodeOf(cmdRecording))
        return;
    const uint8_t answered = uint8_t(f[7]);
    // Byte 7 repeats the request. The answer to a start or stop ends the dialog; another value is
    // taken as the setup.
    if (answered == 0 || answered == 1) {
        accept();
        return;
    }
    recording_ = f[9] != 0;
    UpdateControls();
    // Later replies refresh recording_ for the STOP button but must not overwrite what the user
    // has chosen meanwhile.
    if (!waiting_)
        return;
    waiting_ = false;
    // The cast keeps the number unsigned: where char is signed, 200 would otherwise show as -56.
    labelValHistNum_->setText(QString::number(uint8_t(f[8])));
    if (uint8_t(f[10]) < 7)
        cbInt_->setCurrentIndex(uint8_t(f[10]));
    // An unknown autostart code leaves the list without a selection; SendRecording turns that -1
    // into 0.
    cbAuto_->setCurrentIndex(uint8_t(f[15]) < 2 ? uint8_t(f[15]) : -1);
    // From the last list to the first, so that each cascade finds the later lists filled. Codes 2,
    // 0, 3, 0 end as 2 and three times "none"; in the other order the 3 would be set after its
    // cascade and stay behind a gap.
    for (int i = 3; i >= 0; --i) {
        const uint8_t p = uint8_t(f[11 + i]);
        if (p < 5)
            cbParam_[size_t(i)]->setCurrentIndex(p);
        CascadeParameters(i);
    }
    UpdateControls();
}

void TFormHist::SendRecording(uint8_t request)
{
    // A start takes eight bytes: command, request, interval, four parameters, autostart. Stop and
    // read take the first two.
    QByteArray block(request == 1 ? 8 : 2, '\0');
    block[0] = char(cmdRecording);
    block[1] = char(request);
    if (request == 1) {
        block[2] = char(std::max(0, cbInt_->currentIndex()));
        for (int i = 0; i < 4; ++i)
            block[3 + i] = char(std::max(0, cbParam_[size_t(i)]->currentIndex()));
        block[7] = char(std::max(0, cbAuto_->currentIndex()));
    }
    main_.Requests().EnqueueHead(block);
    main_.KickScheduler();
}

} // namespace rtm6x
