#pragma once
// ZEL_Meter's dialog for the serial port (TFormAutoCom).
//
// Search mode: every serial port of the system is opened at once, each through its own
// TComm32QB; the ZEL-20 identification request goes out on each with every chosen
// combination of baud rate, parity, data bits and stop bits (each combination probed
// twice); one line of progress per port; the port and line settings at which a meter
// answered are returned, the user picking one when meters answer on several ports.
// Settings mode: only the four line settings of the port in use, one radio button per value.
//
// The creator shows it with exec(); QDialog::Accepted gives ResultPort() (search mode)
// and the four indices.
#include "Comm32QB.h"
#include "TavBusFun.h"

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace meterlink {

struct TRecSearch {
    std::unique_ptr<TComm32QB> Port;
    QString SerialName;
    QString Answer;
    QByteArray Probe;
    TFrameBuffer Buffer;
    uint8_t Baud = 0, Parity = 0, DataBits = 0, StopBits = 0;
    int32_t Combination = 0;
    bool Done = false;
    bool Found = false;
    uint32_t Deadline = 0;
    int32_t Probes = 0;
};

// The pictures of the dialog's buttons, each two 16 x 16 images side by side (as it is,
// greyed out): the search loupe ("ZELLOUPE"), OK and Cancel.
QPixmap ZelLoupeGlyph();
QPixmap OkGlyph();
QPixmap CancelGlyph();

class TFormAutoCom : public QDialog {
    Q_OBJECT
public:
    TFormAutoCom(QWidget* owner, uint8_t baudIndex, uint8_t parityIndex, uint8_t dataBitsIndex,
                 uint8_t stopBitsIndex, int languageIndex, bool searchMode);
    ~TFormAutoCom() override;

    QString ResultPort() const { return resultPort_; }
    uint8_t BaudIndex() const { return baudIndex_; }
    uint8_t ParityIndex() const { return parityIndex_; }
    uint8_t DataBitsIndex() const { return dataBitsIndex_; }
    uint8_t StopBitsIndex() const { return stopBitsIndex_; }
    bool SearchDone() const { return searchDone_; }

    // For the creator and for tests.
    QPushButton* BtnOK() const { return btnOK_; }
    QPushButton* BtnStopOK() const { return btnStopOK_; }
    QListWidget* ListBox() const { return listBox_; }
    QLabel* PanelStatus() const { return panelStatus_; }
    QLabel* LabelSearch() const { return labelSearch_; }
    const std::vector<QAbstractButton*>& Boxes(int group) const { return boxes_[group]; }
    int FoundCount() const { return int(foundList_.size()); }
    QString LineText(int i) const;
    std::vector<std::unique_ptr<TRecSearch>>& Searches() { return searches_; }

    // The port components' events (the search ports call them).
    void PortReceive(TComm32QB* sender, const uint8_t* bytes, int count);
    void PortStatusChange(TComm32QB* sender, int status, const QString& text);

    // The unit-level sets live for the program's run; tests start them afresh.
    static void ResetUnitState();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void CheckSelection();
    void BtnDefaultClick();
    void BtnOKClick();
    void BtnStopOKClick();
    void ListBoxClick();
    void PrepareSearch();
    void StartSearch();
    void SetCombination(int i, int k);
    void SendProbe(int i);
    void MarkProbe(int i);
    void TimerTimer();
    void CheckSearchEnd();
    void FinishSearch();
    void SetLine(int i, const QString& text);
    void RefreshListBoxItem(int i);
    void HideForMessage();
    void RepaintOwner();
    void NoPortMessage();
    int FindRecord(TComm32QB* sender) const;
    int Combinations() const;
    void ClosePorts();
    QString Text(const char* polish, const char* english) const;

    bool searchMode_;
    int langIndex_;
    bool firstActivate_ = true;
    bool searchDone_ = false;
    bool finishing_ = false;
    bool choice_ = false;      // the found meters are offered for choice
    QString resultPort_;
    uint8_t baudIndex_, parityIndex_, dataBitsIndex_, stopBitsIndex_;
    uint8_t defaults_[4];
    std::vector<QAbstractButton*> boxes_[4];
    std::vector<uint8_t> baudList_, parityList_, dataBitsList_, stopBitsList_;
    QStringList portList_;
    std::vector<std::unique_ptr<TRecSearch>> searches_;
    QStringList lineTexts_;
    QMap<QString, int> foundList_;   // PortIndex as 4 hex digits -> record

    QWidget* panelSets_ = nullptr;
    QWidget* panelSearch_ = nullptr;
    QLabel* labelSearchBy_ = nullptr;
    QLabel* labelSearch_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
    QPushButton* btnStopOK_ = nullptr;
    QLabel* panelStatus_ = nullptr;
    QTimer timer_;
};

} // namespace meterlink
