#pragma once
// Check box and radio button whose caption is followed by a smaller index caption set low,
// as a subscript (a level symbol followed by its weighting and time index). Each wraps an
// ordinary check box or radio button that shows only the box; the captions and the focus
// frame are painted by the control itself.
#include <QAbstractButton>
#include <QFont>
#include <QRect>
#include <QWidget>

#include <functional>

class TIndexedButton : public QWidget {
    Q_OBJECT
public:
    ~TIndexedButton() override;

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& text);
    QString IndexCaption() const { return fIndexCaption; }
    void SetIndexCaption(const QString& text);
    bool Checked() const { return fChecked; }
    void SetChecked(bool on);
    QFont IndexFont() const { return fIndexFont; }
    // From the text's left edge less 2 pixels to the right and bottom edges; empty when
    // both captions are empty.
    QRect TextRect() const { return fTextRect; }
    QAbstractButton* Inner() const { return fInner; }

    std::function<void(TIndexedButton*)> OnClick;

protected:
    TIndexedButton(QWidget* owner, QAbstractButton* inner);
    virtual void InnerClicked() = 0;
    void CopyStateAndClick();
    void NoteState() { fChecked = fInner->isChecked(); }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    virtual void ReleasedOnCaption() = 0;

    QAbstractButton* fInner;

private:
    void ComputeWidth();
    void MoveFocus(int dir);

    QString fCaption, fIndexCaption;
    bool fChecked = false;
    QFont fIndexFont;
    QRect fTextRect;
    int fBlank = 0;
};

class TCheckBoxIndex : public TIndexedButton {
    Q_OBJECT
public:
    explicit TCheckBoxIndex(QWidget* owner = nullptr);

protected:
    void InnerClicked() override;
    void ReleasedOnCaption() override;
};

class TRadioButtonIndex : public TIndexedButton {
    Q_OBJECT
public:
    explicit TRadioButtonIndex(QWidget* owner = nullptr);

protected:
    void InnerClicked() override;
    void ReleasedOnCaption() override;
};
