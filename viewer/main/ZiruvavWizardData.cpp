/*
 * Runs a four-page wizard that collects the settings of a measurement or history entered by hand
 * and files the result as a new data unit. The constructor builds the pages and buttons, fixes the
 * layout, then copies starting values from the selected unit and opens page 1. Ticking a radio
 * button or leaving the meter name runs rule methods, which enable, tick and relabel widgets and
 * keep shared state such as meterType_, fast_ and heater_ in step. ShowPage applies the rules of
 * the page it opens, and the last page sums the settings up. Finish builds a block from them,
 * finds or makes the destination group and files the unit there, with failure_ carrying the reason
 * for a message back to the button handler.
 */
#include "ZiruvavWizardData.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

#include "CheckBoxIndex.h"
#include "ConfBox.h"
#include "DateTimeFields.h"
#include "QUBDateTimeEdit.h"
#include "QUBTimeEdit.h"
#include "Timing.h"
#include "ViewerServices.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavMain.h"
#include "ZiruvavFun.h"
#include "ZiruvavOptions.h"
#include "ZiruvavResources.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

// Only the English text has a %1, which the constructor fills from WordInputData; the Polish title
// is used as it stands.
const TextPair kTitle = {"Kreator danych pomiarowych", "Create new %1"};
const TextPair kBack = {"Wstecz", "Back"};
const TextPair kNext = {"Dalej", "Next"};
const TextPair kCancel = {"Anuluj", "Cancel"};
const TextPair kFinish = {"Zakończ", "Finish"};
const TextPair kMeterNameLabel = {"Nazwa miernika:", "Meter type:"};
const TextPair kSerialLabel = {"Numer fabryczny:", "Serial number:"};
const TextPair kDataTypeLabel = {"Typ danych:", "Data type:"};
const TextPair kMeasure = {"Pomiar", "Measure"};
const TextPair kHistory = {"Historia", "History"};
const TextPair kModeLabel = {"Tryb pracy:", "Operating mode:"};
// The order is the mode number: CurrentMode returns this index, and PreFill uses a unit's block
// type directly as the same index.
const TextPair kModes[4] = {{"Miernik", "Sound level meter"},
                            {"Analizator oktawowy", "1/1-octave analyzer"},
                            {"Analizator 1/3 oktawowy", "1/3-octave analyzer"},
                            {"Infra G", "Infra G filter"}};
const TextPair kTransLabel = {"Charakterystyka:", "Frequency weighting:"};
const TextPair kRateLabel = {"Stała czasowa:", "Time weighting:"};
const TextPair kHeater = {"Grzanie mikrofonu:", "Microphone heater:"};
const TextPair kParamsHeading = {"Zarejestrowane parametry:", "Parameters:"};
const TextPair kSummaryHeading = {"Ustawienia:", "Settings:"};
const TextPair kSummaryFooter = {"Kliknij \"Zakończ\" aby utworzyć dane według ustawień",
                                 "Click \"Finish\" to proceed with that settings"};
const TextPair kStartMeas = {"Data, czas zapisu:", "Date/Time:"};
const TextPair kStartHist = {"Data, czas startu:", "Start date/time:"};
const TextPair kRangeLabel = {"Zakres pomiarowy:", "Measurement range:"};
const TextPair kDurationLabel = {"Czas pomiaru:", "Measurement duration:"};
const TextPair kSampleCountLabel = {"Ilość próbek:", "Sample count:"};
const TextPair kIntervalLabel = {"Okres rejestracji:", "Registration interval:"};
const TextPair kExposureLabel = {"Czas narażenia:", "Exposure time:"};
const TextPair kSystemTime = {"czas systemowy komputera", "current system date/time"};
const TextPair kNoDestination = {"Nie udało się utworzyć elementu docelowego DANYCH", "Data creation failed"};
const TextPair kCreationFailed = {"Utworzenie jednostki danych zakończyło się niepowodzeniem.\r\n"
                                  "Sprawdź ustawienia i spróbuj ponownie.",
                                  "Data creation failed.\r\nCheck settings and try again."};

// The first and last letters of a caption are data as well as text. MeasurementParametersText and
// IndexCaption take them as the two weightings, so "A/C" yields A and C, while a one-letter
// analyser caption yields the same letter twice.
const char* const kMeterCaptions[3] = {"A/C", "Z/C", "A/Z"};
const char* const kAnalyserCaptions[3] = {"A", "C", "Z"};
const char* const kLevelSuffixes[13] = {"F", "Fmn", "Fmx", "S", "Smn", "Smx", "I",
                                        "Imn", "Imx", "eq", "eq1", "Pk", "MPk"};
// Boxes 1 to 8 use these endings with the first weighting and boxes 9 to 16 repeat them with the
// second, so the order here is also the order of the parameter codes in mode 0.
const char* const kRowSuffixes[8] = {"Fmn", "Fmx", "Smn", "Smx", "Imn", "Imx", "MPk", "eq"};
constexpr int kButtonGlyph = 16;

