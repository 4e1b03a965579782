// Whether a program has the display its window system needs, from its arguments and
// environment, before its application object exists.
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "Display.h"

using namespace plat;

TEST(Display, MissingOnlyWhereThePlatformQtWouldUseNeedsOneThatIsNotGiven)
{
    struct Case {
        QStringList args;   // after the program's name
        const char* platform;   // QT_QPA_PLATFORM, nullptr: unset
        const char* display;
        const char* wayland;
        bool missing;
    };
    const Case cases[] = {
        // Qt's default: wayland where it is given, else xcb.
        {{}, nullptr, nullptr, nullptr, true},
        {{}, nullptr, ":0", nullptr, false},
        {{}, nullptr, nullptr, "wayland-0", false},
        {{}, nullptr, "", "", true},   // set but empty names nothing
        {{}, "", nullptr, nullptr, true},
        // The tests' platform and the others that need no display.
        {{}, "offscreen", nullptr, nullptr, false},
        {{}, "minimal", nullptr, nullptr, false},
        {{}, "vnc:size=800x600", nullptr, nullptr, false},
        {{}, "linuxfb", nullptr, nullptr, false},
        {{}, "eglfs", nullptr, nullptr, false},
        // Named: only its own display counts.
        {{}, "xcb", nullptr, "wayland-0", true},
        {{}, "xcb", ":1", nullptr, false},
        {{}, "wayland", ":0", nullptr, true},
        {{}, "wayland-egl", nullptr, "wayland-1", false},
        // A list of fallbacks: one that can start is enough.
        {{}, "wayland;xcb", ":0", nullptr, false},
        {{}, "wayland;xcb", nullptr, nullptr, true},
        {{}, "xcb;offscreen", nullptr, nullptr, false},
        {{}, ";xcb;", nullptr, nullptr, true},
        // The arguments before the environment, with one dash or two.
        {{"-platform", "offscreen"}, "xcb", nullptr, nullptr, false},
        {{"--platform", "xcb"}, "offscreen", nullptr, nullptr, true},
        {{"file.zel", "-platform", "xcb"}, nullptr, nullptr, "wayland-0", true},
        {{"-platform"}, "offscreen", nullptr, nullptr, false},   // no value: Qt's is used
        {{"-display", ":3"}, "xcb", nullptr, nullptr, false},
        {{"platform", "offscreen"}, nullptr, nullptr, nullptr, true},   // not a switch
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        const auto set = [&env](const char* name, const char* value) {
            if (value) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        };
        set("QT_QPA_PLATFORM", c.platform);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        env.insert("PATH", "/usr/bin:/bin");
        const QStringList args = QStringList {"/usr/bin/ZEL_Meter"} + c.args;
        EXPECT_EQ(DisplayMissing(args, env), c.missing)
            << args.join(' ').toStdString() << " | QT_QPA_PLATFORM=" << (c.platform ? c.platform : "(unset)")
            << " DISPLAY=" << (c.display ? c.display : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
    }
}
