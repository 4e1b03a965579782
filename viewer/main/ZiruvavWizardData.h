#pragma once
// TFormWizardData: the new-data wizard. Four pages shown one at a time (the meter and its
// mode; the range, start and duration or interval and sample count; the registered
// parameters of a history; the summary) with Back, Next, Cancel and Finish below them.
// Finish builds a blank measurement or history (ZiruvavBlankData.h) and files it as a
// new INPUT DATA unit of a measurement object through the main window (ViewerServices()).
// It lives until Cancel, the window's close button or a Finish that filed the data; Esc
// only takes back what was typed into a field and never ends it. Every page change puts
// the focus on a control of the new page (on page 4 on Finish), never on Cancel.
//
// Controls carry their design names as object names ("EditMeterName", "RBModeO",
// "BtnNext", ...); the parameter boxes are "Parameter1" to "Parameter16".
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "ZiruvavBlankData.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class TCheckBoxIndex;
class TIndexedButton;
class TPanelCaption;
class TQUBDateTimeEdit;
class TQUBDurationEdit;
class TQUBTimeHMEdit;
class TQUBTimeHMSEdit;

namespace ziruvav {

class TTreeNode;
class TViewerServices;

class TFormWizardData : public QDialog {
    Q_OBJECT
public:
    // Builds the pages in the language (0 Polish, 1 English), pre-fills them from the
    // selected tree node (none allowed) and shows page 1.
    TFormWizardData(QWidget* owner, TTreeNode* selected, int language);
    ~TFormWizardData() override;

    // ---- State -----------------------------------------------------------------------
    int Page() const { return page_; }                  // 1..4
    QString MeterType() const { return meterType_; }
    QString SerialNumber() const { return serial_; }
    uint8_t FastFlag() const { return fast_; }
    uint8_t HeaterChoice() const { return heater_; }
    uint8_t Interval() const { return interval_; }
    uint32_t SampleCount() const { return sampleCount_; }
    QString ParametersText() const { return parametersText_; }
    // 0 none, 1 no destination object, 2 data creation failed, 3 too many samples.
    uint8_t FailureCode() const { return failure_; }
    QString RangeText() const;
    bool RangeDefined() const;
    // The summary of page 4 as built (lines joined by CR LF).
    QString SummaryText() const { return summary_; }
    // The parameter order: box numbers (1..16), ticked ones in the order chosen.
    const std::vector<int>& ParameterOrder() const { return order_; }
    // The codes a history registers: the ordered boxes that are visible, enabled and
    // ticked, at most six.
    std::vector<uint8_t> ChosenCodes() const;
    // The settings of the block Finish builds.
    TBlankSettings BlankSettings() const;

    // ---- Controls ----------------------------------------------------------------------
    TCheckBoxIndex* ParameterBox(int number) const;     // 1..16
    QTableWidget* OrderGrid() const { return grid_; }
    QWidget* PanelOrder() const { return panelOrder_; }
    QMenu* MenuRange() const { return menuRange_; }
    QFrame* PanelSetRange() const { return panelSetRange_; }
    TQUBDateTimeEdit* DateTimeEditor() const { return dateTime_; }
    TQUBTimeHMSEdit* DurationEditor() const { return duration_; }
    TQUBTimeHMEdit* ExposureEditor() const { return exposure_; }
    QLabel* LabelRange() const { return labelRange_; }
    QLabel* LabelFinish() const { return labelFinish_; }

    // ---- Handlers and inner operations (public for the tests) ---------------------------
    void BtnBackClick();
    void BtnNextClick();
    void BtnFinishClick();
    void TimerTimer();
    void MoveParameter(int from, int to);
    TTreeNode* DestinationNode();
    bool CreateMeasurement();
    bool CreateHistory();

