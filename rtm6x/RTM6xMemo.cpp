/*
 * Runs the window that manages the meter's memory: it lists stored measurements and histories,
 * stores the current measurement in a cell, deletes checked items and downloads them into text
 * files. A button fills one of four task records and RunTask opens a modal progress window, whose
 * callback StartMemoryTask turns the record into a request slot. Replies and refusals normally
 * pass through a queue emptied from the event loop; the handler then asks for the next piece or
 * ends the task. Rows of a list and the vector beside it share indexes, so both must change
 * together.
 */
#include "RTM6xMemo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Comm32QB.h"
#include "ConfBox.h"
#include "DropDownCombo.h"
#include "QUB1.h"
#include "RTM6xConfBox.h"
#include "RTM6xDef.h"
#include "RTM6xDisk.h"
#include "RTM6xFun.h"
#include "RTM6xMain.h"
#include "RTM6xProgress.h"
#include "System.h"
#include "ZEL40Disk.h"
#include "ZEL40Fun.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"

namespace rtm6x {

namespace {

using ziruvav::TextPair;

const QString kCaption = QStringLiteral("RTM6x");

// ShowCounts fills %1 with the number of rows and %2 with the number of checked ones, in this
// order in both languages.
const TextPair kMeasListState{"Pomiarów: %1,  Zaznaczonych: %2", "Measures: %1,  Selected: %2"};
const TextPair kHistListState{"Historii: %1,  Zaznaczonych: %2", "Histories: %1,  Selected: %2"};
const TextPair kSaveMeasTitle{"Zapisz pomiar nr %1", "Save measure no %1"};
const TextPair kSaveHistTitle{"Zapisz historię", "Save measurement history"};
// Asked when the existing file's header matches the group being saved, so the two answers below,
// append and overwrite, go with it; otherwise kFileExists is asked.
const TextPair kFileExistsAppend{"Plik\r\n%1\r\njuż istnieje.", "File\r\n%1\r\nalready exists."};
const TextPair kAppend{"dopisz dane do pliku", "Append"};
const TextPair kOverwrite{"nadpisz plik nowymi danymi", "Overwrite"};
const TextPair kAskNoMore{"Nie pokazuj więcej tego okna dla bieżącego zadania.", "Don't show it again for current action."};
const TextPair kFileExists{"Plik\r\n%1\r\njuż istnieje.\r\nCzy chcesz go zamienić?", "File\r\n%1\r\nalready exists.\r\nOverwrite?"};
const TextPair kNoMeasurement{"Pomiar nie został wykonany.\r\nCzy chcesz kontynuować?",
                              "No measurement was performed.\r\nContinue?"};
const TextPair kCellOccupied{"W komórce nr %1 jest już zapisany pomiar.\r\nCzy chcesz go nadpisać?",
                             "There is a measure saved in cell no %1.\r\nOverwrite?"};
const TextPair kStoreRetry{"Zapis nie powiódł się.\r\nPowtórzyć próbę?", "Saving measurement was unsuccessful.\r\nRetry?"};
const TextPair kStored{"Zapisano pomiar w komórce nr %1.", "Measure saved in cell no %1."};
const TextPair kAskDeleteMeas{"Czy chcesz usunąć zaznaczone pomiary?", "Are you sure to delete selected measures?"};
const TextPair kAskDeleteHist{"Czy chcesz usunąć zaznaczone historie?", "Are you sure to delete selected histories?"};
const TextPair kDeleteError{"Wystąpił błąd podczas kasowania obiektu w pamięci miernika.",
                            "An error occured during erasing object in meter memory."};
const TextPair kDeleteRefused{"Kasowanie pamięci miernika nie powiodło się.", "Erasing meter memory was unsuccessful."};
const TextPair kStoreRefused{"Zapis pomiaru do pamięci miernika nie powiódł się.",
                             "Saving measurement in meter memory was unsuccessful."};
const TextPair kReadRefused{"Odczyt pomiarów z pamięci miernika nie powiódł się.",
                            "Reading measurements from meter memory was unsuccessful."};
const TextPair kEmptyHistory{"Brak zarejestrowanych próbek w historii.", "Empty history."};
const TextPair kBadHeader{"Nagłówek historii nr %1 jest niezgodny z jej zapisem.\r\nHistoria zostanie pominięta.",
                          "The header of history no %1 does not match its records.\r\nThe history is skipped."};
const TextPair kGaveUp{"Miernik nie odpowiada.\r\nRozpoczęte zadanie zostało zatrzymane.",
                       "The meter does not answer.\r\nCurrent task was terminated."};
const TextPair kCloseTask{"Rozpoczęte zadanie zostanie zatrzymane.\r\nCzy chcesz zamknąć okno zarządzania pamięcią?",
                          "Current task will be terminated.\r\nAre you sure to close memory manager?"};

// Ties a button's object name to its captions. The name is also the key by which SetEnglishTexts
// and LayoutLists find the button again.
struct TCaption {
    const char* name;
    TextPair text;
};
// A name here must equal the one passed to the button helper in BuildWidgets; a button without a
// match gets no caption and is left out of the common width.
const TCaption kButtons[] = {
    {"BtnSaveMeas", {"Zapisz", "Save"}},
    {"BtnAskMeas", {"Sprawdź pomiary", "Check measures"}},
    {"BtnPreViewMeas", {"Pokaż", "Preview"}},
    {"BtnCheckAllMeas", {"Zaznacz wszystkie", "Select all"}},
    {"BtnUncheckAllMeas", {"Odznacz wszystkie", "Deselect all"}},
    {"BtnDelCheckedMeas", {"Usuń zaznaczone", "Delete selected"}},
    {"BtnGetCheckedMeas", {"Pobierz zaznaczone", "Download selected"}},
    {"BtnAskHist", {"Sprawdź historie", "Check histories"}},
    {"BtnPreViewHist", {"Pokaż nagłówek", "Preview header"}},
    {"BtnCheckAllHist", {"Zaznacz wszystkie", "Select all"}},
    {"BtnUncheckAllHist", {"Odznacz wszystkie", "Deselect all"}},
    {"BtnDelCheckedHist", {"Usuń zaznaczone", "Delete selected"}},
    {"BtnGetCheckedHist", {"Pobierz zaznaczone", "Download selected"}},
    {"BtnSaveLastHist", {"Zapisz pobraną", "Save downloaded"}},
    {"BtnClose", {"Zamknij", "Close"}},
};
const TextPair kLabelMeasure{"Pamięć pomiarów miernika", "Measurement memory"};
const TextPair kLabelSaveToCell{"Zapisz pomiar w komórce numer", "Save measure in cell no"};
const TextPair kLabelHistory{"Pamięć historii", "History memory"};
const TextPair kGroup{"Grupuj pomiary z tymi samymi parametrami w jednym pliku",
                      "Group measures with the same parameters in one file"};
const TextPair kNotepad{"Po zapisaniu otwórz za pomocą Notatnika", "Save and open with Notepad"};
const TextPair kExcel{"Po zapisaniu otwórz za pomocą MS Excel", "Save and open with MS Excel"};

// Upper bound for the record bytes asked for in one history data request. StartMemoryTask divides
// it by the record size to get a number of whole records.
constexpr int kLargestChunkBytes = RtmBlockSize(kDeviceRtm) - 15;

// Pads with a zero to two digits and leaves longer numbers whole: 7 gives "07", 123 gives "123".
QString Dec2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString CellItemText(int number, const TMemoryCell& m)
{
    // The number must stay in front of the first dot, because ProposeNextCell reads it back from
    // the finished text with NumberOfText. AddListItem also compares whole texts to drop a
    // repeated entry.
    return QStringLiteral("%1. %2;  %3  %4%5")
        .arg(Dec2(number), FieldDateTimeText(m.Day, m.Month, m.Year, m.Hour, m.Minute, m.Second),
             zel40::ElapsedTimeText(m.Duration), QString(FreqWeightingLetter(m.FreqWeighting)),
             QString(TimeWeightingLetter(m.TimeWeighting)));
}

QString HistoryItemText(int number, const THistoryHeader& h)
{
    // The text runs from the start to the computed end of the recording; the header holds no end
    // time, so it is derived from the record count and the interval.
    const QString start = FieldDateTimeText(h.Day, h.Month, h.Year, h.Hour, h.Minute, h.Second);
    const QDate d(h.Year, h.Month, h.Day);
    const QTime t(h.Hour, h.Minute, h.Second);
    // Without a valid date and time no end can be computed, so the start alone is shown.
    // LayoutLists runs into this case too with its sample header of 88s.
    if (!d.isValid() || !t.isValid())
        return Dec2(number) + QStringLiteral(". ") + start;
    // Interval 0 counts one second per record. Otherwise the product is taken in 64 bits and cut
    // to whole seconds: 120 records at 500 ms give 120 * 500 / 1000 = 60.
    const uint64_t seconds =
        h.Interval == 0 ? uint64_t(h.Records) : uint64_t(h.Records) * IntervalMs(h.Interval) / 1000;
    // Calculated in UTC so that adding seconds meets no daylight saving change, which would shift
    // the end by an hour.
    const QDateTime end = QDateTime(d, t, QTimeZone::utc()).addSecs(qint64(seconds));
    return Dec2(number) + QStringLiteral(". ") + start + QStringLiteral(" ÷ ") +
           FieldDateTimeText(end.date().day(), end.date().month(), end.date().year(), end.time().hour(),
                             end.time().minute(), end.time().second());
}

// The number before the first "." of an item's text (0 when none).
int NumberOfText(const QString& text)
{
    // A dot at position 0 leaves no digits before it and counts as no number. Leading zeros do no
    // harm, as toInt reads base ten: "07. ..." gives 7.
    const int dot = int(text.indexOf(QLatin1Char('.')));
    bool ok = false;
    const int n = dot > 0 ? text.left(dot).trimmed().toInt(&ok) : 0;
    return ok ? n : 0;
}

} // namespace

// ---------------------------------------------------------------- save dialog

TMemoSaveDialog::TMemoSaveDialog(QWidget* parent, const QString& title, const QString& filter)
    : QFileDialog(parent, title)
{
    setObjectName(QStringLiteral("SaveDialog"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // With Qt's own widget dialog the Save button runs the accept() override below, which can keep
    // the dialog open.
    setOption(QFileDialog::DontUseNativeDialog);
    // SaveDialogCanClose asks about an existing file itself and may offer to append; Qt's question
    // would come on top of that and knows overwriting alone.
    setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList names = ziruvav::DialogNameFilters(filter);
    setNameFilters(names);
    if (!names.isEmpty())
        selectNameFilter(names.first());
}

// Puts CanClose between the Save button and the closing of the dialog. Returning without the base
// call leaves the dialog open, so the user can pick another name.
void TMemoSaveDialog::accept()
{
    const QStringList typed = selectedFiles();
    // An empty selection or a directory is left to Qt, which enters a directory instead of
    // closing; there is no file name yet for CanClose to judge.
    if (typed.isEmpty() || QFileInfo(typed.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    if (!CanClose || CanClose(*this))
        QFileDialog::accept();
}

// ---------------------------------------------------------------- creation

TFormMemo::TFormMemo(TMainForm& main) : QWidget(nullptr, Qt::Window), main_(main)
{
    setObjectName(QStringLiteral("FormMemo"));
    // Closing destroys the window, so it has to be created with new, and pointers to it end with
    // the close. The destructor then ends the tasks and informs the main window.
    setAttribute(Qt::WA_DeleteOnClose);
    // -1 means that no group is being saved; EndTask restores the same value after it resets a
    // record.
    for (auto& t : tasks_)
        t.GroupIndex = -1;
    BuildWidgets();
    if (Language() == 1)
        SetEnglishTexts();
    // The title reuses the caption of the menu item, without its ampersands; if the action is not
    // found, the prefix stands alone.
    QAction* memo = main_.Action("MenuMemo");
    setWindowTitle(QStringLiteral("RTM6x ") + zel40::StripAmpersands(memo ? memo->text() : QString()));
    chbSameMeasGroup_->setChecked(main_.Settings().SameMeasGroup);
    // cellValue_ is the number that UpdateButtons and BtnSaveMeasClick work with. It follows the
    // field while the user types, so it needs the field's starting value here.
    cellValue_ = intEditCell_->Value();

    // Under a parent program the download and file controls are hidden. BtnGetCheckedMeasClick and
    // BtnGetCheckedHistClick test for the parent once more on their own.
    const bool alone = !main_.HasParent();
    for (QWidget* w : std::initializer_list<QWidget*>{btnGetCheckedMeas_, btnGetCheckedHist_, btnSaveLastHist_,
                                                      chbSameMeasGroup_, chbOpenInNotepad_})
        w->setVisible(alone);
    // Saved starts the program at this path, so the box is shown just when a path is known.
    chbOpenInExcel_->setVisible(alone && !main_.SpreadsheetPath().isEmpty());

    ShowCounts(false);
    ShowCounts(true);
    UpdateButtons();
    // PlaceWindow works with the frame width, so the size has to be settled before it.
    adjustSize();
    PlaceWindow();
}

// Ends what is running and keeps the grouping choice for the next time the window is opened.
TFormMemo::~TFormMemo()
{
    // Must be set before the tasks end: it stops EndTask from updating the buttons and the
    // progress window's hook from calling ProgressClosed on an object that is going away.
    destroying_ = true;
    EndAllTasks();
    // The check box is a child widget and still exists here; it is deleted later, in the base
    // class destructor.
    main_.Settings().SameMeasGroup = chbSameMeasGroup_->isChecked();
    main_.MemoWindowClosed();
}

// Creates the widgets with Polish texts, joins them to their handlers and arranges them.
// SetEnglishTexts replaces the texts afterwards if that language is set.
void TFormMemo::BuildWidgets()
{
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        // The caption is looked up by the object name, so the same string serves for the widget,
        // the table and findChild.
        for (const TCaption& c : kButtons)
            if (qstrcmp(c.name, name) == 0)
                b->setText(c.text.pl);
        return b;
    };
    btnSaveMeas_ = button("BtnSaveMeas");
    btnAskMeas_ = button("BtnAskMeas");
    btnPreViewMeas_ = button("BtnPreViewMeas");
    btnCheckAllMeas_ = button("BtnCheckAllMeas");
    btnUncheckAllMeas_ = button("BtnUncheckAllMeas");
    btnDelCheckedMeas_ = button("BtnDelCheckedMeas");
    btnGetCheckedMeas_ = button("BtnGetCheckedMeas");
    btnAskHist_ = button("BtnAskHist");
    btnPreViewHist_ = button("BtnPreViewHist");
    btnCheckAllHist_ = button("BtnCheckAllHist");
    btnUncheckAllHist_ = button("BtnUncheckAllHist");
    btnDelCheckedHist_ = button("BtnDelCheckedHist");
    btnGetCheckedHist_ = button("BtnGetCheckedHist");
    btnSaveLastHist_ = button("BtnSaveLastHist");
    btnClose_ = button("BtnClose");

    labelMeasure_ = new QLabel(QLatin1Char(' ') + QString(kLabelMeasure.pl), this);
    labelSaveToCell_ = new QLabel(kLabelSaveToCell.pl, this);
    labelHistory_ = new QLabel(QLatin1Char(' ') + QString(kLabelHistory.pl), this);
    for (QLabel* l : {labelMeasure_, labelHistory_}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    labelMeasListState_ = new QLabel(this);
    labelMeasListState_->setObjectName(QStringLiteral("LabelMeasListState"));
    labelHistListState_ = new QLabel(this);
    labelHistListState_->setObjectName(QStringLiteral("LabelHistListState"));
    intEditCell_ = new TIntEdit2(this);
    intEditCell_->setObjectName(QStringLiteral("IntEditCell"));
    // Value 0 means that no cell is chosen and keeps the save button off; cells themselves run
    // from 1 to 65535.
    intEditCell_->SetMinVal(0);
    intEditCell_->SetMinShowVal(1);
    intEditCell_->SetMaxVal(65535);
    intEditCell_->SetWidthDigitNumber(5);
    intEditCell_->SetValue(0);
    intEditCell_->OnChange = [this](TIntEdit2* e) {
        cellValue_ = e->Value();
        UpdateButtons();
    };
    // Judges the text while it is being typed. What is not a number from 1 to 65535 counts as 0
    // and disables saving: " 12 " gives 12, "70000" gives 0.
    intEditCell_->OnEditChange = [this](TIntEdit2*, const QString& text) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        cellValue_ = ok && v >= 1 && v <= 65535 ? v : 0;
        UpdateButtons();
    };

    chbSameMeasGroup_ = new QCheckBox(kGroup.pl, this);
    chbSameMeasGroup_->setObjectName(QStringLiteral("ChBSameMeasGroup"));
    chbOpenInNotepad_ = new QCheckBox(kNotepad.pl, this);
    chbOpenInNotepad_->setObjectName(QStringLiteral("ChBOpenInNotepad"));
    chbOpenInExcel_ = new QCheckBox(kExcel.pl, this);
    chbOpenInExcel_->setObjectName(QStringLiteral("ChBOpenInExcel"));
    // The two boxes exclude each other, but both may be off. setChecked does not emit clicked, so
    // the handlers cannot call one another in a loop.
    connect(chbOpenInNotepad_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chbOpenInExcel_->setChecked(false);
    });
    connect(chbOpenInExcel_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            chbOpenInNotepad_->setChecked(false);
    });

    // Builds a list for cells or histories; the history flag is captured by the handlers and picks
    // the matching counters, buttons and vector.
    auto list = [this](const char* name, bool history) {
        auto* l = new QListWidget(this);
        l->setObjectName(QLatin1String(name));
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setResizeMode(QListView::Adjust);
        // Mouse events reach the viewport and key events the list itself, so the filter that notes
        // the Shift key has to sit on both.
        l->viewport()->installEventFilter(this);
        l->installEventFilter(this);
        // itemChanged also fires when code sets a check state. settingChecks_ mutes it then;
        // otherwise a change to many rows would run ChLBClickCheck for each row.
        connect(l, &QListWidget::itemChanged, this, [this, l, history](QListWidgetItem* item) {
            if (!settingChecks_)
                ChLBClickCheck(history, l->row(item));
        });
        connect(l, &QListWidget::currentRowChanged, this, [this, history](int row) {
            (history ? btnPreViewHist_ : btnPreViewMeas_)->setEnabled(row >= 0);
        });
        // A click on the text alone changes no check state, yet it too sets the row from which the
        // next Shift click spreads.
        connect(l, &QListWidget::itemClicked, this, [this, l, history](QListWidgetItem* item) {
            (history ? lastClickedHist_ : lastClickedMeas_) = l->row(item);
        });
        return l;
    };
    chlbMeas_ = list("ChLBMeas", false);
    chlbHist_ = list("ChLBHist", true);

    connect(btnSaveMeas_, &QPushButton::clicked, this, &TFormMemo::BtnSaveMeasClick);
    connect(btnAskMeas_, &QPushButton::clicked, this, &TFormMemo::BtnAskMeasClick);
    connect(btnAskHist_, &QPushButton::clicked, this, &TFormMemo::BtnAskHistClick);
    connect(btnPreViewMeas_, &QPushButton::clicked, this, [this] { BtnPreViewClick(false); });
    connect(btnPreViewHist_, &QPushButton::clicked, this, [this] { BtnPreViewClick(true); });
    connect(btnCheckAllMeas_, &QPushButton::clicked, this, [this] { BtnCheckClick(false, true); });
    connect(btnUncheckAllMeas_, &QPushButton::clicked, this, [this] { BtnCheckClick(false, false); });
    connect(btnCheckAllHist_, &QPushButton::clicked, this, [this] { BtnCheckClick(true, true); });
    connect(btnUncheckAllHist_, &QPushButton::clicked, this, [this] { BtnCheckClick(true, false); });
    connect(btnDelCheckedMeas_, &QPushButton::clicked, this, [this] { BtnDelCheckedClick(false); });
    connect(btnDelCheckedHist_, &QPushButton::clicked, this, [this] { BtnDelCheckedClick(true); });
    connect(btnGetCheckedMeas_, &QPushButton::clicked, this, &TFormMemo::BtnGetCheckedMeasClick);
    connect(btnGetCheckedHist_, &QPushButton::clicked, this, &TFormMemo::BtnGetCheckedHistClick);
    connect(btnSaveLastHist_, &QPushButton::clicked, this, &TFormMemo::BtnSaveLastHistClick);
    // Goes through closeEvent, which asks first if a task is running.
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);

    // Layout: the measurement part over the history part, the check boxes and Close at
    // the bottom.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    pClientMeas_ = new QWidget(this);
    pClientHist_ = new QWidget(this);
    // Arranges one half of the window: heading, optional row on top, then the list beside its
    // buttons. The stretch of 1 gives spare width and height to the list, while the buttons stay
    // at the top of their column.
    auto part = [](QWidget* panel, QLabel* heading, QListWidget* list, QLabel* state, QWidget* top,
                   std::initializer_list<QPushButton*> buttons) {
        auto* v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(heading);
        if (top)
            v->addWidget(top);
        auto* h = new QHBoxLayout;
        auto* lv = new QVBoxLayout;
        lv->addWidget(list, 1);
        lv->addWidget(state);
        h->addLayout(lv, 1);
        auto* bv = new QVBoxLayout;
        for (QPushButton* b : buttons)
            bv->addWidget(b);
        bv->addStretch(1);
        h->addLayout(bv);
        v->addLayout(h, 1);
    };
    auto* storeRow = new QWidget(this);
    auto* sr = new QHBoxLayout(storeRow);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->addWidget(labelSaveToCell_);
    sr->addWidget(intEditCell_);
    sr->addWidget(btnSaveMeas_);
    sr->addStretch(1);
    part(pClientMeas_, labelMeasure_, chlbMeas_, labelMeasListState_, storeRow,
         {btnAskMeas_, btnPreViewMeas_, btnCheckAllMeas_, btnUncheckAllMeas_, btnDelCheckedMeas_, btnGetCheckedMeas_});
    part(pClientHist_, labelHistory_, chlbHist_, labelHistListState_, nullptr,
         {btnAskHist_, btnPreViewHist_, btnCheckAllHist_, btnUncheckAllHist_, btnDelCheckedHist_, btnGetCheckedHist_,
          btnSaveLastHist_});
    root->addWidget(pClientMeas_, 1);
    root->addWidget(pClientHist_, 1);
    auto* bottom = new QHBoxLayout;
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(chbSameMeasGroup_);
    boxes->addWidget(chbOpenInNotepad_);
    boxes->addWidget(chbOpenInExcel_);
    bottom->addLayout(boxes, 1);
    bottom->addWidget(btnClose_, 0, Qt::AlignBottom);
    root->addLayout(bottom);
    // Measures captions and fonts and looks buttons up by name, so it has to come after the
    // widgets and their object names exist.
    LayoutLists();
}

// The two count labels are not set here, because ShowCounts picks the language itself each time it
// writes them.
void TFormMemo::SetEnglishTexts()
{
    for (const TCaption& c : kButtons)
        if (QPushButton* b = Button(c.name))
            b->setText(c.text.en);
    labelMeasure_->setText(QLatin1Char(' ') + QString(kLabelMeasure.en));
    labelSaveToCell_->setText(kLabelSaveToCell.en);
    labelHistory_->setText(QLatin1Char(' ') + QString(kLabelHistory.en));
    chbSameMeasGroup_->setText(kGroup.en);
    chbOpenInNotepad_->setText(kNotepad.en);
    chbOpenInExcel_->setText(kExcel.en);
}

// Buttons as wide as the widest caption + 12; lists ten items high and as wide as the
// widest item text; columns as many as whole items fit.
void TFormMemo::LayoutLists()
{
    int widest = 0;
    for (const TCaption& c : kButtons)
        if (QPushButton* b = Button(c.name))
            widest = std::max(widest, b->fontMetrics().horizontalAdvance(b->text()));
    // Adds 24 pixels to the widest caption: if that takes 110, the buttons become 134 wide.
    for (const TCaption& c : kButtons)
        if (QPushButton* b = Button(c.name))
            b->setFixedWidth(widest + 12 + 12);
    const QFontMetrics fm(chlbMeas_->font());
    // The sample values are no real dates; they fill the fields with wide digits, so that the
    // width measured for them suits ordinary items.
    TMemoryCell big;
    big.Day = big.Month = big.Hour = big.Minute = big.Second = 88;
    big.Year = 8888;
    big.Duration = 88 * 86400 + 23 * 3600 + 59 * 60 + 59;
    THistoryHeader h;
    h.Day = h.Month = h.Hour = h.Minute = h.Second = 88;
    h.Year = 8888;
    const int check = zel40::CheckBoxWidth() + 8;
    const int wMeas = fm.horizontalAdvance(CellItemText(88888, big)) + check;
    // The month 88 is invalid, so HistoryItemText returns the start alone; the end part is added
    // by hand to measure a full line.
    const int wHist = fm.horizontalAdvance(HistoryItemText(888, h) + QStringLiteral(" ÷ 88-88-8888 88:88:88")) + check;
    const int lineH = fm.height() + 2;
    for (auto [l, w] : {std::pair{chlbMeas_, wMeas}, std::pair{chlbHist_, wHist}}) {
        l->setMinimumSize(w + 24, lineH * 10 + 6);
        // resizeEvent reads this width back to decide how many columns fit.
        l->setProperty("itemWidth", w);
    }
}

// Switches each list between one column and several as its width changes. The layout is touched
// just when that choice changes, not on each resize.
void TFormMemo::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (QListWidget* l : {chlbMeas_, chlbHist_}) {
        const int w = l->property("itemWidth").toInt();
        // Columns need room for two whole items: with items 300 wide, a viewport of 640 gives 2
        // and wraps, one of 590 gives 1 and does not. The test w > 0 prevents a division by zero
        // while no width is stored.
        const bool columns = w > 0 && l->viewport()->width() / w >= 2;
        if (l->isWrapping() != columns) {
            l->setFlow(columns ? QListView::TopToBottom : QListView::TopToBottom);
            l->setWrapping(columns);
            if (columns)
                l->setGridSize(QSize(w, l->fontMetrics().height() + 4));
            else
                l->setGridSize(QSize());
        }
    }
}

