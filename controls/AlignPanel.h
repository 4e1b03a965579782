#pragma once
// A panel that aligns its children to its edges, as the windows of the suite are laid
// out: tops from the top down, bottoms from the bottom up, lefts and rights likewise,
// the client in what is left. Hidden children take no room.
#include <QFrame>

#include <functional>
#include <utility>
#include <vector>

class TAlignPanel : public QFrame {
public:
    enum Align { Top, Bottom, Left, Right, Client };
    explicit TAlignPanel(QWidget* parent, int borderWidth = 0);
    // Children in their order of alignment.
    void SetItems(std::vector<std::pair<QWidget*, Align>> items);
    void Realign();
    int BorderWidth() const { return border_; }
    // The visible top- and bottom-aligned children's heights together.
    int AlignedHeights() const;
    // With auto alignment on, showing, hiding or resizing an aligned child aligns the
    // panel again at once (as the designer's panels do).
    void SetAutoRealign(bool on);
    std::function<void()> OnRealign;   // after every alignment

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int border_;
    bool auto_ = false;
    bool aligning_ = false;
    std::vector<std::pair<QWidget*, Align>> items_;
};
