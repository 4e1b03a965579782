// The operating modes in the main window: the mode tabs and "View" items, the poll
// replies on the screens, the screens following the meter's mode, and the replies the
// scheduler hands to the screens and dialogs.
#include "ZEL40Main.h"

#include "Comm32QB.h"
#include "FormSpyCOM.h"
#include "ConfBox.h"
#include "QUBTabSet.h"
#include "ZEL40Cmd.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

namespace zel40 {

bool TMainForm::ModeHasData(int mode) const { return mode >= 0 && mode < kModeCount && modeHasData_[size_t(mode)]; }

bool TMainForm::ModeHasResults(int mode) const
{
    return mode >= 0 && mode < kModeCount && modeHasResults_[size_t(mode)];
}

void TMainForm::TabSetModeChange(int newTab, bool& allow)
{
    // The tab set never changes here: its selection follows the meter's replies.
    allow = false;
    if (newTab < 0)
        return;
    const int mode = newTab;   // tab position, item position and mode code coincide
    const TMeterData& m = Meter();
    bool ok = true;
    if (comm_ && comm_->PortIndex() != 0 && newTab < int(tabSetMode_->Tabs().size()) && !creating_) {
        ok = m.Identified;
        if (ok && newTab > 0 && !ModeAllowed(m.Functions, mode)) {
            ok = false;
            ConfirmOK(this, deftext::ModeNotPermitted.Pick(language_), QStringLiteral("ZEL40"), MB_ICONINFORMATION);
        }
        if (ok && (m.Status & (stMeasuring | stCalibrating))) {
            ok = false;
            if (m.Status & stMeasuring)
                ConfirmOK(this, deftext::StopFirst.Pick(language_), QStringLiteral("ZEL40"), MB_ICONINFORMATION);
        }
        if (ok && ModeHasResults(screenMode_))
            ok = ConfirmYesNoDefault(
                this, maintext::ModeChangeQuestion.Pick(language_).replace(QLatin1String("%s"), ModeName(mode, language_)),
                QStringLiteral("ZEL40"), 1, MB_ICONEXCLAMATION);
    }
    if (!ok)
        return;
    HoldSending();
    Meter().ModeRequest.Pending = true;
    Meter().ModeRequest.Set = true;
    Meter().ModeRequest.Mode = uint8_t(mode);
    ReleaseSending();
}

void TMainForm::ModeMenuClick(int position)
{
    // The item's check follows the meter as well.
    if (position >= 0 && position < int(modeItems_.size()))
        modeItems_[size_t(position)]->setChecked(screenMode_ == position);
    if (position < int(tabSetMode_->Tabs().size()))
        tabSetMode_->SetTabIndex(position);
}

void TMainForm::ShowResults(const QByteArray& poll)
{
    // Only a poll reply that holds every field of its mode.
    if (poll.size() < 40 || uint8_t(poll[3]) != ReplyCodeOf(cmdPoll) || poll.size() < PollReplyLength(uint8_t(poll[37])))
        return;
    ++pollsShown_;
    TMeterData& m = Meter();
    m.Battery = uint8_t(poll[38]);
    int mode = uint8_t(poll[37]);
    if (mode < kModeCount) {
        modeHasData_[size_t(mode)] = true;
        if (ReplyStatus(poll) & stHasResults)
            modeHasResults_[size_t(mode)] = true;
    } else {
        mode = kModeNone;
    }
    m.Mode = mode;
    if (mode >= 0 && mode <= 3 && screens_[size_t(mode)])
        screens_[size_t(mode)]->ShowResults(poll);
    if (common_) {
        common_->ShowResults(poll);
        common_->ShowHistoryState();
        common_->DrawBattery(m.Battery);
    }
    ChangeMode(mode);
}

void TMainForm::ShowLastPoll()
{
    if (sched_ && !sched_->LastPoll().isEmpty())
        ShowResults(sched_->LastPoll());
}

void TMainForm::ChangeMode(int mode)
{
    // 1.
    if (mode < 0 || mode >= kModeCount) {
        for (QAction* a : modeItems_)
            a->setChecked(false);
        return;
    }
    // 2.
    const bool changed = mode != screenMode_;
    screenMode_ = mode;
    for (size_t i = 0; i < modeItems_.size(); ++i)
        modeItems_[i]->setChecked(int(i) == mode);
    // 3.
    if (changed) {
        modeHasData_.fill(false);
        modeHasResults_.fill(false);
        if (common_)
            common_->ClearResults();
        for (TLiveScreen* s : screens_)
            if (s)
                s->ClearResults();
        if (common_) {
            common_->SetMode(mode);
            // The cleared panel's buttons follow the link again at once, not only at the
            // next change of the status word.
            common_->UpdateControls();
        }
        HoldSending();
        Meter().HistSetupReadPending = true;
        ReleaseSending();
    }
    // 4. Only the mode's screen shows; the common panel in every mode.
    for (int k = 0; k < 4; ++k)
        if (screens_[size_t(k)] && screens_[size_t(k)]->Widget())
            screens_[size_t(k)]->Widget()->setVisible(k == mode);
    if (common_ && common_->Widget()) {
        QWidget* panel = common_->Widget();
        panel->setVisible(true);
        // The panel keeps no focused control (it may have gone with a hidden row); the
        // mode's screen comes first in the tab order, the panel second.
        if (QWidget* f = QApplication::focusWidget(); f && panel->isAncestorOf(f))
            f->clearFocus();
        if (mode <= 3 && screens_[size_t(mode)] && screens_[size_t(mode)]->Widget())
            QWidget::setTabOrder(screens_[size_t(mode)]->Widget(), panel);
    }
    // 5.
    if (changed)
        FitHeightToMode(mode);
    // 6. The settings window follows the mode.
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
        TMeterWindow* w = setups_[size_t(k)];
        if (!w || k == mode)
            continue;
        if (w->Widget() && w->Widget()->isVisible()) {
            w->CancelAndClose();
            moved = true;
        } else if (ownedHidden_ && setupKept_[size_t(k)].visible) {
            setupKept_[size_t(k)].hideAgain = true;
            moved = true;
        }
    }
    bool settingsAsked = false;
    if (moved) {
        if (mode <= 3 && setups_[size_t(mode)] && setups_[size_t(mode)]->Widget()) {
            if (ownedHidden_) {
                setupKept_[size_t(mode)].visible = true;
                setupKept_[size_t(mode)].hideAgain = false;
            } else {
                setups_[size_t(mode)]->Widget()->show();
            }
        }
        activateWindow();
        HoldSending();
        Meter().SettingsReadPending = true;
        ReleaseSending();
        settingsAsked = true;
    }
    // 7.
    if (changed && hist_ && hist_->Widget() && hist_->Widget()->isVisible()) {
        HoldSending();
        if (!settingsAsked)
            Meter().SettingsReadPending = true;
        Meter().HistSetupReadPending = true;
        ReleaseSending();
    }
    // 8.
    if (mode != tabSetMode_->TabIndex() && mode < int(tabSetMode_->Tabs().size())) {
        auto held = std::move(tabSetMode_->OnChange);
        tabSetMode_->SetTabIndex(mode);
        tabSetMode_->OnChange = std::move(held);
    }
}

