#pragma once
// Editors of a duration: TQUBTimeHMEdit (hours and minutes, at most 99 h 59 min) and
// TQUBTimeHMSEdit (hours, minutes and seconds with 1 to 4 hour digits). The value is a
// date-time (days since 30 December 1899): 25 hours are one day and one hour.
#include <cstdint>
#include <functional>
#include <vector>

#include "DateTimeFields.h"
#include "QUBFieldEditor.h"

class TSpecEdit;

// What both duration editors share.
class TQUBDurationEdit : public TQUBFieldEditor {
    Q_OBJECT
public:
    ~TQUBDurationEdit() override;

    double Value = 0;     // milliseconds always 0
    double MinValue = 0;  // 0: none
    double MaxValue = 0;  // 0: none (the longest duration holds)

    std::function<void(TQUBDurationEdit*)> OnChange;
    // Set allow to false to refuse a change; without a handler every change is allowed.
    std::function<void(TQUBDurationEdit*, bool& allow)> OnAllowChange;

    void SetTime(double x);
    uint16_t GetHours() const;
    int GetMinutes() const;

    void SetValueVisible(bool on);

    TSpecEdit* FieldEdit(qubdt::DurationField f) const { return fFields.at(size_t(f)); }
    // The longest duration the editor takes.
    double Longest() const;

protected:
    TQUBDurationEdit(QWidget* owner, bool withSeconds);
    void Layout() override;
    void FieldLeft(TSpecEdit* e) override { LeaveCheck(e); }
    void FieldTyped(TSpecEdit* e) override { KeepDigits(e); }
    void Spin(int dir) override;
    void ShowValue();
    int HourLimit() const { return fHourLimit; }
    void SetHourField(int digits, int limit);
    char fSeparator = 0;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool Allowed();
    void LeaveCheck(TSpecEdit* e);
    QString Label(int i) const;
    int FieldIndex(const TSpecEdit* e) const;

    const bool fWithSeconds;
    int fHourDigits = 2;
    int fHourLimit = 99;
};

class TQUBTimeHMEdit : public TQUBDurationEdit {
    Q_OBJECT
public:
    explicit TQUBTimeHMEdit(QWidget* owner = nullptr);
};

class TQUBTimeHMSEdit : public TQUBDurationEdit {
    Q_OBJECT
public:
    explicit TQUBTimeHMSEdit(QWidget* owner = nullptr);

    int GetSeconds() const;
    int HourDigit() const { return fHourDigit; }
    void SetHourDigit(int digits);
    // 0: unit labels "h ", "min ", "s"; another character stands between the fields instead.
    char SeparatorChar() const { return fSeparator; }
    void SetSeparatorChar(char c);

private:
    int fHourDigit = 2;
};
