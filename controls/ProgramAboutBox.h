#pragma once
// The programs' about box: the program's name, version, description and the maker's
// contact block over a faint patterned background. Each program gives its texts, its
// pattern and how wide its text needs the panel to be.
//
// Create it with the main window as owner, exec() it and delete it. Holding Shift and
// Ctrl while it is created shows the hidden line under the description.
#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;
class QFrame;

// The tiled background: the pattern (its top-left colour is transparent, its black
// pixels become the shade: the form colour less 8 in each of red, green and blue)
// laid in rows of tiles one pixel apart, each row staggered on from the one above.
QImage DrawAboutBackground(const QImage& pattern, QSize size, QColor formColour);

struct TAboutTexts {
    QString Caption;       // the window title
    QString ProductName;
    QString Version;       // "wersja 1.54" / "ver. 1.54"
    QString Description;   // lines separated by "\n"
    QString HiddenLine;
    QString Producer;
    QString Address;
    QString TelFax;
    QString Www;           // the web address (opened with "http://")
    QString Mail;          // the e-mail address (shown after "e-mail: ")
    QImage Pattern;        // the background pattern
    // The width the text needs of the panel: from the address label's width, the width
    // of the description's last line and the labels' left margin.
    std::function<int(int addressWidth, int lastLineWidth, int left)> TextNeed;
};

// The maker's contact block (Producer, Address, TelFax, Www, Mail) in the language.
void SetMakerContact(TAboutTexts& texts, int language);
// The maker's name in small black letters on white, 66 x 14: the pattern of the
// programs' about boxes.
QImage MakerNamePattern();
// The maker's web address ("www.tavorix.pl").
QString MakerWebAddress();

class TProgramAboutBox : public QDialog {
public:
    TProgramAboutBox(QWidget* owner, const TAboutTexts& texts);
    // As created while the keyboard held both Shift and Ctrl (tests).
    TProgramAboutBox(QWidget* owner, const TAboutTexts& texts, bool shiftAndCtrl);

    QLabel* Label1() const { return label1_; }
    QLabel* ProductName() const { return productName_; }
    QLabel* Wersja() const { return wersja_; }
    QLabel* Opis() const { return opis_; }
    QLabel* Producent() const { return producent_; }
    QLabel* Adres() const { return adres_; }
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
    void Build(const TAboutTexts& texts, bool shiftAndCtrl);
    void DrawBackground();
    void Open(const QString& url);

    QImage pattern_;
    QString www_, mail_;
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
