/*
 * Shows the header of the selected tree node as a two-column table of names and values, with the
 * comments laid over the table in read-only text boxes. RefreshView gets the selection from the
 * viewer services, fills rowNames_ and rowValues_ from the data unit or through FillObjectRows,
 * writes the cells and then calls LayoutComments, which shares the free height between the
 * comments. A resize repeats the layout without a refresh, so it works from the rows, texts and
 * flags the last refresh left. The copy command builds its text from the same two lists, not from
 * the cells.
 */
#include "ZiruvavFrameHeader.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Text(int lang, const char* pl, const char* en)
{
    return QString::fromUtf8(lang == 1 ? en : pl);
}

// Removes whole CR LF pairs at both ends; a lone CR or LF stops the trimming and stays.
QString StripCrLfPairs(QString text)
{
    while (text.startsWith(kCrLf))
        text.remove(0, 2);
    while (text.endsWith(kCrLf))
        text.chop(2);
    return text;
}

// Children of a node (none: 0).
int ChildCount(TViewerServices& v, TTreeNode* node)
{
    // The count is found by asking for children 0, 1, 2 and so on until a null comes back, so the
    // cost grows with the number of children.
    int n = 0;
    while (node && v.ChildNode(node, n))
        ++n;
    return n;
}

// Splits at the first CR LF pair and drops that pair. Later pairs stay in the second part: "A",
// "B" and "C" joined by pairs give "A" and the rest, with "B" and "C" still joined.
void SplitAtCrLf(const QString& text, QString* first, QString* second, bool* two)
{
    const qsizetype at = text.indexOf(kCrLf);
    *two = at >= 0;
    *first = at >= 0 ? text.left(at) : text;
    *second = at >= 0 ? text.mid(at + 2) : QString();
}

} // namespace

// ---- The grid -------------------------------------------------------------------------------

THeaderGrid::THeaderGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SGHeader"));
    setAutoFillBackground(true);
}

// Rows that survive the change keep their text and height; added rows are empty and take the
// default height. A caller that wants a fresh table must also call ClearCells and
// SetDefaultRowHeight.
void THeaderGrid::SetRowCount(int rows)
{
    rows = std::max(rows, 0);
    heights_.resize(size_t(rows), defaultRowHeight_);
    for (auto& c : cells_)
        c.resize(size_t(rows));
    update();
}

QString THeaderGrid::Cell(int col, int row) const
{
    if (col < 0 || col > 1 || row < 0 || row >= RowCount())
        return QString();
    return cells_[col][size_t(row)];
}

void THeaderGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || col > 1 || row < 0 || row >= RowCount())
        return;
    cells_[col][size_t(row)] = text;
    update();
}

void THeaderGrid::ClearCells()
{
    for (auto& c : cells_)
        std::fill(c.begin(), c.end(), QString());
    update();
}

// Besides the default for later rows, this resets the height of the existing rows, so it has to
// come before any SetRowHeight whose result should last.
void THeaderGrid::SetDefaultRowHeight(int h)
{
    defaultRowHeight_ = std::max(h, 1);
    std::fill(heights_.begin(), heights_.end(), defaultRowHeight_);
    update();
}

int THeaderGrid::RowHeight(int row) const
{
    return row >= 0 && row < RowCount() ? heights_[size_t(row)] : defaultRowHeight_;
}

void THeaderGrid::SetRowHeight(int row, int h)
{
    // Zero is a valid height and leaves the row with no visible area.
    if (row >= 0 && row < RowCount())
        heights_[size_t(row)] = std::max(h, 0);
    update();
}

void THeaderGrid::SetColWidth(int col, int w)
{
    if (col == 0 || col == 1)
        colWidths_[col] = std::max(w, 0);
    update();
}

// Sums the heights above the row. A row past the end gives the full height, which is how
// TotalRowHeight uses it.
int THeaderGrid::RowTop(int row) const
{
    int top = 0;
    for (int r = 0; r < row && r < RowCount(); ++r)
        top += heights_[size_t(r)];
    return top;
}

int THeaderGrid::TotalRowHeight() const { return RowTop(RowCount()); }

