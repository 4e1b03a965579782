#pragma once
// TFormSetMark: sets two sample positions of a history by date and time or by sample
// number (1-based).
//   Cursor mode: every change moves the chart's left or right cursor at once through
//   the chart's cursor bar; "Hide" switches a cursor off; "Close" ends the dialog. It
//   closes itself when the main window closes or hands over to a second start.
//   Range mode: nothing outside the dialog changes; after OK the caller reads
//   LeftSample() and RightSample() (zero-based records).
// The unit is the one of the main window's selected tree node.
#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class TIntEdit;
class TQUBDateTimeEdit;

namespace ziruvav {

class TData;
class TFrameChart;

class TFormSetMark : public QDialog {
    Q_OBJECT
public:
    // Cursor mode on the chart's cursors.
    TFormSetMark(QWidget* owner, uint8_t language, TFrameChart* chart);
    // Range mode 1 with the first and last record (zero-based); range mode 0 is the
    // cursor mode. The unit given, else the one of the selected node.
    TFormSetMark(QWidget* owner, uint8_t language, uint8_t rangeMode, int first, int last,
                 TFrameChart* chart = nullptr, TData* unit = nullptr);
    ~TFormSetMark() override;

    int LeftSample() const;
    int RightSample() const;
    TData* Data() const { return data_; }
    uint8_t RangeMode() const { return rangeMode_; }

    QLabel* LMarkLeft = nullptr;
    QLabel* LMarkRight = nullptr;
    QLabel* LDateTime = nullptr;
    QLabel* LIndex = nullptr;
    QPushButton* BtnLeftOFF = nullptr;
    QPushButton* BtnRightOFF = nullptr;
    QPushButton* BtnAllHistory = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnClose = nullptr;
    TQUBDateTimeEdit* LeftDateTimeEdit = nullptr;
    TQUBDateTimeEdit* RightDateTimeEdit = nullptr;
    TIntEdit* LeftNumberEdit = nullptr;
    TIntEdit* RightNumberEdit = nullptr;

private:
    void ShowSide(bool left);
    void NumberEditChange(TIntEdit* edit);
    void DateTimeEditChange(TQUBDateTimeEdit* edit);
    void BtnOFFClick(QPushButton* button);
    void BtnAllHistoryClick();
    void ApplyLanguage();
    void PlaceControls();
    void SetNumber(TIntEdit* edit, int value);
    void SetDateTime(TQUBDateTimeEdit* edit, double value);
    double TimeOf(int64_t record) const;
    int64_t RecordOf(double time) const;
    bool HidesSkipped() const;
    void SetCursor(bool left, int shown);

    uint8_t language_;
    uint8_t rangeMode_;
    TData* data_ = nullptr;
    TFrameChart* chart_ = nullptr;
    double leftShown_ = 0, rightShown_ = 0;
};

// The dialog in range mode for a unit's records first .. last (zero-based, in and out);
// true after OK.
bool AskSampleRange(QWidget* owner, TData* unit, int language, int32_t& first, int32_t& last);

} // namespace ziruvav