// ---------------------------------------------------------------- replies for the windows

void TMainForm::BatteryRedraw()
{
    if (common_)
        common_->DrawBattery(Meter().Battery);
}

void TMainForm::ShowMeterClock(TDateTime value)
{
    if (common_)
        common_->ShowMeterClock(value);
    ForEachWindow([value](TMeterWindow* w) { w->ShowMeterClock(value); });
}

void TMainForm::TickMeterClock(TDateTime value)
{
    if (common_)
        common_->TickMeterClock(value);
    ForEachWindow([value](TMeterWindow* w) { w->TickMeterClock(value); });
}

void TMainForm::SettingsReply(const QByteArray& frame)
{
    if (common_)
        common_->UpdateControls();
    // The settings window of the screen mode takes the items, the history window
    // refreshes with a screen mode below 4.
    if (screenMode_ >= 0 && screenMode_ <= 3 && setups_[size_t(screenMode_)])
        setups_[size_t(screenMode_)]->SettingsReply(frame);
    if (hist_ && screenMode_ < 4)
        hist_->SettingsReply(frame);
    if (modal_ && modalWidget_)
        modal_->SettingsReply(frame);
    if (TMeterWindow* s = ServiceWindow())
        s->SettingsReply(frame);
}

void TMainForm::HistorySetupReply(const QByteArray& frame)
{
    ForEachWindow([&frame](TMeterWindow* w) { w->HistorySetupReply(frame); });
    if (common_)
        common_->ShowHistoryState();
}

void TMainForm::HistoryRecordingEnded()
{
    ForEachWindow([](TMeterWindow* w) { w->HistoryRecordingEnded(); });
}

void TMainForm::CalibrationReply(const QByteArray& frame)
{
    ForEachWindow([&frame](TMeterWindow* w) { w->CalibrationReply(frame); });
}

void TMainForm::CalibrationEnded()
{
    ForEachWindow([](TMeterWindow* w) { w->CalibrationEnded(); });
}

void TMainForm::ClockReply(const QByteArray& frame, bool setConfirmed)
{
    ForEachWindow([&frame, setConfirmed](TMeterWindow* w) { w->ClockReply(frame, setConfirmed); });
}

void TMainForm::ServiceReply(const QByteArray& frame)
{
    if (TMeterWindow* s = ServiceWindow())
        s->ServiceReply(frame);
}

void TMainForm::ServiceStartOver()
{
    if (TMeterWindow* s = ServiceWindow())
        s->ServiceStartOver();
}

void TMainForm::AboutMeterRefresh()
{
    if (modal_ && modalWidget_ && modalKind_ == TWindowKind::AboutMeter)
        modal_->AboutMeterRefresh();
}


} // namespace zel40