const QString kZel20 = QStringLiteral("ZEL-20");
const QString kVr300 = QStringLiteral("VR-300");
const QString kTav20 = QStringLiteral("TAV-20");

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Strips spaces and tabs only, while QString::trimmed would take line breaks and other white space
// too. For a text of nothing but blanks the first loop runs to the end and the result is empty.
QString TrimBlanks(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && IsBlank(s[a]))
        ++a;
    while (b > a && IsBlank(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// Unticks a radio button of an exclusive row (a plain click never does).
void Untick(QRadioButton* b)
{
    if (!b->isChecked())
        return;
    // Qt ignores setChecked(false) on the ticked button of an auto-exclusive row, so exclusivity
    // is lifted for this one call and restored straight after, leaving the row with nothing
    // ticked.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

void SetEnabled(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

// Qt reports the main Enter key and the one on the numeric keypad as two different keys; both
// count here.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A focus loss that counts as leaving the control (not the window losing activation).
bool LeftControl(QEvent* e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    // A popup, such as the field's own context menu, also takes the focus. Counting it as leaving
    // would run the exit rules while the user is still working in the field.
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

} // namespace

// ---- Rules without widgets -------------------------------------------------------------------

QString TFormWizardData::MeterTypeOfName(const QString& name, int language)
{
    // Gives the fixed spelling of a known model whatever the case or outer blanks, so " zel-20"
    // becomes "ZEL-20" and callers can compare with ==. Any other name comes back trimmed but
    // otherwise as typed.
    const QString trimmed = TrimBlanks(name);
    for (const QString& model : {kZel20, kVr300, kTav20})
        if (trimmed.compare(model, Qt::CaseInsensitive) == 0)
            return model;
    // The dosemeter form: the name with the dosemeter word, in either order.
    QString rest = trimmed;
    const qsizetype at = rest.indexOf(kVr300, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        rest.remove(at, kVr300.size());
        const QString word = WordDosemeter.Pick(language);
        const qsizetype w = rest.indexOf(word, 0, Qt::CaseInsensitive);
        if (w >= 0)
            rest.remove(w, word.size());
        // After the model and the word are cut out, at least one blank and nothing else may
        // remain. The two run together leave an empty rest, and additional text leaves more than
        // blanks; both fall through and count as a name of their own.
        if (!rest.isEmpty() && TrimBlanks(rest).isEmpty())
            return kVr300;
    }
    return trimmed;
}

// Splits a stored meter text into name and serial number by taking the digits and slashes at its
// end as the serial. "ZEL-20 12/345" gives "ZEL-20" and "12/345". For a merged unit the text is
// first cut at its first ", ", so that one entry is left to split.
void TFormWizardData::SplitMeterText(QString text, bool merged, QString* name, QString* serial)
{
    if (merged) {
        const qsizetype comma = text.indexOf(QStringLiteral(", "));
        if (comma >= 0)
            text.truncate(comma);
    }
    QString sn;
    // Without a space there is no serial number to look for. The test keeps a bare "ZEL-20" whole,
    // as the loop below would otherwise take its "20" for a serial.
    if (text.contains(QLatin1Char(' '))) {
        qsizetype i = text.size();
        while (i > 0 && (text[i - 1] == QLatin1Char('/') ||
                         (text[i - 1] >= QLatin1Char('0') && text[i - 1] <= QLatin1Char('9'))))
            --i;
        sn = text.mid(i);
        text.truncate(i);
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    *name = text;
    *serial = sn;
}

// Lists the parameters of a single measurement, which depend on the settings and are not chosen by
// the user. The rate is 1 for slow, 2 for fast and 0 for none; only mode 2 uses it, so "A" with
// rate 1 gives "LAeq, LAS". An unknown mode, including the -1 of CurrentMode, gives an empty text.
QString TFormWizardData::MeasurementParametersText(int mode, const QString& weighting, bool firstOrThird,
                                                   int rate)
{
    const QString x = weighting.left(1), y = weighting.right(1);
    const QString l = QStringLiteral("L");
    switch (mode) {
    case 0: {
        QStringList first, second;
        for (const char* s : kLevelSuffixes) {
            first << l + x + QLatin1String(s);
            second << l + y + QLatin1String(s);
        }
        // Each weighting gets a line of its own: "A/C" gives LAF, LAFmn and so on, then LCF, LCFmn
        // and so on. BuildSummary relies on this being multi-line text and puts it below its
        // heading.
        QString text = first.join(QStringLiteral(", ")) + QStringLiteral(", \r\n") + second.join(QStringLiteral(", "));
        // In mode 0 the first and third buttons are "A/C" and "A/Z", the two pairs that contain A,
        // and the exposure levels are listed for those alone.
        if (firstOrThird)
            text += QStringLiteral(", \r\nLAE, LAEX,T");
        return text;
    }
    case 1:
        return l + x + QStringLiteral("eq, ") + l + x + QStringLiteral("F, ") + l + x + QStringLiteral("S");
    case 2:
        return l + x + QStringLiteral("eq, ") + l + x +
               (rate == 1 ? QStringLiteral("S") : rate == 2 ? QStringLiteral("F") : QString());
    case 3:
        return QStringLiteral("LGS, LGSmx, LGSmn, LGeq, LIPk, LIMPk");
    default:
        return {};
    }
}

// Leaves out leading units that are zero and pads a unit to two digits only when a larger one
// stands before it. 1, 1, 1 gives "1h 01min 01s", 0, 5, 7 gives "5min 07s" and 0, 0, 7 gives "7s".
QString TFormWizardData::DurationText(int hours, int minutes, int seconds)
{
    QString text;
    if (hours > 0)
        text += QString::number(hours) + QStringLiteral("h ");
    if (hours > 0 || minutes > 0)
        text += QString::number(minutes).rightJustified(hours > 0 ? 2 : 1, QLatin1Char('0')) +
                QStringLiteral("min ");
    text += QString::number(seconds).rightJustified(hours > 0 || minutes > 0 ? 2 : 1, QLatin1Char('0')) +
            QStringLiteral("s");
    return text;
}

// Names the parameter behind a box, counted from 1, for the given mode. In mode 0 with "A/C", box
// 8 is "Aeq" and box 9 is "CFmn". A box number that the mode does not have gives an empty text.
QString TFormWizardData::IndexCaption(int mode, int box, const QString& weighting, bool slow, bool fast)
{
    const QString x = weighting.left(1), y = weighting.right(1);
    switch (mode) {
    case 0:
        if (box >= 1 && box <= 16)
            return (box <= 8 ? x : y) + QLatin1String(kRowSuffixes[(box - 1) % 8]);
        return {};
    case 1: {
        static const char* const s[3] = {"Fmx", "Smx", "eq"};
        return box >= 1 && box <= 3 ? x + QLatin1String(s[box - 1]) : QString();
    }
    case 2:
        // In mode 2 the first box depends on the time weighting: Smx for slow, Fmx for fast, and
        // just the weighting letter when neither is set. Slow wins if both flags are given.
        if (box == 1)
            return x + (slow ? QStringLiteral("Smx") : fast ? QStringLiteral("Fmx") : QString());
        return box == 2 ? x + QStringLiteral("eq") : QString();
    case 3: {
        static const char* const s[4] = {"GSmn", "GSmx", "IMPk", "Geq"};
        return box >= 1 && box <= 4 ? QLatin1String(s[box - 1]) : QString();
    }
    default:
        return {};
    }
}

// ---- Creation ---------------------------------------------------------------------------------

TFormWizardData::TFormWizardData(QWidget* owner, TTreeNode* selected, int language)
    : QDialog(owner), viewer_(ViewerServices()), selected_(selected), language_(language == 1 ? 1 : 0)
{
    setObjectName(QStringLiteral("FormWizardData"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Set before any page is built, because BuildPage1 derives its bold font from it and fixes the
    // widths of the radio buttons by measuring their text.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    setFont(f);
    setWindowTitle(QStringLiteral("ZEL Ziruvav   ") +
                   (language_ == 1 ? kTitle.Pick(1).arg(WordInputData.Pick(1)) : kTitle.Pick(0)));
    pages_ = new QStackedWidget(this);
    for (QWidget*& p : page_widgets_) {
        p = new QWidget(pages_);
        pages_->addWidget(p);
    }
    page_widgets_[0]->setObjectName(QStringLiteral("TabSheet1"));
    page_widgets_[1]->setObjectName(QStringLiteral("TabSheet2"));
    page_widgets_[2]->setObjectName(QStringLiteral("TabSheet3"));
    page_widgets_[3]->setObjectName(QStringLiteral("TabSheet4"));
    // The order matters. LayoutForm measures the buttons, parameter boxes and labels, so they must
    // exist by then, and PreFill comes last because the buttons it ticks run rules that reach
    // widgets on several pages.
    BuildPage1();
    BuildPage2();
    BuildPage3();
    BuildPage4();
    BuildButtons();
    BuildRangeLists();
    LayoutForm();
    // This is the application's signal, so it reports each focus move in the program and not just
    // those in this dialog. FocusChanged therefore checks which widgets are involved.
    connect(qApp, &QApplication::focusChanged, this, &TFormWizardData::FocusChanged);
    timer_ = new plat::PreciseTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TFormWizardData::TimerTimer);
    timer_->start();
    PreFill();
}

TFormWizardData::~TFormWizardData()
{
    // The child widgets are destroyed after this body, and that can still move the focus. Without
    // the disconnect FocusChanged could run and read widgets that are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, &TFormWizardData::FocusChanged);
}

void TFormWizardData::BuildPage1()
{
    QWidget* page = page_widgets_[0];
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(16);
    const auto label = [&](const TextPair& t, int row) {
        auto* l = new QLabel(t.Pick(language_), page);
        grid->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    // A row of radio buttons, exclusive among themselves.
    const auto radioRow = [&](int row) {
        // Auto-exclusive buttons exclude those with the same parent. Each row gets its own holder
        // widget, or ticking a mode would untick the data type.
        auto* holder = new QWidget(page);
        auto* lay = new QHBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(6);
        grid->addWidget(holder, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        return std::make_pair(holder, lay);
    };
    const auto radio = [&](std::pair<QWidget*, QHBoxLayout*> row, const QString& name, const QString& text) {
        auto* b = new QRadioButton(text, row.first);
        b->setObjectName(name);
        // The width is fixed from the caption, so it does not follow a later setText. ModeRules
        // repeats this formula after it changes the weighting captions; the two must stay alike.
        b->setFixedWidth(TextWidth(b->font(), text) + b->sizeHint().height() + 6 + 8);
        row.second->addWidget(b);
        return b;
    };

    page1Labels_[0] = label(kMeterNameLabel, 0);
    editMeterName_ = new QLineEdit(page);
    editMeterName_->setObjectName(QStringLiteral("EditMeterName"));
    QFont bold = font();
    bold.setBold(true);
    editMeterName_->setFont(bold);
    grid->addWidget(editMeterName_, 0, 1);
    page1Labels_[1] = label(kSerialLabel, 1);
    editSN_ = new QLineEdit(page);
    editSN_->setObjectName(QStringLiteral("EditSN"));
    grid->addWidget(editSN_, 1, 1);

    page1Labels_[2] = label(kDataTypeLabel, 2);
    auto types = radioRow(2);
    rbMeas_ = radio(types, QStringLiteral("RBDataTypeMeas"), kMeasure.Pick(language_));
    rbHist_ = radio(types, QStringLiteral("RBDataTypeHist"), kHistory.Pick(language_));
    types.second->addStretch(1);

    page1Labels_[3] = label(kModeLabel, 3);
    auto modes = radioRow(3);
    static const char* const modeNames[4] = {"RBModeM", "RBModeO", "RBModeT", "RBModeG"};
    for (int i = 0; i < 4; ++i)
        rbMode_[size_t(i)] = radio(modes, QLatin1String(modeNames[i]), kModes[i].Pick(language_));

    page1Labels_[4] = label(kTransLabel, 4);
    auto trans = radioRow(4);
    static const char* const transNames[3] = {"RBTransAC_A", "RBTransZC_C", "RBTransAZ_Z"};
    for (int i = 0; i < 3; ++i)
        rbTrans_[size_t(i)] = radio(trans, QLatin1String(transNames[i]), QLatin1String(kMeterCaptions[i]));

    labelRate_ = label(kRateLabel, 5);
    auto rates = radioRow(5);
    rbSlow_ = radio(rates, QStringLiteral("RBRateSLOW"), QStringLiteral("SLOW"));
    rbFast_ = radio(rates, QStringLiteral("RBRateFAST"), QStringLiteral("FAST"));

    chbHeater_ = new QCheckBox(kHeater.Pick(language_), page);
    chbHeater_->setObjectName(QStringLiteral("ChBMicHeater"));
    chbHeater_->setLayoutDirection(Qt::RightToLeft);   // the caption left of the box
    grid->addWidget(chbHeater_, 6, 0, 1, 2, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    for (int row = 0; row <= 6; ++row)   // the rows spread evenly over the page
        grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // textChanged, unlike textEdited, also fires for setText. PreFill and EditMeterNameExit rely
    // on this: setting the text in the field is enough to update meterType_.
    connect(editMeterName_, &QLineEdit::textChanged, this, [this] { EditMeterNameChange(); });
    connect(editSN_, &QLineEdit::textChanged, this, [this](const QString& t) { serial_ = TrimBlanks(t); });
    editMeterName_->installEventFilter(this);
    editSN_->installEventFilter(this);
    for (QRadioButton* b : {rbMeas_, rbHist_})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // One change of choice fires toggled twice, for the button going off and the one going
            // on. Reacting to the second alone runs the rules once, when the new choice is in
            // place. The same test guards the other rows.
            if (on)
                DataTypeRules();
        });
    for (QRadioButton* b : rbMode_)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // A mode ticked by the user or by code resets the parameters, since the boxes mean
            // something different in each mode. EditMeterNameExit passes false to keep them.
            if (on)
                ModeRules(true);
        });
    for (QRadioButton* b : rbTrans_)
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ExposureRule();
        });
    connect(rbSlow_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RateClick(false);
    });
    connect(rbFast_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RateClick(true);
    });
    connect(chbHeater_, &QCheckBox::toggled, this, [this] {
        // SetHeaterBox raises this flag while it clears the box for a meter without a heater, so
        // that heater_ keeps the user's last choice.
        if (!heaterSilent_)
            ChBMicHeaterClick();
    });
}

void TFormWizardData::BuildPage4()
{
    QWidget* page = page_widgets_[3];
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(8);
    labelSummary_ = new QLabel(kSummaryHeading.Pick(language_), page);
    QFont bold = font();
    bold.setBold(true);
    labelSummary_->setFont(bold);
    lay->addWidget(labelSummary_);
    labelFinish_ = new QLabel(page);
    labelFinish_->setObjectName(QStringLiteral("LabelFinish"));
    labelFinish_->setWordWrap(true);
    labelFinish_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The summary contains the typed meter name and serial number. Plain text shows them
    // literally, where automatic detection could take something like a tag for rich text.
    labelFinish_->setTextFormat(Qt::PlainText);
    lay->addWidget(labelFinish_, 1);
    labelFooter_ = new QLabel(kSummaryFooter.Pick(language_), page);
    lay->addWidget(labelFooter_);
}

void TFormWizardData::BuildButtons()
{
    const auto make = [&](const char* name, const TextPair& text) {
        auto* b = new QPushButton(text.Pick(language_), this);
        b->setObjectName(QLatin1String(name));
        // The object name doubles as the key of the glyph, so renaming a button here also changes
        // which picture is looked up.
        b->setIcon(QIcon(ToolGlyph(QLatin1String(name))));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field
        // would then press one. keyPressEvent decides what Enter does instead.
        b->setAutoDefault(false);
        return b;
    };
    btnBack_ = make("BtnBack", kBack);
    btnNext_ = make("BtnNext", kNext);
    btnNext_->setLayoutDirection(Qt::RightToLeft);   // its glyph right of the caption
    btnCancel_ = make("BtnCancel", kCancel);
    btnFinish_ = make("BtnFinish", kFinish);
    connect(btnBack_, &QPushButton::clicked, this, &TFormWizardData::BtnBackClick);
    connect(btnNext_, &QPushButton::clicked, this, &TFormWizardData::BtnNextClick);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnFinish_, &QPushButton::clicked, this, &TFormWizardData::BtnFinishClick);
}

