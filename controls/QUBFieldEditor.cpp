#include "QUBFieldEditor.h"

#include <QFocusEvent>

#include "DateTimeFields.h"
#include "QUBSpinButtons.h"
#include "OtherObjects.h"

TQUBFieldEditor::TQUBFieldEditor(QWidget* owner) : QWidget(owner)
{
    setFont(QFont("MS Sans Serif", 8));
    setFocusPolicy(Qt::NoFocus);
}

TQUBFieldEditor::~TQUBFieldEditor()
{
    // The fields go first, with their handlers taken off: their last focus change must
    // not reach an editor that is half gone.
    fDestroying = true;
    if (fSpin)
        fSpin->StopRepeat();
    for (TSpecEdit* e : fFields) {
        e->OnEnter = nullptr;
        e->OnExit = nullptr;
        e->OnFocusChanged = nullptr;
        e->OnKeyDown = nullptr;
        e->disconnect(this);
        delete e;
    }
}

TSpecEdit* TQUBFieldEditor::AddField(int maxLength)
{
    auto* e = new TSpecEdit(this);
    fFields.push_back(e);
    e->setMaxLength(maxLength);
    e->setFocusPolicy(Qt::StrongFocus);
    connect(e, &QLineEdit::textEdited, this, [this, e] { FieldTyped(e); });
    e->OnEnter = [this](TSpecEdit* f) { FieldEntered(f); };
    e->OnExit = [this](TSpecEdit* f) {
        if (f->text() != fEntryText)
            FieldLeft(f);
    };
    e->OnFocusChanged = [this](TSpecEdit* f) {
        if (fDestroying || !fSpin)
            return;
        fSpin->StopRepeat();
        if (f->hasFocus()) {
            fFocused = f;
            fLastFocused = f;
        } else if (fFocused == f) {
            fFocused = nullptr;
        }
        RenewButtons();
    };
    e->OnKeyDown = [this](TSpecEdit* f, int key) { return FieldKey(f, key); };
    return e;
}

void TQUBFieldEditor::AddSpinButtons()
{
    fSpin = new TQUBSpinPair(this);
    fSpin->OnStep = [this](int dir) { Spin(dir); };
}

TQUBSpinButton* TQUBFieldEditor::DownButton() const { return fSpin->Down(); }
TQUBSpinButton* TQUBFieldEditor::UpButton() const { return fSpin->Up(); }

void TQUBFieldEditor::FieldEntered(TSpecEdit* e) { fEntryText = e->text(); }

bool TQUBFieldEditor::FieldKey(TSpecEdit* e, int key)
{
    switch (key) {
    case Qt::Key_Escape:
        // Esc takes back what was typed into the field; with nothing to take back it is
        // the window's (a dialog ends with it).
        if (e->text() == fEntryText)
            return false;
        e->setText(fEntryText);
        EscapePressed(e);
        e->selectAll();
        return true;
    case Qt::Key_Up:
        if (fSpin->Up()->isEnabled())
            fSpin->Up()->click();
        return true;
    case Qt::Key_Down:
        if (fSpin->Down()->isEnabled())
            fSpin->Down()->click();
        return true;
    default:
        return false;
    }
}

void TQUBFieldEditor::RenewButtons()
{
    fSpin->SetEnabled(!fReadOnly && fValueVisible && fFocused != nullptr);
}

void TQUBFieldEditor::SetReadOnly(bool on)
{
    if (on == fReadOnly)
        return;
    fReadOnly = on;
    for (TSpecEdit* e : fFields)
        e->setReadOnly(on);
    RenewButtons();
}

void TQUBFieldEditor::SetButtonsVisible(bool on)
{
    fButtonsVisible = on;
    fSpin->SetVisible(on);
    Layout();
}

void TQUBFieldEditor::SetFrameVisible(bool on)
{
    fFrameVisible = on;
    Layout();
}

void TQUBFieldEditor::SetFieldBackground(const QColor& c)
{
    for (TSpecEdit* e : fFields) {
        QPalette pal = e->palette();
        if (pal.color(QPalette::Base) != c) {
            pal.setColor(QPalette::Base, c);
            e->setPalette(pal);
        }
    }
}

void TQUBFieldEditor::KeepDigits(TSpecEdit* e)
{
    int caret = e->cursorPosition();
    const QString clean = qubdt::DigitsOnly(e->text(), &caret);
    if (clean != e->text()) {
        e->setText(clean);
        e->setCursorPosition(caret);
    }
}

namespace {

// Qt puts a widget after another in the tab order only when both take the focus, and takes
// two widgets for ordered when nothing but unfocusable widgets parts them round the window
// (the ring wraps from the last tab stop to the first). A field editor therefore takes the
// tab focus while its place and its fields' places are set: each field goes right behind
// the widget before it, whatever the window holds now or gets later.
void Chain(const std::vector<QWidget*>& widgets, const std::vector<TQUBFieldEditor*>& editors)
{
    std::vector<Qt::FocusPolicy> own;
    for (TQUBFieldEditor* ed : editors) {
        own.push_back(ed->focusPolicy());
        ed->setFocusPolicy(Qt::TabFocus);
    }
    for (size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
    for (size_t i = 0; i < editors.size(); ++i)
        editors[i]->setFocusPolicy(own[i]);
}

void AppendEditor(TQUBFieldEditor* ed, std::vector<QWidget*>& widgets)
{
    widgets.push_back(ed);
    for (TSpecEdit* f : ed->TabFields())
        widgets.push_back(f);
}

} // namespace

void SetTabChain(std::initializer_list<QWidget*> list)
{
    std::vector<QWidget*> widgets;
    std::vector<TQUBFieldEditor*> editors;
    for (QWidget* w : list) {
        if (auto* ed = qobject_cast<TQUBFieldEditor*>(w)) {
            AppendEditor(ed, widgets);
            editors.push_back(ed);
        } else if (w) {
            widgets.push_back(w);
        }
    }
    Chain(widgets, editors);
}

void TQUBFieldEditor::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (!parentWidget())
        return;
    TSpecEdit* target = fLastFocused;
    if (!target || !target->isVisible() || !target->isEnabled())
        target = FirstField();
    if (target && target->isVisible() && target->isEnabled())
        target->setFocus(e->reason());
}
