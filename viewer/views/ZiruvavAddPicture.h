#pragma once
// TFormAddPicture: the modal dialog in which the user picks which pictures of a
// measurement object to attach to the selected data unit. Every picture of the object
// stands in a row with a check box, a 48 x 48 thumbnail and its name; the current row
// is previewed larger on the right; the pictures the unit already has are greyed and
// cannot be picked. After OK, NewIndexes holds the newly picked indexes, ascending.
#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>

#include <vector>

#include "ViewerServices.h"
#include "ZiruvavDataTypes.h"

class QLabel;
class QPushButton;

namespace ziruvav {

class TFormAddPicture;

// The list of pictures: one 50-pixel row each, drawn by the dialog.
class TAddPictureGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TAddPictureGrid(TFormAddPicture* form);
    int Row() const { return row_; }
    void SetRow(int row);
    int RowCount() const;
    static constexpr int RowHeight = 50;
    // The cell of a row in the viewport.
    QRect CellRect(int row) const;
    void UpdateScroll();

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TFormAddPicture* form_;
    int row_ = 0;
};

class TFormAddPicture : public QDialog {
    Q_OBJECT
public:
    TFormAddPicture(QWidget* owner, int language, const TDataPictures* pictures, const TPictureIndexes& assigned);

    // Valid after OK.
    TPictureIndexes NewIndexes;

    // Picks or unpicks the picture of a row (not for an assigned one).
    void ToggleRow(int row);
    bool Checked(int row) const;
    bool Assigned(int row) const;
    int PictureCount() const { return int(checked_.size()); }
    // The picture of a row fitted into the box (empty when it cannot be decoded).
    QImage LoadPicture(int index, int maxHeight, int maxWidth) const;
    void ShowPreview(int row);
    void BtnApplyClick();
    // Draws a row into the cell rectangle.
    void DrawRow(QPainter* p, int row, const QRect& cell, bool selected, bool focused) const;

    TAddPictureGrid* SGData() const { return grid_; }
    QLabel* Image() const { return preview_; }
    QWidget* PanelImage() const { return panelImage_; }
    QPushButton* BtnAbort() const { return btnAbort_; }
    QPushButton* BtnApply() const { return btnApply_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutClient();

    int language_ = 0;
    const TDataPictures* pictures_ = nullptr;
    std::vector<bool> checked_;
    std::vector<bool> assigned_;
    std::vector<QImage> thumbnails_;
    QImage checkImages_[3];
    TAddPictureGrid* grid_ = nullptr;
    QWidget* panelClient_ = nullptr;
    QWidget* panelImage_ = nullptr;
    QLabel* preview_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QPushButton* btnAbort_ = nullptr;
    QPushButton* btnApply_ = nullptr;
};

} // namespace ziruvav
