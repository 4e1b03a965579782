#pragma once
// TFrameHeader: the Header view of the main window. For a data unit it lists the rows
// the unit builds (TData::HeaderText); for a measurement object, its category and its
// group nodes a summary of the object. Names and values stand in a two-column grid;
// the main comment and the data comment, which may run over several lines, are shown
// in two read-only memos over the value column, sized so that both fit as far as they
// can. The pop-up menu copies the header as text. The view edits nothing.
#include <QFrame>
#include <QStringList>

#include <vector>

class QLabel;
class QMenu;
class QAction;
class QPlainTextEdit;

namespace ziruvav {

class TTreeNode;

// The two-column grid of names and values, drawn by the view: no lines, no selection.
class THeaderGrid : public QWidget {
    Q_OBJECT
public:
    explicit THeaderGrid(QWidget* parent);

    int RowCount() const { return int(heights_.size()); }
    void SetRowCount(int rows);
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void ClearCells();
    int DefaultRowHeight() const { return defaultRowHeight_; }
    // Sets the default height; every row takes it.
    void SetDefaultRowHeight(int h);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int h);
    int ColWidth(int col) const { return col == 0 ? colWidths_[0] : colWidths_[1]; }
    void SetColWidth(int col, int w);
    // Top of the row in the grid.
    int RowTop(int row) const;
    int TotalRowHeight() const;

    // Draws a cell: the text split at its first CR LF into two lines.
    void DrawCell(QPainter* p, int col, int row, const QRect& rect) const;

signals:
    void MouseDown(QMouseEvent* e);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    std::vector<QString> cells_[2];
    std::vector<int> heights_;
    int colWidths_[2] = {64, 64};
    int defaultRowHeight_ = 16;
};

class TFrameHeader : public QFrame {
    Q_OBJECT
public:
    TFrameHeader(QWidget* owner, int language);

    void FreeLists();
    void RefreshView();
    void LayoutComments();
    void ApplyLanguage();
    // The text the pop-up menu's command copies (empty with no node selected).
    QString HeaderCopyText() const;
    void PMenuCopyClick();
    void PMenuPopup();

    int Language() const { return language_; }
    QLabel* LabelShowing() const { return labelShowing_; }
    THeaderGrid* SGHeader() const { return grid_; }
    QPlainTextEdit* MemoMajorComment() const { return memoMajor_; }
    QPlainTextEdit* MemoComment() const { return memoComment_; }
    QMenu* PMenu() const { return menu_; }
    QAction* PMenuCopy() const { return menuCopy_; }
    const QStringList& RowNames() const { return rowNames_; }
    const QStringList& RowValues() const { return rowValues_; }
    int MajorCommentRow() const { return majorRow_; }
    int DataCommentRow() const { return dataRow_; }
    int RowHeight() const { return rowHeight_; }
    bool MajorCommentShown() const { return majorShown_; }
    bool DataCommentShown() const { return dataShown_; }

    // Lines of the memo's text as the memo wraps it now.
    static int MemoLineCount(const QPlainTextEdit* memo);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void FrameMouseDown(QMouseEvent* e, QWidget* from);
    void FillObjectRows(TTreeNode* node);
    void PlaceMemo(QPlainTextEdit* memo, int top, int height, int lines, int visibleLines);

    int language_ = 0;
    QStringList rowNames_;
    QStringList rowValues_;
    bool listsFreed_ = false;
    bool majorShown_ = false;
    bool dataShown_ = false;
    int majorRow_ = 0;
    int dataRow_ = 0;
    int rowHeight_ = 16;

    QLabel* labelShowing_ = nullptr;
    THeaderGrid* grid_ = nullptr;
    QPlainTextEdit* memoMajor_ = nullptr;
    QPlainTextEdit* memoComment_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* menuCopy_ = nullptr;
};

} // namespace ziruvav
