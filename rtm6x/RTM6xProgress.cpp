/*
 * Builds the progress window in code, sizes it once to its texts and starts the memory task from
 * the event loop after the first show. The owner then drives it through SetPosition, SetRemaining
 * and ClearRemaining. The stop button and Escape both end in QDialog's reject, and the destructor
 * reports the end through OnDestroy. HideForNow and ShowAgain move the window away and back
 * without hiding it, because hiding would end a modal run.
 */
#include "RTM6xProgress.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "RTM6xDef.h"
#include "RTM6xFun.h"
#include "RTM6xGlyphs.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"

namespace rtm6x {

namespace {
using ziruvav::TextPair;
const TextPair kDownloading{"Odczyt danych pamięci miernika...", "Downloading data..."};
const TextPair kSaving{"Zapis pomiaru do pamięci...", "Saving to meter memory..."};
const TextPair kDeleting{"Usuwanie obiektu w pamięci...", "Deleting object in memory..."};
const TextPair kRemaining{"Pozostało:", "Remaining:"};
} // namespace

// The constructor takes number, type, command, whereas the start callback gets command, type,
// number. They are plain ints, so a swapped call compiles unnoticed.
TFormProgress::TFormProgress(QWidget* owner, const QRect& area, bool remaining, bool storing, int number, int type,
                             int command, int language, TStart start)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), start_(std::move(start)), command_(command), type_(type),
      number_(number), language_(language)
{
    setObjectName(QStringLiteral("FormProgress"));
    setModal(true);
    panelProgress_ = new QFrame(this);
    panelProgress_->setObjectName(QStringLiteral("PanelProgress"));
    panelProgress_->setFrameShape(QFrame::Panel);
    panelProgress_->setFrameShadow(QFrame::Raised);
    // StartTask gives this frame the focus. A frame passes keys on to the dialog, whereas a
    // focused stop button would take the space bar as a click.
    panelProgress_->setFocusPolicy(Qt::StrongFocus);
    panelFrame_ = new QFrame(panelProgress_);
    panelFrame_->setObjectName(QStringLiteral("PanelFrame"));
    panelFrame_->setFrameShape(QFrame::Panel);
    panelFrame_->setFrameShadow(QFrame::Sunken);
    labelProgress_ = new QLabel(panelFrame_);
    labelProgress_->setObjectName(QStringLiteral("LabelProgress"));
    bar_ = new QProgressBar(panelFrame_);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    labelStrTimeRemain_ = new QLabel(kRemaining.Pick(language), panelProgress_);
    labelStrTimeRemain_->setObjectName(QStringLiteral("LabelStrTimeRemain"));
    labelTimeRemain_ = new QLabel(panelProgress_);
    labelTimeRemain_->setObjectName(QStringLiteral("LabelTimeRemain"));
    btnStop_ = new QToolButton(panelProgress_);
    btnStop_->setObjectName(QStringLiteral("BtnSTOP"));
    btnStop_->setText(QStringLiteral("STOP"));
    btnStop_->setToolTip(QStringLiteral("STOP"));
    btnStop_->setIcon(StopMeasGlyph());
    btnStop_->setIconSize(QSize(24, 24));
    connect(btnStop_, &QToolButton::clicked, this, &QDialog::reject);

    labelProgress_->setText(command == cmdDelete ? kDeleting.Pick(language)
                            : storing           ? kSaving.Pick(language)
                                                : kDownloading.Pick(language));

    // Layout: the line over the bar in the frame, the stop button right of the frame,
    // the time labels under it when the remaining time is shown.
    const QFontMetrics fm(font());
    const int lineH = fm.height();
    const int timeLeft = fm.horizontalAdvance(labelStrTimeRemain_->text()) + 8;
    // The size is fixed below, so the time label is measured for the largest 32-bit value, 20
    // minutes and 20 seconds in the chosen language.
    int widest = 0;
    for (uint32_t ms : {uint32_t(0xFFFFFFFF), uint32_t(1200000), uint32_t(20000)})
        widest = std::max(widest, fm.horizontalAdvance(DurationText(ms, language)));
    const int frameW = std::max({200, fm.horizontalAdvance(labelProgress_->text()) + 16, timeLeft + widest + 8});
    labelProgress_->setGeometry(6, 4, frameW - 12, lineH);
    bar_->setGeometry(6, 6 + lineH, frameW - 12, lineH + 4);
    // With a line height of 16 the frame is 48 high. The 40 pixel button then starts at 12, and
    // the window is 64 high, or 84 with the time line.
    const int frameH = 6 + lineH + lineH + 4 + 6;
    panelFrame_->setGeometry(8, 8, frameW, frameH);
    btnStop_->setGeometry(8 + frameW + 8, 8 + (frameH - 40) / 2, 40, 40);
    int h = 8 + frameH + 8;
    labelStrTimeRemain_->setVisible(remaining);
    labelTimeRemain_->setVisible(remaining);
    if (remaining) {
        labelStrTimeRemain_->setGeometry(8, h - 4, timeLeft, lineH);
        labelTimeRemain_->setGeometry(8 + timeLeft, h - 4, widest + 8, lineH);
        h += lineH + 4;
    }
    const int w = 8 + frameW + 8 + 40 + 8;
    panelProgress_->setGeometry(0, 0, w, h);
    setFixedSize(w, h);

    // Centred in the area, kept inside the work area.
    move(area.center() - QPoint(w / 2, h / 2));
    zel40::KeepInWorkArea(this);
}

TFormProgress::~TFormProgress()
{
    // Called at the start of destruction, while the members and child widgets still exist.
    if (OnDestroy)
        OnDestroy();
}

void TFormProgress::SetPosition(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }

void TFormProgress::SetRemaining(uint32_t ms)
{
    // Kept as a number for Remaining(), since the label holds just the text; 0 also stands for a
    // cleared time.
    remaining_ = ms;
    labelTimeRemain_->setText(DurationText(ms, language_));
}

void TFormProgress::ClearRemaining()
{
    remaining_ = 0;
    labelTimeRemain_->clear();
}

void TFormProgress::HideForNow()
{
    // A second call would store the position far off the screen as the one to return to.
    if (outOfSight_)
        return;
    outOfSight_ = true;
    shownAt_ = pos();
    setWindowOpacity(0.0);
    move(-20000, -20000);
}

void TFormProgress::ShowAgain()
{
    if (!outOfSight_)
        return;
    outOfSight_ = false;
    move(shownAt_);
    setWindowOpacity(1.0);
}

void TFormProgress::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A window can be shown more than once, but the task must start once. The zero timer lets this
    // show event finish first, and it is dropped if the window is destroyed before it fires.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &TFormProgress::StartTask);
    }
}

void TFormProgress::keyPressEvent(QKeyEvent* e)
{
    // Escape stops as the button does; Enter does nothing.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Returning here keeps Enter from QDialog's default button handling, while Escape goes on
        // to the base class and rejects.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormProgress::StartTask()
{
    if (panelProgress_->isVisible())
        panelProgress_->setFocus();
    if (start_)
        start_(command_, type_, number_);
}

} // namespace rtm6x