// Computes one fixed size that suits all pages, so the dialog does not jump when the page changes.
// It runs once, after the widgets exist, and works from their size hints and the texts in the
// current language.
void TFormWizardData::LayoutForm()
{
    // The four buttons are equally wide: the widest caption, the glyph and 16 pixels.
    const int margin = 6;
    int buttonWidth = 0;
    for (QPushButton* b : {btnBack_, btnNext_, btnCancel_, btnFinish_})
        buttonWidth = std::max(buttonWidth, TextWidth(b->font(), b->text()) + kButtonGlyph + 16 + 8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2 * margin);
    buttons->addStretch(1);
    for (QPushButton* b : {btnBack_, btnNext_, btnCancel_, btnFinish_}) {
        b->setFixedWidth(buttonWidth);
        buttons->addWidget(b);
    }
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    // The pages share the size of the largest; page 4 must hold the longest summary.
    int w = std::max(page_widgets_[0]->sizeHint().width(), page_widgets_[1]->sizeHint().width());
    // The four buttons stand 2 * margin apart, which makes three gaps or 6 * margin. The last term
    // leaves room for the two columns of parameter boxes on page 3.
    w = std::max({w, 4 * buttonWidth + 6 * margin, 2 * (boxes_[0]->width() + 24)});
    int h = std::max(page_widgets_[0]->sizeHint().height(), page_widgets_[1]->sizeHint().height());
    const int boxRows = 8 * (boxes_[0]->height() + 4);
    // The height page 3 needs: its heading, eight rows of boxes, and below them the order panel,
    // for which three more box heights with spacing are reserved.
    h = std::max(h, labelParams_->sizeHint().height() + 8 + boxRows + 8 + 3 * (boxes_[0]->height() + 8) + 16);
    QStringList longest;
    // Thirteen lines are the worst case of BuildSummary: up to twelve settings, as for a ZEL-20
    // history in mode 2 with exposure time, plus the heading of the parameters. The mode 0 list
    // added next is the longest parameter text.
    for (int i = 0; i < 13; ++i)
        longest << kExposureLabel.Pick(language_) + QStringLiteral(" \tW");
    longest << MeasurementParametersText(0, QStringLiteral("A/C"), true, 0);
    // Measured with the flags that match the label, word wrap and expanded tabs, at the page width
    // less its two margins of 8. The height of 10000 is just a limit that the text does not reach.
    const int summary = labelFinish_->fontMetrics()
                            .boundingRect(QRect(0, 0, w - 16, 10000), Qt::TextWordWrap | Qt::TextExpandTabs,
                                          longest.join(QLatin1Char('\n')))
                            .height();
    h = std::max(h, labelSummary_->sizeHint().height() + summary + labelFooter_->sizeHint().height() + 40);
    pages_->setFixedSize(w, h);

    // Page 3 places its boxes itself: two columns of eight.
    labelParams_->move(8, 8);
    const int left = 8, right = w / 2, top = 8 + labelParams_->sizeHint().height() + 8;
    // Fills the left column first, then the right: box 10 has index 9 and lands in the right
    // column, second row. In mode 0 this puts one weighting in each column.
    for (int i = 0; i < 16; ++i)
        boxes_[size_t(i)]->move(i < 8 ? left : right, top + (i % 8) * (boxes_[0]->height() + 4));
    panelOrder_->setGeometry(8, top + boxRows + 4, w - 16, h - (top + boxRows + 4));
    UpdateOrderGrid();

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(margin, margin, margin, margin);
    lay->addWidget(pages_);
    lay->addWidget(bevel);
    lay->addLayout(buttons);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    // The dialog must have its final size before it is centred, since the position is worked out
    // from it.
    adjustSize();
    CenterInWorkArea(this);
}

