#pragma once
// The RS232 meter search of ZEL40 and RTM6x: the meter search form of the meter link
// components in the variant of these two programs. Every serial port of the system is
// probed at once with the meter's identification request, each ticked combination of
// line settings twice in turn (sweep mode), and each port's row shows the port, the
// setting being tried and a growing row of bullets; a port whose meter answers (any
// reply, a refusal included) is found. One meter found is taken at once; several are
// offered in port order. Ports that are busy, denied or missing say so on their row.
#include <QString>

#include <vector>

#include "UnitAutoCOM.h"
#include "ZEL40Settings.h"

class QWidget;

namespace zel40 {

// Which meter the search looks for: the ZEL-40 (device type 26, texts from byte 9) or
// the RTM-6x (device type 7, texts from byte 8).
enum class TMeterKind { Zel40, Rtm6x };

class TFormAutoCom : public meterlink::TFormAutoCom {
    Q_OBJECT
public:
    // The indices are the setting to start from; each set holds the indices that may be
    // tried (a starting index outside its set is added). Baud rates from 9600 to 115200
    // are offered.
    TFormAutoCom(QWidget* owner, const TLineSettings& start, uint16_t baudSet, uint8_t paritySet,
                 uint8_t dataBitsSet, uint8_t stopBitsSet, int languageIndex, bool searchMode, bool sweepMode,
                 TMeterKind kind = TMeterKind::Zel40);

    // The meter's identification as its row shows it, from an identification reply:
    // the first text, a blank and serial/year (dashes when the frame is too short to
    // hold them); "?" for a frame too short to hold a text.
    static QString IdentificationText(const QByteArray& frame, TMeterKind kind);
    // "(38400 N 8 1)".
    static QString LineSettingText(uint8_t baud, uint8_t parity, uint8_t dataBits, uint8_t stopBits);

    int SecondColumn() const { return secondCol_; }
    int ThirdColumn() const { return thirdCol_; }

protected:
    QByteArray ProbeFrame() const override;
    uint32_t AnswerWait(const meterlink::TRecSearch& r) const override;
    TFrameKind ClassifyFrame(const meterlink::TRecSearch& r, const QByteArray& frame, QString* answer) const override;
    QString StartLine(int i) const override;
    QString PortLine(int i, const QString& text) const override;
    bool ReportNothingFound() const override;
    void DrawLineText(QPainter* p, const QRect& r, const QString& text) override;
    void SetCombination(int i, int k) override;
    void MarkProbe(int i) override;
    void TimerTimer() override;
    void PortStatusChangeOf(int i, int status, const QString& text) override;

private:
    void Widen(int width);
    void ShowRow(int i);

    TMeterKind kind_;
    int secondCol_ = 0, thirdCol_ = 0;
    std::vector<QString> settingTexts_, progress_;
    int nextRow_ = 0;
};

// ZEL40's search from its port list: its program's sets, 38400 baud, no parity, 8 data
// bits and 1 stop bit to start from, search and sweep mode; true with the port and the
// line settings of the meter found (or chosen).
bool RunMeterSearch(QWidget* owner, int languageIndex, QString* port, TLineSettings* line);

} // namespace zel40
