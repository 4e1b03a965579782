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
#include "Timing.h"

#include <array>
#include <memory>
#include <vector>

class QAbstractButton;
class QPainter;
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

// What the RS232 meter search of the other meter programs (ZEL40, RTM6x) decides on this
// form: its own allowed sets instead of the program-wide ones of the ZEL-20 search (each
// starting value is added to its set, and the ticks do not outlive the dialog), the first
// baud rate offered, whether every ticked combination is shown and tried (sweep; the
// boxes then start ticked) and whether the search starts as the dialog shows.
struct TAutoComSetup {
    std::array<uint8_t, 4> Line{br038400, pbNone, dbEight, sbOne};   // the starting setting
    int Language = 0;
    bool SearchMode = true;
    bool Sweep = true;
    bool StartAtOnce = true;
    bool OwnSets = false;
    std::array<uint16_t, 4> Sets{};    // baud, parity, data-bit and stop-bit index sets
    int FirstBaud = br002400;
};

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
    // For the variants of the other meter programs.
    TFormAutoCom(QWidget* owner, const TAutoComSetup& setup);
    static TAutoComSetup Zel20Setup(uint8_t baudIndex, uint8_t parityIndex, uint8_t dataBitsIndex,
                                    uint8_t stopBitsIndex, int languageIndex, bool searchMode);

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

    // ---- what a variant decides ----
    enum class TFrameKind { Other, Echo, Answer };
    // The identification request sent to each port.
    virtual QByteArray ProbeFrame() const;
    // The port component's response time at the record's line setting (the dialog
    // waits twice that for an answer).
    virtual uint32_t AnswerWait(const TRecSearch& r) const;
    // What a whole frame from a port means; an answer may name the meter.
    virtual TFrameKind ClassifyFrame(const TRecSearch& r, const QByteArray& frame, QString* answer) const;
    // A port's line as the search starts, and with a text of the port's outcome.
    virtual QString StartLine(int i) const;
    virtual QString PortLine(int i, const QString& text) const;
    // "Meter not found." after a search that found nothing.
    virtual bool ReportNothingFound() const;
    virtual void DrawLineText(QPainter* p, const QRect& r, const QString& text);
    virtual void SetCombination(int i, int k);
    virtual void MarkProbe(int i);
    virtual void TimerTimer();
    virtual void PortStatusChangeOf(int i, int status, const QString& text);

    bool Allowed(int group, int value) const;
    void SendProbe(int i);
    void CheckSearchEnd();
    void SetLine(int i, const QString& text);
    int Combinations() const;
    QString Text(const char* polish, const char* english) const;

    TAutoComSetup setup_;
    uint16_t ownSets_[4] = {0, 0, 0, 0};
    bool stoppedByUser_ = false;

    void CheckSelection();
    void BtnDefaultClick();
    void BtnOKClick();
    void BtnStopOKClick();
    void ListBoxClick();
    void PrepareSearch();
    void StartSearch();
    void FinishSearch();
    void RefreshListBoxItem(int i);
    void HideForMessage();
    void RepaintOwner();
    void NoPortMessage();
    int FindRecord(TComm32QB* sender) const;
    void ClosePorts();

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
    plat::PreciseTimer timer_;
};

} // namespace meterlink
