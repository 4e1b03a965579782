#pragma once
// TFrameTable: the table view of the main window. A single measurement shows as
// parameter rows against band columns, a history as one row per sample and
// registered parameter, filled only where it is in view. Values are edited in place
// (with the linked copies of the unit when the main window's EditSynchronize is on),
// samples and bands are skipped and used by key, mouse and menu, and table files are
// read and written through the table-file dialog.
//
// The main window creates the frame once (owner, language), hidden, and calls
// RefreshView / CanShowData when the table tab becomes current or the selection
// changes; everything of the main window it needs comes through ViewerServices().
#include <QFrame>
#include <QPointer>

#include <cstdint>

#include "ZiruvavTableLinks.h"
#include "ZiruvavTablePaint.h"
#include "ZiruvavTableSheet.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace ziruvav {

class TData;
class TTableGrid;
class TTreeNode;

class TFrameTable : public QFrame {
    Q_OBJECT
public:
    // The index of the table among the main window's view tabs.
    static constexpr int TableTab = 2;

    TFrameTable(QWidget* owner, int language);
    ~TFrameTable() override;

    // ---- What the main window calls ------------------------------------------------------
    void FreeResources();
    void UpdateColors();
    // Whether the table can show the node; also sets the empty-view label.
    bool CanShowData(TTreeNode* node, TData* unit);
    // Rebuilds the table for the selected node.
    void RefreshView();
    // Forgets the filled history rows and refills the visible ones (after rule-based
    // skipping or using).
    void ResetSelection();
    void FillBandHeaders();
    void SGDataTopLeftChanged();
    // The shown unit's table sample (a stored record index; 0 with no unit), and a move
    // of the table to a stored sample of a history.
    int CurrentSample() const;
    void GoToSample(int32_t stored);
    // The table-file dialog and its exchange (the menu item; the main window calls it too).
    void MenuReadWriteFileDataClick();
    // Hides the cell editor (every tab change).
    void HideCellEditor();
    // Refills the shown values after they changed in the unit's block (the compacted
    // copy of a history that hides its skipped samples is made again first).
    void RefillValues();

    // ---- Within the view --------------------------------------------------------------------
    bool IsDataNode(TTreeNode* node, TData* unit) const;
    bool CanShowSelected();
    void StartCellEdit(TEditSource source);
    bool CheckLinkedUnits(TEditSource source);
    void ApplyLanguage();
    void RememberColumn(int col) { sheet_.RememberColumn(col); }

    // ---- Parts, for the main window and the tests ----------------------------------------
    int Language() const { return language_; }
    TData* Data() const { return sheet_.Data; }
    TTreeNode* Node() const { return sheet_.Node; }
    TTableSheet& Sheet() { return sheet_; }
    const TTableLook& Look() const { return look_; }
    TTableGrid* SGData() const { return grid_; }
    QLabel* LabelShowing() const { return labelShowing_; }
    QWidget* PanelBottom() const { return panelBottom_; }
    QWidget* PanelChB() const { return panelChB_; }
    QWidget* PanelBtn() const { return panelBtn_; }
    QCheckBox* ChBShowCut() const { return chbShowCut_; }
    QToolButton* BtnGoToUNDER() const { return btnGoTo_[0]; }
    QToolButton* BtnGoToOVER() const { return btnGoTo_[1]; }
    QToolButton* BtnGoToUse() const { return btnGoTo_[2]; }
    QToolButton* BtnGoToCut() const { return btnGoTo_[3]; }
    QLineEdit* EditCell() const { return editCell_; }
    QMenu* PMenuUse() const { return menu_; }
    // A menu item by its component name ("MCutCurSample", "MenuReadWriteFileData", ...).
    QAction* MenuItem(const QString& name) const;
    TLinkedEditGuard& LinkGuard() { return links_; }
    // Editor state.
    qint64 EditOffset() const { return editOffset_; }
    bool EditIsFlag() const { return editIsFlag_; }
    int EditRow() const { return editRow_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void LayoutBottomPanel();
    void ApplyGridVisibility();
    bool TableTabCurrent() const;
    void UpdateStatusLine(const QPoint& gridPos);
    void ReportChange();
    bool CellInView(int col, int row) const;

    // Grid events.
    bool SGDataSelectCell(int col, int row);
    bool SGDataKeyDown(QKeyEvent* event);
    void SGDataMouseDown(QMouseEvent* event);
    void SGDataMouseMove(QMouseEvent* event);
    void SGDataDblClick(QMouseEvent* event);
    bool GridMouseFilter(QMouseEvent* event);
    void SpaceKey(Qt::KeyboardModifiers mods);
    // Controls.
    void ChBShowCutClick();
    void PMenuUsePopup(int col, int row, const QPoint& globalPos);
    void PMenuUseClick(QAction* item);
    // The cell editor.
    void EditCellChange(const QString& text);
    bool EditCellKeyDown(QKeyEvent* event);
    void EditCellExit();
    // Stores the editor's value; false when the linked units refused.
    bool StoreEdit();

    int language_;
    TTableSheet sheet_;
    TTableLook look_;
    TLinkedEditGuard links_;

    QLabel* labelShowing_ = nullptr;
    TTableGrid* grid_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QFrame* bevel_ = nullptr;
    QWidget* panelChB_ = nullptr;
    QWidget* panelBtn_ = nullptr;
    QCheckBox* chbShowCut_ = nullptr;
    QToolButton* btnGoTo_[4] = {};
    QLineEdit* editCell_ = nullptr;
    QMenu* menu_ = nullptr;

    qint64 editOffset_ = -1;
    bool editIsFlag_ = false;
    int editRow_ = -1;
    uint8_t editOldFlags_ = 0;
    int16_t editOldLevel_ = 0;
    bool editing_ = false;      // the editor's value is being stored or moved
    bool layingOut_ = false;
};

} // namespace ziruvav