// Puts the window at the right edge of the main window. If it would run past the work area, it is
// moved back to fit and the main window moves left to make room.
void TFormMemo::PlaceWindow()
{
    const QRect work = zel40::WorkArea(&main_);
    const QRect m = main_.frameGeometry();
    // QRect::right() is left plus width minus one, so the first free column is right() + 1; the
    // same holds for the work area below.
    QPoint at(m.right() + 1, m.top());
    const int w = frameGeometry().width();
    if (at.x() + w > work.right() + 1) {
        at.setX(work.right() + 1 - w);
        // Example with a work area from 0 to 1920, the main window 600 wide at 1000 and this one
        // 500 wide: 1600 + 500 is too much, so this window goes to 1420 and the main one to 820.
        // The left edge of the work area limits the move.
        const int mainX = std::max(work.left(), at.x() - m.width());
        if (main_.isVisible())
            main_.move(mainX, main_.y());
    }
    move(at);
    zel40::KeepInWorkArea(this);
}

// Returns null when no button has this object name, so callers test the result.
QPushButton* TFormMemo::Button(const char* name) const { return findChild<QPushButton*>(QLatin1String(name)); }

int TFormMemo::Language() const { return main_.Language(); }
// Uses the clock of the request layer, whose accessor is not const; nothing is changed through the
// cast.
uint32_t TFormMemo::Now() const { return const_cast<TMainForm&>(main_).Requests().Now(); }

