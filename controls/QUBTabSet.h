#pragma once
// A row of tabs hanging from a line, each tab as wide as its caption (or all as wide as
// the widest), captions centred, a dotted focus frame on the selected tab, keyboard
// selection, and rules for when a click gives the tab set the focus.
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>

class TQUBTabSet : public QWidget {
    Q_OBJECT
public:
    // The owner (the form or frame holding the tab set) becomes the parent.
    explicit TQUBTabSet(QWidget* owner = nullptr);

    const QStringList& Tabs() const { return fTabs; }
    void SetTabs(const QStringList& tabs);
    int TabIndex() const { return fTabIndex; }
    // Asks OnChange first; -1 selects no tab.
    void SetTabIndex(int index);

    bool AutoTabWidth() const { return fAutoTabWidth; }
    void SetAutoTabWidth(bool on);
    bool FocusOnNewTab() const { return fFocusOnNewTab; }
    void SetFocusOnNewTab(bool on) { fFocusOnNewTab = on; }
    int StartMargin() const { return fStartMargin; }
    void SetStartMargin(int m);
    int EndMargin() const { return fEndMargin; }
    void SetEndMargin(int m) { fEndMargin = m; }
    bool SoftTop() const { return fSoftTop; }
    void SetSoftTop(bool on);
    int TabHeight() const { return fTabHeight; }

    // Before the selected tab changes; set allow to false to keep the old one.
    std::function<void(TQUBTabSet*, int newTab, bool& allow)> OnChange;
    // A tab was clicked.
    std::function<void(TQUBTabSet*)> OnClick;

    // Width of tab i and its place in the control.
    int MeasureTab(int i) const;
    QRect TabRect(int i) const;
    int TabAt(const QPoint& p) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void BuildFocusPattern();
    void UpdateHeights();

    QStringList fTabs;
    int fTabIndex = -1;
    bool fAutoTabWidth = true;
    bool fFocusOnNewTab = false;
    int fStartMargin = 2;
    int fEndMargin = 2;
    bool fSoftTop = true;
    int fTabHeight = 20;
    QPixmap fFocusPattern;
};
