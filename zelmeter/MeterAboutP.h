#pragma once
// `TAboutProgram`: ZEL_Meter's modal about box — the program's name, version,
// description and the maker's contact block over a faint patterned background.
//
// Seam for the main window: create it with itself as owner and the language index,
// exec() it and delete it. Holding Shift and Ctrl while it is created shows the
// hidden line under the description.
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QFrame;

namespace zelmeter {

constexpr const char* kMeterProgramVersion = "1.54";

// The tiled background: the pattern (its top-left colour is transparent, its black
// pixels become the shade: the form colour less 8 in each of red, green and blue)
// laid in rows of tiles one pixel apart, each row staggered on from the one above.
QImage DrawAboutBackground(const QImage& pattern, QSize size, QColor formColour);
// The built-in pattern of the box (66 x 14).
QImage AboutPattern();

class TAboutProgram : public QDialog {
public:
    TAboutProgram(QWidget* owner, int language);
    // As created while the keyboard held both Shift and Ctrl (tests).
    TAboutProgram(QWidget* owner, int language, bool shiftAndCtrl);

    QLabel* Label1() const { return label1_; }
    QLabel* Opis() const { return opis_; }
    QLabel* Producent() const { return producent_; }
    QLabel* LabelWWW() const { return labelWWW_; }
    QLabel* LabelMail() const { return labelMail_; }
    QFrame* Panel() const { return panel_; }
    QLabel* Image1() const { return image1_; }
    QPushButton* BtnOK() const { return btnOK_; }
    // The URL the last click on a contact link opened (tests).
    QString LastOpened() const { return lastOpened_; }
    void SetOpenUrlForTest(bool onlyRecord) { recordOnly_ = onlyRecord; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(int language, bool shiftAndCtrl);
    void DrawBackground();
    void Open(const QString& url);

    QImage pattern_;
    QFrame* panel_ = nullptr;
    QLabel* image1_ = nullptr;
    QLabel* programIcon_ = nullptr;
    QLabel* productName_ = nullptr;
    QLabel* wersja_ = nullptr;
    QLabel* opis_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* producent_ = nullptr;
    QLabel* adres_ = nullptr;
    QLabel* telFax_ = nullptr;
    QLabel* labelWWW_ = nullptr;
    QLabel* labelMail_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QString lastOpened_;
    bool recordOnly_ = false;
};

} // namespace zelmeter
