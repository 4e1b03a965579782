/*
 * Runs a panel of six name and value rows with a battery picture, two buttons and a check box.
 * ShowResults fills rows 0 to 2 from a poll reply, while the clock, battery and history rows have
 * methods of their own. The constructor lays the rows out for mode 0 and so fixes the panel's
 * height; SetMode later rearranges them within that height. LayoutRows sets the vertical places
 * and LayoutColumns the horizontal ones, each keeping the other's coordinate. The button handlers
 * leave requests in the meter record while a TSendingHeld is alive, and the record's PowerStep
 * decides whether DrawBattery may draw.
 */
#include "ZEL40FormCommon.h"

#include "ConfBox.h"
#include "LabelParam.h"
#include "ZEL40Cmd.h"
#include "ZEL40Fun.h"
#include "ZEL40Glyphs.h"
#include "ZEL40Main.h"
#include "ZEL40ScreenFun.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace zel40 {

namespace {

const TextPair kStart{"Uruchom pomiar", "Start measure"};
const TextPair kStop{"Zatrzymaj pomiar", "Stop measure"};
const TextPair kSettings{"Ustawienia", "Settings"};
const TextPair kResetPrev{"Kasuj poprzedni pomiar", "Reset last measure"};
const TextPair kHistNotAvailable{"Niedostępna", "Not available"};
// Row numbers index names_, values_ and rowVisible_ and must agree with the cases of RowName. Rows
// 0 to 3 are written as plain numbers in ShowResults and ShowMeterClock, so a change of order has
// to be made there too.
constexpr int kRowBattery = 4;
constexpr int kRowHistory = 5;

} // namespace

