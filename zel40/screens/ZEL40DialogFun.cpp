/*
 * Gives dialogs a common button size and a fixed client area, files clock-setting requests in the
 * meter record and dismisses windows whose creation failed. The functions keep no state between
 * calls.
 */
#include "ZEL40DialogFun.h"

#include "ZEL40Fun.h"
#include "ZEL40Main.h"
#include "ZiruvavTime.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>

namespace zel40 {

namespace {
constexpr int kButtonMargin = 2;
}

// Null entries are skipped, so a row of nulls gives 0 x 0. A 16 x 16 glyph with a 40 pixel caption
// and a font 13 high gives 16 + 40 + 4 + 12 = 72 by max(27, 24) = 27.
QSize ButtonSize(std::initializer_list<QAbstractButton*> buttons)
{
    int w = 0, h = 0;
    for (QAbstractButton* b : buttons) {
        if (!b)
            continue;
        const QSize glyph = b->icon().isNull() ? QSize(0, 0) : b->iconSize();
        const int caption = TextWidthOfFont(b->font(), StripAmpersands(b->text()));
        w = std::max(w, glyph.width() + caption + 2 * kButtonMargin + 12);
        h = std::max({h, glyph.height() + 11, FontHeight(b->font()) + 11});
    }
    return {w, h};
}

void SizeButtons(std::initializer_list<QAbstractButton*> buttons)
{
    const QSize s = ButtonSize(buttons);
    for (QAbstractButton* b : buttons)
        if (b)
            b->resize(s);
}

void FixClientSize(QWidget* window, int width, int height) { FixWindowSize(window, QSize(width, height)); }

void MarkClockSet(TMainForm& main, TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    ziruvav::DecodeDateTime(value, &year, &month, &day, &hour, &minute, &second, &msec);
    main.HoldSending();
    auto& c = main.Meter().ClockRequest;
    c.Second = uint8_t(second);
    c.Minute = uint8_t(minute);
    c.Hour = uint8_t(hour);
    c.Day = uint8_t(day);
    c.Month = uint8_t(month);
    c.Year = uint16_t(year);
    c.Set = 1;
    c.Pending = true;
    main.ReleaseSending();
}

void AbandonWindow(QWidget* window)
{
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    window->setMinimumSize(0, 0);
    window->setFixedSize(0, 0);
    // Queued, so the close runs only once control is back in the event loop; Qt drops the call if
    // the window, its context object, is destroyed first.
    QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
}

} // namespace zel40
