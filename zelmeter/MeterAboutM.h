#pragma once
// `TAboutMeter`: the modal box with what ZEL_Meter read from the connected ZEL-20 —
// the text of its identification reply and its configuration byte spelled out as six
// features with their state.
//
// Seam for the main window: create it with itself as owner, the language index, the
// identification text (lines joined by CR LF, empty when none) and the configuration
// byte (-1 until read), exec() it and delete it. The box sends nothing to the meter.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace zelmeter {

// The six configuration lines: label, state text (bits 0, 1, 2, 4, 5: a set bit
// means not available; bit 3: a set bit means available). language 0 Polish, 1 English.
struct TMeterFeature {
    QString label;
    QString state;
};
QList<TMeterFeature> MeterFeatures(int configByte, int language);

class TAboutMeter : public QDialog {
public:
    TAboutMeter(QWidget* owner, int language, const QString& identText, int configByte);

    QPlainTextEdit* MemoInfo() const { return memoInfo_; }
    QPlainTextEdit* MemoConfig() const { return memoConfig_; }
    QLabel* LabelInfo() const { return labelInfo_; }
    QLabel* LabelConfig() const { return labelConfig_; }
    QFrame* PanelInfo() const { return panelInfo_; }
    QFrame* PanelConfig() const { return panelConfig_; }
    QPushButton* BtnOK() const { return btnOK_; }

private:
    QLabel* imIcon_ = nullptr;
    QFrame* panelInfo_ = nullptr;
    QFrame* panelConfig_ = nullptr;
    QLabel* labelInfo_ = nullptr;
    QLabel* labelConfig_ = nullptr;
    QPlainTextEdit* memoInfo_ = nullptr;
    QPlainTextEdit* memoConfig_ = nullptr;
    QPushButton* btnOK_ = nullptr;
};

} // namespace zelmeter
