#pragma once
// Editor of one date-and-time value as a row of digit fields (day, month, year, hour,
// minute, second and optionally milliseconds), with painted separators, an optional frame
// and a pair of spin buttons that step the focused field.

#include <array>
#include <cstdint>
#include <functional>

#include "DateTimeFields.h"
#include "QUBFieldEditor.h"

class TSpecEdit;

enum TDateTimeOrder { orderDateTime, orderTimeDate };

class TQUBDateTimeEdit : public TQUBFieldEditor {
    Q_OBJECT
public:
    explicit TQUBDateTimeEdit(QWidget* owner = nullptr);
    ~TQUBDateTimeEdit() override;

    // Read and written directly by the programs. Limits of 0 mean none; SetFieldCount
    // (with SetsAll off): the fields, counted from the milliseconds upwards, that follow the
    // next SetDateTime; 255 all.
    double Value = 0;
    double MinValue = 0;
    double MaxValue = 0;
    uint8_t SetFieldCount = 255;

    // Plain assignable handlers; callers that refresh silently save, clear and restore them.
    std::function<void(TQUBDateTimeEdit*)> OnChange;
    std::function<void(TQUBDateTimeEdit*)> OnEditing;

    void SetDateTime(double x);
    // No field is selected any more: the next SetDateTime sets every field.
    void ClearSelection() { SetFieldCount = 255; }
    // The selected field (the one the user last changed): 0 milliseconds ... 6 year, 255
    // none; one less (but 0) while the milliseconds field is hidden.
    uint8_t SelectedField() const { return !fMSecVisible && SetFieldCount != 0 ? uint8_t(SetFieldCount - 1) : SetFieldCount; }
    double GetDateTime() const;
    void SetTimeMode(bool on);
    bool TimeMode() const { return fTimeMode; }

    int dtButtonStep() const { return fButtonStep; }
    void SetdtButtonStep(int step) { fButtonStep = step; }
    bool SetsAll() const { return fSetsAll; }
    void SetSetsAll(bool on);
    void SetValueVisible(bool on);
    bool MSecVisible() const { return fMSecVisible; }
    void SetMSecVisible(bool on);
    int MSecDigits() const { return fMSecDigits; }
    void SetMSecDigits(int digits);
    TDateTimeOrder DateTimeOrder() const { return fOrder; }
    void SetDateTimeOrder(TDateTimeOrder order);

    // The digit fields (for the programs' layout and for tests).
    TSpecEdit* FieldEdit(qubdt::Field f) const { return fField[f]; }
    // Date first (orderDateTime): day, month, year, hour, minute, second, milliseconds;
    // time first: hour, minute, second, milliseconds, day, month, year. Hidden fields stay
    // in the list; Tab passes them by.
    std::vector<TSpecEdit*> TabFields() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    void Layout() override;
    void FieldEntered(TSpecEdit* e) override;
    void FieldLeft(TSpecEdit* e) override;
    void FieldTyped(TSpecEdit* e) override;
    void EscapePressed(TSpecEdit* e) override;
    void Spin(int dir) override;

private:
    void SetValue(double x, bool force, bool refresh = false);
    void ApplyVisibility();
    bool LeaveCheck(TSpecEdit* e);
    void SetTabOrder();
    qubdt::Field FieldOf(const TSpecEdit* e) const;
    void PutText(TSpecEdit* e, const QString& t);

    std::array<TSpecEdit*, qubdt::FieldCount> fField{};
    uint8_t fSavedSetCount = 255;
    QString fDateSep, fTimeSep;
    int fButtonStep = 1;
    bool fSetsAll = true, fMSecVisible = false, fTimeMode = false;
    int fMSecDigits = 1;
    TDateTimeOrder fOrder = orderTimeDate;
};
