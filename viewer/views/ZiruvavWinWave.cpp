/*
 * Lists the sound events of one history in a hand-drawn grid and plays the selected one. The
 * dialog's constructor turns the events into rows with BuildList, formats them as cell texts and
 * sizes the window in Layout. After that the grid holds the current row and reports changes
 * through OnSelectCell to ChangeSelection, which tells the owner which span is deselected and
 * which is selected. Callbacks are attached only after the initial row is set, so the first report
 * to the owner waits until the window is shown. Play takes the grid's current row, runs the modal
 * player on it and then repeats the selection report.
 */
#include "ZiruvavWinWave.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "ViewerServices.h"
#include "WindowPlace.h"
#include "ZiruvavData.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavPlayWave.h"
#include "ZiruvavSound.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

// Language 1 selects English; every other value falls back to Polish.
QString Tr(uint8_t language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == 1 ? english : polish);
}

// The widest line of a text of one or two lines.
int LinesWidth(const QFont& font, const QString& text)
{
    // Splits at the same line break that DrawCell uses, so the measured width matches what is
    // painted.
    int w = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        w = std::max(w, TextWidth(font, line));
    return w;
}

// n / d rounded to the nearest, halves to even (d > 0).
int64_t RoundDiv(__int128 n, int64_t d)
{
    // Divides the magnitude and restores the sign at the end, so negative values round as their
    // positive counterparts do. For example 5 / 2 gives 2, 7 / 2 gives 4 and -7 / 2 gives -4.
    const bool negative = n < 0;
    const __int128 m = negative ? -n : n;
    __int128 q = m / d;
    const __int128 r = m % d;
    if (2 * r > d || (2 * r == d && (q & 1)))
        ++q;
    return int64_t(negative ? -q : q);
}

} // namespace

// ---- TWaveGrid -------------------------------------------------------------------------

TWaveGrid::TWaveGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

void TWaveGrid::SetHeadings(const QStringList& headings)
{
    headings_ = headings;
    viewport()->update();
}

void TWaveGrid::SetRows(const std::vector<QStringList>& rows)
{
    rows_ = rows;
    // The scroll range depends on the number of rows, so it is worked out again for the unchanged
    // count of rows in view.
    SetVisibleRows(visibleRows_);
}

