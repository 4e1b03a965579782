#pragma once
// Top-level windows, registered messages and message delivery between the
// programs of one user (in place of the window manager's messages).
//
// Delivery needs a running Qt event loop (QCoreApplication) in the receiving
// program: handlers always run on the receiver's main thread.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/types.h>

#include "WinTypes.h"

class QWidget;
class QWindow;

namespace plat {

// One delivered message, as the receiving handler sees it.
struct Message {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND target = 0;          // the receiving window
    HWND senderWindow = 0;    // the window the sender sent from (0: none), checked by the layer
    pid_t senderPid = 0;      // the sending process, as the kernel reports it
    bool posted = false;      // true for PostMessage / broadcast, false for SendMessage
};

using MessageHandler = std::function<LRESULT(const Message&)>;

// A registered top-level window. While it lives, other programs can find it by
// class and title, send and post to it, and ask whether it is enabled and visible.
// When a widget is given, its visibility, its title (after a change of the
// widget's title) and its blocking by a modal dialog (disabled while one of the
// program's modal dialogs runs) are tracked.
class TopWindow {
public:
    TopWindow(const QString& className, const QString& title, QWidget* widget = nullptr);
    ~TopWindow();
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    HWND Handle() const;
    bool IsValid() const;             // registration succeeded
    QString ClassName() const;
    QString Title() const;
    void SetTitle(const QString& title);
    void SetEnabled(bool enabled);    // explicit state (windows without a widget)
    void SetVisible(bool visible);
    // Called on the main thread for every message delivered to this window.
    // Its result is what the sender's SendMessage returns.
    void SetHandler(MessageHandler handler);
    // The window on whose behalf messages are sent from this program: the one made
    // main by MakeMain(), else the first created one with a widget (helper windows
    // without one, such as a port component's, do not count), else the first created.
    static TopWindow* Main();
    void MakeMain();

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

// Registers a message name: this program's number of it (0xC000..0xFFFF, given in the
// order of registration; the same name in any case gives the same number). Numbers are
// the program's own: a message to another program's window goes with its name and comes
// in as that program's number of the name, and only when it registered the name, so a
// window's names must be registered before messages of them can come. Returns 0 for an
// empty or over-long name (max 255), one with control characters, and once every number
// is given (16,384 names). Any thread.
UINT RegisterWindowMessage(const QString& name);
// This program's name of a number (empty when none).
QString RegisteredMessageName(UINT msg);

// Finds a live window by class and title (an empty title matches any). 0 if none.
HWND FindWindow(const QString& className, const QString& title);
QList<HWND> EnumWindows();            // every live top-level window of the user
bool IsWindow(HWND h);
bool IsWindowEnabled(HWND h);
bool IsWindowVisible(HWND h);
// The window system's own id of the window's widget once it has been shown (an X11
// window), for marking a window of this program as that window's; 0 when none.
quint64 NativeWindowId(HWND h);
// The window (of another program, by its record) as a window of this program's window
// system, to keep a window of this program above it (setTransientParent); null when the
// window system does not know it.
std::unique_ptr<QWindow> ForeignWindow(HWND h);
// Marks a top-level widget of this program as that window's for as long as the widget
// lives. False, and nothing done, when the window system does not know the window.
bool MarkAsWindowOf(QWidget* window, HWND owner);
pid_t WindowProcessId(HWND h);        // 0 when not a window
QString WindowClassName(HWND h);
QString WindowTitle(HWND h);

// Synchronous send: returns the receiver's handler result after it ran. While
// waiting, messages sent to this program's windows are handled, so two programs
// sending to each other do not deadlock. Returns 0 at once for a window that does
// not exist or whose program dies during the call, and 0 after timeoutMs (< 0: no limit).
// `from` is the sending window (0: the program's main window, TopWindow::Main()).
LRESULT SendMessage(HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs = -1, HWND from = 0);
// The same, telling whether the receiver's handler ran (true) or the window was
// missing, its program died or the time ran out (false, *result then 0).
bool SendMessageTimeout(HWND to, UINT msg, WPARAM w, LPARAM l, int timeoutMs, LRESULT* result,
                        HWND from = 0);
// Asynchronous post: queued and handled later, in order, on the receiver's main thread.
bool PostMessage(HWND to, UINT msg, WPARAM w, LPARAM l, HWND from = 0);
// Brings a window to the front: its program restores it from a minimised state,
// raises and activates it (a hidden window stays hidden). False when h is not a window.
bool SetForegroundWindow(HWND h);
// Posts to every live top-level window of the user (this program's included).
void BroadcastMessage(UINT msg, WPARAM w, LPARAM l, HWND from = 0);
// Sends to every live top-level window, each with the time-out; returns the count reached.
int BroadcastSend(UINT msg, WPARAM w, LPARAM l, int timeoutMsEach, HWND from = 0);

} // namespace plat