TFormCommon::TFormCommon(TMainForm& main, QWidget* parent) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("FormCommon"));
    // 1.
    panelSettings_ = new QFrame(this);
    panelSettings_->setObjectName(QStringLiteral("PanelSettings"));
    panelSettings_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panelSettings_->setLineWidth(kBevelWidth);
    panelSettings_->setFocusPolicy(Qt::ClickFocus);
    panelSettings_->move(0, 0);
    panelSettings_->installEventFilter(this);
    // 3.-4. the rows: bold names and values but for the history row
    for (int r = 0; r < 6; ++r) {
        QFont f(QStringLiteral("Arial"), 9);
        f.setBold(r != kRowHistory);
        for (auto* labels : {&names_, &values_}) {
            auto* l = new TLabelParam(panelSettings_);
            l->setFont(f);
            l->SetSubScriptDescent(true);
            l->SetMinHeight(true);
            l->SetSpaceScript(1);
            l->installEventFilter(this);
            (*labels)[size_t(r)] = l;
        }
        names_[size_t(r)]->setObjectName(QStringLiteral("Name%1").arg(r));
        values_[size_t(r)]->setObjectName(QStringLiteral("Value%1").arg(r));
    }
    // The battery picture from the battery row's font.
    imageBAT_ = new QLabel(panelSettings_);
    imageBAT_->setObjectName(QStringLiteral("ImageBAT"));
    imageBAT_->installEventFilter(this);
    {
        TTextMetric m;
        FontMetrics(values_[kRowBattery]->font(), m);
        // The body is rounded down to a multiple of 4, so that (batW_ - 5) / 4 gives four equal
        // bars without a remainder. A height of 15 gives a body of 28, a width of 33 and bars 7
        // apart; a body under 9 falls back to a width of 17, with bars 3 apart.
        batH_ = m.Ascent - m.InternalLeading + 6;
        const int body = ((2 * batH_ - 1) / 4) * 4;
        batW_ = body < 9 ? 17 : body + 5;
    }
    battery_ = QPixmap(batW_, batH_);
    // A new QPixmap has undefined contents, so it is filled before the label shows it.
    battery_.fill(panelSettings_->palette().color(QPalette::Window));
    imageBAT_->setPixmap(battery_);
    imageBAT_->resize(batW_, batH_);
    imageBAT_->hide();
    // 6. the buttons
    btnSettings_ = new QPushButton(panelSettings_);
    btnSettings_->setObjectName(QStringLiteral("BtnSettings"));
    btnSettings_->setIcon(QIcon(ButtonGlyph(TButtonGlyph::Settings)));
    btnMeas_ = new QPushButton(panelSettings_);
    btnMeas_->setObjectName(QStringLiteral("BtnMeas"));
    chBReset_ = new QCheckBox(panelSettings_);
    chBReset_->setObjectName(QStringLiteral("ChBResetPrevMeas"));
    for (QPushButton* b : {btnSettings_, btnMeas_}) {
        b->setIconSize(QSize(16, 16));
        b->setAutoDefault(false);
        // Room for the 16 pixel icon or the line of text, whichever is taller, plus 11: a font
        // height of 14 gives 27, one of 20 gives 31.
        b->setFixedHeight(std::max(16 + 11, FontHeight(b->font()) + 11));
    }
    // Kept because LayoutRows may later give the button another fixed height and needs this one to
    // return to.
    measHeight_ = btnMeas_->height();
    chBReset_->resize(chBReset_->sizeHint());
    connect(btnMeas_, &QPushButton::clicked, this, [this] { BtnMeasClick(); });
    connect(btnSettings_, &QPushButton::clicked, this, [this] { BtnSettingsClick(); });
    SetMeasButton(0);
    // 7. laid out for mode 0, the panel as high as that needs
    for (TLabelParam* l : names_)
        l->move(kBevelWidth + 4, l->y());
    // The names already have their x here, as LayoutRows changes only y. Mode 0 shows all six
    // rows, and only this first call resizes the panel.
    LayoutRows(0, true);
    // 8. the value column of each language
    for (int lang = 0; lang < 2; ++lang) {
        int widest = 0;
        for (int r = 0; r < 6; ++r)
            widest = std::max(widest, names_[size_t(r)]->MeasureText(RowName(r, lang)));
        // Both columns are measured once, so a change of language only has to pick the other entry
        // in LayoutColumns.
        valueColumn_[size_t(lang)] = widest + names_[0]->x() + 8;
    }
    for (int r = 0; r < 6; ++r)
        names_[size_t(r)]->SetText(RowName(r, main_.Language()));
    ClearResults();
    resize(width(), panelSettings_->height());
}

TFormCommon::~TFormCommon() = default;

QString TFormCommon::RowName(int row, int lang) const
{
    switch (row) {
    case 0: return QStringLiteral("OVER|1s");
    case 1: return QStringLiteral("OVER|") + deftext::Measurement.Pick(lang);
    case 2: return deftext::MeasDuration.Pick(lang);
    case 3: return deftext::DateTime.Pick(lang);
    case 4: return deftext::Battery.Pick(lang);
    default: return deftext::History.Pick(lang);
    }
}

bool TFormCommon::Connected() const { return main_.Meter().StatusKnown; }

int TFormCommon::NeededHeight() const { return panelSettings_->height(); }

// ---------------------------------------------------------------- layout

void TFormCommon::SetMode(int mode)
{
    // The constructor has already laid out mode 0, so a first SetMode(0) does nothing.
    if (mode == laidOutMode_)
        return;
    LayoutRows(mode, false);
    LayoutColumns();
}