QString TWaveGrid::Cell(int column, int row) const
{
    // A column beyond the texts supplied gives an empty string, so rows may be shorter than the
    // column list. The row has no such tolerance: at() throws for one past the end.
    const QStringList& cells = row < 0 ? headings_ : rows_.at(size_t(row));
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

void TWaveGrid::SetColumnWidths(const std::vector<int>& widths)
{
    widths_ = widths;
    viewport()->update();
}

void TWaveGrid::SetRowHeights(int header, int row)
{
    headerHeight_ = header;
    rowHeight_ = row;
    viewport()->update();
}

void TWaveGrid::SetVisibleRows(int count)
{
    visibleRows_ = std::max(1, count);
    // The scroll value is the index of the top row, so its maximum is the number of hidden rows.
    // With 10 rows and 4 in view the range is 0 to 6, and at 6 the grid shows rows 6 to 9.
    const int hidden = std::max(0, RowCount() - visibleRows_);
    verticalScrollBar()->setRange(0, hidden);
    verticalScrollBar()->setPageStep(visibleRows_);
    setVerticalScrollBarPolicy(hidden > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    viewport()->update();
}

int TWaveGrid::ContentWidth() const
{
    int w = 0;
    // A grid line of one pixel follows each column, so the default widths 40, 80, 60 and 100 give
    // 284.
    for (int c : widths_)
        w += c + 1;
    return w;
}

int TWaveGrid::ContentHeight() const
{
    return headerHeight_ + 1 + visibleRows_ * (rowHeight_ + 1);
}

int TWaveGrid::TopRow() const { return verticalScrollBar()->value(); }

QRect TWaveGrid::RowRect(int row) const
{
    // Position among the rows in view, counted from the top row. With the default heights and top
    // row 3, row 5 is the third in view and starts at 31 + 2 * 29 = 89.
    const int shown = row - TopRow();
    if (row < 0 || row >= RowCount() || shown < 0 || shown >= visibleRows_)
        return {};
    return QRect(0, headerHeight_ + 1 + shown * (rowHeight_ + 1), ContentWidth(), rowHeight_);
}

int TWaveGrid::RowAt(int y) const
{
    if (y < headerHeight_ + 1)
        return -1;
    // Inverse of RowRect, with the line under a row counted as part of that row. With the default
    // heights y 31 to 59 hits the top row and y 60 the next one.
    const int row = TopRow() + (y - headerHeight_ - 1) / (rowHeight_ + 1);
    return row < RowCount() ? row : -1;
}

void TWaveGrid::SetCurrentRow(int row)
{
    if (RowCount() == 0)
        return;
    // Out-of-range requests land on the nearest end, which the keyboard handling relies on. When
    // the result is the row already current, nothing is scrolled and OnSelectCell is not called.
    row = std::clamp(row, 0, RowCount() - 1);
    if (row == current_)
        return;
    // Stored before the callback runs, so a handler that asks for CurrentRow already gets the new
    // row.
    current_ = row;
    ScrollToCurrent();
    viewport()->update();
    if (OnSelectCell)
        OnSelectCell(row);
}

void TWaveGrid::ScrollToCurrent()
{
    if (current_ < 0)
        return;
    // Scrolls by the least amount needed: a row above the view becomes the top one, a row below it
    // the bottom one. With 4 rows in view, moving to row 7 from the top gives top row 4.
    QScrollBar* bar = verticalScrollBar();
    if (current_ < bar->value())
        bar->setValue(current_);
    else if (current_ >= bar->value() + visibleRows_)
        bar->setValue(current_ - visibleRows_ + 1);
}

void TWaveGrid::BuildFocusPattern()
{
    QImage img(8, 8, QImage::Format_RGB32);
    const QColor h = palette().color(QPalette::Highlight);
    const QColor inverse = InvertColor(h);
    // Pixels whose x and y are both even or both odd take the inverse colour. The size is even, so
    // the checker continues without a seam when the brush repeats it.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixelColor(x, y, (x % 2) == (y % 2) ? inverse : h);
    focusPattern_ = QPixmap::fromImage(img);
}

void TWaveGrid::changeEvent(QEvent* event)
{
    // The cached pattern is made of palette colours; emptying it makes the next paintEvent that
    // needs it build a new one.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        focusPattern_ = QPixmap();
    QAbstractScrollArea::changeEvent(event);
}

void TWaveGrid::focusInEvent(QFocusEvent* event)
{
    // The selected row has different colours with and without the focus, and its frame is drawn
    // only with it, so both focus events must repaint.
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TWaveGrid::focusOutEvent(QFocusEvent* event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TWaveGrid::DrawCell(QPainter& p, int column, int row, const QRect& r)
{
    const QPalette& pal = palette();
    const bool header = row < 0;
    const bool selected = !header && row == current_;
    QColor background = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
    if (header) {
        background = pal.color(QPalette::Button);
        text = pal.color(QPalette::WindowText);
    } else if (selected && hasFocus()) {
        background = pal.color(QPalette::Highlight);
        text = pal.color(QPalette::HighlightedText);
    } else if (selected) {
        // Without the focus the selection stays recognisable: the palette's disabled text colour
        // serves as the background, with white text on it.
        background = pal.color(QPalette::Disabled, QPalette::WindowText);
        text = Qt::white;
    }
    p.fillRect(r, background);
    p.setPen(text);
    const QStringList lines = Cell(column, row).split(QStringLiteral("\r\n"));
    const int lineH = p.fontMetrics().height();
    // Centres all lines together as one block. In a row 28 pixels high, two lines of 12 pixels
    // start 2 pixels below the top.
    const int blockTop = r.top() + (r.height() - lineH * int(lines.size())) / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(r.left() + 2, blockTop + i * lineH, r.width() - 4, lineH);
        const int align = header ? Qt::AlignHCenter : column == 3 ? Qt::AlignLeft : Qt::AlignRight;
        p.drawText(line, align | Qt::AlignVCenter, lines[i]);
    }
    // Grid lines are drawn only to the right of and below the cells, so the first column has to
    // draw the left border itself.
    if (column == 0) {
        p.setPen(Qt::black);
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    }
    if (header) {
        p.setPen(pal.color(QPalette::Light));
        // In the first column the light edge moves one pixel to the right, so that it does not
        // paint over the black border just drawn there.
        const int x = column == 0 ? r.left() + 1 : r.left();
        p.drawLine(x, r.top(), x, r.bottom());
        p.setPen(Qt::black);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left() + (column == 0 ? 1 : 0), r.top() + 1, r.right(), r.top() + 1);
    }
}

void TWaveGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    p.setFont(font());
    const QColor line = palette().color(QPalette::Mid);
    auto drawRow = [&](int row, int top, int height) {
        int x = 0;
        for (int c = 0; c < int(widths_.size()); ++c) {
            DrawCell(p, c, row, QRect(x, top, widths_[size_t(c)], height));
            // The vertical line is one pixel taller than the cell, so it reaches down to the
            // horizontal line below. On return from the loop x is the full width including lines,
            // which gives that horizontal line its length.
            p.fillRect(QRect(x + widths_[size_t(c)], top, 1, height + 1), line);
            x += widths_[size_t(c)] + 1;
        }
        p.fillRect(QRect(0, top + height, x, 1), line);
    };
    drawRow(-1, 0, headerHeight_);
    for (int v = 0; v < visibleRows_; ++v) {
        const int row = TopRow() + v;
        if (row >= RowCount())
            break;
        drawRow(row, headerHeight_ + 1 + v * (rowHeight_ + 1), rowHeight_);
    }
    // The focus frame of the selected row: from a pixel inside its first cell to the
    // end of its last cell, in the checker of the highlight and its inverse.
    const QRect r = RowRect(current_);
    // RowRect is empty for no selection and for a row scrolled out of view, so neither gets a
    // frame.
    if (hasFocus() && !r.isEmpty()) {
        if (focusPattern_.isNull())
            BuildFocusPattern();
        const QBrush pattern(focusPattern_);
        // The row rectangle includes the grid line after the last column; taking 2 from the width
        // after moving the left edge by 1 leaves that line uncovered.
        const QRect f(r.left() + 1, r.top(), r.width() - 2, r.height());
        p.fillRect(QRect(f.left(), f.top(), f.width(), 1), pattern);
        p.fillRect(QRect(f.left(), f.bottom(), f.width(), 1), pattern);
        p.fillRect(QRect(f.left(), f.top(), 1, f.height()), pattern);
        p.fillRect(QRect(f.right(), f.top(), 1, f.height()), pattern);
    }
}

void TWaveGrid::mousePressEvent(QMouseEvent* event)
{
    // Every mouse button takes the focus, but only the left one selects. The horizontal position
    // is not checked, so a press to the right of the columns selects the row too.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const int row = RowAt(int(event->position().y()));
        if (row >= 0)
            SetCurrentRow(row);
    }
}

void TWaveGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = RowAt(int(event->position().y()));
    if (event->button() == Qt::LeftButton && row >= 0 && int(event->position().x()) < ContentWidth()
        && OnDoubleClick)
        OnDoubleClick(row);
}

void TWaveGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // The targets may lie outside the list because SetCurrentRow clamps them: Page Up from row 2
    // with 4 rows in view asks for -2 and gets 0.
    case Qt::Key_Up: SetCurrentRow(current_ - 1); break;
    case Qt::Key_Down: SetCurrentRow(current_ + 1); break;
    case Qt::Key_PageUp: SetCurrentRow(current_ - visibleRows_); break;
    case Qt::Key_PageDown: SetCurrentRow(current_ + visibleRows_); break;
    case Qt::Key_Home: SetCurrentRow(0); break;
    case Qt::Key_End: SetCurrentRow(RowCount() - 1); break;
    default:
        // Keys not used here must go on to the base class, which lets unhandled ones reach the
        // dialog; Escape closes the window that way.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- TFormWinWave ----------------------------------------------------------------------

TFormWinWave::TFormWinWave(QWidget* owner, uint8_t language, TData* data)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      language_(language), data_(data)
{
    TViewerServices& viewer = ViewerServices();
    node_ = viewer.SelectedNode();
    QString menuCaption = viewer.Command(QStringLiteral("MenuWavePlay"))->text();
    // The menu text marks its shortcut letter with an ampersand, which a window title would show
    // as it is.
    menuCaption.remove(QLatin1Char('&'));
    setWindowTitle(QStringLiteral("ZEL Ziruvav  ") + menuCaption);

    LabelDataName = new QLabel(this);
    QFont bold = LabelDataName->font();
    bold.setBold(true);
    LabelDataName->setFont(bold);
    SGWave = new TWaveGrid(this);
    SGWave->setObjectName(QStringLiteral("SGWave"));
    const QColor face = palette().color(QPalette::Button);
    BtnPlay = new QPushButton(QIcon(PlaySymbolPixmap(palette().color(QPalette::ButtonText))),
                              Tr(language_, "Odtwarzaj", "Play"), this);
    BtnPlay->setObjectName(QStringLiteral("BtnPlay"));
    BtnClose = new QPushButton(QIcon(CloseSymbolPixmap(face)), Tr(language_, "Zamknij", "Close"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in the
    // grid would then click one of them.
    BtnPlay->setAutoDefault(false);
    BtnClose->setAutoDefault(false);
    connect(BtnPlay, &QPushButton::clicked, this, &TFormWinWave::BtnPlayClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Goes through the button rather than calling Play, so a double click honours the Ctrl key in
    // the same way. The row argument is not needed because the first press of the double click has
    // already selected the row.
    SGWave->OnDoubleClick = [this](int) { BtnPlay->click(); };

    std::vector<QStringList> cells;
    if (data_ && data_->HasSoundEvents() && BuildList()) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            const TWaveData& e = data_->SoundEvents()[size_t(rows_[i].EventIndex)];
            // Numbers count the listed rows, not the events, so events left out by BuildList cause
            // no gaps.
            cells.push_back({QString::number(i + 1) + QLatin1Char('.'), StartText(rows_[i].Start),
                             DurationText(rows_[i].Duration),
                             BareFileName(data_->SoundFiles()[e.fileIndex].name)});
        }
        Layout(cells);
        // Selected before OnSelectCell is attached, so construction itself leads to no selection
        // report.
        SGWave->SetCurrentRow(0);
        SGWave->OnSelectCell = [this](int row) { ChangeSelection(row); };
    } else {
        setWindowFlag(Qt::FramelessWindowHint, true);
        setFixedSize(0, 0);
        ConfirmOK(viewer.Window(), Tr(language_, "Brak danych do prezentacji", "Nothing to presentation"),
                  QStringLiteral("ZEL Ziruvav"), 48);
        // The dialog is not shown yet, so closing it here would end nothing. The queued call runs
        // once an event loop does, such as the one started by exec.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

TFormWinWave::~TFormWinWave() = default;

// Needs at least one row, because it reads the last one and clamps the rows in view to the row
// count; the constructor calls it only after BuildList has succeeded.
void TFormWinWave::Layout(const std::vector<QStringList>& cells)
{
    const QFont f = SGWave->font();
    const QStringList headings = language_ == 1
        ? QStringList{QStringLiteral("No"), QStringLiteral("Start time"), QStringLiteral("Duration"),
                      QStringLiteral("File name")}
        : QStringList{QStringLiteral("Lp."), QStringLiteral("Start\r\nnagrania"),
                      QStringLiteral("Czas\r\nnagrania"), QStringLiteral("Nazwa pliku")};
    SGWave->SetHeadings(headings);
    SGWave->SetRows(cells);
    std::vector<int> widths(4, 0);
    // Row numbers only grow, so the last one is the longest and stands for the whole column.
    widths[0] = std::max(LinesWidth(f, headings[0]), LinesWidth(f, cells.back()[0])) + 5;
    const QChar ds = DataDateSeparator();
    const QString dateText = QStringLiteral("00") + ds + QStringLiteral("00") + ds + QStringLiteral("0000");
    // Start times share one fixed shape, so a date and a time made of zeros are measured instead
    // of every row. The wider of the two counts, since they stand on separate lines.
    widths[1] = std::max({LinesWidth(f, headings[1]), TextWidth(f, dateText),
                          TextWidth(f, FormatDuration(true, 0))}) + 4;
    for (int c : {2, 3}) {
        int w = LinesWidth(f, headings[c]);
        for (const QStringList& row : cells)
            w = std::max(w, LinesWidth(f, row[c]));
        widths[size_t(c)] = w + (c == 2 ? 4 : 5);
    }
    SGWave->SetColumnWidths(widths);

    // Buttons: as wide as the larger of 79 pixels and what caption and glyph need, plus 12.
    for (QPushButton* b : {BtnPlay, BtnClose}) {
        const int need = 16 + 4 + TextWidth(b->font(), b->text());
        b->resize(std::max(79, need) + 12, 16 + 9);
    }

    const int labelTop = 8, left = 8;
    LabelDataName->move(left, labelTop);
    LabelDataName->adjustSize();
    const int fh = FontHeight(f);
    // Must come before the room is worked out, which reads both heights back. Rows get two text
    // lines because a start time may hold a date above the time.
    SGWave->SetRowHeights(2 * fh + 6, 2 * fh + 4);
    const QRect area = AvailableArea(parentWidget());
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The window may take about half the height of the work area. What remains for rows is that
    // half less the frame, the title bar, the three outer gaps, the label, the buttons, the
    // headings with their line and the gap above the buttons.
    const int room = area.height() / 2 - 2 * frame - caption - 3 * labelTop - LabelDataName->height()
                     - BtnPlay->height() - SGWave->HeaderHeight() - 1 - 8;
    // Each row also needs its grid line: room 200 with rows of 30 pixels gives 200 / 31 = 6 rows.
    // One row is shown even when the room is too small or negative.
    const int shown = std::clamp(room / (SGWave->RowHeight() + 1), 1, int(cells.size()));
    SGWave->SetVisibleRows(shown);
    // The scroll bar takes its space from inside the widget, so its width is added when rows are
    // hidden; otherwise it would cover part of the last column.
    int gridWidth = SGWave->ContentWidth();
    if (shown < int(cells.size()))
        gridWidth += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int gridTop = 2 * labelTop + LabelDataName->height();
    SGWave->setGeometry(left, gridTop, gridWidth, SGWave->ContentHeight());

    const int buttonTop = SGWave->geometry().bottom() + 1 + 8;
    BtnPlay->move(left, buttonTop);
    BtnClose->move(left + gridWidth - BtnClose->width(), buttonTop);
    setFixedSize(2 * left + gridWidth, buttonTop + BtnPlay->height() + labelTop);

    // The unit's name, cut with "..." when wider than the grid.
    QString name = data_->UserName().isEmpty() ? data_->InternalName() : data_->UserName();
    const QFont lf = LabelDataName->font();
    if (TextWidth(lf, name) > gridWidth) {
        // The dots are measured together with the shortened name, so the final text fits whenever
        // the dots alone do.
        while (!name.isEmpty() && TextWidth(lf, name + QStringLiteral("...")) > gridWidth)
            name.chop(1);
        name += QStringLiteral("...");
    }
    LabelDataName->setText(name);
    LabelDataName->adjustSize();

    // Centres the window; the lower limits keep its title bar and left edge reachable when it is
    // larger than the area. RunRecordingsList moves it again afterwards.
    move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
         std::max(area.top(), area.top() + (area.height() - height()) / 2));
}

bool TFormWinWave::BuildList()
{
    rows_.clear();
    TViewerServices& viewer = ViewerServices();
    const TSoundFileList& files = data_->SoundFiles();
    // With skipped records shown, or none skipped, each event is listed at its stored start and
    // length. Otherwise only the parts still in use count, and both values are worked out from
    // them.
    const bool whole = data_->ShowSkipped() || data_->SkippedRecordCount() == 0;
    std::vector<int64_t> offsets(files.size(), -2);
    const QString objectFile = viewer.GetObjectFileName(node_);
    for (int i = 0; i < int(data_->SoundEvents().size()); ++i) {
        const int fileIndex = data_->SoundEvents()[size_t(i)].fileIndex;
        // The cast turns a negative index into a huge one, so this single test rejects both ends.
        if (size_t(fileIndex) >= files.size())
            continue;
        const int64_t rate = files[size_t(fileIndex)].byteRate;
        // The byte rate is the divisor in the conversions below.
        if (rate <= 0)
            continue;
        TWaveListRow row{i, 0, 0};
        if (whole) {
            const TWaveData& e = data_->SoundEvents()[size_t(i)];
            row.Start = e.start;
            // Bytes to milliseconds: 12345 bytes at 8000 bytes per second are 1543.125, listed as
            // 1543. The product is formed in 128 bits so that a long recording cannot overflow it.
            row.Duration = RoundDiv(__int128(e.length) * 1000, rate);
        } else {
            if (!MakeSoundEventDataRelative(*data_, i, SoundFilePath(*data_, fileIndex, objectFile),
                                            offsets[size_t(fileIndex)]))
                continue;
            // Fetched after the call above, not before it, so that the values used are those the
            // event holds once the call has finished.
            const TWaveData& e = data_->SoundEvents()[size_t(i)];
            TPlayArray segments;
            if (!UsedSoundSegments(*data_, e, rate, segments))
                continue;
            int64_t bytes = 0;
            for (const TPlaySegment& s : segments)
                bytes += s.End - s.Start;
            // The start moves by the distance from the event's start in the file to its first used
            // segment, and the duration is the sum of the segments. At 8000 bytes per second, a
            // first segment 16000 bytes in adds 2000 ms, and segments of 4000 and 8000 bytes last
            // 1500 ms. Fractions are cut off here, not rounded.
            row.Start = int64_t(__int128(segments.front().Start - e.fileStart) * 1000 / rate) + e.start;
            row.Duration = int64_t(__int128(bytes) * 1000 / rate);
        }
        // Also drops recordings so short that their duration comes out as 0 ms.
        if (row.Duration > 0)
            rows_.push_back(row);
    }
    return !rows_.empty();
}

QString TFormWinWave::FormatDuration(bool full, int64_t ms)
{
    // Rounds to tenths before splitting, so the carry reaches the larger units: 59960 ms becomes
    // 600 tenths and shows as 1 minute 00.0, not as 60.0 seconds.
    const int64_t tenths = ((ms < 0 ? -ms : ms) + 50) / 100;
    const int64_t hours = tenths / 36000, minutes = tenths / 600 % 60, seconds = tenths / 10 % 60;
    const QChar sep = DataTimeSeparator();
    auto two = [](int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text;
    if (full) {
        text = two(hours) + sep + two(minutes) + sep + two(seconds);
    } else {
        // Only the short form shows a minus sign, and it leaves its leading unit unpadded: 3725400
        // ms gives 1, 02 and 05.4, while 65000 ms gives 1 and 05.0.
        if (ms < 0)
            text = QStringLiteral("-");
        if (hours > 0)
            text += QString::number(hours) + sep + two(minutes) + sep;
        else
            text += QString::number(minutes) + sep;
        text += two(seconds);
    }
    return text + QLatin1Char('.') + QString::number(tenths % 10);
}

QString TFormWinWave::StartText(int64_t ms) const
{
    // TDateTime counts days, hence the division. The moment lies one interval before the plain
    // sum: with an interval of 1000 ms, an event at 0 starts one second before StartTime.
    const TDateTime moment = data_->StartTime() + (double(ms) - data_->IntervalMs()) / MsPerDay;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, z = 0;
    DecodeDateTime(moment, &y, &mo, &d, &h, &mi, &s, &z);
    QString text;
    // Without a real date the text is the time alone, on a single line.
    if (!data_->HasNoStartDate() && std::floor(moment) > 0) {
        const QChar ds = DataDateSeparator();
        text = QStringLiteral("%1%2%3%4%5\r\n")
                   .arg(d, 2, 10, QLatin1Char('0'))
                   .arg(ds)
                   .arg(mo, 2, 10, QLatin1Char('0'))
                   .arg(ds)
                   .arg(y, 4, 10, QLatin1Char('0'));
    }
    return text + FormatDuration(true, ((int64_t(h) * 60 + mi) * 60 + s) * 1000 + z);
}

bool TFormWinWave::RowValid(int row) const
{
    // Rows keep an event index rather than a copy of the event, so the index and its sound file
    // are checked against the unit's present lists at each use. Row -1, meaning no selection, is
    // simply not valid.
    if (row < 0 || size_t(row) >= rows_.size())
        return false;
    const size_t event = size_t(rows_[size_t(row)].EventIndex);
    return event < data_->SoundEvents().size()
           && data_->SoundEvents()[event].fileIndex < data_->SoundFiles().size();
}

void TFormWinWave::ChangeSelection(int row)
{
    // Without a handler selectedRow_ stays as it was, so the same row can still be reported once
    // OnSelect is set.
    if (row == selectedRow_ || !OnSelect || !data_ || !data_->HasSoundEvents())
        return;
    // The old row is reported as deselected before the new one as selected, so the owner never has
    // two at once. Row -1 only deselects.
    if (RowValid(selectedRow_))
        OnSelect(false, rows_[size_t(selectedRow_)].Start, rows_[size_t(selectedRow_)].Duration);
    selectedRow_ = row;
    if (RowValid(row))
        OnSelect(true, rows_[size_t(row)].Start, rows_[size_t(row)].Duration);
}

void TFormWinWave::SelectRecording(int eventIndex)
{
    if (!data_ || !data_->HasSoundEvents() || eventIndex < 0)
        return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].EventIndex == eventIndex) {
            SGWave->SetCurrentRow(int(i));
            // SetCurrentRow does nothing for the row already current, so scrolling is asked for
            // separately. An event that is not listed leaves the selection alone.
            SGWave->ScrollToCurrent();
            return;
        }
}

void TFormWinWave::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!firstActivation_ || rows_.empty())
        return;
    firstActivation_ = false;
    // Queued so that the owner hears of the selection after the show event has been handled. The
    // row is read only then, so an earlier SelectRecording counts.
    QMetaObject::invokeMethod(this, [this] { ChangeSelection(SGWave->CurrentRow()); },
                              Qt::QueuedConnection);
}