// ---------------------------------------------------------------- state of the window

bool TFormMemo::TaskRunning() const
{
    // Looks at the Active flags alone. SaveCells and FinishHistory clear theirs while their
    // dialogs stand, so such a task does not count as running then, although its record still
    // holds data.
    return std::any_of(tasks_.begin(), tasks_.end(), [](const TMemoryTask& t) { return t.Active; });
}

bool TFormMemo::MeterPresent() const
{
    // Both are needed: a connected meter and a real port in the combo box, since one of its
    // entries can stand for no port.
    return main_.Meter().Connected && !meterlink::IsNoPortName(main_.DeviceCombo()->currentText());
}

TMeterIdent TFormMemo::ConnectedMeter() const
{
    // AddListItem stores this with the item, so a later preview keeps the identity under which the
    // item was listed, even if another meter is connected by then.
    return TMeterIdent{main_.Meter().Model, main_.Meter().Serial, main_.Meter().Year};
}

// Derives the state of the buttons from the meter, the tasks, the lists and the cell number. It
// has to run after a change to one of these, since nothing here is recalculated by itself.
void TFormMemo::UpdateButtons()
{
    const bool present = MeterPresent();
    const bool idle = !TaskRunning();
    // A measuring or calibrating meter blocks what changes its memory, storing and deleting;
    // listing and downloading stay possible.
    const bool quiet = (main_.Meter().Status & (stMeasuring | stCalibrating)) == 0;
    const bool ready = present && idle;
    btnSaveMeas_->setEnabled(ready && quiet && cellValue_ != 0);
    btnAskMeas_->setEnabled(ready);
    btnAskHist_->setEnabled(ready);
    // A preview is built from the data kept with the row, so it needs neither a meter nor an idle
    // window.
    btnPreViewMeas_->setEnabled(chlbMeas_->currentRow() >= 0);
    btnPreViewHist_->setEnabled(chlbHist_->currentRow() >= 0);
    for (QPushButton* b : {btnCheckAllMeas_, btnUncheckAllMeas_})
        b->setEnabled(ready && chlbMeas_->count() > 0);
    for (QPushButton* b : {btnCheckAllHist_, btnUncheckAllHist_})
        b->setEnabled(ready && chlbHist_->count() > 0);
    btnDelCheckedMeas_->setEnabled(ready && quiet && checkedMeas_ > 0);
    btnGetCheckedMeas_->setEnabled(ready && checkedMeas_ > 0);
    btnGetCheckedHist_->setEnabled(ready && checkedHist_ > 0);
    // Only the last histories can go: no unchecked item after a checked one.
    bool tail = checkedHist_ > 0;
    // Becomes true at the first checked row. With four rows, checking 3 and 4 keeps tail true,
    // while checking 2 and 4 clears it at row 3.
    bool seen = false;
    for (int i = 0; i < chlbHist_->count(); ++i) {
        const bool c = IsChecked(true, i);
        if (seen && !c)
            tail = false;
        seen = seen || c;
    }
    btnDelCheckedHist_->setEnabled(ready && quiet && tail);
    // kept_ holds the last history downloaded with records in it, so it can be saved again without
    // reading the meter.
    btnSaveLastHist_->setEnabled(ready && kept_.has_value());
}