void THeaderGrid::DrawCell(QPainter* p, int col, int row, const QRect& rect) const
{
    QString first, second;
    bool two = false;
    SplitAtCrLf(Cell(col, row), &first, &second, &two);
    p->fillRect(rect, palette().color(QPalette::Button));
    const QFontMetrics fm(font());
    const int textHeight = fm.ascent() + fm.descent();
    // Two-line text is centred in the real row height, but one line is centred in the default
    // height. The name beside a tall comment row therefore stays level with the comment's first
    // line instead of sliding to the middle.
    const int top = two ? (rect.height() - 2 * textHeight) / 2 : (defaultRowHeight_ - textHeight) / 2;
    p->save();
    // Clipping keeps long text from running into the next column or row.
    p->setClipRect(rect);
    p->setPen(palette().color(QPalette::WindowText));
    p->drawText(rect.left() + 2, rect.top() + top + fm.ascent(), first);
    if (two)
        p->drawText(rect.left() + 2, rect.top() + top + textHeight + fm.ascent(), second);
    p->restore();
}

void THeaderGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    int y = 0;
    for (int r = 0; r < RowCount(); ++r) {
        const int h = heights_[size_t(r)];
        DrawCell(&p, 0, r, QRect(0, y, colWidths_[0], h));
        DrawCell(&p, 1, r, QRect(colWidths_[0], y, colWidths_[1], h));
        y += h;
    }
}

void THeaderGrid::mousePressEvent(QMouseEvent* e) { emit MouseDown(e); }

// ---- Creation -------------------------------------------------------------------------------