    // ---- Rules without widgets ---------------------------------------------------------
    // The low and high ends of a range text (the first two runs of digits); false, with
    // 0 and 0, when either is missing.
    static bool ParseRangeText(const QString& text, int16_t* low, int16_t* high);
    // The meter type a typed name stands for: "ZEL-20", "VR-300" or "TAV-20" when it names
    // one of them (letter case aside; "VR-300" with the language's dosemeter word too),
    // else the name trimmed of blanks and tabs.
    static QString MeterTypeOfName(const QString& name, int language);
    // A unit's meter text split into the meter name and its serial number.
    static void SplitMeterText(QString text, bool merged, QString* name, QString* serial);
    // The names of a measurement's levels by mode, the ticked weighting caption, whether
    // the first or the third weighting button is ticked and the time weighting (0 none,
    // 1 SLOW, 2 FAST).
    static QString MeasurementParametersText(int mode, const QString& weighting, bool firstOrThird,
                                             int rate);
    // A duration as the summary shows it: 1s, 2min 05s, 1h 02min 03s.
    static QString DurationText(int hours, int minutes, int seconds);
    // The index caption of a parameter box (1..16) by mode and the ticked weighting caption.
    static QString IndexCaption(int mode, int box, const QString& weighting, bool slow, bool fast);
    // The range list of a mode (0..3) and meter type.
    static QStringList RangeList(int mode, const QString& meterType);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Building.
    void BuildPage1();
    void BuildPage2();
    void BuildPage3();
    void BuildPage4();
    void BuildButtons();
    void LayoutForm();
    void PreFill();
    // Page 1.
    void EditMeterNameChange();
    void EditMeterNameExit();
    void ApplyMeterTypeRules();
    void ModeRules(bool reset);
    void TimeWeightingRules();
    void ExposureRule();
    void DataTypeRules();
    void RateClick(bool fast);
    void ChBMicHeaterClick();
    void SetHeaterBox(bool enabled, bool checked);
    int CurrentMode() const;            // -1 none
    int CurrentWeighting() const;       // 1..3, 0 none
    QString WeightingCaption() const;   // the first, else the third, else the second ticked
    bool IsHistory() const;
    // Page 2.
    void BuildRangeLists();
    void UpdateRangeMenu();
    void SetRangeText(const QString& text, bool red);
    void RangeMenuItemClick(const QString& caption);
    void BtnSetRangeListClick();
    void BtnSetRangeClick();
    void PanelSetRangeEnter();
    void HidePanelSetRange();
    void EditRangeChange(QLineEdit* edit);
    void BtnSetRangeSetClick();
    void NextRulePage2();
    void DateTimeEdited();
    void SetDateTimeSilently(double value);
    void DurationChange();
    void RegFieldChange(QLineEdit* edit);
    void RegFieldExit(QLineEdit* edit);
    void ShowRegFields();
    bool RangeKey(QObject* watched, int key, Qt::KeyboardModifiers mods);
    bool RegFieldKey(QLineEdit* edit, int key);
    // Page 3.
    void ResetParameters();
    void ParameterPageRules();
    void ParameterClick(TIndexedButton* box);
    void ClearBoxSilently(TCheckBoxIndex* box);
    void RemoveFromOrder(int number);
    void UpdateOrderGrid();
    void NextRulePage3();
    bool GridEvent(QEvent* e);
    void EndDrag();
    int BoxCount() const;               // visible boxes of the mode
    // Pages and the end.
    void ShowPage(int page);
    void FocusPage();
    void BuildSummary();
    QString MeasurementText() const;
    QString ChosenParametersText() const;
    void FocusChanged(QWidget* old, QWidget* now);

    TViewerServices& viewer_;
    TTreeNode* selected_ = nullptr;
    int language_ = 0;
    int page_ = 1;
    QString meterType_;
    QString serial_;
    uint8_t fast_ = 0;
    uint8_t heater_ = 0;
    uint8_t interval_ = 1;
    uint32_t sampleCount_ = 1;
    QString parametersText_;
    QString summary_;
    uint8_t failure_ = 0;
    std::vector<int> order_;
    std::array<QStringList, 4> rangeLists_;   // meter, analyser, infra G, TAV-20
    int dragFrom_ = -1;
    bool dragMoving_ = false;
    // Handlers held back while the code changes their control.
    bool nameChanging_ = false;
    bool heaterSilent_ = false;
    bool boxesSilent_ = false;
    bool digitsChanging_ = false;

    // Controls.
    QStackedWidget* pages_ = nullptr;
    std::array<QWidget*, 4> page_widgets_{};
    QPushButton* btnBack_ = nullptr;
    QPushButton* btnNext_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnFinish_ = nullptr;
    QTimer* timer_ = nullptr;
    // Page 1.
    QLineEdit* editMeterName_ = nullptr;
    QLineEdit* editSN_ = nullptr;
    QRadioButton* rbMeas_ = nullptr;
    QRadioButton* rbHist_ = nullptr;
    std::array<QRadioButton*, 4> rbMode_{};
    std::array<QRadioButton*, 3> rbTrans_{};
    QRadioButton* rbSlow_ = nullptr;
    QRadioButton* rbFast_ = nullptr;
    QLabel* labelRate_ = nullptr;
    QCheckBox* chbHeater_ = nullptr;
    std::array<QLabel*, 5> page1Labels_{};
    // Page 2.
    QLabel* labelRangeCaption_ = nullptr;
    QLabel* labelRange_ = nullptr;
    QPushButton* btnSetRangeList_ = nullptr;
    QPushButton* btnSetRange_ = nullptr;
    QMenu* menuRange_ = nullptr;
    QFrame* panelSetRange_ = nullptr;
    TPanelCaption* panelTitle_ = nullptr;
    QLineEdit* editRangeMin_ = nullptr;
    QLineEdit* editRangeMax_ = nullptr;
    QPushButton* btnSetRangeSet_ = nullptr;
    QPushButton* btnSetRangeCancel_ = nullptr;
    QLabel* labelStart_ = nullptr;
    TQUBDateTimeEdit* dateTime_ = nullptr;
    QCheckBox* chbSysDateTime_ = nullptr;
    QLabel* labelDuration_ = nullptr;
    TQUBTimeHMSEdit* duration_ = nullptr;
    QLabel* labelRegTime_ = nullptr;
    QLineEdit* editRegTime_ = nullptr;
    QLabel* labelRegUnit_ = nullptr;
    QLabel* labelSampleCount_ = nullptr;
    QLineEdit* editSampleCount_ = nullptr;
    QLabel* labelExposure_ = nullptr;
    TQUBTimeHMEdit* exposure_ = nullptr;
    // Page 3.
    QLabel* labelParams_ = nullptr;
    std::array<TCheckBoxIndex*, 16> boxes_{};
    QWidget* panelOrder_ = nullptr;
    QLabel* labelOrder_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QPushButton* btnOrderLeft_ = nullptr;
    QPushButton* btnOrderRight_ = nullptr;
    // Page 4.
    QLabel* labelSummary_ = nullptr;
    QLabel* labelFinish_ = nullptr;
    QLabel* labelFooter_ = nullptr;
};

} // namespace ziruvav