// Compares with the status seen last, so repeated calls with an unchanged status leave the buttons
// alone.
void TFormMemo::CheckMeterStatus()
{
    const int status = main_.Meter().Status;
    if (status != lastStatus_) {
        lastStatus_ = status;
        UpdateButtons();
    }
}

bool TFormMemo::IsChecked(bool history, int row) const
{
    // item() returns null for a row outside the list, which counts as unchecked.
    const QListWidgetItem* it = List(history)->item(row);
    return it && it->checkState() == Qt::Checked;
}

// Remembers whether Shift was held, because itemChanged carries no key state and ChLBClickCheck
// needs it. The filter sees the event before the list does, so the flag is up to date when the
// check state changes.
bool TFormMemo::eventFilter(QObject* o, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        shiftHeld_ = (static_cast<QMouseEvent*>(e)->modifiers() & Qt::ShiftModifier) != 0;
        break;
    case QEvent::KeyPress:
        shiftHeld_ = (static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier) != 0;
        break;
    default:
        break;
    }
    // The base class does not consume the event, so the list still handles the click or key.
    return QWidget::eventFilter(o, e);
}

// Follows a change of check marks: it spreads a Shift click, recounts, and refreshes label and
// buttons. Several callers pass no row, as they want the recount after changing rows themselves.
void TFormMemo::ChLBClickCheck(bool history, int row)
{
    QListWidget* l = List(history);
    // A reference to the member of the list in question; it is read as the start of the Shift
    // spread and replaced at the end.
    int& last = history ? lastClickedHist_ : lastClickedMeas_;
    // A click on an item's box selects the item too, as on the item's text.
    if (row >= 0 && l->currentRow() != row)
        l->setCurrentRow(row);
    // Shift spreads the clicked item's state toward the previously clicked one, up to the
    // nearest item that already has it.
    if (shiftHeld_ && row >= 0 && l->currentRow() >= 0 && last >= 0 && last != row && last < l->count()) {
        // With row 2 clicked before and row 6 just checked, the search goes up from 5. If 4 is the
        // first checked row found, row 5 alone changes; if it is row 1, rows 5 to 2 change. If
        // none is found, nothing is spread.
        const Qt::CheckState s = l->item(row)->checkState();
        const int step = last < row ? -1 : 1;
        int found = -1;
        for (int i = row + step; i >= 0 && i < l->count(); i += step)
            if (l->item(i)->checkState() == s) {
                found = i;
                break;
            }
        if (found >= 0) {
            // Muted, or the rows set here would call this method again through itemChanged.
            settingChecks_ = true;
            for (int i = row + step; i != found; i += step)
                l->item(i)->setCheckState(s);
            settingChecks_ = false;
        }
    }
    // Stays 0 while a task runs. During a deletion PrepareDelete therefore does not take the rest
    // of the list for a fully checked one and goes on run by run, or history by history.
    int checked = 0;
    if (!TaskRunning())
        for (int i = 0; i < l->count(); ++i)
            checked += IsChecked(history, i);
    (history ? checkedHist_ : checkedMeas_) = checked;
    ShowCounts(history);
    UpdateButtons();
    // The row handled now is the starting point of the next Shift click.
    if (l->currentRow() >= 0)
        last = l->currentRow();
    else if (row >= 0)
        last = row;
}

// Shows the stored check count, not a fresh one, so the counters must be right before the call.
void TFormMemo::ShowCounts(bool history)
{
    const QListWidget* l = List(history);
    const int checked = history ? checkedHist_ : checkedMeas_;
    (history ? labelHistListState_ : labelMeasListState_)
        ->setText((history ? kHistListState : kMeasListState).Pick(Language()).arg(l->count()).arg(checked));
}

// Sets the whole list with the signals muted and then recounts once, instead of once for each row.
void TFormMemo::BtnCheckClick(bool history, bool check)
{
    QListWidget* l = List(history);
    settingChecks_ = true;
    for (int i = 0; i < l->count(); ++i)
        l->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    settingChecks_ = false;
    const bool shift = shiftHeld_;
    // Hidden for the call, so that a Shift key held while the button is clicked spreads nothing;
    // afterwards the real state is put back.
    shiftHeld_ = false;
    ChLBClickCheck(history);
    shiftHeld_ = shift;
}

// Proposes the cell after the last listed one: a last row "07. ..." gives 8. After 65535 it stays
// at 65535, and an empty list gives 0, which keeps saving off until a number is typed.
void TFormMemo::ProposeNextCell()
{
    const int n = meas_.empty() ? 0 : NumberOfText(chlbMeas_->item(chlbMeas_->count() - 1)->text());
    intEditCell_->SetValue(n > 0 ? std::min(n + 1, 65535) : 0);
    cellValue_ = intEditCell_->Value();
    UpdateButtons();
}

void TFormMemo::AddListItem(bool history, int position, int number, const TMemoryEntry* cell,
                            const THistoryHeader* header)
{
    // Uses the header for a history and the cell otherwise, so the pointer for the other kind may
    // be null, but not the one that is used.
    QListWidget* l = List(history);
    TListed o;
    o.Number = number;
    QString text;
    if (history) {
        o.History = THistoryItem{*header, ConnectedMeter()};
        text = HistoryItemText(number, *header);
    } else {
        o.Cell = TCellItem{*cell, ConnectedMeter()};
        // The number passed in decides, and replaces the one inside the copied entry.
        o.Cell.Entry.Cell = uint16_t(number);
        text = CellItemText(number, cell->Measurement);
    }
    // Guards against a reply that arrives twice, whose entry would repeat the last row. Just that
    // last row is compared, not the whole list.
    if (l->count() > 0 && l->item(l->count() - 1)->text() == text)
        return;
    auto& items = Items(history);
    // The listing passes -1 to append; StoreReply passes the place that keeps the numbers in
    // order.
    if (position < 0 || position > l->count())
        position = l->count();
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    settingChecks_ = true;
    item->setCheckState(Qt::Unchecked);
    l->insertItem(position, item);
    settingChecks_ = false;
    // The same position as in the widget, so that a row number remains a valid index into the
    // vector.
    items.insert(items.begin() + position, o);
    ChLBClickCheck(history);
}

// Removes the row and its data together. It does not recount; callers do that through
// ChLBClickCheck or AddListItem once they have finished.
void TFormMemo::RemoveListItem(bool history, int row)
{
    QListWidget* l = List(history);
    auto& items = Items(history);
    if (row < 0 || row >= l->count())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete l->takeItem(row);
    items.erase(items.begin() + row);
}

// Empties widget and vector together and forgets the clicked row, so a later Shift click has no
// start in the old contents. Refreshing the buttons is left to the caller.
void TFormMemo::ClearList(bool history)
{
    List(history)->clear();
    Items(history).clear();
    (history ? lastClickedHist_ : lastClickedMeas_) = -1;
    (history ? checkedHist_ : checkedMeas_) = 0;
    ShowCounts(history);
}

// Returns the number of the first checked row that is not below the given one, or 0 if none is
// left. CellsReply uses it to jump over unchecked cells between two requests.
int TFormMemo::FirstCheckedAtOrAbove(int number) const
{
    for (int i = 0; i < chlbMeas_->count(); ++i)
        if (IsChecked(false, i) && meas_[size_t(i)].Number >= number && meas_[size_t(i)].Number > 0)
            return meas_[size_t(i)].Number;
    return 0;
}

// The tasks end first, since a reply to a running one could still add rows to the emptied lists.
void TFormMemo::ClearAll()
{
    EndAllTasks();
    ClearList(false);
    ClearList(true);
    UpdateButtons();
}

// ---------------------------------------------------------------- tasks

