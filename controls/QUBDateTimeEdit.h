#pragma once
// Editor of one date-and-time value as a row of digit fields (day, month, year, hour,
// minute, second and optionally milliseconds), with painted separators, an optional frame
// and a pair of spin buttons that step the focused field.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "DateTimeFields.h"

class TSpecEdit;
class TQUBSpinPair;
class TQUBSpinButton;

enum TDateTimeOrder { orderDateTime, orderTimeDate };

class TQUBDateTimeEdit : public QWidget {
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
    double GetDateTime() const;
    void SetTimeMode(bool on);
    bool TimeMode() const { return fTimeMode; }

    int dtButtonStep() const { return fButtonStep; }
    void SetdtButtonStep(int step) { fButtonStep = step; }
    bool SetsAll() const { return fSetsAll; }
    void SetSetsAll(bool on);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool on);
    bool ValueVisible() const { return fValueVisible; }
    void SetValueVisible(bool on);
    bool ButtonsVisible() const { return fButtonsVisible; }
    void SetButtonsVisible(bool on);
    bool FrameVisible() const { return fFrameVisible; }
    void SetFrameVisible(bool on);
    bool MSecVisible() const { return fMSecVisible; }
    void SetMSecVisible(bool on);
    int MSecDigits() const { return fMSecDigits; }
    void SetMSecDigits(int digits);
    TDateTimeOrder DateTimeOrder() const { return fOrder; }
    void SetDateTimeOrder(TDateTimeOrder order);

    // The digit fields and the buttons (for the programs' layout and for tests).
    TSpecEdit* FieldEdit(qubdt::Field f) const { return fFields[f]; }
    TQUBSpinButton* DownButton() const;
    TQUBSpinButton* UpButton() const;
    int DownButtonLeft() const { return fDownLeft; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Layout();
    void SetValue(double x, bool force, bool refresh = false);
    void ApplyVisibility();
    void RenewButtons();
    void FieldChanged(TSpecEdit* e);
    bool LeaveCheck(TSpecEdit* e);
    bool FieldKey(TSpecEdit* e, int key);
    void Spin(int dir);
    void SetTabOrder();
    qubdt::Field FieldOf(const TSpecEdit* e) const;
    void PutText(TSpecEdit* e, const QString& t);

    std::array<TSpecEdit*, qubdt::FieldCount> fFields{};
    TQUBSpinPair* fSpin = nullptr;
    TSpecEdit* fFocused = nullptr;
    TSpecEdit* fLastFocused = nullptr;
    QString fEntryText;
    uint8_t fSavedSetCount = 255;
    QString fDateSep, fTimeSep;
    int fButtonStep = 1;
    bool fSetsAll = true, fReadOnly = false, fValueVisible = true, fButtonsVisible = true,
         fFrameVisible = true, fMSecVisible = false, fTimeMode = false, fDestroying = false;
    int fMSecDigits = 1;
    TDateTimeOrder fOrder = orderTimeDate;
    int fDownLeft = 0, fHeight = 0;
};
