/*
 * Lays out and paints one line of marked-up text with raised, lowered and symbol parts. Measuring,
 * listing the runs and drawing all go through Walk, so the measured width matches what is painted.
 * FontChanged derives the fonts and the baseline from the widget's font, then sets the height and
 * asks for a repaint; the setters redo only as much of that chain as their property affects. Walk
 * places lowered parts from the widget's current height, so the height has to be settled before
 * the runs are placed.
 */
#include "LabelParam.h"

#include "OtherObjects.h"
#include "ZEL40Fun.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace zel40 {

namespace {
constexpr double kScriptScale = 0.75;
TTextMetric Metrics(const QFont& f)
{
    TTextMetric m;
    FontMetrics(f, m);
    return m;
}
// Asks QFontInfo because a QFont set in points reports -1 as its pixel size.
int PixelHeight(const QFont& f) { return QFontInfo(f).pixelSize(); }
QFont Scaled(QFont f, const QString& family, double scale)
{
    // A scale above 1 counts as 1 and the result is at least one pixel: 11 pixels at 0.75 give
    // 8.25, rounded to 8.
    const int px = std::max(1, int(std::lround(PixelHeight(f) * std::min(scale, 1.0))));
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(px);
    return f;
}
bool IsMarker(QChar c) { return c == u'^' || c == u'|' || c == u'$'; }
// The symbol font's arrows (code page bytes 0xAD and 0xAF).
bool IsSymbolArrow(QChar c) { return c == QChar(0x00AD) || c == QChar(0x017B); }
} // namespace

TLabelParam::TLabelParam(QWidget* owner, bool olderVariant) : QWidget(owner), older_(olderVariant)
{
    // Qt does not erase the background for this widget, so paintEvent lays it down itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, height());
    FontChanged();
}

void TLabelParam::SetText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    Redraw();
}

void TLabelParam::SetAlignment(TAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    Redraw();
}

void TLabelParam::SetAutoWidth(bool on)
{
    if (on == autoWidth_)
        return;
    autoWidth_ = on;
    Redraw();
}

void TLabelParam::SetSpaceScript(int16_t pixels)
{
    if (pixels == spaceScript_)
        return;
    spaceScript_ = pixels;
    Redraw();
}

void TLabelParam::SetSubScriptDescent(bool on)
{
    if (older_ || on == subScriptDescent_)
        return;
    subScriptDescent_ = on;
    ComputeHeight();
    Redraw();
}

void TLabelParam::SetSubScriptAlignBaseLine(bool on)
{
    if (older_ || on == alignBaseLine_)
        return;
    alignBaseLine_ = on;
    ComputeHeight();
    Redraw();
}

void TLabelParam::SetCutSuperScript(bool on)
{
    if (older_ || on == cutSuperScript_)
        return;
    cutSuperScript_ = on;
    // The baseline depends on this setting too, so the full recalculation is needed and not just
    // the height.
    FontChanged();
}

void TLabelParam::SetMinHeight(bool on)
{
    if (older_ || on == minHeight_)
        return;
    minHeight_ = on;
    ComputeHeight();
    Redraw();
}

void TLabelParam::SetDescentRoom(bool on)
{
    if (!older_ || on == descentRoom_)
        return;
    descentRoom_ = on;
    ComputeHeight();
    Redraw();
}

int TLabelParam::RoomBelow() const { return descentRoom_ ? Metrics(script_).Descent : 0; }

void TLabelParam::SetScriptFont(const QFont& f)
{
    if (older_)
        return;
    // Kept apart from script_, so a later change of the widget's font does not replace it with a
    // derived one. The symbol font for scripts still follows the main font.
    programScript_ = f;
    FontChanged();
}

void TLabelParam::FontChanged()
{
    const QFont& main = font();
    const TTextMetric m = Metrics(main);
    // When the internal leading is cut from the top of the label, the baseline rises by the same
    // amount.
    baseline_ = m.Ascent - (cutSuperScript_ ? m.InternalLeading : 0);
    symbol_ = Scaled(main, SymbolFontFamily(), 1.0);
    if (programScript_) {
        script_ = *programScript_;
    } else {
        const bool sansSerif = !older_ && main.family() == QLatin1String("MS Sans Serif");
        script_ = Scaled(main, sansSerif ? QStringLiteral("Arial") : QString(), kScriptScale);
    }
    symbolScript_ = Scaled(main, SymbolFontFamily(), kScriptScale);
    ComputeHeight();
    Redraw();
}

void TLabelParam::ComputeHeight()
{
    const TTextMetric main = Metrics(font()), script = Metrics(script_);
    int h = 0;
    if (older_) {
        // With a main height of 13 and a script descent of 2 this gives 14, or 16 with
        // DescentRoom.
        h = main.Height + script.Descent / 2 + RoomBelow();
    } else {
        // MinHeight has an effect only together with SubScriptDescent: it halves the added
        // descent.
        if (subScriptDescent_)
            h += minHeight_ ? script.Descent / 2 : script.Descent;
        if (cutSuperScript_)
            h -= main.InternalLeading;
        h += main.Height;
    }
    resize(width(), std::max(h, 0));
}

void TLabelParam::Redraw()
{
    if (autoWidth_)
        resize(MeasureText(text_), height());
    update();
}

