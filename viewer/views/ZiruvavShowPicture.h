#pragma once
// TFormShowPicture: the free-standing window that shows one picture of a measurement
// object at the largest size that fits, with buttons for the previous and the next
// picture, copying to the clipboard, printing, saving the picture's bytes to a file and
// closing. At most one exists (the comment view opens it and keeps it following its
// current picture); it has no owner window, and closing it frees it.
#include <QWidget>

#include <functional>
#include <optional>

#include "ViewerServices.h"

class QFrame;
class QLabel;
class QPushButton;

namespace ziruvav {

class TFormShowPicture : public QWidget {
    Q_OBJECT
public:
    TFormShowPicture(QWidget* owner, int language, const TDataPicture* picture);
    ~TFormShowPicture() override;

    void SetOnPrev(std::function<void()> handler);
    void SetOnNext(std::function<void()> handler);
    // Shows a copy of the record (none: no picture).
    void SetPicture(const TDataPicture* picture);
    const TDataPicture* Picture() const { return picture_ ? &*picture_ : nullptr; }

    void ArrangeNav();
    void UpdateButtons();
    void ShowImage();

    // The buttons' work.
    void BtnClpClick();
    void BtnPrintClick();
    void BtnSaveClick();

    // The one open viewer (none when closed).
    static TFormShowPicture* OpenViewer();
    // The folder last saved to (for the program run).
    static QString& LastSaveFolder();
    // Where the picture is saved: the file chosen in the main window's save dialog (a
    // test puts its own answer; empty: not saved).
    static std::function<QString(QWidget* parent, const QString& folder, const QString& name,
                                 const QString& filter)>& SaveFileQuestion();

    QLabel* Image() const { return image_; }
    QFrame* PanelClient() const { return panelClient_; }
    QPushButton* BtnPrev() const { return btnPrev_; }
    QPushButton* BtnNext() const { return btnNext_; }
    QPushButton* BtnClp() const { return btnClp_; }
    QPushButton* BtnPrint() const { return btnPrint_; }
    QPushButton* BtnSave() const { return btnSave_; }
    QPushButton* BtnClose() const { return btnClose_; }
    QSize MinimumClientSize() const { return minimum_; }

    // Prints a picture on one page of the printer (margins of the picture printout); a
    // picture that does not decode prints nothing. False when printing failed.
    static bool PrintPicture(const TDataPicture& picture, QWidget* parent = nullptr, int language = 0);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutBottom();

    int language_ = 0;
    std::optional<TDataPicture> picture_;
    QWidget* remembered_ = nullptr;
    std::function<void()> onPrev_;
    std::function<void()> onNext_;
    QSize minimum_;

    QFrame* panelClient_ = nullptr;
    QLabel* image_ = nullptr;
    QWidget* panelBottom_ = nullptr;
    QPushButton* btnPrev_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnClp_ = nullptr;
    QPushButton* btnPrint_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

} // namespace ziruvav