// Decides which rows show and stacks them. Modes 0 to 3 have all six rows and the check box, any
// other mode only rows 1 to 4. Apart from the first call the panel keeps its height, and a shorter
// stack is spread over it in step 6.
void TFormCommon::LayoutRows(int mode, bool first)
{
    laidOutMode_ = mode;
    // 1.
    const bool full = mode >= 0 && mode <= 3;
    for (int r = 0; r < 6; ++r) {
        rowVisible_[size_t(r)] = full || (r >= 1 && r <= 4);
        names_[size_t(r)]->setVisible(rowVisible_[size_t(r)]);
        values_[size_t(r)]->setVisible(rowVisible_[size_t(r)]);
    }
    imageBAT_->setVisible(rowVisible_[kRowBattery]);
    btnSettings_->setVisible(true);
    btnMeas_->setVisible(true);
    chBReset_->setVisible(full);
    // 2. stacked from the top
    int firstRow = -1, lastRow = -1, count = 0;
    for (int r = 0; r < 6; ++r)
        if (rowVisible_[size_t(r)]) {
            if (firstRow < 0)
                firstRow = r;
            lastRow = r;
            ++count;
        }
    TTextMetric fm;
    FontMetrics(names_[size_t(firstRow)]->font(), fm);
    std::array<int, 6> top{};
    int imageTop = 0;
    // The internal leading is blank space above the letters; taking it off puts the letters
    // themselves, not their cell, at the margin.
    int y = kBevelWidth + 4 - fm.InternalLeading;
    for (int r = firstRow; r <= lastRow; ++r) {
        if (!rowVisible_[size_t(r)])
            continue;
        const int h = names_[size_t(r)]->height();
        if (r == kRowBattery) {
            // The battery row is as tall as the taller of label and picture, and both are centred
            // in it. With a label of 15 and a picture of 18 the label starts 1 lower and the row
            // takes 18.
            const int tall = std::max(h, batH_);
            top[size_t(r)] = y + (tall - h) / 2;
            imageTop = y + (tall - batH_) / 2;
            y += tall;
        } else {
            top[size_t(r)] = y;
            y += h;
        }
    }
    // 3. rows that reach less far than the button column move down by half the difference
    const int capLine = top[size_t(firstRow)] + fm.Ascent - fm.InternalLeading;
    const int lastBaseline = top[size_t(lastRow)] + names_[size_t(lastRow)]->Baseline();
    int column = btnSettings_->height() + 4 + measHeight_;
    // isVisibleTo asks whether the box would show if the panel did. isVisible would be false while
    // the window is still hidden, as it is during construction.
    if (chBReset_->isVisibleTo(panelSettings_))
        column += chBReset_->height();
    if (lastBaseline - capLine < column) {
        // With 60 between the two lines and a button column of 80, the rows move down by 10. The
        // picture's top is held apart from the rows' and has to move with them.
        const int shift = (column - (lastBaseline - capLine)) / 2;
        for (int& t : top)
            t += shift;
        imageTop += shift;
    }
    // 4.
    // (Not less than the last row's label needs inside the bevel: fonts whose descent
    // exceeds their internal leading would cover it.)
    const int needed = std::max(top[size_t(firstRow)] + top[size_t(lastRow)] + names_[size_t(lastRow)]->Baseline() +
                                    fm.InternalLeading,
                                top[size_t(lastRow)] + names_[size_t(lastRow)]->height() + kBevelWidth);
    neededHeight_ = needed;
    if (first)
        panelSettings_->resize(panelSettings_->width(), needed);
    const int panelH = panelSettings_->height();
    // 5. the buttons
    btnSettings_->move(btnSettings_->x(), kBevelWidth + 4);
    if (chBReset_->isVisibleTo(panelSettings_)) {
        chBReset_->move(chBReset_->x(), panelH - 3 - chBReset_->height());
        btnMeas_->setFixedHeight(measHeight_);
        btnMeas_->move(btnMeas_->x(), chBReset_->y() - 2 - measHeight_);
    } else {
        // Without the check box the button takes the height of the settings button if two of that
        // height fit with their margins, otherwise its own first height.
        const int h = 2 * btnSettings_->height() + 2 * kBevelWidth + 12 < panelH ? btnSettings_->height() : measHeight_;
        btnMeas_->setFixedHeight(h);
        btnMeas_->move(btnMeas_->x(), panelH - kBevelWidth - 4 - h);
    }
    // 6. fewer rows are spread over the panel
    if (count < 6) {
        // The spare height is split into one gap more than there are rows, so a gap also remains
        // at the bottom. With 4 rows and 30 to spare the gap is 6 and the rows move down by 6, 12,
        // 18 and 24. Each offset is rounded from the running product, so rounding errors do not
        // add up.
        const double gap = double(panelH - needed) / double(count + 1);
        int g = 0;
        for (int r = 0; r < 6; ++r) {
            if (!rowVisible_[size_t(r)])
                continue;
            const int add = int(std::lround(++g * gap));
            top[size_t(r)] += add;
            if (r == kRowBattery)
                imageTop += add;
        }
    }
    for (int r = 0; r < 6; ++r) {
        names_[size_t(r)]->move(names_[size_t(r)]->x(), top[size_t(r)]);
        values_[size_t(r)]->move(values_[size_t(r)]->x(), top[size_t(r)]);
    }
    imageBAT_->move(imageBAT_->x(), imageTop);
}