// With neither a painter nor a list, Walk only adds up the widths.
int TLabelParam::MeasureText(const QString& text) const { return Walk(text, nullptr, nullptr); }

std::vector<TLabelParam::TRun> TLabelParam::Runs(const QString& text) const
{
    std::vector<TRun> runs;
    Walk(text, nullptr, &runs);
    return runs;
}

// Alternates between single markers, which switch a state, and runs of text sharing one font. The
// three states are independent, so symbol text can be raised or lowered; pen is the x where the
// next run starts.
int TLabelParam::Walk(const QString& text, QPainter* p, std::vector<TRun>* runs) const
{
    bool raised = false, lowered = false, symbol = false;
    int pen = 0;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        // A single marker toggles its state.
        const QChar c = text[i];
        if (IsMarker(c) && !(i + 1 < n && text[i + 1] == c)) {
            if (c == u'^') raised = !raised;
            else if (c == u'|') lowered = !lowered;
            else symbol = !symbol;
            ++i;
            // Space goes in at a script switch, but not before the first run nor after a marker
            // that ends the text. "L|eq|" gets it once, between L and eq.
            if (c != u'$' && pen != 0 && i < n)
                pen += spaceScript_;
            continue;
        }
        // A run: ordinary characters and doubled markers up to the next single marker;
        // inside the symbol font its arrows stand alone.
        QString run;
        bool gap = false;
        bool arrow = false;
        while (i < n) {
            const QChar d = text[i];
            if (IsMarker(d)) {
                if (!(i + 1 < n && text[i + 1] == d))
                    break;
                // A doubled script marker with text after it asks for the same space, added once
                // before the whole run and not at the marker's place.
                if (d != u'$' && i + 2 < n)
                    gap = true;
                run += d;
                i += 2;
                continue;
            }
            // An arrow met in mid-run ends that run and is left for the next pass, where it forms
            // a run of its own.
            if (symbol && IsSymbolArrow(d)) {
                if (run.isEmpty()) {
                    run += d;
                    ++i;
                    arrow = true;
                }
                break;
            }
            run += d;
            ++i;
        }
        if (run.isEmpty())
            continue;
        if (gap && pen != 0)
            pen += spaceScript_;
        const bool script = raised || lowered;
        const QFont& f = script ? (symbol ? symbolScript_ : script_) : (symbol ? symbol_ : font());
        const TTextMetric m = Metrics(f);
        // The top of the text cell. Raised wins if both states are on, and its leading is pushed
        // above the label so that the glyphs start near the top. Lowered text stands with its cell
        // on the bottom edge under SubScriptDescent, otherwise with its baseline there, less
        // RoomBelow: in a label of 16 with 2 of room the baseline is at 14, where it was without
        // the room.
        int y;
        if (raised)
            y = 1 - m.InternalLeading;
        else if (lowered && !alignBaseLine_ && subScriptDescent_)
            y = height() - m.Height;
        else if (lowered && !alignBaseLine_)
            y = height() - RoomBelow() - m.Ascent;
        else
            y = baseline_ - m.Ascent;
        // Arrows sit half a descent lower than other signs and get one extra pixel after them.
        if (arrow)
            y += m.Descent / 2;
        const QString shown = symbol ? SymbolFontText(run) : run;
        const int w = QFontMetrics(f).horizontalAdvance(shown);
        if (p) {
            p->setFont(f);
            // drawText takes the baseline, so the ascent is added to the cell's top.
            p->drawText(pen, y + QFontMetrics(f).ascent(), shown);
        }
        if (runs)
            runs->push_back({shown, script, symbol, pen, y, w});
        pen += w + (arrow ? 1 : 0);
    }
    return pen;
}

void TLabelParam::paintEvent(QPaintEvent*)
{
    if (!isVisible())
        return;
    // Sized in device pixels, with the ratio set so that drawing stays in label coordinates: 100
    // by 14 at ratio 2 is a pixmap of 200 by 28.
    QPixmap bitmap(size() * devicePixelRatioF());
    bitmap.setDevicePixelRatio(devicePixelRatioF());
    const QColor back = palette().color(QPalette::Window);
    bitmap.fill(back);
    int textWidth = 0;
    {
        QPainter p(&bitmap);
        const bool enabled = isEnabled() && (!parentWidget() || parentWidget()->isEnabled());
        p.setPen(enabled ? palette().color(QPalette::WindowText)
                         : palette().color(QPalette::Disabled, QPalette::WindowText));
        textWidth = Walk(text_, &p, nullptr);
    }
    QPainter out(this);
    int shift = 0;
    // With a width of 100 and text of 60 the shift is 40 to the right, or 20 when centred. Under
    // AutoWidth the alignment is ignored.
    if (!autoWidth_ && alignment_ != taLeftJustify) {
        shift = width() - textWidth;
        if (alignment_ == taCenter)
            shift /= 2;
    }
    // The shifted pixmap leaves this strip on the left uncovered.
    if (shift > 0)
        out.fillRect(0, 0, shift, height(), back);
    out.drawPixmap(shift, 0, bitmap);
}

void TLabelParam::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        FontChanged();
    else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

} // namespace zel40