TFrameHeader::TFrameHeader(QWidget* owner, int language) : QFrame(owner), language_(language)
{
    setObjectName(QStringLiteral("FrameHeader"));
    hide();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PMenu"));
    menuCopy_ = menu_->addAction(QStringLiteral("Kopiuj nagłówek"));
    menuCopy_->setObjectName(QStringLiteral("PMenuCopy"));
    connect(menuCopy_, &QAction::triggered, this, [this] { PMenuCopyClick(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] { PMenuPopup(); });
    ApplyLanguage();

    QFont f = font();
    f.setPointSize(8);
    labelShowing_ = new QLabel(this);
    labelShowing_->setObjectName(QStringLiteral("LabelShowing"));
    labelShowing_->setAlignment(Qt::AlignCenter);
    QFont bold = f;
    bold.setBold(true);
    labelShowing_->setFont(bold);

    grid_ = new THeaderGrid(this);
    grid_->setFont(f);
    // The grid covers part of the frame and gets its own mouse presses, so it passes them on;
    // grid_ goes along because the position in the event is relative to the grid.
    connect(grid_, &THeaderGrid::MouseDown, this, [this](QMouseEvent* e) { FrameMouseDown(e, grid_); });
    auto memo = [&](const char* name) {
        auto* m = new QPlainTextEdit(this);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setFrameShape(QFrame::NoFrame);
        m->setFont(f);
        // Without a margin the text starts at the very top of the memo, so a memo of n row heights
        // lines up with n lines of the grid.
        m->document()->setDocumentMargin(0);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setContextMenuPolicy(Qt::NoContextMenu);
        return m;
    };
    memoMajor_ = memo("MemoMajorComment");
    memoComment_ = memo("MemoComment");
    // The text boxes paint their background with Base and the grid with Window; giving both the
    // button colour makes the memos look like part of the table.
    for (QWidget* w : {static_cast<QWidget*>(grid_), static_cast<QWidget*>(memoMajor_),
                       static_cast<QWidget*>(memoComment_)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        pal.setColor(QPalette::Window, pal.color(QPalette::Button));
        w->setPalette(pal);
    }

    rowHeight_ = FontHeight(grid_->font());
    grid_->SetDefaultRowHeight(rowHeight_);
    grid_->SetRowCount(23);
    grid_->hide();
    memoMajor_->hide();
    memoComment_->hide();
}

void TFrameHeader::ApplyLanguage()
{
    // Any language other than 1 keeps the Polish caption set in the constructor.
    if (language_ == 1)
        menuCopy_->setText(QStringLiteral("Copy header"));
}

// After this the copy text has no rows until the next RefreshView with a selected node fills the
// lists again.
void TFrameHeader::FreeLists()
{
    rowNames_.clear();
    rowValues_.clear();
    listsFreed_ = true;
}

// ---- Refresh --------------------------------------------------------------------------------

void TFrameHeader::FillObjectRows(TTreeNode* node)
{
    TViewerServices& v = ViewerServices();
    const QString none = WordNone.Pick(language_);
    // The order is a contract with RefreshView, which takes row 2 as the main comment. Names and
    // values must be added in step: 3 rows here and 3 for each of the 2 categories, 9 in all.
    rowNames_ << Text(language_, "Wersja formatu danych", "Data format version")
              << Text(language_, "Plik danych", "File")
              << Text(language_, "Komentarz główny", "Main comment");
    rowValues_ << v.GetObjectFormatVersion(node) << (v.IsObjectOnDisk(node) ? v.GetObjectFileName(node) : none);
    // Trimming comes before the empty test, so a comment made up of nothing but CR LF pairs also
    // shows the "none" word.
    const QString comment = StripCrLfPairs(v.GetObjectComment(node));
    rowValues_ << (comment.isEmpty() ? none : comment);
    const QString pad(8, QLatin1Char(' '));
    const QString measures = pad + GetMeasureNoun(false, QLatin1Char('D'), 5, language_);
    const QString histories = pad + GetMeasureNoun(true, QLatin1Char('D'), 5, language_);
    TTreeNode* root = v.GetRootNode(node);
    for (int category = 0; category < 2; ++category) {
        TTreeNode* cat = v.ChildNode(root, category);
        rowNames_ << (category == 0 ? WordInputData : WordProcessedData).Pick(language_) << measures << histories;
        // The category row is only a heading; its empty value keeps the counts below level with
        // their names.
        rowValues_ << QString() << QString::number(ChildCount(v, v.ChildNode(cat, 0)))
                   << QString::number(ChildCount(v, v.ChildNode(cat, 1)));
    }
}

void TFrameHeader::RefreshView()
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    TData* unit = v.GetNodeLevel(node) == 3 ? v.NodeData(node) : nullptr;
    const bool hasItem = node && (v.GetNodeLevel(node) != 3 || unit);
    CanPresentSelection(labelShowing_, node != nullptr, hasItem, true);
    grid_->ClearCells();
    memoComment_->clear();
    if (!node) {
        majorRow_ = dataRow_ = 0;
        memoMajor_->hide();
        memoComment_->hide();
        grid_->hide();
        // LayoutComments shows a memo only if it has text and its flag is set. The main comment
        // memo keeps its old text here, so the cleared flag is what keeps it hidden.
        majorShown_ = dataShown_ = false;
        LayoutComments();
        return;
    }
    listsFreed_ = false;
    grid_->SetDefaultRowHeight(rowHeight_);
    rowNames_.clear();
    rowValues_.clear();
    if (unit) {
        unit->HeaderText(node, rowNames_, false, false, rowValues_);
        // A unit has its main comment in row 5 and its data comment in row 6 of the lists
        // HeaderText fills. LayoutComments relies on the second row directly following the first.
        majorRow_ = 5;
        dataRow_ = 6;
    } else {
        FillObjectRows(node);
        // An object has one comment, so both indexes name the same row and the main comment memo
        // serves it.
        majorRow_ = dataRow_ = 2;
        memoComment_->hide();
    }
    const int rows = int(std::max(rowNames_.size(), rowValues_.size()));
    grid_->SetRowCount(rows);
    grid_->ClearCells();
    // Rows kept from the previous selection may still have a doubled or memo height; they go back
    // to one line before valueRow enlarges the ones that need it.
    grid_->SetDefaultRowHeight(rowHeight_);

    const QFont f = grid_->font();
    int w0 = 0;
    for (int r = 0; r < int(rowNames_.size()); ++r) {
        const QString cell = rowNames_[r] + QLatin1Char(':');
        grid_->SetCell(0, r, cell);
        w0 = std::max(w0, TextWidth(f, cell));
    }
    // DrawCell starts the text 2 pixels in, so the 4 extra pixels leave 2 on each side.
    grid_->SetColWidth(0, w0 + 4);

    int w1 = 0;
    // Writes one value, doubles the row height if the value holds a CR LF pair, and widens the
    // column to the longer of its two lines.
    auto valueRow = [&](int r) {
        const QString value = rowValues_[r];
        grid_->SetCell(1, r, value);
        QString first, second;
        bool two = false;
        SplitAtCrLf(value, &first, &second, &two);
        int w = TextWidth(f, first);
        if (two) {
            grid_->SetRowHeight(r, 2 * rowHeight_);
            w = std::max(w, TextWidth(f, second));
        }
        w1 = std::max(w1, w);
    };
    // The comment rows are left out of both loops so that a long comment does not widen the
    // column. For a unit that skips rows 5 and 6, for an object row 2.
    for (int r = 0; r < majorRow_ && r < int(rowValues_.size()); ++r)
        valueRow(r);
    for (int r = dataRow_ + 1; r < int(rowValues_.size()); ++r)
        valueRow(r);
    grid_->SetColWidth(1, w1 + 4);

    const QString none = WordNone.Pick(language_);
    for (int r = majorRow_; r <= dataRow_ && r < int(rowValues_.size()); ++r) {
        QPlainTextEdit* memo = nullptr;
        bool* shown = nullptr;
        if (r == majorRow_) {
            memo = memoMajor_;
            shown = &majorShown_;
        } else if (r == dataRow_) {
            memo = memoComment_;
            shown = &dataShown_;
        }
        if (!memo)
            continue;
        const QString value = rowValues_[r];
        // A missing comment is drawn as an ordinary cell; any other value goes to the memo and its
        // cell stays empty.
        if (value != none) {
            memo->setPlainText(QString(value).replace(kCrLf, QStringLiteral("\n")));
            memo->show();
            *shown = true;
        } else {
            grid_->SetCell(1, r, value);
            memo->clear();
            memo->hide();
            *shown = false;
        }
    }
    // With one shared row the loop above never reaches the data comment memo, so a flag left from
    // an earlier unit has to be dropped here.
    if (majorRow_ == dataRow_)
        dataShown_ = false;
    LayoutComments();
    // LayoutComments has already set the height; only the width changes.
    grid_->resize(grid_->ColWidth(0) + grid_->ColWidth(1), grid_->height());
    grid_->show();
}

// ---- Layout ---------------------------------------------------------------------------------

int TFrameHeader::MemoLineCount(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    int width = memo->width();
    if (memo->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        width -= memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    width = std::max(width, 1);
    QTextOption option;
    // This is the default wrap mode of QPlainTextEdit, so the count matches the lines the memo
    // shows.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, memo->font());
        layout.setTextOption(option);
        layout.beginLayout();
        int n = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++n;
        }
        layout.endLayout();
        // An empty paragraph still takes a line: "a", an empty line and "b" count as 3, and empty
        // text as 1.
        lines += std::max(n, 1);
    }
    return lines;
}