// Sets the x of values, picture and buttons from the language and the panel's width. It has to run
// again after a change of either.
void TFormCommon::LayoutColumns()
{
    const int lang = main_.Language();
    const int x = valueColumn_[size_t(lang)];
    for (int r = 0; r < 6; ++r)
        values_[size_t(r)]->move(x, values_[size_t(r)]->y());
    imageBAT_->move(x, imageBAT_->y());
    // The loop above has put this label at the picture's place; it now goes 8 pixels to the right
    // of the picture, where "AC" can stand beside it.
    values_[kRowBattery]->move(x + batW_ + 8, values_[kRowBattery]->y());
    const int w = ButtonColumnWidth(lang);
    const int bx = panelSettings_->width() - w - kBevelWidth - 4;
    btnSettings_->setGeometry(bx, btnSettings_->y(), w, btnSettings_->height());
    btnMeas_->setGeometry(bx, btnMeas_->y(), w, btnMeas_->height());
    chBReset_->move(bx, chBReset_->y());
}

// The widest of the check box and the button captions. Both the start and the stop caption count,
// so the column keeps its width when the measure button switches between them.
int TFormCommon::ButtonColumnWidth(int lang) const
{
    int w = TextWidthOfFont(chBReset_->font(), QLatin1Char(' ') + kResetPrev.Pick(lang)) + CheckBoxWidth();
    w = std::max(w, GlyphButtonWidth(btnSettings_->font(), kSettings.Pick(lang)));
    w = std::max(w, GlyphButtonWidth(btnMeas_->font(), kStart.Pick(lang)));
    w = std::max(w, GlyphButtonWidth(btnMeas_->font(), kStop.Pick(lang)));
    return w;
}

void TFormCommon::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    panelSettings_->resize(width(), panelSettings_->height());
    // The height always returns to the panel's. This resize may come back into resizeEvent, but
    // the heights are equal then and it goes no deeper.
    if (height() != panelSettings_->height())
        resize(width(), panelSettings_->height());
    LayoutColumns();
}

bool TFormCommon::eventFilter(QObject* o, QEvent* e)
{
    // A press on the panel, a label or the battery focuses the panel.
    if (e->type() == QEvent::MouseButtonPress && o != btnMeas_ && o != btnSettings_ && o != chBReset_)
        panelSettings_->setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(o, e);
}

void TFormCommon::SetLanguage()
{
    const int lang = main_.Language();
    // The caption follows the status bit of the meter record, not measState_; the icon needs no
    // change with the language.
    btnMeas_->setText(main_.Meter().Status & stMeasuring ? kStop.Pick(lang) : kStart.Pick(lang));
    btnSettings_->setText(kSettings.Pick(lang));
    chBReset_->setText(kResetPrev.Pick(lang));
    // The box is sized to its new caption by the same sum that ButtonColumnWidth uses, so it fits
    // the column.
    chBReset_->resize(TextWidthOfFont(chBReset_->font(), QLatin1Char(' ') + chBReset_->text()) + CheckBoxWidth(),
                      chBReset_->height());
    // The row names follow with the next poll reply; until the first one they are set here.
    if (cleared_)
        for (int r = 0; r < 6; ++r)
            names_[size_t(r)]->SetText(RowName(r, lang));
    LayoutColumns();
}

