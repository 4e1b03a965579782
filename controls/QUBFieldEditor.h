#pragma once
// What the date and time editor and the duration editors share: a row of digit fields
// (TSpecEdit) created and owned by the editor, the focused field and its entry text, the
// pair of spin buttons with their state, and the switches of frame, buttons and read-only.
#include <QWidget>

#include <initializer_list>
#include <vector>

class TSpecEdit;
class TQUBSpinPair;
class TQUBSpinButton;

class TQUBFieldEditor : public QWidget {
    Q_OBJECT
public:
    ~TQUBFieldEditor() override;

    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool on);
    bool ValueVisible() const { return fValueVisible; }
    bool ButtonsVisible() const { return fButtonsVisible; }
    void SetButtonsVisible(bool on);
    bool FrameVisible() const { return fFrameVisible; }
    void SetFrameVisible(bool on);

    TQUBSpinButton* DownButton() const;
    TQUBSpinButton* UpButton() const;
    int DownButtonLeft() const { return fDownLeft; }

    // The fields in the order Tab walks them (the order they are shown in).
    virtual std::vector<TSpecEdit*> TabFields() const { return fFields; }

protected:
    explicit TQUBFieldEditor(QWidget* owner);
    // A new digit field, wired to the editor; fields are kept in creation order, which is
    // the order the arrow keys and Enter walk.
    TSpecEdit* AddField(int maxLength);
    // The spin buttons; made after the fields.
    void AddSpinButtons();

    virtual void Layout() = 0;
    // The field that takes the focus when the editor gets it and no field had it before.
    TSpecEdit* FirstField() const { return TabFields().front(); }
    virtual void FieldEntered(TSpecEdit* e);
    // Left with a text that differs from its entry text.
    virtual void FieldLeft(TSpecEdit* e) = 0;
    // The user changed the field's text.
    virtual void FieldTyped(TSpecEdit* e) = 0;
    virtual void EscapePressed(TSpecEdit*) {}
    virtual void Spin(int dir) = 0;

    void RenewButtons();
    // The fields take the background colour.
    void SetFieldBackground(const QColor& c);
    // Keeps only the digits of the field, the caret staying where it was.
    static void KeepDigits(TSpecEdit* e);

    void focusInEvent(QFocusEvent* e) override;

    std::vector<TSpecEdit*> fFields;
    TQUBSpinPair* fSpin = nullptr;
    TSpecEdit* fFocused = nullptr;
    TSpecEdit* fLastFocused = nullptr;
    QString fEntryText;
    bool fReadOnly = false, fValueVisible = true, fButtonsVisible = true, fFrameVisible = true;
    int fDownLeft = 0, fHeight = 0;

private:
    bool FieldKey(TSpecEdit* e, int key);
    bool fDestroying = false;
};

// Sets the window's tab order to run through the widgets in this order; a field editor in
// the list stands for its fields, in their own order. QWidget::setTabOrder alone places
// neither a field editor (it takes no focus itself) nor its fields after it as a block.
void SetTabChain(std::initializer_list<QWidget*> widgets);