// ---- Page 1: meter name, data type, mode and weightings ---------------------------------------

void TFormWizardData::EditMeterNameChange()
{
    // The setText below fires textChanged and so calls this method again. The flag makes that
    // inner call return at once, and the outer one finishes the work.
    if (nameChanging_)
        return;
    nameChanging_ = true;
    const QString text = editMeterName_->text();
    const QString type = MeterTypeOfName(text, language_);
    if (type == kZel20 || type == kVr300 || type == kTav20) {
        // The letters that name the model take its spelling; the caret stays.
        const qsizetype at = text.indexOf(type, 0, Qt::CaseInsensitive);
        if (at >= 0 && text.mid(at, type.size()) != type) {
            // setText moves the caret to the end. The new spelling has the same length as the old,
            // so the saved position is still right afterwards.
            const int caret = editMeterName_->cursorPosition();
            QString fixed = text;
            fixed.replace(at, type.size(), type);
            editMeterName_->setText(fixed);
            editMeterName_->setCursorPosition(caret);
        }
    }
    // Holds the recognised model and not the typed text. For a VR-300 with the dosemeter word the
    // field keeps both words, while meterType_ is plain "VR-300" and the rules can test it
    // directly.
    meterType_ = type;
    nameChanging_ = false;
}

// Applies what depends on the meter type. While the user types, only meterType_ follows; these
// rules wait until the field is left, so a half-typed name does not switch the other settings
// about. PreFill calls it too, once the fields are filled.
void TFormWizardData::EditMeterNameExit()
{
    // An empty name falls back to ZEL-20. Setting the text updates meterType_ through
    // EditMeterNameChange before the lines below read it.
    if (TrimBlanks(meterType_).isEmpty())
        editMeterName_->setText(kZel20);
    UpdateRangeMenu();
    // The VR-300 has one fixed range, so both buttons are off. The other known models choose from
    // the list, and a range can be entered freely only for a meter name that is none of the three.
    btnSetRangeList_->setEnabled(meterType_ != kVr300);
    btnSetRange_->setEnabled(meterType_ != kZel20 && meterType_ != kVr300 && meterType_ != kTav20);
    if (meterType_ == kZel20)
        SetHeaterBox(true, heater_ != 0);
    else
        SetHeaterBox(false, false);
    // Needed here although ModeRules calls it as well, because ModeRules skips it in mode 3. A
    // change to VR-300 or TAV-20 in that mode must force mode 0 before ModeRules reads the mode.
    ApplyMeterTypeRules();
    ModeRules(false);
}

void TFormWizardData::SetHeaterBox(bool enabled, bool checked)
{
    chbHeater_->setEnabled(enabled);
    if (enabled) {
        chbHeater_->setChecked(checked);
        return;
    }
    // Cleared without touching the remembered choice.
    heaterSilent_ = true;
    chbHeater_->setChecked(checked);
    heaterSilent_ = false;
}

// The choice is kept as a byte, 255 for on and 0 for off, which BlankSettings passes on unchanged.
void TFormWizardData::ChBMicHeaterClick() { heater_ = chbHeater_->isChecked() ? 255 : 0; }

// Limits the choices to what the model offers. VR-300 allows a history in mode 0 with the first
// weighting, slow and one fixed range; TAV-20 allows both data types and all weightings, but mode
// 0 only; other names get all modes. Ticking a button here can start further rules through its
// toggled signal.
void TFormWizardData::ApplyMeterTypeRules()
{
    if (meterType_ == kVr300) {
        rbHist_->setEnabled(true);
        rbHist_->setChecked(true);
        rbMeas_->setEnabled(false);
        rbMode_[0]->setEnabled(true);
        rbMode_[0]->setChecked(true);
        SetEnabled({rbMode_[1], rbMode_[2], rbMode_[3]}, false);
        rbTrans_[0]->setEnabled(true);
        rbTrans_[0]->setChecked(true);
        SetEnabled({rbTrans_[1], rbTrans_[2]}, false);
        rbSlow_->setChecked(true);
        // Set directly because setChecked gives no signal when SLOW is ticked already, and
        // RateClick would then not update fast_.
        fast_ = 0;
        SetRangeText(QString::fromUtf8("75÷135 dB"), false);
    } else if (meterType_ == kTav20) {
        SetEnabled({rbMeas_, rbHist_}, true);
        rbMode_[0]->setEnabled(true);
        rbMode_[0]->setChecked(true);
        SetEnabled({rbMode_[1], rbMode_[2], rbMode_[3]}, false);
        SetEnabled({rbTrans_[0], rbTrans_[1], rbTrans_[2]}, true);
        rbTrans_[0]->setChecked(true);
    } else {
        rbMeas_->setEnabled(true);
        SetEnabled({rbMode_[0], rbMode_[1], rbMode_[2], rbMode_[3]}, true);
        // In mode 3 the first two weighting buttons have no caption and stay disabled; only the
        // third, which then reads "G", can be used.
        const bool infra = rbMode_[3]->isChecked();
        SetEnabled({rbTrans_[0], rbTrans_[1]}, !infra);
        rbTrans_[2]->setEnabled(true);
    }
}