// ---------------------------------------------------------------- results

void TFormCommon::SetValue(int row, const QString& text, const QColor& colour)
{
    TLabelParam* l = values_[size_t(row)];
    QPalette p = l->palette();
    // The colour is set on each call: without one the label returns to the panel's text colour,
    // otherwise a row once shown in red would stay red.
    p.setColor(QPalette::WindowText,
               colour.isValid() ? colour : panelSettings_->palette().color(QPalette::WindowText));
    l->setPalette(p);
    l->SetText(text);
}

// An empty reply leaves the panel as it was. Any other ends the cleared state and rewrites the row
// names too, which is how they take up a language changed in the meantime.
void TFormCommon::ShowResults(const QByteArray& poll)
{
    if (poll.isEmpty())
        return;
    cleared_ = false;
    bool inSecond = false, inMeasurement = false;
    // Byte 37 holds the mode, and the overload flags lie elsewhere in each mode's reply. Mode 0
    // has two bytes for each flag, and either one raises it. An unknown mode shows both flags as
    // "No".
    switch (PollByte(poll, 37)) {
    case 0:
        inSecond = PollByte(poll, 53) || PollByte(poll, 93);
        inMeasurement = PollByte(poll, 64) || PollByte(poll, 104);
        break;
    case 1:
        inSecond = PollByte(poll, 52);
        inMeasurement = PollByte(poll, 93);
        break;
    case 2:
        inSecond = PollByte(poll, 52);
        inMeasurement = PollByte(poll, 173);
        break;
    case 3:
        inSecond = PollByte(poll, 51);
        inMeasurement = PollByte(poll, 58);
        break;
    default:
        break;
    }
    const int lang = main_.Language();
    for (int r = 0; r < 6; ++r)
        names_[size_t(r)]->SetText(RowName(r, lang));
    const QColor red(255, 0, 0);
    SetValue(0, (inSecond ? deftext::Yes : deftext::No).Pick(lang), inSecond ? red : QColor());
    SetValue(1, (inMeasurement ? deftext::Yes : deftext::No).Pick(lang), inMeasurement ? red : QColor());
    // Four bytes, lowest first: 0x10, 0x0E, 0, 0 give 0x0E10 = 3600. The bytes are widened to
    // unsigned before the shift, so a top byte of 0x80 or more cannot run into a sign bit.
    const uint32_t duration = uint32_t(PollByte(poll, 19)) | (uint32_t(PollByte(poll, 20)) << 8) |
                              (uint32_t(PollByte(poll, 21)) << 16) | (uint32_t(PollByte(poll, 22)) << 24);
    SetValue(2, ElapsedTimeText(duration));
}

void TFormCommon::ShowHistoryState()
{
    if (!rowVisible_[kRowHistory])
        return;
    const TMeterData& m = main_.Meter();
    const int lang = main_.Language();
    const int mode = m.Mode;
    QString text;
    // The first case that fits wins: no data for the mode gives "?", then a running recording,
    // then the state from the history setup, and "?" again while that setup is unknown. The row
    // stays blank without a connection, for a mode outside 0 to 3 and for a state other than 0, 1
    // or 2.
    if (mode >= 0 && mode <= 3 && Connected()) {
        if (!main_.ModeHasData(mode))
            text = QStringLiteral("?");
        else if (m.Status & stHistory)
            text = deftext::HistRecording.Pick(lang);
        else if (m.HistSetupKnown) {
            switch (m.HistSetup.State) {
            case 0: text = deftext::HistOff.Pick(lang); break;
            case 1: text = deftext::HistOn.Pick(lang); break;
            case 2: text = kHistNotAvailable.Pick(lang); break;
            default: break;
            }
        } else {
            text = QStringLiteral("?");
        }
    }
    SetValue(kRowHistory, text);
}

