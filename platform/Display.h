#pragma once
// Whether a program has the display its window system needs, asked before its
// application object exists: started without one (cron, ssh without X), Qt would end it
// through qFatal (status 134, with advice to reinstall it) instead.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace plat {

// Whether the platform Qt would use with these arguments (the program's own name first)
// and this environment needs a display the environment does not give. The platform:
// `-platform NAME` (or `--platform NAME`) among the arguments, else QT_QPA_PLATFORM (a
// ';'-separated list that Qt tries in order: one that can start is enough), else Qt's
// default (wayland when WAYLAND_DISPLAY is set, else xcb). xcb needs DISPLAY (or
// `-display NAME` among the arguments), wayland WAYLAND_DISPLAY; offscreen, minimal,
// vnc, linuxfb, eglfs and the other platforms need none.
bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& env);

// What the user is told when there is none, in Polish or English.
QString NoDisplayMessage(bool polish);

// The exit status of a program that ends for want of a display.
constexpr int kNoDisplayExit = 1;

// Made in each program's main before its application object, with the program's language
// and caption. Without a display (DisplayMissing) it says "CAPTION: NoDisplayMessage" on
// standard error, and Missing() tells the program to end with kNoDisplayExit. Otherwise,
// until Made() (right after the application object was made) or its end, a display that
// is named but cannot be reached (Qt says it could not connect to it, then ends as no
// platform plugin could be initialized) is told in the same way and ends the program with
// kNoDisplayExit at once; Qt's other messages pass on as before.
class DisplayCheck {
public:
    DisplayCheck(int argc, char** argv, bool polish, const QString& caption);
    ~DisplayCheck() { Made(); }
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    bool Missing() const { return missing_; }
    void Made();

private:
    bool missing_ = false;
    bool watching_ = false;
};

} // namespace plat