// Brings everything that depends on the mode into line: the weighting captions, the time
// weighting, the exposure fields and the range menu. With no mode ticked the captions stay as they
// are, but the later rules still run. reset also resets the parameters, which belong to the old
// mode.
void TFormWizardData::ModeRules(bool reset)
{
    const int mode = CurrentMode();
    if (mode >= 0 && mode <= 2) {
        for (int i = 0; i < 3; ++i)
            rbTrans_[size_t(i)]->setText(QLatin1String(mode == 0 ? kMeterCaptions[i] : kAnalyserCaptions[i]));
        ApplyMeterTypeRules();
    } else if (mode == 3) {
        for (int i = 0; i < 2; ++i) {
            rbTrans_[size_t(i)]->setText(QString());
            rbTrans_[size_t(i)]->setEnabled(false);
        }
        rbTrans_[2]->setText(QStringLiteral("G"));
        rbTrans_[2]->setChecked(true);
    }
    for (QRadioButton* b : rbTrans_)
        b->setFixedWidth(TextWidth(b->font(), b->text()) + b->sizeHint().height() + 6 + 8);
    TimeWeightingRules();
    ExposureRule();
    UpdateRangeMenu();
    if (reset)
        ResetParameters();
}

// The meter type decides before the mode: VR-300 has slow only and TAV-20 has both in whatever
// mode. For other meters mode 2 offers both, mode 3 slow only, and modes 0 and 1 none, with both
// buttons unticked so that MeasurementText passes rate 0.
void TFormWizardData::TimeWeightingRules()
{
    const int mode = CurrentMode();
    const auto slowOnly = [this] {
        SetEnabled({labelRate_, rbSlow_}, true);
        rbFast_->setEnabled(false);
        rbSlow_->setChecked(true);
        fast_ = 0;
    };
    const auto both = [this] {
        // fast_ survives a visit to a mode without time weighting, because the handlers ignore a
        // button going off. Coming back to mode 2 ticks the earlier choice again.
        SetEnabled({labelRate_, rbSlow_, rbFast_}, true);
        (fast_ == 1 ? rbFast_ : rbSlow_)->setChecked(true);
    };
    if (meterType_ == kVr300)
        slowOnly();
    else if (meterType_ == kTav20 || mode == 2)
        both();
    else if (mode == 3)
        slowOnly();
    else {
        SetEnabled({labelRate_, rbSlow_, rbFast_}, false);
        Untick(rbSlow_);
        Untick(rbFast_);
    }
}

void TFormWizardData::RateClick(bool fast)
{
    const int mode = CurrentMode();
    // Takes over the tick only where a time weighting applies. BuildSummary uses the same
    // condition to decide whether to show the line, so the two should change together.
    if (mode == 2 || mode == 3 || meterType_ == kTav20 || meterType_ == kVr300)
        fast_ = fast ? 1 : 0;
}

void TFormWizardData::ExposureRule()
{
    // Exposure time goes with weighting A. The first button is "A/C" or "A"; the third contains A
    // only in mode 0, as "A/Z", while in the other modes it is "Z" or "G" and the fields are off.
    const bool a = rbTrans_[0]->isChecked() || (CurrentMode() == 0 && rbTrans_[2]->isChecked());
    SetEnabled({labelExposure_, exposure_}, a);
}

void TFormWizardData::DataTypeRules()
{
    const bool hist = rbHist_->isChecked();
    labelStart_->setText((hist ? kStartHist : kStartMeas).Pick(language_));
    if (hist) {
        ShowRegFields();
    } else {
        editRegTime_->clear();
        editSampleCount_->clear();
    }
    // A measurement has a duration, a history an interval and a sample count, so one set is
    // enabled at a time. BtnFinishClick also reads the enabled state of the duration to tell
    // whether it has to be checked.
    SetEnabled({labelDuration_, duration_}, !hist);
    duration_->SetValueVisible(!hist);
    SetEnabled({labelRegTime_, editRegTime_, labelRegUnit_, labelSampleCount_, editSampleCount_}, hist);
}

int TFormWizardData::CurrentMode() const
{
    for (int i = 0; i < 4; ++i)
        if (rbMode_[size_t(i)]->isChecked())
            return i;
    // No mode is ticked. Callers that need an index or a byte raise this to 0 first.
    return -1;
}

// Counts from 1, with 0 for nothing ticked, unlike CurrentMode, which counts from 0.
int TFormWizardData::CurrentWeighting() const
{
    for (int i = 0; i < 3; ++i)
        if (rbTrans_[size_t(i)]->isChecked())
            return i + 1;
    return 0;
}

QString TFormWizardData::WeightingCaption() const
{
    if (rbTrans_[0]->isChecked())
        return rbTrans_[0]->text();
    if (rbTrans_[2]->isChecked())
        return rbTrans_[2]->text();
    // The second caption also stands in when no weighting is ticked.
    return rbTrans_[1]->text();
}

bool TFormWizardData::IsHistory() const { return rbHist_->isChecked(); }

// ---- Pre-fill from the selection ---------------------------------------------------------------

void TFormWizardData::PreFill()
{
    fast_ = 0;
    heater_ = 0;
    interval_ = 1;
    sampleCount_ = 1;
    meterType_.clear();
    serial_.clear();
    parametersText_.clear();
    failure_ = 0;
    (viewer_.GetGroupIndex(selected_) > 0 ? rbHist_ : rbMeas_)->setChecked(true);
    // Only a node on level 3 is asked for its unit. With any other selection the wizard starts
    // from the ZEL-20 defaults at the end of this method.
    TData* unit = viewer_.GetNodeLevel(selected_) == 3 ? viewer_.NodeData(selected_) : nullptr;
    // The block type becomes an index into the four mode buttons, so a unit with a higher type is
    // treated like no unit at all.
    if (unit && unit->BlockType() <= 3) {
        const int type = unit->BlockType();
        const bool hist = unit->IsHistory();
        const uint8_t* b = unit->BlockData();
        // Loaded before the mode is ticked, because ticking mode 2 runs TimeWeightingRules at
        // once, and that picks SLOW or FAST from fast_.
        if (type == 2)
            fast_ = hist ? b[hist::TimeWeighting] : b[meas::TimeWeighting];
        // This tick runs ModeRules(true), which resets the parameters. The boxes further down must
        // therefore be ticked after the mode.
        rbMode_[size_t(type)]->setChecked(true);
        const int w = hist ? b[hist::Weighting] : b[meas::Weighting];
        // Turns the stored weighting into a button index. In mode 0 the values 1, 2, 3 give 0, 1,
        // 2, and 0 wraps round to 2. Mode 3 has just the third button. The analyser modes use w -
        // 1, and the clamp turns a stored 0 into the first button and anything above 3 into the
        // third.
        const int index = std::clamp(type == 0 ? (w + 2) % 3 : type == 3 ? 2 : w - 1, 0, 2);
        rbTrans_[size_t(index)]->setChecked(true);
        if (unit->IsAnalyserData()) {
            heater_ = hist ? b[hist::Heater] : b[meas::Heater];
            // The tick runs ChBMicHeaterClick, so any non-zero stored byte ends up as 255 in
            // heater_.
            if (heater_)
                chbHeater_->setChecked(true);
        }
        exposure_->SetTime(unit->ExposureTime());
        if (hist) {
            // Stored as the fields would normalise them, so that Finish can build it.
            interval_ = std::max<uint8_t>(1, b[hist::Interval]);
            // A unit without records would give 0, which CreateHistory refuses. The maximum is
            // taken while the count is still signed, so a negative one cannot turn into a huge
            // unsigned number.
            sampleCount_ = uint32_t(std::max<int32_t>(1, unit->RecordCount()));
            for (int i = 0; i < hist::ParamSlots; ++i) {
                const int code = b[hist::Params + i];
                // Codes count from 1 and name the box directly, so code 9 ticks boxes_[8]. Other
                // values have no box and are passed over.
                if (code >= 1 && code <= 16)
                    boxes_[size_t(code - 1)]->SetChecked(true);
            }
        }
        QString name, serial;
        SplitMeterText(unit->MeterText(), unit->Merged() != 0, &name, &serial);
        editMeterName_->setText(name);
        // For this meter the time weighting is read off the recorded parameters. Codes 9 to 16
        // repeat 1 to 8 for the second weighting, and 1 and 2 are Fmn and Fmx: code 10 becomes 2
        // and means FAST.
        if (name == kTav20 && hist) {
            for (int i = 0; i < hist::ParamSlots; ++i) {
                int code = b[hist::Params + i];
                if (code > 8)
                    code -= 8;
                if (code == 1 || code == 2)
                    fast_ = 1;
            }
        }
        serial_ = serial;
        editSN_->setText(serial);
        // Writes the range in the form "75÷135 dB", as ApplyMeterTypeRules does. CreateMeasurement
        // and CreateHistory get their limits back by parsing the range text.
        SetRangeText(QStringLiteral("%1").arg(unit->RangeLow()) + QChar(0x00F7) +
                         QStringLiteral("%1 dB").arg(unit->RangeHigh()),
                     false);
    } else {
        SetEnabled({rbTrans_[0], rbTrans_[1], rbTrans_[2]}, false);
        rbMode_[0]->setChecked(true);
        rbTrans_[0]->setChecked(true);
        editMeterName_->setText(kZel20);
        editSN_->setText(serial_);
    }
    EditMeterNameExit();
    // Run again although ticking the data type has already called it: at that point interval_ and
    // sampleCount_ still held their defaults of 1.
    DataTypeRules();
    ShowPage(1);
}