void TFormCommon::ClearResults()
{
    cleared_ = true;
    // The clock and battery rows are left out; they do not come from the poll reply and keep what
    // their own methods wrote. The controls stay disabled until UpdateControls enables them again.
    for (int r : {0, 1, 2, 5})
        SetValue(r, QString());
    btnSettings_->setEnabled(false);
    btnMeas_->setEnabled(false);
    chBReset_->setEnabled(false);
}

void TFormCommon::UpdateControls()
{
    const TMeterData& m = main_.Meter();
    const bool connected = Connected();
    // The check box counts only when a measurement is started, so it is disabled while one runs.
    // The measure button stays enabled then, as it is also the stop button.
    chBReset_->setEnabled(connected && !(m.Status & stMeasuring));
    btnMeas_->setEnabled(connected && !(m.Status & stCalibrating));
    btnSettings_->setEnabled(connected && m.SettingsKnown);
}

// State 0 offers the start, 1 the stop. Any other value changes nothing, not even measState_.
void TFormCommon::SetMeasButton(int state)
{
    const int lang = main_.Language();
    if (state == 0) {
        btnMeas_->setIcon(QIcon(ButtonGlyph(TButtonGlyph::StartMeasure)));
        btnMeas_->setText(kStart.Pick(lang));
    } else if (state == 1) {
        btnMeas_->setIcon(QIcon(ButtonGlyph(TButtonGlyph::StopMeasure)));
        btnMeas_->setText(kStop.Pick(lang));
    } else {
        return;
    }
    measState_ = state;
}

void TFormCommon::BtnMeasClick()
{
    TMeterData& m = main_.Meter();
    if (m.Status & stCalibrating)
        return;
    // Both checks come before the choice between start and stop, so they hold back a stop as well.
    if (m.Status & stNotReady) {
        ConfirmOK(window(), deftext::MeasNotReady.Pick(main_.Language()), QStringLiteral("ZEL40"), MB_ICONEXCLAMATION);
        return;
    }
    TSendingHeld held(main_);
    TMeterData& r = main_.Meter();
    // 0 stops, 1 starts, 2 starts and also resets the previous measurement. Pending is set after
    // the parameter, and both are written while held, so that a request is not seen half filled.
    r.StartStopRequest.Param = (r.Status & stMeasuring) ? 0 : uint8_t(1 + (chBReset_->isChecked() ? 1 : 0));
    r.StartStopRequest.Pending = true;
}

void TFormCommon::BtnSettingsClick()
{
    const int mode = main_.ScreenMode();
    if (mode < 0 || mode > 3)
        return;
    TMeterWindow* setup = main_.SetupWindow(mode);
    if (!setup || !setup->Widget())
        return;
    QWidget* w = setup->Widget();
    // A window that is already open is only brought to the front; its settings are not read again.
    if (w->isVisible()) {
        w->raise();
        w->activateWindow();
        return;
    }
    {
        // The inner block ends the hold before the window is placed and shown.
        TSendingHeld held(main_);
        main_.Meter().SettingsReadPending = true;
    }
    KeepInWorkArea(w);
    w->show();
}

// ---------------------------------------------------------------- battery and clock

void TFormCommon::SetAcText()
{
    SetValue(kRowBattery, main_.Meter().Status & stExternalPower ? QStringLiteral("AC") : QString());
}

// Draws an empty battery over the old picture: body, contact at the right and white inside. The
// clip left on the painter covers only the inside, so what the caller draws next cannot touch the
// outline.
void TFormCommon::DrawBatteryFrame(QPainter& p)
{
    const int w = batW_, h = batH_;
    p.fillRect(QRect(0, 0, w, h), panelSettings_->palette().color(QPalette::Window));
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(QRect(0, 0, w - 3, h - 1));
    const int nub = std::max(h / 3, 3);
    p.fillRect(QRect(w - 2, (h - nub) / 2, 2, nub), Qt::black);
    p.setClipRect(QRect(1, 1, w - 4, h - 2));
}

