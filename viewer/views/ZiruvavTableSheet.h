#pragma once
// The table view's content without its window: the layout of the grid for each kind
// of data unit (rows, columns, widths, headings), the texts of its value and label
// cells with their markers, the lazy filling of a history's rows while it scrolls, the
// use marks, the areas that follow horizontal scrolling, the band column kept across
// hidden bands and the address of the value a cell shows. The frame (TFrameTable) puts
// a window, keys and mouse around it.
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>

#include "ZiruvavData.h"
#include "ZiruvavTableModel.h"

namespace ziruvav {

class TTreeNode;

// Where the value of an editable cell lies in the unit's raw block.
struct TEditTarget {
    qint64 Offset = -1;   // byte offset of the level or of the status byte
    bool IsFlag = false;  // the OVER bit of the status byte at Offset
    int Row = -1;         // data row to refill after the edit
};

class TTableSheet {
public:
    TTableSheet(int language, const QFont& gridFont);

    // ---- Fonts and sizes (fixed at creation) ----------------------------------------
    int Language() const { return language_; }
    const QFont& GridFont() const { return gridFont_; }
    const QFont& SmallFont() const { return smallFont_; }
    int RowHeight() const { return rowHeight_; }
    int HeaderRowHeight() const { return headerRowHeight_; }
    int ValueColumnWidth() const { return valueColumnWidth_; }
    int SubscriptOffset() const { return subscriptOffset_; }
    // "|R" + indent + "|": values right-aligned so that a value as wide as "100,0"
    // is centred in its column.
    QString ValueSuffix() const { return valueSuffix_; }

    // Whether the main window's check-mark pictures exist (else plain marks are written).
    bool CheckMarks = false;

    TTableModel Model;
    TGridState Grid;

    // ---- The shown unit ----------------------------------------------------------------
    TData* Data = nullptr;
    TTreeNode* Node = nullptr;
    TData* PrevData = nullptr;
    // False when the layout or a fill failed: the grid is hidden until the next layout.
    bool GridVisible = false;

    int CurrentValueColumn = 0;
    int RememberedBandColumn = 0;
    TGridArea MergeArea, MergeAreaBase, FloatArea;
    int LabelColumn = -1;
    int UseColumn = 0, OverColumns = 0, UseRow = 0;
    bool UsedOnly = false;
    int FilledFirst = -1, FilledLast = -1;
    int VisibleFirst = -1, VisibleLast = -1;
    // The record source the rows show (the compacted copy or the stored block).
    const uint8_t* ShownBlock = nullptr;
    qint64 ShownBlockSize = 0;
    int32_t ShownRecordCount = 0;

    // Lays the grid out for the unit and fills it (none: an empty, hidden grid). The
    // current column is kept when the unit is PrevData. False when nothing can be
    // shown (the grid is hidden). Sets PrevData afterwards.
    bool Layout(TData* unit, TTreeNode* node);

    // Makes the compacted copy again after values changed in the unit's block, when the
    // rows show it.
    void RenewRecordSource();

    // History: parameters per sample (1 for others).
    int ParamsPerSample() const { return params_; }
    bool IsHistory() const { return Data && Data->IsHistory(); }
    bool IsSpectrum() const;            // block type 1, 2, 6 or 7
    int BandCount() const;              // 9, 29 or 0
    // The first band column: 1 for a single result, 3 for a history, plus UseColumn.
    int FirstBandColumn() const;
    // Grid row of data row 0.
    int FirstDataRow() const { return Grid.FixedRows + UseRow; }
    // Rows of the history's samples end before this grid row.
    int SampleRowsEnd() const { return FirstDataRow() + params_ * ShownRecordCount; }

    // ---- Filling ---------------------------------------------------------------------------
    // Data rows first .. last (-1: from / to the visible rows); force refills history rows
    // that are filled already.
    void FillCells(int first, int last, bool force);
    void FillVisibleCells(bool force) { FillCells(-1, -1, force); }
    void EnsureVisibleFilled();
    // Forgets the filled history rows and refills the visible ones.
    void ResetSelection();
    void FillBandHeaders();
    void SetBandUseCell(int col, bool used);
    void WriteSampleUseCell(int row, bool blank, bool used);
    void SetSampleUseCell(int row, bool used) { WriteSampleUseCell(row, false, used); }
    // The areas after a change of the first shown row or column: the merged area
    // stretched and the floating cells copied to the first shown column.
    void UpdateAreas();

    // ---- Position -----------------------------------------------------------------------
    void RememberColumn(int col);
    int RestoreColumn() const;
    // Whether a cell may become the current one (outside the merged area and the label
    // column).
    bool Selectable(int col, int row) const;
    // In a history, the shown sample of a grid row (-1 above the samples or past them).
    int SampleOfRow(int row) const;

    // ---- Editing ------------------------------------------------------------------------
    // The value the cell shows; false for a cell that cannot be edited.
    bool EditTargetAt(int col, int row, TEditTarget* target) const;

    // The label of a parameter: "L" + name + "|L8|".
    QString Label(int number) const;
    // The cell of a level of a parameter (limit index).
    QString ValueCell(int16_t level, int index, bool notUsed) const;
    // The texts "TAK"/"NIE" ("YES"/"NO") of the frame's language.
    QString Yes() const;
    QString No() const;

private:
    void Clear();
    bool LayoutSingle();
    bool LayoutHistory();
    void WriteHeading(int col, const QString& first, bool withDb);
    void FillSingle(int first, int last, bool full);
    bool FillHistory(int first, int last, bool force);
    void FillSpectrumRow(int p, int gridRow);
    void FillOverRow();
    void FillDoseRows();
    QString DbHeading(const QString& first) const;
    void SetCurrentColumn();

    int language_;
    QFont gridFont_, smallFont_;
    int rowHeight_ = 18, headerRowHeight_ = 31, valueColumnWidth_ = 40, subscriptOffset_ = 2;
    QString valueSuffix_;
    int params_ = 1;
};

// The data unit's shown-record map: the compacted copy of the used records when the
// unit hides its skipped samples (PROCESSED DATA with ShowSkipped off), else every
// stored record. False when it cannot be built.
bool BuildTableRecordSource(TData& unit, bool* usedOnly);

} // namespace ziruvav