void TFormMemo::RunTask(int command, int type, int number)
{
    // The task record must be filled in and Active before this point, as the progress window
    // begins the request through the callback given to it. exec() then holds the caller here until
    // the window closes, for example through EndTask once no task is running.
    busy_ = true;
    // Relies on the order of the delete types: those from delLastHistory upward concern histories.
    // The result decides which half of the window the progress window gets as its area.
    const bool history = command == cmdHistoryHeader || (command == cmdDelete && type >= delLastHistory);
    const QRect frame = frameGeometry();
    QWidget* list = history ? pClientHist_ : pClientMeas_;
    // Translated to screen coordinates to match frameGeometry; the area takes its width from the
    // whole frame and its height from the panel.
    const QRect part(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QRect area(frame.left(), part.top(), frame.width(), part.height());
    // A remaining time is wanted for a history download, not for listing the headers.
    const bool remaining = command == cmdHistoryHeader && !tasks_[tkHistory].Listing;
    const bool storing = tasks_[tkStore].Active;
    auto* p = new TFormProgress(this, area, remaining, storing, number, type, command, Language(),
                                [this](int c, int t, int n) { StartMemoryTask(c, t, true, n); });
    progress_ = p;
    p->OnDestroy = [this] {
        if (!destroying_)
            ProgressClosed();
    };
    p->exec();
    delete p;
    busy_ = false;
    if (!destroying_)
        UpdateButtons();
}

// Ends whatever is still running when the progress window goes away, whether the task had finished
// or was stopped.
void TFormMemo::ProgressClosed()
{
    // Cleared first, so that EndTask does not call done() on a window that is already being
    // destroyed.
    progress_ = nullptr;
    for (int k : {tkStore, tkRead, tkDelete})
        EndTask(k);
    EndTask(tkHistory);
}

// Resets one record and, when no other task is active, closes the progress window and a question
// still open. This also makes exec() in RunTask return.
void TFormMemo::EndTask(int kind, bool /*keepBlock*/)
{
    TMemoryTask& t = tasks_[size_t(kind)];
    // Clears entries, counters and flags too. References to this record stay usable but show an
    // empty task, so a caller has to copy beforehand what it needs later, as StoreReply does with
    // the cell.
    t = TMemoryTask{};
    t.GroupIndex = -1;
    if (!TaskRunning()) {
        if (progress_)
            progress_->done(QDialog::Accepted);
        // A question may be standing in its own event loop when its task ends; it is closed with
        // the cancel answer, and StoreReply tests Active again after its boxes.
        if (storeBox_)
            storeBox_->done(crCancel);
        if (closeBox_)
            closeBox_->done(crCancel);
    }
    if (!destroying_)
        UpdateButtons();
}

// The 4 has to match the number of task kinds: store, read, delete and history.
void TFormMemo::EndAllTasks()
{
    for (int k = 0; k < 4; ++k)
        EndTask(k);
}

// Called when a reply shows which task is in hand. As that one is still active, EndTask leaves the
// progress window open here.
void TFormMemo::EndOtherTasks(int kind)
{
    for (int k = 0; k < 4; ++k)
        if (k != kind && tasks_[size_t(k)].Active)
            EndTask(k);
}

void TFormMemo::SetProgress(uint32_t done, uint32_t total)
{
    // Whole percent, multiplied in 64 bits and limited to 100: 3 of 8 gives 37. A total of 0 is
    // ignored, which avoids the division.
    if (progress_ && total > 0)
        progress_->SetPosition(int(std::min<uint64_t>(100, uint64_t(done) * 100 / total)));
}

void TFormMemo::Pause()
{
    // Blocks the GUI thread, so nothing is painted and no event is handled for these 100 ms.
    QThread::msleep(100);
}

// Shows a modal box whose event loop lets other events in. Callers therefore end their task or
// clear its Active flag before they call.
void TFormMemo::Message(const QString& text, uint32_t icon)
{
    ConfirmDlg(this, text, kCaption, true, false, icon);
}

// Turns the active task into the parameters of the command's request slot. The unnamed arguments
// are ignored, as type and number come from the task record. Without a fitting active task nothing
// is marked for sending.
void TFormMemo::StartMemoryTask(int command, int /*type*/, bool kick, int /*number*/)
{
    TRequestLayer& layer = main_.Requests();
    const int slot = SlotOfCommand(uint8_t(command));
    if (slot < 0)
        return;
    // Cleared first, so that no parameter of an earlier request stays behind in a field this
    // command does not set.
    layer.ClearSlot(slot);
    TRequestSlot& s = layer.Slot(slot);
    switch (command) {
    case cmdDelete: {
        const TMemoryTask& t = tasks_[tkDelete];
        if (!t.Active)
            return;
        // A and B are the first and last cell of a run, or the guard pair for the other delete
        // types; PrepareDelete has set them.
        s.P1 = t.Type;
        s.P3 = t.A;
        s.P4 = t.B;
        break;
    }
    case cmdMemory: {
        // Storing and reading share this command, so the order of the tests matters; CellsReply
        // and ProcessRefusal ask for the store task first as well.
        if (tasks_[tkStore].Active) {
            TMemoryTask& t = tasks_[tkStore];
            // Two steps count as complete: looking at the cell and writing it.
            t.Total = 2;
            s.P1 = t.Type;
            s.P3 = t.Number;
            s.P4 = 1;
        } else if (tasks_[tkRead].Active) {
            TMemoryTask& t = tasks_[tkRead];
            s.P1 = 0;
            s.P3 = t.Number;
            if (t.Listing) {
                // The progress of a listing is measured against 99 entries; with more than that
                // SetProgress stays at 100 percent.
                t.Total = 99;
                s.P4 = 0xFFFF;
            } else {
                // The run of checked numbers that follow one another from the task's.
                int run = 0;
                // With 4, 5, 6 and 9 checked and the task at 4, run becomes 3, so cells 4 to 6 go
                // into one request. CellsReply continues with 9.
                for (int i = 0; i < chlbMeas_->count(); ++i)
                    if (IsChecked(false, i) && meas_[size_t(i)].Number == t.Number + run)
                        ++run;
                t.Total = uint32_t(checkedMeas_);
                s.P4 = uint32_t(std::max(run, 1));
            }
        } else {
            return;
        }
        break;
    }
    case cmdHistoryHeader: {
        TMemoryTask& t = tasks_[tkHistory];
        if (!t.Active)
            return;
        // The number of histories is not known during the listing, so HeaderReply lets the bar go
        // round in tenths.
        if (t.Listing)
            t.Total = 10;
        s.P1 = uint8_t(t.Number);
        break;
    }
    case cmdHistoryData: {
        TMemoryTask& t = tasks_[tkHistory];
        if (!t.Active)
            return;
        // Whole records that fit into one reply. If 240 bytes were allowed, records of 16 bytes
        // would give 15. Size 0 is kept out of the division, and at least one record is asked for.
        const uint32_t largest = t.RecordSize == 0 ? 1 : std::max<uint32_t>(1, kLargestChunkBytes / t.RecordSize);
        const uint32_t missing = t.ToFetch > t.Received ? t.ToFetch - t.Received : 0;
        s.P1 = uint8_t(t.Number);
        // The records already received are also the index of the first one wanted. RecordsReply
        // compares the reply with this number.
        s.P4 = t.Received;
        // The smallest of three limits: what is missing, what fits, and what a 16-bit field holds.
        // With 5 missing and room for 15, it asks for 5.
        s.P5 = uint16_t(std::min({missing, largest, uint32_t(0xFFFF)}));
        break;
    }
    default:
        return;
    }
    // Marked after the parameters are complete, so the scheduler finds a finished request.
    layer.MarkPending(slot);
    // Reply handlers pass false, since a pass of the layer or ProcessNext follows them; a call
    // from outside a reply has to start the scheduler itself.
    if (kick)
        layer.KickScheduler();
}

// ---------------------------------------------------------------- replies

void TFormMemo::HandleMemoryReply(const QByteArray& frame)
{
    // History records are taken at once, so the next chunk is asked for in the layer's
    // pass after this reply; what may show a box waits for the event loop.
    if (!processing_ && replies_.empty() && frame.size() > 3 && uint8_t(frame[3]) == ReplyCodeOf(cmdHistoryData)) {
        // This short way is taken with an empty queue and no reply in hand, so the order of the
        // replies is kept. The flag holds ProcessNext back meanwhile.
        processing_ = true;
        RecordsReply(frame);
        processing_ = false;
        return;
    }
    replies_.push_back(frame);
    // Runs when control is back in the event loop. With the window as context, the call is dropped
    // if the window is destroyed first.
    QTimer::singleShot(0, this, &TFormMemo::ProcessNext);
}

// Shares the queue with the replies, so a refusal is handled in its turn; ProcessNext tells the
// two apart by the code in byte 3.
void TFormMemo::HandleMemoryRefusal(const QByteArray& frame)
{
    replies_.push_back(frame);
    QTimer::singleShot(0, this, &TFormMemo::ProcessNext);
}

// Handles one queued frame. A message box opened by a handler runs its own event loop, from which
// this method can be called again; processing_ turns such calls away.
void TFormMemo::ProcessNext()
{
    if (processing_ || replies_.empty())
        return;
    processing_ = true;
    const QByteArray f = replies_.front();
    // Taken out before it is handled, so the frame cannot be seen a second time from a nested
    // event loop.
    replies_.pop_front();
    // In a refusal byte 7 holds the command that was refused, hence the length test.
    if (f.size() > 7 && uint8_t(f[3]) == kReplyRefused)
        ProcessRefusal(uint8_t(f[7]));
    else
        ProcessReply(f);
    processing_ = false;
    // The layer's pass after the reply has gone by: what the reply asked for goes now.
    if (TaskRunning())
        main_.KickScheduler();
    // Calls turned away while this frame was being handled are made up for here, one frame at a
    // time.
    if (!replies_.empty())
        QTimer::singleShot(0, this, &TFormMemo::ProcessNext);
}

void TFormMemo::ProcessReply(const QByteArray& f)
{
    // Shorter frames are dropped before a handler reads them.
    if (f.size() < 8)
        return;
    switch (uint8_t(f[3])) {
    case ReplyCodeOf(cmdMemory): CellsReply(f); break;
    case ReplyCodeOf(cmdDelete): DeleteReply(f); break;
    case ReplyCodeOf(cmdHistoryHeader): HeaderReply(f); break;
    case ReplyCodeOf(cmdHistoryData): RecordsReply(f); break;
    default: break;
    }
}

// Serves two tasks with one command: a cell being stored, and the cells being listed or
// downloaded. The store task comes first, as in StartMemoryTask.
void TFormMemo::CellsReply(const QByteArray& frame)
{
    const std::optional<TCellsReply> r = ReadCellsReply(frame);
    if (tasks_[tkStore].Active) {
        EndOtherTasks(tkStore);
        if (r)
            StoreReply(*r, frame);
        else
            EndTask(tkStore);
        return;
    }
    TMemoryTask& t = tasks_[tkRead];
    if (!t.Active)
        return;
    EndOtherTasks(tkRead);
    if (!r || r->Type != 0) {
        EndTask(tkRead);
        return;
    }
    // The reply does not begin at the cell asked for, for instance because it belongs to an
    // earlier request; it is dropped and the same cell is requested again.
    if (r->First != t.Number) {
        StartMemoryTask(cmdMemory, 0, false, t.Number);
        return;
    }
    if (t.Listing) {
        t.Done += r->Count;
        SetProgress(t.Done, 99);
        if (t.Done >= 99)
            Pause();
        for (const TMemoryEntry& e : r->Entries)
            AddListItem(false, -1, e.Cell, &e, nullptr);
        ProposeNextCell();
        // A 16-bit sum: past cell 65535 it becomes 0, for example 65500 plus a count of 36, and
        // the test below ends the listing.
        t.Number = uint16_t(t.Number + r->Count);
        if (r->Count == 0 || t.Number == 0) {   // nothing more can come
            EndTask(tkRead);
            // From now on the list reflects the memory as read, so StoreReply may insert a new
            // cell into it.
            listComplete_ = true;
            return;
        }
        StartMemoryTask(cmdMemory, 0, false, t.Number);
        return;
    }
    for (const TMemoryEntry& e : r->Entries) {
        // Entries and Written run in parallel; the flag tells SaveCells which entries are already
        // in a file.
        t.Entries.push_back(e);
        t.Written.push_back(false);
    }
    t.Done += uint32_t(r->Entries.size());
    SetProgress(t.Done, t.Total);
    if (t.Done >= t.Total)
        Pause();
    // Continues behind the range just covered: from cell 4 with a count of 3 it looks for a
    // checked cell from 7 on. A count of 0 ends the download with what has come so far.
    const int next = r->Count == 0 ? 0 : FirstCheckedAtOrAbove(t.Number + r->Count);
    if (next > 0) {
        t.Number = uint16_t(next);
        StartMemoryTask(cmdMemory, 0, false, t.Number);
        return;
    }
    SaveCells();
}

// Storing takes two replies: type 0 shows whether the cell is occupied, type 1 confirms the write.
// The write is requested after the first reply, and after the user's consent if the cell holds
// data.
void TFormMemo::StoreReply(const TCellsReply& r, const QByteArray& /*frame*/)
{
    TMemoryTask& t = tasks_[tkStore];
    ++t.Done;
    SetProgress(t.Done, 2);
    const int l = Language();
    if (r.Type == 0) {
        // An answer about another cell says nothing about this one, so the user may have the check
        // repeated.
        if (r.First != t.Number) {
            const bool retry = ConfirmYesNoDefaultRef(this, storeBox_, kStoreRetry.Pick(l), MB_ICONQUESTION, 0, kCaption);
            // The task can end while the question stands, so the answer counts just if it is still
            // active.
            if (retry && t.Active) {
                t.Type = 0;
                StartMemoryTask(cmdMemory, 0, false, t.Number);
            } else {
                EndTask(tkStore);
            }
            return;
        }
        // An entry in the reply means that the cell already holds a measurement.
        if (!r.Entries.empty()) {
            const bool overwrite = ConfirmYesNoDefaultRef(this, storeBox_, kCellOccupied.Pick(l).arg(t.Number),
                                                          MB_ICONQUESTION, 1, kCaption);
            if (!overwrite || !t.Active) {
                EndTask(tkStore);
                return;
            }
        }
        t.Type = 1;
        StartMemoryTask(cmdMemory, 1, false, t.Number);
        return;
    }
    if (r.Type == 1) {
        // The write counts as done when the reply names the cell asked for and brings back its
        // entry, which is then used for the list.
        const bool ok = r.First == t.Number && !r.Entries.empty() && r.Entries.front().Cell == t.Number;
        if (!ok) {
            const bool retry = ConfirmYesNoDefaultRef(this, storeBox_, kStoreRetry.Pick(l), MB_ICONQUESTION, 0, kCaption);
            if (retry && t.Active) {
                t.Done = 0;
                t.Type = 1;
                StartMemoryTask(cmdMemory, 1, false, t.Number);
            } else {
                EndTask(tkStore);
            }
            return;
        }
        ++t.Done;
        SetProgress(t.Done, 2);
        Pause();
        // Cell and entry are copied because EndTask clears the record that t refers to.
        const uint16_t cell = t.Number;
        const TMemoryEntry stored = r.Entries.front();
        EndTask(tkStore);
        // After an unfinished listing a single new row would suggest a complete list, so it is
        // left as it is.
        if (listComplete_) {
            int pos = 0;
            // Finds the place that keeps the numbers ascending: with cells 1, 2 and 5 listed, cell
            // 3 goes to position 2.
            while (pos < int(meas_.size()) && meas_[size_t(pos)].Number < cell)
                ++pos;
            // An overwritten cell is already listed, so its old row goes before the new one takes
            // the same place.
            if (pos < int(meas_.size()) && meas_[size_t(pos)].Number == cell)
                RemoveListItem(false, pos);
            AddListItem(false, pos, cell, &stored, nullptr);
        }
        Message(kStored.Pick(l).arg(cell), MB_ICONINFORMATION);
        ProposeNextCell();
        return;
    }
    EndTask(tkStore);
}

// Puts the next deletion into the task record and returns false when nothing is left to delete. It
// is called before the question and again after a confirmed step, by which time the deleted rows
// must be gone.
bool TFormMemo::PrepareDelete(bool history)
{
    TMemoryTask& t = tasks_[tkDelete];
    const QListWidget* l = List(history);
    const int count = l->count();
    if (!history) {
        // A fully checked list takes one request. A single row does not go this way but is deleted
        // by its cell number.
        if (count > 1 && checkedMeas_ == count) {
            t.Type = delAllMeasurements;
            // The pair is sent with the request, and DeleteReply expects it back unchanged.
            const auto g = DeleteGuard(delAllMeasurements);
            t.A = g.first;
            t.B = g.second;
            return true;
        }
        for (int i = 0; i < count; ++i)
            if (IsChecked(false, i)) {
                const int n = meas_[size_t(i)].Number;
                int last = n;
                // Rows must be neighbours and numbers consecutive. Checked cells 3, 4, 5 and 8
                // give 3 to 5 first and 8 in the next step; a gap in the numbers ends the run, so
                // the range covers no cell that is not listed.
                for (int j = i + 1; j < count && IsChecked(false, j) && meas_[size_t(j)].Number == last + 1; ++j)
                    last = meas_[size_t(j)].Number;
                t.Type = delCells;
                t.A = uint16_t(n);
                t.B = uint16_t(last);
                return true;
            }
        return false;
    }
    // Histories are deleted all at once or from the end, one in each request. That is why
    // UpdateButtons allows deletion just for checked rows at the tail of the list.
    if (count > 1 && checkedHist_ == count) {
        t.Type = delAllHistories;
    } else if (count > 0 && IsChecked(true, count - 1)) {
        t.Type = delLastHistory;
    } else {
        return false;
    }
    const auto g = DeleteGuard(t.Type);
    t.A = g.first;
    t.B = g.second;
    return true;
}

void TFormMemo::BtnDelCheckedClick(bool history)
{
    // Clears what an earlier deletion left, as PrepareDelete fills in three fields and not the
    // whole record.
    EndTask(tkDelete);
    if (!PrepareDelete(history))
        return;
    TMemoryTask& t = tasks_[tkDelete];
    // Counted in items, not in requests, since one request can remove a run of cells.
    t.Total = uint32_t(history ? checkedHist_ : checkedMeas_);
    const int l = Language();
    if (!ConfirmYesNo(this, (history ? kAskDeleteHist : kAskDeleteMeas).Pick(l), kCaption, MB_ICONQUESTION)) {
        EndTask(tkDelete);
        return;
    }
    // Set after the user has agreed; until then the record is prepared but does not count as a
    // running task.
    t.Active = true;
    RunTask(cmdDelete, t.Type, 0);
}

// Removes from the list what the meter has confirmed and goes on with the next part until
// PrepareDelete finds nothing more.
void TFormMemo::DeleteReply(const QByteArray& frame)
{
    TMemoryTask& t = tasks_[tkDelete];
    if (!t.Active)
        return;
    const std::optional<TDeleteReply> r = ReadDeleteReply(frame);
    // For delLastHistory the reply has to name the last listed history in both fields; the guard
    // pair sent with the request is not accepted there. Other answers end the task, so the list is
    // not changed on a doubtful reply.
    const int lastHist = hists_.empty() ? -1 : hists_.back().Number;
    const bool accepted =
        r && r->Type == t.Type &&
        ((t.Type != delLastHistory && r->A == t.A && r->B == t.B) || (r->A == lastHist && r->B == lastHist));
    if (!accepted) {
        EndTask(tkDelete);
        ShowCounts(false);
        ShowCounts(true);
        Message(kDeleteError.Pick(Language()), MB_ICONEXCLAMATION);
        return;
    }
    bool more = false;
    switch (t.Type) {
    case delCells:
        // Goes backwards, so that erasing a row does not shift those still to be visited.
        for (int i = int(meas_.size()) - 1; i >= 0; --i)
            if (meas_[size_t(i)].Number >= t.A && meas_[size_t(i)].Number <= t.B) {
                RemoveListItem(false, i);
                ++t.Done;
            }
        ProposeNextCell();
        ChLBClickCheck(false);
        // Overwrites A and B, so it must come after the loop above, which still needs the range
        // just deleted.
        more = PrepareDelete(false);
        break;
    case delAllMeasurements:
        SetProgress(1, 1);
        Pause();
        ClearList(false);
        ProposeNextCell();
        EndTask(tkDelete);
        return;
    case delLastHistory:
        RemoveListItem(true, int(hists_.size()) - 1);
        ChLBClickCheck(true);
        // Rows are taken from the end, so the check looks at the row that has become the last one.
        more = PrepareDelete(true);
        ++t.Done;
        break;
    case delAllHistories:
        ClearList(true);
        EndTask(tkDelete);
        SetProgress(1, 1);
        Pause();
        return;
    default:
        EndTask(tkDelete);
        return;
    }
    SetProgress(t.Done, t.Total);
    if (t.Done >= t.Total)
        Pause();
    if (more)
        StartMemoryTask(cmdDelete, t.Type, false, 0);
    else
        EndTask(tkDelete);
}

// Serves the listing, which moves on from header to header, and the download, where the header
// tells how many records to fetch and how large they are.
void TFormMemo::HeaderReply(const QByteArray& frame)
{
    TMemoryTask& t = tasks_[tkHistory];
    if (!t.Active)
        return;
    EndOtherTasks(tkHistory);
    const std::optional<THeaderReply> r = ReadHeaderReply(frame);
    // For a listing this is the regular end: numbers are asked for from 1 upward until one does
    // not exist.
    if (!r || !r->Exists) {
        EndTask(tkHistory);
        ShowCounts(true);
        return;
    }
    if (t.Listing) {
        // The bar goes round: after nine headers it stands at 90 percent, with the tenth it
        // returns to 0.
        t.Done = (t.Done + 1) % 10;
        SetProgress(t.Done, 10);
        AddListItem(true, -1, t.Number, nullptr, &r->Header);
        // The number is sent as one byte, so a listing cannot go past 255.
        if (t.Number >= 255) {
            EndTask(tkHistory);
            return;
        }
        ++t.Number;
        StartMemoryTask(cmdHistoryHeader, 0, false, t.Number);
        return;
    }
    const THistoryHeader& h = r->Header;
    // The record size is used to size the requests and to read the replies, so it has to agree
    // with what the header describes. With no records it does not matter.
    if (h.Records > 0 && h.RecordSize != h.ExpectedRecordSize()) {
        // A header that does not describe its records cannot be read: skip the history.
        t.Active = false;
        if (progress_)
            progress_->HideForNow();
        Message(kBadHeader.Pick(Language()).arg(t.Number), MB_ICONEXCLAMATION);
        // Without a block FinishHistory neither saves nor reports an empty history; it just moves
        // on to the next checked one.
        t.HasBlock = false;
        t.Received = t.ToFetch = 0;
        FinishHistory();
        return;
    }
    // Starts with no records; RecordsReply appends the chunks in order.
    t.History = THistoryBlock{h, {}};
    t.HasBlock = true;
    t.Received = 0;
    t.RecordSize = h.RecordSize;
    t.ToFetch = h.Records;
    // Start of the time from which RecordsReply estimates what remains; kept at 1 or more.
    t.StartTick = std::max<uint32_t>(1, Now());
    // There is nothing to request, so the history goes straight to FinishHistory, which reports it
    // as empty.
    if (t.ToFetch == 0) {
        FinishHistory();
        return;
    }
    StartMemoryTask(cmdHistoryData, 0, false, t.Number);
}

void TFormMemo::RecordsReply(const QByteArray& frame)
{
    TMemoryTask& t = tasks_[tkHistory];
    // Records make sense just for a download whose header has arrived; late ones for a listing or
    // an ended task are ignored.
    if (!t.Active || t.Listing || !t.HasBlock)
        return;
    EndOtherTasks(tkHistory);
    // The reply carries the index of its first record. If that is not the next one missing, the
    // chunk is a repeat or belongs elsewhere, and appending it would spoil the order; the right
    // one is requested again.
    if (Le32(frame, 8) != t.Received) {
        StartMemoryTask(cmdHistoryData, 0, false, t.Number);
        return;
    }
    const std::optional<TRecordsReply> r = ReadRecordsReply(frame, t.RecordSize);
    const uint32_t missing = t.ToFetch - t.Received;
    if (!r || r->Count == 0 || r->Count > missing) {
        // Not the records asked for: the history starts over from its header.
        t.HasBlock = false;
        // HeaderReply then sets up an empty block with its counters at zero, so nothing of the
        // failed attempt is kept.
        StartMemoryTask(cmdHistoryHeader, 0, false, t.Number);
        return;
    }
    t.History.Records.append(r->Records);
    // Also the index of the next record to request; with 100 in all and 15 in each chunk it runs
    // 15, 30 and so on up to 100.
    t.Received += r->Count;
    SetProgress(t.Received, t.ToFetch);
    if (progress_)
        progress_->SetRemaining(DownloadRemainingMs(t.StartTick, Now(), t.Received, t.ToFetch));
    if (t.Received < t.ToFetch) {
        StartMemoryTask(cmdHistoryData, 0, false, t.Number);
        return;
    }
    // The save dialog is not shown inside the receive handler.
    const uint16_t number = t.Number;
    // By the time this runs the task may have ended or moved on to another history, so its state
    // and number are compared again.
    QTimer::singleShot(0, this, [this, number] {
        const TMemoryTask& h = tasks_[tkHistory];
        if (h.Active && h.HasBlock && h.Number == number && h.Received >= h.ToFetch)
            FinishHistory();
    });
}

// Closes one history of a download: saves it or reports it empty, then starts the next checked one
// or ends the task.
void TFormMemo::FinishHistory()
{
    TMemoryTask& t = tasks_[tkHistory];
    Pause();
    // Cleared while dialogs stand, so a late reply or a request that is given up does not touch
    // this record. The block in it stays until EndTask or the next header.
    t.Active = false;
    int next = 0;
    // Finds the first checked history with a higher number, before the dialog is opened.
    for (int i = 0; i < chlbHist_->count(); ++i)
        if (IsChecked(true, i) && hists_[size_t(i)].Number > t.Number) {
            next = hists_[size_t(i)].Number;
            break;
        }
    if (progress_)
        progress_->HideForNow();
    if (t.HasBlock && t.History.RecordsPresent() > 0) {
        // A copy outside the task record, so that the history can still be saved later if the user
        // cancels the dialog now.
        kept_ = t.History;
        SaveHistoryFile(*kept_);
    } else if (t.HasBlock) {
        Message(kEmptyHistory.Pick(Language()), MB_ICONINFORMATION);
    }
    if (!progress_)
        return;   // stopped meanwhile
    progress_->ShowAgain();
    if (next > 0) {
        progress_->SetPosition(0);
        progress_->ClearRemaining();
        t.Number = uint16_t(next);
        t.HasBlock = false;
        t.Received = t.ToFetch = 0;
        t.Active = true;
        // Kicks the scheduler itself, as this may run from a timer with no reply in hand.
        StartMemoryTask(cmdHistoryHeader, 0, true, t.Number);
    } else {
        EndTask(tkHistory, true);
    }
}

// A refusal counts just while the task it belongs to is active; one that comes late is passed over
// without a message.
void TFormMemo::ProcessRefusal(uint8_t command)
{
    const int l = Language();
    switch (command) {
    case cmdDelete:
        if (tasks_[tkDelete].Active) {
            EndTask(tkDelete);
            Message(kDeleteRefused.Pick(l), MB_ICONEXCLAMATION);
        }
        break;
    case cmdMemory:
        if (tasks_[tkStore].Active) {
            EndTask(tkStore);
            Message(kStoreRefused.Pick(l), MB_ICONEXCLAMATION);
        } else if (tasks_[tkRead].Active) {
            // During a listing a refusal is taken as the end of the memory, not as an error, so
            // the list counts as complete.
            if (tasks_[tkRead].Listing) {
                EndTask(tkRead);
                listComplete_ = true;
                ShowCounts(false);
            } else {
                OfferDownloadedCells();
            }
        }
        break;
    case cmdHistoryHeader:
    case cmdHistoryData:
        // Ends the task without a message; for a listing, the headers read so far stay in the
        // list.
        if (tasks_[tkHistory].Active) {
            EndTask(tkHistory);
            ShowCounts(true);
        }
        break;
    default:
        break;
    }
}

// A download of cells that the meter broke off: said so, and what came is offered.
void TFormMemo::OfferDownloadedCells()
{
    TMemoryTask& t = tasks_[tkRead];
    // Cleared before the box, as with the other messages, but the record is kept because SaveCells
    // still needs its entries.
    t.Active = false;
    if (progress_)
        progress_->HideForNow();
    Message(kReadRefused.Pick(Language()), MB_ICONEXCLAMATION);
    if (t.Entries.empty()) {
        EndTask(tkRead);
        return;
    }
    SaveCells();
}

// Finds the task behind a slot whose request got no answer, and stops it with a message. The
// memory slot belongs to the store task if that is active, otherwise to the read task.
void TFormMemo::RequestGaveUp(int slot)
{
    int kind = -1;
    switch (slot) {
    case slDelete: kind = tkDelete; break;
    case slMemory: kind = tasks_[tkStore].Active ? tkStore : tkRead; break;
    case slHistoryList:
    case slHistoryData: kind = tkHistory; break;
    default: return;
    }
    if (!tasks_[size_t(kind)].Active)
        return;
    // Queued behind the reply in hand, so the message does not stand inside the layer.
    QTimer::singleShot(0, this, [this, kind] {
        // A reply queued earlier may have ended the task in the meantime; then there is nothing to
        // report.
        if (!tasks_[size_t(kind)].Active)
            return;
        // Cells that arrived before the meter fell silent are still offered for saving. A history
        // in progress has no such way and is dropped by EndTask.
        if (kind == tkRead && !tasks_[tkRead].Listing && !tasks_[tkRead].Entries.empty()) {
            tasks_[tkRead].Active = false;
            if (progress_)
                progress_->HideForNow();
            Message(kGaveUp.Pick(Language()), MB_ICONEXCLAMATION);
            SaveCells();
            return;
        }
        EndTask(kind);
        Message(kGaveUp.Pick(Language()), MB_ICONEXCLAMATION);
    });
}

// ---------------------------------------------------------------- buttons

void TFormMemo::BtnAskMeasClick()
{
    ClearList(false);
    // Stays false until the listing has run to its end, so a stopped one is not treated as
    // complete.
    listComplete_ = false;
    // Gives a fresh record, without entries or flags from an earlier read, and refreshes the
    // buttons after the list was emptied.
    EndTask(tkRead);
    TMemoryTask& t = tasks_[tkRead];
    t.Active = true;
    t.Listing = true;
    t.Number = 1;
    RunTask(cmdMemory, 0, 1);
}

void TFormMemo::BtnAskHistClick()
{
    ClearList(true);
    // Clears flags such as Listing and HasBlock, which decide how HeaderReply and RecordsReply
    // treat an answer.
    EndTask(tkHistory);
    TMemoryTask& t = tasks_[tkHistory];
    t.Active = true;
    t.Listing = true;
    t.Number = 1;
    RunTask(cmdHistoryHeader, 0, 1);
}

void TFormMemo::BtnSaveMeasClick()
{
    const int l = Language();
    // A duration of 0 means that there is no measurement to store, so the user is asked before an
    // empty one goes into the cell.
    if (main_.Meter().Duration == 0 &&
        !ConfirmYesNoDefaultRef(this, storeBox_, kNoMeasurement.Pick(l), MB_ICONQUESTION, 1, kCaption))
        return;
    EndTask(tkStore);
    TMemoryTask& t = tasks_[tkStore];
    t.Active = true;
    // Type 0 looks at the cell first; StoreReply changes it to 1 when the cell may be written.
    t.Type = 0;
    t.Number = uint16_t(cellValue_);
    RunTask(cmdMemory, 0, cellValue_);
}

void TFormMemo::BtnGetCheckedMeasClick()
{
    if (main_.HasParent())
        return;
    EndTask(tkRead);
    // 0 means that no checked cell is left, and then no progress window is opened.
    const int first = FirstCheckedAtOrAbove(1);
    if (first <= 0)
        return;
    TMemoryTask& t = tasks_[tkRead];
    t.Active = true;
    t.Number = uint16_t(first);
    RunTask(cmdMemory, 0, first);
}

void TFormMemo::BtnGetCheckedHistClick()
{
    if (main_.HasParent())
        return;
    EndTask(tkHistory);
    int first = 0;
    // Stops at the first checked row; FinishHistory finds the others one after another.
    for (int i = 0; i < chlbHist_->count(); ++i)
        if (IsChecked(true, i) && hists_[size_t(i)].Number > 0) {
            first = hists_[size_t(i)].Number;
            break;
        }
    if (first <= 0)
        return;
    TMemoryTask& t = tasks_[tkHistory];
    t.Active = true;
    t.Number = uint16_t(first);
    RunTask(cmdHistoryHeader, 0, first);
}

void TFormMemo::BtnSaveLastHistClick()
{
    if (kept_)
        SaveHistoryFile(*kept_);
}

void TFormMemo::BtnPreViewClick(bool history)
{
    const int row = List(history)->currentRow();
    if (row < 0)
        return;
    // The row is a valid index here because list and vector are kept in step.
    const TListed& o = Items(history)[size_t(row)];
    const QFont font = main_.font();
    const QString text = history ? HistPreviewText(Language(), o.History, font)
                                 : MeasPreviewText(Language(), o.Cell, font);
    ConfirmDlg(this, text, kCaption, true, false, MB_ICONINFORMATION);
}

void TFormMemo::closeEvent(QCloseEvent* e)
{
    // Asks just while a task is active. Refusing the event keeps both the window and the task.
    if (TaskRunning()) {
        const bool yes =
            ConfirmYesNoDefaultRef(this, closeBox_, kCloseTask.Pick(Language()), MB_ICONQUESTION, 1, kCaption);
        if (!yes) {
            e->ignore();
            return;
        }
        // Also closes the progress window, whose exec() is otherwise still waiting in RunTask.
        EndAllTasks();
    }
    e->accept();
}

// ---------------------------------------------------------------- saving

QString TFormMemo::GroupNumbersText(int first) const
{
    // Names the cells that will share one file with the entry at first, for the title of the save
    // dialog. Cells 1 to 4, of which 3 has another weighting, give "1-2, 4".
    const TMemoryTask& t = tasks_[tkRead];
    const TMemoryCell& g = t.Entries[size_t(first)].Measurement;
    QStringList parts;
    int runStart = -1, runEnd = -1;
    // Writes the open run as "a" or "a-b" and closes it; without an open run it does nothing, so
    // the last call after the loop needs no test.
    auto flush = [&] {
        if (runStart < 0)
            return;
        const QString a = QString::number(t.Entries[size_t(runStart)].Cell);
        parts << (runEnd > runStart ? a + QLatin1Char('-') + QString::number(t.Entries[size_t(runEnd)].Cell) : a);
        runStart = runEnd = -1;
    };
    for (size_t i = size_t(first); i < t.Entries.size(); ++i) {
        const TMemoryCell& m = t.Entries[i].Measurement;
        // Entries already written are left out, just as SaveCells skips them when it fills the
        // file.
        const bool member = !t.Written[i] && m.FreqWeighting == g.FreqWeighting && m.TimeWeighting == g.TimeWeighting;
        if (member) {
            if (runStart < 0)
                runStart = int(i);
            runEnd = int(i);
        } else {
            flush();
        }
    }
    flush();
    return parts.join(QStringLiteral(", "));
}

// Writes the downloaded cells into files, one for each cell or one for each pair of weightings. If
// the first and third of three entries share both weightings, grouping gives two dialogs. A
// cancelled dialog or a failed write ends the saving, and the entries left over are dropped with
// the task.
void TFormMemo::SaveCells()
{
    TMemoryTask& t = tasks_[tkRead];
    t.Active = false;
    if (progress_)
        progress_->HideForNow();
    const int l = Language();
    const TMeterIdent meter = ConnectedMeter();
    for (size_t i = 0; i < t.Entries.size(); ++i) {
        if (t.Written[i])
            continue;
        const TMemoryCell& m = t.Entries[i].Measurement;
        if (chbSameMeasGroup_->isChecked()) {
            // Tells SaveDialogCanClose whose weightings an existing file must have to be appended
            // to.
            t.GroupIndex = int(i);
            const QString title = kSaveMeasTitle.Pick(l).arg(GroupNumbersText(int(i)));
            const QString file =
                RunSaveDialog(GroupFileName(l, m.FreqWeighting, m.TimeWeighting) + QStringLiteral(".txt"), title);
            if (file.isEmpty())
                break;
            // SaveDialogCanClose has set this while the dialog was open, so it must be read after
            // RunSaveDialog.
            bool append = t.Append;
            bool ok = true;
            const uint8_t f = m.FreqWeighting, tw = m.TimeWeighting;
            for (size_t j = i; j < t.Entries.size() && ok; ++j) {
                const TMemoryCell& c = t.Entries[j].Measurement;
                if (t.Written[j] || c.FreqWeighting != f || c.TimeWeighting != tw)
                    continue;
                ok = AppendMeasurementToFile(file, t.Entries[j], append, true, l, meter);
                // Marked so that the outer loop does not ask again for an entry that went into
                // this file.
                if (ok)
                    t.Written[j] = true;
                // From the second entry on the file holds the first one, which would be lost
                // without appending.
                append = true;
            }
            if (!ok)
                break;
            Saved(file);
        } else {
            const QString title = kSaveMeasTitle.Pick(l).arg(t.Entries[i].Cell);
            const QString file = RunSaveDialog(MeasFileName(l, t.Entries[i]) + QStringLiteral(".txt"), title);
            if (file.isEmpty())
                break;
            if (!AppendMeasurementToFile(file, t.Entries[i], false, true, l, meter))
                break;
            t.Written[i] = true;
            Saved(file);
        }
    }
    EndTask(tkRead);
}

// An empty name means that the user cancelled. The folder is remembered and the file opened just
// after a successful write.
void TFormMemo::SaveHistoryFile(const THistoryBlock& history)
{
    const int l = Language();
    const QString file = RunSaveDialog(HistFileName(history.Header) + QStringLiteral(".txt"), kSaveHistTitle.Pick(l));
    if (file.isEmpty())
        return;
    if (WriteHistoryFile(file, history, true, l, ConnectedMeter()))
        Saved(file);
}

QString TFormMemo::RunSaveDialog(const QString& proposed, const QString& title)
{
    if (chbOpenInNotepad_->isChecked() || chbOpenInExcel_->isChecked()) {
        // showNormal would shrink a maximized window, so that one gets show(); for the others
        // showNormal also brings a minimized window back.
        if (isMaximized())
            show();
        else
            showNormal();
        raise();
        activateWindow();
    }
    TRtm6xSettings& s = main_.Settings();
    QString dir = s.DirMemoryExport;
    // The remembered folder may be missing by now, so it is replaced by the documents folder, in
    // the settings as well.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        dir = zel40::MyDocumentsFolder();
        s.DirMemoryExport = dir;
    }
    TMemoSaveDialog dialog(this, title, TextFileFilter(Language()));
    dialog.setDirectory(dir);
    dialog.selectFile(proposed);
    QString chosen;
    // Keeps the name at the moment it was checked, so the caller writes to the very file the user
    // was asked about.
    dialog.CanClose = [this, &chosen](TMemoSaveDialog& d) {
        if (!SaveDialogCanClose(d))
            return false;
        chosen = ziruvav::SaveDialogFileName(d);
        return true;
    };
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return chosen;
}