void TFormWinWave::done(int result)
{
    // Closing the window and the Close button both end here, so the owner's marked span is
    // released however the list is left.
    ChangeSelection(-1);
    QDialog::done(result);
}

void TFormWinWave::BtnPlayClick()
{
    Play(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
}

void TFormWinWave::Play(bool closeAtEnd)
{
    const int row = SGWave->CurrentRow();
    if (!RowValid(row))
        return;
    // The player is placed beside the row, and RowRect is empty for a row out of view, which
    // scrolling with the wheel or bar can cause.
    SGWave->ScrollToCurrent();
    const int eventIndex = rows_[size_t(row)].EventIndex;
    TViewerServices& viewer = ViewerServices();
    TPlayArray segments;
    if (!viewer.BuildPlayList(data_, node_, segments, eventIndex))
        return;
    const TWaveData& e = data_->SoundEvents()[size_t(eventIndex)];
    const QString file = SoundFilePath(*data_, e.fileIndex, viewer.GetObjectFileName(node_));
    // An empty segment list means the event plays as one stretch of the file; otherwise just the
    // listed segments play.
    std::unique_ptr<TFormPlayWave> player =
        segments.empty()
            ? TFormPlayWave::CreateRange(this, language_, file, e.fileStart, e.length, e.flags, closeAtEnd)
            : TFormPlayWave::CreateSegments(this, language_, file, &segments, e.flags, closeAtEnd);
    player->OnPlayPosition = [this](int64_t ms) {
        if (OnPlayPosition)
            OnPlayPosition(ms);
    };
    // Right edge on the list's right edge, just under the row (above it when the list's
    // bottom would not hold the player), inside the work area.
    const QRect list = frameGeometry();
    const QRect r = SGWave->RowRect(row);
    const QPoint rowTop = SGWave->mapToGlobal(r.topLeft());
    const QPoint rowBottom = SGWave->mapToGlobal(r.bottomLeft());
    QRect place(QPoint(0, 0), FrameSize(player.get(), this));
    place.moveRight(list.right());
    place.moveTop(rowBottom.y() + 1);
    if (place.bottom() > list.bottom())
        place.moveBottom(rowTop.y() - 1);
    player->move(KeepInsideArea(place, AvailableArea(this)).topLeft());
    player->exec();
    // ChangeSelection ignores the row already selected, so it is deselected first. The owner thus
    // gets the row's span afresh after playback has sent it positions.
    ChangeSelection(-1);
    ChangeSelection(row);
}

void RunRecordingsList(QWidget* owner, uint8_t language, TData* unit, int eventIndex,
                       const std::function<void(bool, int64_t, int64_t)>& onSelect,
                       const std::function<void(int64_t)>& onPosition)
{
    if (!unit || !unit->HasSoundEvents())
        return;
    TFormWinWave list(owner, language, unit);
    // Comes before OnSelect is assigned, so choosing the row stays silent and the owner's first
    // report is the one made after showing.
    list.SelectRecording(std::max(0, eventIndex));
    list.OnSelect = onSelect;
    list.OnPlayPosition = onPosition;
    // Replaces the centred position that Layout gave the window.
    PlaceAtMainWindowBottom(&list);
    list.exec();
}

} // namespace ziruvav