void TFormCommon::ShowBatteryPicture()
{
    // The label keeps a pixmap of its own, so a drawing in battery_ shows only once it is handed
    // over. The callers end their painter first.
    imageBAT_->setPixmap(battery_);
    imageBAT_->setVisible(rowVisible_[kRowBattery]);
}

// Draws a fixed state: 0 or anything above 6 a question mark, 1 a red cross, 2 an empty battery, 3
// to 6 one to four bars. The "AC" text is renewed in any case, but while PowerStep is not 0 the
// picture belongs to AnimateBattery.
void TFormCommon::DrawBattery(uint8_t state)
{
    SetAcText();
    if (main_.Meter().PowerStep != 0)
        return;
    if (state > 6)
        state = 0;
    const int w = batW_, h = batH_, bar = (batW_ - 5) / 4;
    QPainter p(&battery_);
    DrawBatteryFrame(p);
    switch (state) {
    case 0: {
        p.setFont(values_[kRowBattery]->font());
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, w - 2, h), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case 1: {
        p.setPen(QPen(QColor(255, 0, 0), 2));
        const int cx = (w - 2) / 2, half = (h - 4) / 2;
        p.drawLine(cx - half, 2, cx + half, h - 3);
        p.drawLine(cx + half, 2, cx - half, h - 3);
        break;
    }
    case 2:
        break;
    default:
        for (int j = 0; j < state - 2; ++j)
            p.fillRect(QRect(QPoint(bar * j + 2, 2), QPoint(bar * (j + 1), h - 3)), Qt::black);
        break;
    }
    p.end();
    ShowBatteryPicture();
}

// Draws one step of the animation and stores the next in PowerStep. The stored value is never 0,
// so DrawBattery leaves the picture alone until PowerStep is reset elsewhere.
void TFormCommon::AnimateBattery()
{
    SetAcText();
    TMeterData& m = main_.Meter();
    const int state = m.Battery;
    int step = m.PowerStep;
    const int h = batH_, bar = (batW_ - 5) / 4;
    // Below 6 the bars grow from the present state to full and start over: state 4 runs through
    // steps 4, 5 and 6 with two, three and four bars, then 7 falls back to 4. A step of 0 becomes
    // 2, the empty battery. State 6 runs through steps 8 to 11 instead.
    if (state < 6) {
        if (state > step || step > 6)
            step = state;
        if (step == 0)
            step = 2;
    } else if (step < state || step >= 12 || step < 7) {
        step = 8;
    }
    QPainter p(&battery_);
    DrawBatteryFrame(p);
    if (step > 2)
        for (int j = 0; j < std::min(step, 6) - 2; ++j)
            p.fillRect(QRect(QPoint(bar * j + 2, 2), QPoint(bar * (j + 1), h - 3)), Qt::black);
    // With four black bars a grey mark wanders from bar to bar: at a spacing of 7 it covers
    // columns 4 to 5 in step 8 and 25 to 26 in step 11.
    if (state >= 6 && step >= 8)
        p.fillRect(QRect(QPoint(bar * (step - 8) + 4, 4), QPoint(bar * (step - 7) - 2, h - 5)), QColor(128, 128, 128));
    p.end();
    m.PowerStep = uint8_t(step + 1);
    ShowBatteryPicture();
}

// A value of 0 stands for no time and blanks the row.
void TFormCommon::ShowMeterClock(TDateTime value) { SetValue(3, value == 0 ? QString() : DateTimeText(value)); }

void TFormCommon::TickMeterClock(TDateTime value)
{
    const TMeterData& m = main_.Meter();
    // Without a known clock base a tick is dropped, so it cannot write a time into a row left
    // blank.
    if (m.ClockKnown && m.ClockBase != 0)
        ShowMeterClock(value);
}

} // namespace zel40