// Decides whether the dialog may close with the chosen name, and records in the read task whether
// to append or to overwrite. False leaves the dialog open for another choice.
bool TFormMemo::SaveDialogCanClose(TMemoSaveDialog& dialog)
{
    const QString name = ziruvav::SaveDialogFileName(dialog);
    if (name.isEmpty())
        return false;
    TMemoryTask& t = tasks_[tkRead];
    // A history is saved while the read task has no entries, so it does not take the grouping way.
    const bool grouping = !t.Entries.empty() && chbSameMeasGroup_->isChecked();
    t.Append = grouping;
    if (!QFileInfo::exists(name)) {
        t.Append = false;
        return true;
    }
    const int l = Language();
    const QString title = dialog.windowTitle();
    const QString path = ziruvav::FitPathText(name, nullptr, -2);
    bool compatible = false;
    if (grouping && t.GroupIndex >= 0) {
        const TMemoryCell& g = t.Entries[size_t(t.GroupIndex)].Measurement;
        // Appending is offered just if the file's header fits the weightings of the group;
        // otherwise the file can be replaced or left alone.
        compatible = IsCompatibleHeader(name, g.FreqWeighting, g.TimeWeighting);
    }
    bool yes = true;
    if (compatible) {
        // The wish not to be asked again lives in the task record and ends with it. Once set,
        // files that fit are appended to without a question.
        if (!t.AskNoMore) {
            int32_t choice = 0;
            const QString text = kFileExistsAppend.Pick(l).arg(path);
            const QStringList choices{kAppend.Pick(l), kOverwrite.Pick(l)};
            // With a single entry no further question can follow in this task, so the box for not
            // asking again is left out.
            if (t.Entries.size() >= 2) {
                bool noMore = t.AskNoMore;
                yes = ConfirmDlgCheckCodeChoice(nullptr, text, title, MB_ICONEXCLAMATION, noMore, 1, choice, choices,
                                                kAskNoMore.Pick(l));
                if (yes)
                    t.AskNoMore = noMore;
            } else {
                yes = ConfirmYesNoDefaultChoice(nullptr, text, title, MB_ICONEXCLAMATION, 1, choice, choices);
            }
            // The index follows the order of choices: 0 is append, 1 is overwrite.
            t.Append = choice == 0;
        } else {
            t.Append = true;
        }
    } else {
        yes = ConfirmYesNoDefault(nullptr, kFileExists.Pick(l).arg(path), title, 1, MB_ICONEXCLAMATION);
        t.Append = false;
    }
    if (!yes)
        return false;
    // Reached after the user agreed to use an existing file; the last check can still refuse it
    // and keep the dialog open.
    return zel40::CheckFileForSaveNoOwner(name, title);
}

void TFormMemo::Saved(const QString& file)
{
    const QFileInfo fi(file);
    // RunSaveDialog starts from this folder next time.
    main_.Settings().DirMemoryExport = fi.absolutePath() + QLatin1Char('/');
    if (chbOpenInNotepad_->isChecked()) {
        // If a handler is set, it gets the kind of program and the file, and nothing is started
        // from here.
        if (OnOpenFile)
            OnOpenFile(QStringLiteral("notepad"), file);
        else
            plat::OpenDocument(file);
    } else if (chbOpenInExcel_->isChecked() && !main_.SpreadsheetPath().isEmpty()) {
        if (OnOpenFile)
            OnOpenFile(QStringLiteral("excel"), file);
        else
            plat::StartProgram(main_.SpreadsheetPath(), {file});
    }
}

} // namespace rtm6x