// ---- Pages ------------------------------------------------------------------------------------

void TFormWizardData::ShowPage(int page)
{
    // Pages count from 1 here and in page_, while the stacked widget and page_widgets_ count from
    // 0.
    page_ = page;
    pages_->setCurrentIndex(page - 1);
    btnBack_->setEnabled(page >= 2);
    btnNext_->setEnabled(page <= 3);
    btnFinish_->setEnabled(page == 4);
    // The rules run each time a page opens, also on the way back, so a page reflects what was
    // changed on the others in between. The summary is built anew for the same reason.
    switch (page) {
    case 2:
        NextRulePage2();
        break;
    case 3:
        ParameterPageRules();
        break;
    case 4:
        BuildSummary();
        break;
    default:
        break;
    }
    FocusPage();
}

void TFormWizardData::FocusPage()
{
    // Once the page's rules have set what is enabled. The button that was pressed may be
    // disabled now (Next on page 3 until a parameter is ticked, on page 4 for good), and Qt
    // would hand its focus on to Cancel, where Return or Space would end the wizard.
    QWidget* page = page_widgets_[size_t(page_ - 1)];
    // isVisibleTo asks whether the widget would show if the page did. Plain isVisible would be
    // false for everything when the constructor opens page 1, before the dialog itself is on
    // screen.
    const auto takes = [page](QWidget* w) {
        return page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) &&
               (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    QWidget* target = nullptr;
    if (page_ == 4) {
        target = btnFinish_->isEnabled() ? btnFinish_ : btnBack_;
    } else {
        // The page's own first control, else the next one in the tab order that can take the
        // focus (the range list is disabled for the VR-300; a parameter box may be hidden or
        // disabled).
        QWidget* first = page_ == 1 ? editMeterName_ : page_ == 2 ? btnSetRangeList_ : page;
        QWidget* w = first;
        // The focus chain is a ring, so the walk ends when it is back at its start. On page 3 it
        // starts at the page itself, which is not its own ancestor and so is not taken.
        do {
            if (takes(w))
                target = w;
            w = w->nextInFocusChain();
        } while (!target && w != first);
    }
    if (!target || !target->isEnabled())
        target = btnBack_->isEnabled() ? btnBack_ : btnNext_;
    target->setFocus(Qt::OtherFocusReason);
}

void TFormWizardData::BtnNextClick()
{
    HidePanelSetRange();
    switch (page_) {
    case 1:
        ShowPage(2);
        break;
    case 2:
        // The ways part here. A history goes on to page 3 to choose its parameters; a measurement
        // has a list that follows from its settings and goes straight to the summary.
        if (IsHistory()) {
            // What is typed counts even when the field keeps the focus.
            RegFieldExit(editRegTime_);
            RegFieldExit(editSampleCount_);
            parametersText_.clear();
            UpdateOrderGrid();
            ShowPage(3);
        } else {
            parametersText_ = MeasurementText();
            ShowPage(4);
        }
        break;
    case 3:
        parametersText_ = ChosenParametersText();
        ShowPage(4);
        break;
    default:
        break;
    }
}

void TFormWizardData::BtnBackClick()
{
    HidePanelSetRange();
    // Mirrors BtnNextClick: a measurement skipped page 3 on the way forward and must skip it on
    // the way back.
    if (page_ == 4 && !IsHistory())
        ShowPage(2);
    else if (page_ > 1)
        ShowPage(page_ - 1);
}

QString TFormWizardData::MeasurementText() const
{
    const int rate = rbSlow_->isChecked() ? 1 : rbFast_->isChecked() ? 2 : 0;
    return MeasurementParametersText(CurrentMode(), WeightingCaption(),
                                     rbTrans_[0]->isChecked() || rbTrans_[2]->isChecked(), rate);
}

// Builds the summary as lines of caption and value and lines up the values in one column. The font
// is proportional, so this is done by measuring pixel widths and inserting blanks, first up to the
// widest caption and then up to a common tab stop.
void TFormWizardData::BuildSummary()
{
    struct Line {
        QString caption;
        QString value;
    };
    std::vector<Line> lines;
    const auto checkedText = [](std::initializer_list<QRadioButton*> buttons) {
        for (QRadioButton* b : buttons)
            if (b->isChecked())
                return b->text();
        return QString();
    };
    const int mode = CurrentMode();
    lines.push_back({kMeterNameLabel.Pick(language_), DoubleAmpersands(meterType_)});
    lines.push_back({kSerialLabel.Pick(language_), DoubleAmpersands(serial_)});
    lines.push_back({kDataTypeLabel.Pick(language_), checkedText({rbMeas_, rbHist_})});
    lines.push_back({kModeLabel.Pick(language_), checkedText({rbMode_[0], rbMode_[1], rbMode_[2], rbMode_[3]})});
    lines.push_back({kTransLabel.Pick(language_), checkedText({rbTrans_[0], rbTrans_[1], rbTrans_[2]})});
    if (mode == 2 || mode == 3 || meterType_ == kTav20 || meterType_ == kVr300)
        lines.push_back({kRateLabel.Pick(language_), rbFast_->isChecked() ? QStringLiteral("FAST") : QStringLiteral("SLOW")});
    if (meterType_ == kZel20)
        lines.push_back({kHeater.Pick(language_), (chbHeater_->isChecked() ? WordYes : WordNo).Pick(language_)});
    lines.push_back({kRangeLabel.Pick(language_), RangeText()});
    QString start;
    // Shows the phrase in place of a time, as the clock moves on while the page is open.
    // BlankSettings takes the time from dateTime_ in either case.
    if (chbSysDateTime_->isChecked()) {
        start = kSystemTime.Pick(language_);
    } else {
        const QDateTime t = ToQDateTime(dateTime_->GetDateTime());
        const QString sep = QString(DataTimeSeparator());
        start = QLocale::system().toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                t.time().toString(QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss"));
    }
    lines.push_back({(IsHistory() ? kStartHist : kStartMeas).Pick(language_), start});
    if (!IsHistory()) {
        lines.push_back({kDurationLabel.Pick(language_),
                         DurationText(duration_->GetHours(), duration_->GetMinutes(), duration_->GetSeconds())});
    } else {
        lines.push_back({kIntervalLabel.Pick(language_), QString::number(interval_) + QStringLiteral(" s")});
        lines.push_back({kSampleCountLabel.Pick(language_), QString::number(sampleCount_)});
    }
    if (exposure_->isEnabled())
        lines.push_back({kExposureLabel.Pick(language_),
                         FormatStartTime(QStringLiteral("%.2uh %.2umin"),
                                         {unsigned(exposure_->GetHours()), unsigned(exposure_->GetMinutes())})});
    const QString paramsCaption = kParamsHeading.Pick(language_);

    // The captions are aligned up to their colon with blanks after it.
    const QFont f = labelFinish_->font();
    const auto headWidth = [&f](const QString& caption) {
        const qsizetype colon = caption.indexOf(QLatin1Char(':'));
        return TextWidth(f, colon >= 0 ? caption.left(colon + 1) : caption);
    };
    int widest = headWidth(paramsCaption);
    QString widestCaption = paramsCaption;
    for (const Line& l : lines)
        if (headWidth(l.caption) > widest) {
            widest = headWidth(l.caption);
            widestCaption = l.caption;
        }
    const auto aligned = [&](QString caption) {
        const qsizetype colon = caption.indexOf(QLatin1Char(':'));
        qsizetype at = colon >= 0 ? colon + 1 : caption.size();
        // Each blank adds a whole blank's width, so a caption can end up slightly wider than the
        // widest one. The passes over the tab stop below even out what this leaves.
        while (TextWidth(f, caption.left(at)) < widest)
            caption.insert(at++, QLatin1Char(' '));
        return caption;
    };
    // The parameters go below their heading when they are the multi-line list of a mode 0
    // measurement, or when heading and list together are wider than the page less its margins.
    const bool ownLine = (!IsHistory() && mode == 0) ||
                         TabbedTextWidth(f, widestCaption + QStringLiteral(" \t") + parametersText_) >
                             pages_->width() - 16;
    // One value column: the padding may leave a caption just short of the tab stop that the
    // others pass; it gets blanks until its tab reaches the same stop (as the label expands it).
    QStringList captions;
    for (const Line& l : lines)
        captions << aligned(l.caption);
    captions << aligned(paramsCaption);
    const QFontMetrics fm(f);
    const int probe = fm.horizontalAdvance(QLatin1Char('X'));
    const auto column = [&fm, probe](const QString& caption) {
        // Measures where a value would start: the width up to and including an X after the tab,
        // less the X itself.
        return fm.size(Qt::TextExpandTabs, caption + QStringLiteral(" \tX")).width() - probe;
    };
    // A heading with its parameters on the next line has no value beside it, so it must not
    // influence the column.
    const qsizetype valued = ownLine ? captions.size() - 1 : captions.size();
    int stop = 0;
    for (qsizetype i = 0; i < valued; ++i)
        stop = std::max(stop, column(captions[i]));
    for (qsizetype i = 0; i < valued; ++i) {
        QString& c = captions[i];
        const qsizetype colon = c.indexOf(QLatin1Char(':'));
        // The limit of 64 blanks ends the loop even if a caption should not reach the stop.
        for (int guard = 0; guard < 64 && column(c) < stop; ++guard)
            c.insert(colon >= 0 ? colon + 1 : c.size(), QLatin1Char(' '));
    }
    QStringList out;
    for (size_t i = 0; i < lines.size(); ++i)
        out << captions[qsizetype(i)] + QStringLiteral(" \t") + lines[i].value;
    out << captions.last() + (ownLine ? QStringLiteral("\r\n") : QStringLiteral(" \t")) + parametersText_;
    summary_ = out.join(QStringLiteral("\r\n"));
    QString shown = summary_;
    // summary_ keeps its CR LF line ends; the label gets plain line feeds.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    labelFinish_->setText(shown);
}

// ---- Finish -----------------------------------------------------------------------------------

void TFormWizardData::BtnFinishClick()
{
    // A history has its duration field disabled, so the duration is tested for a measurement alone
    // and must be above zero there.
    if (!RangeDefined() || (duration_->isEnabled() && duration_->Value <= 0))
        return;
    bool filed = false;
    if (rbMeas_->isChecked())
        filed = CreateMeasurement();
    else if (rbHist_->isChecked())
        filed = CreateHistory();
    // Done whether or not a unit was filed, because DestinationNode may already have added an
    // object or moved the selection before a later step failed.
    viewer_.UpdateCommands();
    viewer_.ArmNewDataBlink(nullptr);
    if (filed) {
        accept();
        return;
    }
    QString text;
    // failure_ says which message fits: 1 no destination, 2 the block or unit could not be made, 3
    // too many samples. At 0, as when the question about the destination was cancelled, nothing is
    // shown and the wizard stays open.
    if (failure_ == 1)
        text = kNoDestination.Pick(language_);
    else if (failure_ == 2)
        text = kCreationFailed.Pick(language_);
    else if (failure_ == 3)
        text = TooManySamplesText(MaxBlankSampleCount(uint8_t(std::max(0, CurrentMode())), int(ChosenCodes().size())),
                                  language_);
    if (!text.isEmpty())
        ConfirmOK(this, text, windowTitle(), MsgIconWarning);
}

TBlankSettings TFormWizardData::BlankSettings() const
{
    TBlankSettings s;
    // Without the maximum, the -1 for no ticked mode would become 255 in the unsigned byte.
    s.Mode = uint8_t(std::max(0, CurrentMode()));
    s.WeightingButton = std::max(1, CurrentWeighting());
    // Read from the button and not from fast_, which may still hold 1 from an earlier mode while
    // the present one has no time weighting.
    s.Fast = rbFast_->isChecked();
    s.Heater = heater_;
    const qubdt::TDateTimeParts t = qubdt::DecodeDateTime(dateTime_->GetDateTime());
    s.Year = t.year;
    s.Month = t.month;
    s.Day = t.day;
    s.Hour = t.hour;
    s.Minute = t.minute;
    s.Second = t.second;
    s.ExposureHours = exposure_->GetHours();
    s.ExposureMinutes = exposure_->GetMinutes();
    s.DurationHours = duration_->GetHours();
    s.DurationMinutes = duration_->GetMinutes();
    s.DurationSeconds = duration_->GetSeconds();
    s.Interval = interval_;
    s.SampleCount = sampleCount_;
    s.Parameters = ChosenCodes();
    return s;
}

TTreeNode* TFormWizardData::DestinationNode()
{
    // Cleared first, so that a cancelled question is not reported with the reason of an earlier
    // attempt.
    failure_ = 0;
    TTreeNode* object = nullptr;
    if (viewer_.TreeHasObjects() && viewer_.AskAboutDestinationObject()) {
        bool failed = false;
        // No object can mean two things: the failed flag marks an error, and without it the user
        // simply declined, which leaves failure_ at 0 and brings no message.
        object = viewer_.AskDestination(&failed, language_);
        if (!object) {
            if (failed)
                failure_ = 1;
            return nullptr;
        }
    } else {
        // Without a question the unit goes into the object that holds the current selection, or
        // into a new one when the tree is empty.
        object = viewer_.TreeHasObjects() ? viewer_.GetRootNode(viewer_.SelectedNode()) : viewer_.NewObject();
        if (!object) {
            failure_ = 1;
            return nullptr;
        }
    }
    // Draws the wizard at once, before the work of creating the unit keeps the event loop waiting.
    repaint();
    if (!viewer_.SelectNode(object)) {
        failure_ = 1;
        return nullptr;
    }
    if (!rbMeas_->isChecked() && !rbHist_->isChecked()) {
        failure_ = 2;
        return nullptr;
    }
    // The two groups hang below the object's first child: index 0 takes measurements, index 1
    // histories.
    TTreeNode* group = viewer_.ChildNode(viewer_.ChildNode(object, 0), rbHist_->isChecked() ? 1 : 0);
    if (!group)
        failure_ = 1;
    return group;
}

namespace {

// Files the block as a new INPUT DATA unit made by hand; the unit, or none.
TData* FileBlank(TViewerServices& viewer, TTreeNode* group, const QString& meterType, const QString& serial,
                 const QString& description, int16_t low, int16_t high, const QByteArray& block, int kind)
{
    TInsertDataArgs args;
    args.Mode = 2;
    args.Group = group;
    args.MeterText = BlankMeterText(meterType, serial);
    args.Description = description;
    args.DeviceCode = BlankMeterCode(meterType);
    args.Merged = false;
    args.RangeLow = low;
    args.RangeHigh = high;
    args.Block = block;
    args.Kind = kind;
    bool noticeOff = false;
    TInsertDataResult result;
    if (!viewer.InsertDataUnit(args, &noticeOff, &result) || !result.Unit)
        return nullptr;
    result.Unit->SetCreatedManually(255);
    return result.Unit;
}

} // namespace

bool TFormWizardData::CreateMeasurement()
{
    TTreeNode* group = DestinationNode();
    if (!group)
        return false;
    // Set ahead of the steps that can fail, so each early return below already carries the right
    // reason. It goes back to 0 once the unit is filed.
    failure_ = 2;
    int16_t low = 0, high = 0;
    ParseRangeText(RangeText(), &low, &high);
    // Both limits must be positive and in rising order. 75 and 135 pass; the starting values 0 and
    // 0, left in place if nothing is parsed, do not.
    if (!(0 < low && low < high))
        return false;
    const TBlankSettings s = BlankSettings();
    QByteArray block;
    try {
        block = BlankMeasurementBlock(s);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (block.isEmpty())
        return false;
    if (!FileBlank(viewer_, group, meterType_, serial_, BlankDescription(s, false, language_), low, high, block,
                   KindMeasurement))
        return false;
    failure_ = 0;
    return true;
}

bool TFormWizardData::CreateHistory()
{
    failure_ = 0;
    if (interval_ == 0 || sampleCount_ == 0)
        return false;
    const TBlankSettings s = BlankSettings();
    const int n = int(s.Parameters.size());
    // A count whose history would not fit is refused before anything is asked or made.
    if (n > 0 && sampleCount_ > MaxBlankSampleCount(s.Mode, n)) {
        failure_ = 3;
        return false;
    }
    TTreeNode* group = DestinationNode();
    if (!group)
        return false;
    failure_ = 2;
    int16_t low = 0, high = 0;
    ParseRangeText(RangeText(), &low, &high);
    // A history needs at least one parameter; with none chosen it is refused here with the general
    // message.
    if (!(0 < low && low < high) || n == 0)
        return false;
    QByteArray block;
    try {
        block = BlankHistoryBlock(s);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (block.isEmpty())
        return false;
    // A VR-300 history counts as a dosemeter's when one of its chosen parameters is captioned
    // "Aeq". Codes start at 1, hence the index code - 1.
    bool dosemeter = false;
    if (meterType_ == kVr300)
        for (uint8_t code : s.Parameters)
            dosemeter = dosemeter || boxes_[size_t(code - 1)]->IndexCaption() == QLatin1String("Aeq");
    TData* unit = FileBlank(viewer_, group, meterType_, serial_, BlankDescription(s, true, language_), low, high,
                            block, KindHistory);
    if (!unit)
        return false;
    unit->SetDosemeterMode(dosemeter ? 255 : 0);
    failure_ = 0;
    return true;
}

// ---- Keys and focus ---------------------------------------------------------------------------

void TFormWizardData::keyPressEvent(QKeyEvent* e)
{
    // Enter presses the focused button; elsewhere it only moves between the fields that
    // ask for it and never finishes the wizard.
    if (IsEnter(e->key())) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && b->isEnabled())
            b->click();
        e->accept();
        return;
    }
    // Esc takes back a field's typing where the field has some (the fields see to that
    // before it comes here), and never ends the wizard with all four pages: only Cancel
    // and the window's close button do.
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFormWizardData::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == editMeterName_ || watched == editSN_) {
        // The focus event is only observed and then passed on, as the field needs it for its own
        // state. The Enter key below is swallowed with true, so it does not reach the dialog.
        if (watched == editMeterName_ && LeftControl(e))
            EditMeterNameExit();
        if (e->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(e)->key())) {
            if (watched == editMeterName_)
                editSN_->setFocus();
            else
                (rbHist_->isChecked() ? rbHist_ : rbMeas_)->setFocus();
            return true;
        }
        return false;
    }
    if (watched == editRegTime_ || watched == editSampleCount_) {
        auto* edit = static_cast<QLineEdit*>(watched);
        if (LeftControl(e))
            RegFieldExit(edit);
        if (e->type() == QEvent::KeyPress)
            return RegFieldKey(edit, static_cast<QKeyEvent*>(e)->key());
        return false;
    }
    if (watched == editRangeMin_ || watched == editRangeMax_ || watched == btnSetRangeSet_ ||
        watched == btnSetRangeCancel_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            return RangeKey(watched, k->key(), k->modifiers());
        }
        return false;
    }
    // A table view receives its keys itself, but its mouse and paint events go to the viewport, so
    // both are watched.
    if (grid_ && (watched == grid_ || watched == grid_->viewport()))
        return GridEvent(e);
    return QDialog::eventFilter(watched, e);
}

void TFormWizardData::FocusChanged(QWidget* old, QWidget* now)
{
    // Closes the range panel when the focus goes from inside it to another widget. When the whole
    // application loses the focus, now is null and the panel stays open.
    if (panelSetRange_->isVisible() && old && panelSetRange_->isAncestorOf(old) && now &&
        !panelSetRange_->isAncestorOf(now))
        HidePanelSetRange();
    // The grid is drawn again when the focus enters or leaves it or one of its two order buttons,
    // so its appearance can follow.
    for (QWidget* w : {old, now})
        if (w && (w == grid_ || w == btnOrderLeft_ || w == btnOrderRight_))
            grid_->viewport()->update();
}

// ---- The main window's command -----------------------------------------------------------------

void TMainZiruvav::MenuNewDataClick()
{
    // The wizard files the unit itself through the viewer services, so the result of exec is not
    // needed here.
    TFormWizardData wizard(this, SelectedNode(), language_);
    wizard.exec();
}

} // namespace ziruvav
