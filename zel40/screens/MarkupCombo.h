#pragma once
// TMarkupCombo: a drop-down list that draws its items (and the chosen one) as marked-up
// texts ("L|AFmx": AF as a subscript in the script font).
#include <QComboBox>

class QFont;

namespace zel40 {

class TMarkupCombo : public QComboBox {
    Q_OBJECT
public:
    // How the texts are drawn.
    //   Plain: in the list's own font, 2 pixels in (items 4 at the left edge), items of a
    //          disabled list greyed.
    //   Bold:  in the bold form of the list's font, the chosen text indented by about half
    //          the spare height, items 1 pixel in.
    enum class TLook { Plain, Bold };

    TMarkupCombo(QWidget* owner, const QFont* scriptFont, TLook look = TLook::Plain);
    const QFont* ScriptFont() const { return script_; }
    TLook Look() const { return look_; }
    bool DroppedDown() const { return dropped_; }
    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const QFont* script_;
    TLook look_;
    bool dropped_ = false;
};

} // namespace zel40