void TFrameHeader::PlaceMemo(QPlainTextEdit* memo, int top, int height, int lines, int visibleLines)
{
    memo->move(memo->x(), top);
    memo->resize(memo->width(), height);
    // The scroll bar appears only when some lines do not fit.
    memo->setVerticalScrollBarPolicy(lines > visibleLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TFrameHeader::LayoutComments()
{
    const int h = rowHeight_;
    const bool majorText = memoMajor_ && !memoMajor_->toPlainText().isEmpty();
    const bool dataText = memoComment_ && !memoComment_->toPlainText().isEmpty();
    if (!majorText && !dataText) {
        grid_->SetRowHeight(majorRow_, h);
        grid_->SetRowHeight(dataRow_, h);
        grid_->resize(grid_->width(), grid_->TotalRowHeight());
        return;
    }
    // The 2 pixels match the text offset in DrawCell, so comments line up with the other values.
    const int left = grid_->x() + grid_->ColWidth(0) + 2;
    const int w = std::max(width() - grid_->ColWidth(0) - 2, grid_->ColWidth(1));
    for (QPlainTextEdit* m : {memoMajor_, memoComment_})
        m->move(left, m->y());
    if (majorText) {
        // The bar is switched off and the width set before the lines are counted; a bar left from
        // the last layout would narrow the text and raise the count.
        memoMajor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memoMajor_->resize(w - 4, memoMajor_->height());
    }
    if (dataText) {
        memoComment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memoComment_->resize(w - 4, memoComment_->height());
    }
    if (majorText)
        memoMajor_->move(left, grid_->y() + grid_->RowTop(majorRow_));
    else
        grid_->SetRowHeight(majorRow_, h);
    // For an object this is also the main comment's row, so it must run before that row gets its
    // final height below.
    if (!dataText)
        grid_->SetRowHeight(dataRow_, h);

    const int linesMajor = majorText ? MemoLineCount(memoMajor_) : 0;
    const int linesData = dataText ? MemoLineCount(memoComment_) : 0;
    // Shrinks a one-line memo to its text, leaving the rest of the row to the grid.
    auto narrowOneLine = [](QPlainTextEdit* m) {
        const QFontMetrics fm(m->font());
        int w = fm.horizontalAdvance(m->toPlainText()) + 2;
        if (m->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            w += m->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m->resize(w, m->height());
    };
    if (majorText && linesMajor == 1)
        narrowOneLine(memoMajor_);
    if (dataText && linesData == 1)
        narrowOneLine(memoComment_);
    int nm = std::max(linesMajor, 1);
    int nd = std::max(linesData, 1);

    int others = 0;
    for (int r = 0; r < grid_->RowCount(); ++r)
        if (r != majorRow_ && r != dataRow_)
            others += grid_->RowHeight(r);
    // Free height in whole lines. With 300 pixels, 160 taken by other rows and 14 per line, free
    // is 10 and half is 5.
    const int free = (height() - others) / h;
    const int half = free / 2;
    // A comment that fits in half gets what it needs and the other takes the rest; otherwise they
    // split evenly. With 10 free lines, 3 and 20 wanted give 3 and 7, 12 and 4 give 6 and 4, and 8
    // and 20 give 5 and 5.
    if (half >= nm)
        nd = free - nm;
    else if (half >= nd)
        nm = free - nd;
    else {
        nm = half;
        nd = free - half;
    }
    // Caps each share at the lines that exist and turns a negative share, from a frame too low for
    // its other rows, into 0.
    nm = std::max(std::min(nm, linesMajor), 0);
    nd = std::max(std::min(nd, linesData), 0);

    if (majorText) {
        grid_->SetRowHeight(majorRow_, nm * h);
        PlaceMemo(memoMajor_, memoMajor_->y(), nm * h, linesMajor, nm);
    }
    if (dataText) {
        grid_->SetRowHeight(dataRow_, nd * h);
        // This top depends on the main comment's row height, so it is read only after that height
        // is set.
        PlaceMemo(memoComment_, grid_->y() + grid_->RowTop(majorRow_ + 1), nd * h, linesData, nd);
    }
    if (majorText && linesMajor == 1 && memoMajor_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        narrowOneLine(memoMajor_);
    if (dataText && linesData == 1 && memoComment_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        narrowOneLine(memoComment_);
    memoMajor_->setVisible(majorText && majorShown_);
    memoComment_->setVisible(dataText && dataShown_);
    // The memos are siblings of the grid and overlap it, so they must lie above it to be seen.
    memoMajor_->raise();
    memoComment_->raise();
    grid_->resize(grid_->width(), grid_->TotalRowHeight());
}

void TFrameHeader::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    labelShowing_->setGeometry(rect());
    LayoutComments();
}

// ---- Menu -----------------------------------------------------------------------------------

void TFrameHeader::mousePressEvent(QMouseEvent* e) { FrameMouseDown(e, this); }

void TFrameHeader::FrameMouseDown(QMouseEvent* e, QWidget* from)
{
    if (e->button() == Qt::RightButton)
        menu_->popup(from->mapToGlobal(e->position().toPoint()));
}

void TFrameHeader::PMenuPopup() { ViewerServices().SetStatusHint(QString()); }

QString TFrameHeader::HeaderCopyText() const
{
    TViewerServices& v = ViewerServices();
    TTreeNode* node = v.SelectedNode();
    if (!node)
        return QString();
    QString text;
    const int level = v.GetNodeLevel(node);
    // An unsaved object has no file name among its rows, so the root caption is put on top to
    // identify it.
    if (!v.IsObjectOnDisk(node) && level >= 0 && level <= 2)
        text = v.GetNodeCaption(v.GetRootNode(node)) + kCrLf + kCrLf;
    text += v.GetPrintTitle(0);
    for (int i = 0; i < int(rowNames_.size()); ++i) {
        text += rowNames_[i] + QStringLiteral(": ");
        if (i < int(rowValues_.size()))
            text += rowValues_[i];
        text += kCrLf;
    }
    // The lists may differ in length: a name without a value was written with nothing after the
    // colon, and values beyond the last name get lines of their own.
    for (int i = int(rowNames_.size()); i < int(rowValues_.size()); ++i)
        text += rowValues_[i] + kCrLf;
    return text;
}

void TFrameHeader::PMenuCopyClick()
{
    // Without a selection the clipboard keeps its contents instead of being overwritten with empty
    // text.
    if (!ViewerServices().SelectedNode())
        return;
    QApplication::clipboard()->setText(HeaderCopyText());
}

} // namespace ziruvav
