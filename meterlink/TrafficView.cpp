/*
 * Routes port traffic to one of two displays: the external PortTap program through link_, or a
 * built-in viewer created on demand. SwitchOn picks the display; Received, Frame and Sent pass
 * their bytes to PortTap when its link is open, else to the viewer, else nowhere. SwitchOff, which
 * the destructor also runs, closes the link and deletes the viewer.
 */
#include "TrafficView.h"

#include "FormSpyCOM.h"
#include "Timing.h"

#include <QCoreApplication>

namespace meterlink {

TTrafficView::TTrafficView(QWidget* mainWindow, plat::HWND mainHandle, const QString& folder)
    : main_(mainWindow), folder_(folder), link_(mainHandle)
{
}

TTrafficView::~TTrafficView()
{
    SwitchOff();
}

void TTrafficView::SwitchOn(uint8_t portKind, const QString& deviceText)
{
    if (viewer_) {
        if (viewer_->isMinimized())
            viewer_->showNormal();
        else
            viewer_->show();
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    if (link_.IsOpen()) {
        link_.Show();
        return;
    }
    // Where PortTap is available the built-in viewer is not created, whatever Start returns.
    if (TPortTapLink::Available(folder_)) {
        if (link_.Start(portKind, deviceText, folder_)) {
            // A short pause for PortTap to come up, the program's messages handled meanwhile.
            const plat::Deadline pause(100);
            // The loop ends early once the link reports open; that answer comes in as a message,
            // so events must be processed here.
            while (!pause.Expired() && !link_.IsOpen())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return;
    }
    TFormSpyCOM* v = new TFormSpyCOM(main_);
    v->SetViewModes(3, 3, 3);
    v->SetFrameFormats(1, 2, 2);
    v->SetPortKind(portKind);
    v->SetPortName(deviceText);
    v->OnClosed = [this](TFormSpyCOM*) {
        viewer_ = nullptr;
        if (OnClosed)
            OnClosed();
    };
    viewer_ = v;
    v->show();
}

void TTrafficView::SwitchOff()
{
    link_.Close();
    if (TFormSpyCOM* v = viewer_) {
        // The handler captures this and would call the owner's OnClosed, so it goes before the
        // delete.
        v->OnClosed = nullptr;   // released by the program: no notice
        viewer_ = nullptr;
        delete v;
    }
}

void TTrafficView::Received(const uint8_t* bytes, uint32_t count)
{
    if (link_.IsOpen())
        link_.Received(bytes, count);
    else if (viewer_)
        viewer_->AddReceived(nullptr, bytes, count);
}

void TTrafficView::Frame(const uint8_t* bytes, uint32_t count)
{
    if (link_.IsOpen())
        link_.Frame(bytes, count);
    else if (viewer_)
        viewer_->AddFrame(nullptr, bytes, count);
}

void TTrafficView::Sent(const uint8_t* bytes, uint32_t count)
{
    if (link_.IsOpen())
        link_.Sent(bytes, count);
    else if (viewer_)
        viewer_->AddSent(nullptr, bytes, count);
}

void TTrafficView::DeviceChanged(uint8_t portKind, const QString& deviceText)
{
    // Both displays are updated independently, not one instead of the other as for the traffic.
    if (link_.IsOpen())
        link_.Device(portKind, deviceText);
    if (viewer_) {
        viewer_->SetPortName(deviceText);
        viewer_->SetPortKind(portKind);
    }
}

void TTrafficView::MainShown(bool shown)
{
    if (shown)
        link_.Show();
    else
        link_.Hide();
}

bool TTrafficView::HandleMessage(const plat::Message& m)
{
    // Comparing the state before and after lets only the message that actually closed the link
    // raise OnClosed.
    const bool wasOpen = link_.IsOpen();
    const bool mine = link_.HandleMessage(m);
    if (mine && wasOpen && !link_.IsOpen() && OnClosed)
        OnClosed();
    return mine;
}

} // namespace meterlink
