#pragma once
// The recordings list: the sound events of one history with their number, start,
// duration and sound file; a selected row tells the owner the span it covers, Play (or
// a double click) opens the player window on it and passes its position on.
#include <QAbstractScrollArea>
#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace ziruvav {

class TData;
class TTreeNode;

// A string grid with one fixed row of headings, no fixed column, whole rows selected,
// drawn as the recordings list draws it: two-line texts centred as a block, numbers
// right-aligned, the file name left-aligned, a dotted frame round the selected row.
class TWaveGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TWaveGrid(QWidget* parent = nullptr);
    void SetHeadings(const QStringList& headings);
    void SetRows(const std::vector<QStringList>& rows);
    int RowCount() const { return int(rows_.size()); }
    QString Cell(int column, int row) const;   // row -1: the headings
    void SetColumnWidths(const std::vector<int>& widths);
    const std::vector<int>& ColumnWidths() const { return widths_; }
    void SetRowHeights(int header, int row);
    int RowHeight() const { return rowHeight_; }
    int HeaderHeight() const { return headerHeight_; }
    // Rows in view without scrolling; the vertical scroll bar shows when that is fewer
    // than the rows.
    void SetVisibleRows(int count);
    int VisibleRows() const { return visibleRows_; }
    int ContentWidth() const;    // columns and their grid lines
    int ContentHeight() const;   // headings and the rows in view with their grid lines
    int TopRow() const;
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row);
    void ScrollToCurrent();
    // The rectangle of a data row in the grid's coordinates (empty when not in view).
    QRect RowRect(int row) const;
    const QPixmap& FocusPattern() const { return focusPattern_; }

    // The selected row changes (to row), by the user or by SetCurrentRow.
    std::function<void(int row)> OnSelectCell;
    // A double click on a data cell.
    std::function<void(int row)> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int RowAt(int y) const;
    void BuildFocusPattern();
    void DrawCell(QPainter& p, int column, int row, const QRect& r);
    QStringList headings_;
    std::vector<QStringList> rows_;
    std::vector<int> widths_{40, 80, 60, 100};
    int headerHeight_ = 30, rowHeight_ = 28;
    int visibleRows_ = 1;
    int current_ = -1;
    QPixmap focusPattern_;
};

// One listed recording: its sound event, its start in the history and its duration,
// both in milliseconds.
struct TWaveListRow {
    int EventIndex = 0;
    int64_t Start = 0;
    int64_t Duration = 0;
};

class TFormWinWave : public QDialog {
    Q_OBJECT
public:
    // Lists the unit's recordings; when none can be listed the window tells the user
    // ("Nothing to presentation") and closes itself.
    TFormWinWave(QWidget* owner, uint8_t language, TData* data);
    ~TFormWinWave() override;

    bool Listed() const { return !rows_.empty(); }
    // Selects the row of the sound event and scrolls it into view.
    void SelectRecording(int eventIndex);
    const std::vector<TWaveListRow>& Rows() const { return rows_; }
    int SelectedRow() const { return selectedRow_; }
    void ChangeSelection(int row);
    QString StartText(int64_t ms) const;
    static QString DurationText(int64_t ms) { return FormatDuration(false, ms); }
    // Tenths of a second: the full form "hh:mm:ss.t" (times of day), the short form
    // "h:mm:ss.t" or "m:ss.t"; the locale's time separator.
    static QString FormatDuration(bool full, int64_t ms);

    // Selected false for the row losing the selection, true for the row gaining it,
    // with that row's start and duration (ms).
    std::function<void(bool selected, int64_t start, int64_t duration)> OnSelect;
    // The player's position (ms from the start of what it plays).
    std::function<void(int64_t ms)> OnPlayPosition;

    QLabel* LabelDataName = nullptr;
    TWaveGrid* SGWave = nullptr;
    QPushButton* BtnPlay = nullptr;
    QPushButton* BtnClose = nullptr;

    void done(int result) override;
    // Play as the button does; closeAtEnd as the Ctrl key would give it.
    void Play(bool closeAtEnd);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool BuildList();
    bool RowValid(int row) const;
    void BtnPlayClick();
    void Layout(const std::vector<QStringList>& cells);

    bool firstActivation_ = true;
    uint8_t language_ = 0;
    TData* data_ = nullptr;
    TTreeNode* node_ = nullptr;
    int selectedRow_ = -1;
    std::vector<TWaveListRow> rows_;
};

// What the main window's PlaySoundEvents does: the list for the unit (only one with
// sound events) with the event selected (0 for a negative one), its events given to
// onSelect and onPosition, placed at the main window's bottom, shown modally.
void RunRecordingsList(QWidget* owner, uint8_t language, TData* unit, int eventIndex,
                       const std::function<void(bool, int64_t, int64_t)>& onSelect,
                       const std::function<void(int64_t)>& onPosition);

} // namespace ziruvav
