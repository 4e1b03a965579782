/*
 * Moves the values of a table to or from a text file. RunTableFileExchange runs the dialog, which
 * settles direction, sample range, skipping and file name, and then either writes the unit or
 * reads the file and applies the values to the unit and its linked units. Ranges are zero-based
 * and inclusive inside and shown from 1. While the dialog is open it borrows the main window's
 * shared file dialog states, and FormClose must give them back exactly once.
 */
#include "ZiruvavReadWriteTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ConfBox.h"
#include "ZiruvavData.h"
#include "ZiruvavDataLock.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavFrameTable.h"
#include "ZiruvavFun.h"
#include "ZiruvavTableFile.h"
#include "ZiruvavTableValues.h"
#include "ZiruvavTime.h"

namespace ziruvav {

namespace {

TFormReadWriteTable::TRangeDialog& RangeDialog()
{
    // One hook serves all instances of the dialog. Until SetRangeDialog fills it, it is empty and
    // the range button stays disabled.
    static TFormReadWriteTable::TRangeDialog dialog;
    return dialog;
}

const char* const kSep = " \xC3\xB7 ";   // " ÷ "

QString DialogFilter(int language)
{
    return language == 0 ? QStringLiteral("Pliki tekstowe (*.txt)|*.txt|Wszystkie pliki (*.*)|*.*")
                         : QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*");
}

// The descriptions of a "Description|pattern|..." filter as Qt's name filters.
QStringList NameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Steps over pairs of description and pattern: four parts give two names. A last description
    // without a pattern is dropped. Qt takes the pattern from the brackets inside the description.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

QString FolderWithDelimiter(const QString& file)
{
    QString dir = QFileInfo(file).absolutePath();
    // Only a root folder already ends with a slash: "/data/t.txt" gives "/data/", while "/t.txt"
    // gives "/" and not "//".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

void TFormReadWriteTable::SetRangeDialog(TRangeDialog dialog) { RangeDialog() = std::move(dialog); }

QString TFormReadWriteTable::Text(const char* polish, const char* english) const
{
    return QString::fromUtf8(language_ == 0 ? polish : english);
}

TFormReadWriteTable::TFormReadWriteTable(QWidget* owner, TData* data, int language)
    : QDialog(owner), language_(language == 0 ? 0 : 1), data_(data)
{
    setObjectName(QStringLiteral("FormReadWriteTable"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    rbRead_ = new QRadioButton(this);
    rbRead_->setObjectName(QStringLiteral("RBRead"));
    rbWrite_ = new QRadioButton(this);
    rbWrite_->setObjectName(QStringLiteral("RBWrite"));
    gbRange_ = new QGroupBox(this);
    gbRange_->setObjectName(QStringLiteral("GBRange"));
    ldescrBySample_ = new QLabel(gbRange_);
    ldescrByDateTime_ = new QLabel(gbRange_);
    labelBySample_ = new QLabel(gbRange_);
    labelBySample_->setObjectName(QStringLiteral("LabelBySample"));
    labelByDateTime_ = new QLabel(gbRange_);
    labelByDateTime_->setObjectName(QStringLiteral("LabelByDateTime"));
    chbMarkers_ = new QCheckBox(gbRange_);
    chbMarkers_->setObjectName(QStringLiteral("ChBMarkers"));
    btnSetRange_ = new QPushButton(gbRange_);
    btnSetRange_->setObjectName(QStringLiteral("BtnSetRange"));
    chbSkipCut_ = new QCheckBox(this);
    chbSkipCut_->setObjectName(QStringLiteral("ChBSkipCut"));
    btnOK_ = new QPushButton(this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnCancel_ = new QPushButton(this);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnCancel_->setAutoDefault(false);
    // The signal is clicked and not toggled, so it follows the user's actions only; code that
    // calls setChecked has to run the handler itself where its effect is wanted.
    connect(rbRead_, &QRadioButton::clicked, this, &TFormReadWriteTable::RBReadClick);
    connect(rbWrite_, &QRadioButton::clicked, this, &TFormReadWriteTable::RBReadClick);
    connect(chbMarkers_, &QCheckBox::clicked, this, &TFormReadWriteTable::ChBMarkersClick);
    connect(btnSetRange_, &QPushButton::clicked, this, &TFormReadWriteTable::BtnSetRangeClick);
    connect(btnOK_, &QPushButton::clicked, this, &TFormReadWriteTable::BtnOKClick);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Runs before the layout part, which measures the Cancel caption set here. The captions of the
    // OK button and the skip box are set elsewhere, as they depend on the chosen direction and on
    // the unit.
    ApplyLanguage();

    // The unit and its range.
    const bool history = data_ && data_->IsHistory();
    // Three cases follow. A measurement block has no range to choose, a history of a known block
    // type starts with its full range, and anything else is treated as no data at all.
    if (data_ && !history && data_->BlockKind() == KindMeasurement) {
        const int type = data_->BlockType();
        chbSkipCut_->setText(Text("opuszczaj pominięte próbki i pasma", "not include skipped samples and bands"));
        chbSkipCut_->setEnabled(type == 1 || type == 2);
        gbRange_->setEnabled(false);
    } else if (history && data_->BlockType() <= MaxBlockType) {
        rangeFirst_ = 0;
        rangeLast_ = data_->RecordCount() - 1;
        const int type = data_->BlockType();
        // Decides the wording alone; for a history the skip box is enabled with or without bands.
        const bool bands = type == 1 || type == 2 || type == 6 || type == 7;
        chbSkipCut_->setText(bands ? Text("opuszczaj pominięte próbki i pasma", "not include skipped samples and bands")
                                   : Text("opuszczaj pominięte próbki", "not include skipped samples"));
        chbSkipCut_->setEnabled(true);
    } else {
        // Dropping the pointer is what later disables the OK button, so an unsupported unit can be
        // neither read nor written.
        data_ = nullptr;
    }
    if (!data_) {
        rangeFirst_ = rangeLast_ = -1;
        chbSkipCut_->setText(Text("opuszczaj pominięte", "not include skipped"));
        chbSkipCut_->setEnabled(false);
        gbRange_->setEnabled(false);
    }
    setWindowTitle(Text("ZEL Ziruvav  Odczytaj / Zapisz dane", "ZEL Ziruvav  Open / Save Table data"));

    // Layout.
    const QFontMetrics fm(font());
    const int glyph = btnOK_->iconSize().width();
    // Measures both captions the OK button can take, so that its fixed width still fits when
    // RBReadClick swaps them.
    const int btnWidth = glyph + 4 + 8
                         + std::max({fm.horizontalAdvance(Text("Odczytaj", "Open")),
                                     fm.horizontalAdvance(Text("Zapisz", "Save")), fm.horizontalAdvance(btnCancel_->text())})
                         + 8;
    for (QPushButton* b : {btnOK_, btnCancel_, btnSetRange_})
        b->setFixedSize(btnWidth, 28);
    auto* rangeLayout = new QGridLayout(gbRange_);
    rangeLayout->setHorizontalSpacing(8);
    rangeLayout->setVerticalSpacing(4);
    rangeLayout->addWidget(ldescrBySample_, 0, 0);
    rangeLayout->addWidget(labelBySample_, 0, 1);
    rangeLayout->addWidget(ldescrByDateTime_, 1, 0);
    rangeLayout->addWidget(labelByDateTime_, 1, 1);
    rangeLayout->addWidget(chbMarkers_, 2, 0, 1, 2);
    rangeLayout->addWidget(btnSetRange_, 3, 0, 1, 2, Qt::AlignLeft);
    // Room for the widest range texts.
    const QString now = data_ ? data_->FormatDateTime(FromQDateTime(QDateTime::currentDateTime()))
                              : QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    const QString sampleText = QStringLiteral("1") + QString::fromUtf8(kSep)
                               + QString::number(data_ ? std::max(data_->RecordCount() - 1, 0) : 0) + QStringLiteral(" ")
                               + Text(" (pełny zapis historii)", " (full data range)");
    // The minimum is set on one label only, but both range labels share this grid column, so the
    // dates get the room as well. The current time stands for the width of a date in the unit's
    // format.
    labelBySample_->setMinimumWidth(std::max(fm.horizontalAdvance(now + QString::fromUtf8(kSep) + now),
                                             fm.horizontalAdvance(sampleText)));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOK_);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel_);
    auto* main = new QVBoxLayout(this);
    main->setSpacing(4);
    main->addWidget(rbRead_);
    main->addWidget(rbWrite_);
    main->addSpacing(4);
    main->addWidget(gbRange_);
    main->addWidget(chbSkipCut_);
    main->addSpacing(8);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The main window's file dialogs, as they were.
    TViewerServices& v = ViewerServices();
    // The copies must be taken before the loop below overwrites the shared states; FormClose
    // restores the filter and the folder from them.
    savedOpen_ = v.OpenDialogState();
    savedSave_ = v.SaveDialogState();
    for (TFileDialogState* s : {&v.OpenDialogState(), &v.SaveDialogState()}) {
        s->FileName.clear();
        s->Filter = DialogFilter(language_);
        // Filter indexes count from 1 here, unlike the positions in Qt's filter list.
        s->FilterIndex = 1;
        s->InitialDir = v.Options.DirReadWriteTable;
    }

    btnOK_->setEnabled(data_ != nullptr);
    // data_ is tested next to history because a history with an unknown block type has just had
    // its pointer cleared while the flag is still true. A negative cursor counts as not placed.
    chbMarkers_->setEnabled(history && data_ && data_->CursorA() >= 0 && data_->CursorB() >= 0);
    btnSetRange_->setEnabled(history && data_ && bool(RangeDialog()));
    rbRead_->setChecked(true);
    // setChecked does not emit clicked, so the fonts and the OK caption are set up by this direct
    // call.
    RBReadClick();
    UpdateRangeLabels();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The size must be final before the window is centred, hence after the labels have got
        // their texts.
        adjustSize();
        move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
             std::max(area.top(), area.top() + (area.height() - height()) / 2));
    }
}

// Covers a dialog destroyed without having been finished; after done() the call does nothing.
TFormReadWriteTable::~TFormReadWriteTable() { FormClose(); }

void TFormReadWriteTable::ApplyLanguage()
{
    rbRead_->setText(Text("Odczytaj dane z pliku", "Open"));
    rbWrite_->setText(Text("Zapisz dane do pliku", "Save"));
    gbRange_->setTitle(Text("Zakres danych:", "Data range:"));
    ldescrBySample_->setText(Text("według próbek:", "by sample number:"));
    ldescrByDateTime_->setText(Text("według daty/czasu:", "by date/time:"));
    chbMarkers_->setText(Text("jak kursory Wykresu", "selected by chart markers"));
    btnSetRange_->setText(Text("Ustaw...", "Settings"));
    btnCancel_->setText(Text("Anuluj", "Cancel"));
}

bool TFormReadWriteTable::Reading() const { return rbRead_->isChecked(); }
bool TFormReadWriteTable::SkipCut() const { return chbSkipCut_->isChecked(); }

void TFormReadWriteTable::RBReadClick()
{
    QFont bold = font(), normal = font();
    bold.setBold(true);
    rbRead_->setFont(rbRead_->isChecked() ? bold : normal);
    rbWrite_->setFont(rbWrite_->isChecked() ? bold : normal);
    btnOK_->setText(rbRead_->isChecked() ? Text("Odczytaj", "Open") : Text("Zapisz", "Save"));
    // Bold text is wider, so the widths are fixed anew after each change of font, with room for
    // the round indicator.
    for (QRadioButton* b : {rbRead_, rbWrite_})
        b->setFixedWidth(QFontMetrics(b->font()).horizontalAdvance(b->text() + QStringLiteral(" ")) + CheckBoxSize());
}

// Shows the range counted from 1: 0..99 of 100 records reads "1 ÷ 100" with the note on the full
// range. A unit that is not a history leaves both labels empty.
void TFormReadWriteTable::UpdateRangeLabels()
{
    const bool history = data_ && data_->IsHistory();
    if (!history) {
        labelBySample_->clear();
        labelByDateTime_->clear();
        return;
    }
    const int32_t count = data_->RecordCount();
    QString sample = QString::number(rangeFirst_ + 1) + QString::fromUtf8(kSep) + QString::number(rangeLast_ + 1);
    if (rangeFirst_ == 0 && rangeLast_ == count - 1)
        sample += QStringLiteral(" ") + Text(" (pełny zapis historii)", " (full data range)");
    labelBySample_->setText(sample);
    // An empty history has the range 0..-1, fails this test and shows no dates, so no time is
    // worked out for a record that does not exist.
    if (rangeFirst_ >= 0 && rangeFirst_ < count && rangeFirst_ <= rangeLast_ && rangeLast_ < count) {
        auto at = [&](int32_t i) {
            // Times are in days. Rounding to whole milliseconds comes before the cut to whole
            // seconds, because a product that lands at 9999.9999 ms instead of 10000 would
            // otherwise show a second too early. With a period of 500 ms, sample 3 lies 1500 ms
            // after the start and, for a start on a full second, shows as one second later.
            double ms = std::round((data_->StartTime() + double(i) * data_->SamplePeriodMs() / MsPerDay) * MsPerDay);
            ms -= std::fmod(ms, 1000.0);
            return data_->FormatDateTime(ms / MsPerDay);
        };
        labelByDateTime_->setText(at(rangeFirst_) + QString::fromUtf8(kSep) + at(rangeLast_));
    } else {
        labelByDateTime_->clear();
    }
}

void TFormReadWriteTable::ChBMarkersClick()
{
    if (!data_ || !data_->IsHistory() || data_->CursorA() < 0 || data_->CursorB() < 0)
        return;
    if (chbMarkers_->isChecked()) {
        // The cursors may stand in either order: A = 40 and B = 10 give 10..40.
        rangeFirst_ = std::min(data_->CursorA(), data_->CursorB());
        rangeLast_ = std::max(data_->CursorA(), data_->CursorB());
    } else {
        // Clearing the box returns to the full range and not to one set earlier with the range
        // button.
        rangeFirst_ = 0;
        rangeLast_ = data_->RecordCount() - 1;
    }
    UpdateRangeLabels();
}

void TFormReadWriteTable::BtnSetRangeClick()
{
    if (!data_ || !data_->IsHistory() || !RangeDialog())
        return;
    // The hook works on copies, so a cancelled or invalid answer leaves the current range as it
    // was.
    int32_t first = rangeFirst_, last = rangeLast_;
    if (!RangeDialog()(this, data_, language_, first, last))
        return;
    if (0 <= first && first <= last && last < data_->RecordCount()) {
        // The range no longer follows the cursors. setChecked does not run ChBMarkersClick, which
        // would put the full range back.
        chbMarkers_->setChecked(false);
        rangeFirst_ = first;
        rangeLast_ = last;
        UpdateRangeLabels();
    }
}

// Asks for the file with a dialog set up from the shared state of the chosen direction. Cancelling
// or an empty name returns without accept(), so this dialog stays open for another try.
void TFormReadWriteTable::BtnOKClick()
{
    TViewerServices& v = ViewerServices();
    const bool reading = Reading();
    TFileDialogState& state = reading ? v.OpenDialogState() : v.SaveDialogState();
    QFileDialog dialog(this, reading ? Text("Otwórz", "Open") : Text("Zapisz jako", "Save As"), state.InitialDir);
    dialog.setObjectName(reading ? QStringLiteral("OpenDialog") : QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(reading ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(reading ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The final name comes from SaveDialogFileName after the dialog has closed, so the dialog does
    // not ask about overwriting the name as typed.
    if (!reading)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(state.Filter);
    dialog.setNameFilters(filters);
    if (state.FilterIndex >= 1 && state.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[state.FilterIndex - 1]);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // indexOf gives -1 for an unknown filter, which becomes 0 here and falls back to 1 below; the
    // second filter gives 1 + 1 = 2. The shared state has to be updated before SaveDialogFileName
    // reads it.
    const int index = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    state.FilterIndex = index > 0 ? index : 1;
    QString file;
    if (reading) {
        const QStringList files = dialog.selectedFiles();
        file = files.isEmpty() ? QString() : files.first();
    } else {
        const QStringList files = dialog.selectedFiles();
        file = SaveDialogFileName(files.isEmpty() ? QString() : files.first(), state.Filter, state.FilterIndex);
    }
    if (file.isEmpty())
        return;
    // Stored before accept(), since the caller reads it as soon as exec() returns.
    fileName_ = file;
    accept();
}

void TFormReadWriteTable::done(int result)
{
    // OK, Cancel and the window's close button all end in done(), so the shared states are back
    // before the caller goes on.
    FormClose();
    QDialog::done(result);
}

void TFormReadWriteTable::FormClose()
{
    // done() and the destructor both come here. A second restore could overwrite what the main
    // window has put into the states since the first.
    if (restored_)
        return;
    restored_ = true;
    TViewerServices& v = ViewerServices();
    TFileDialogState& open = v.OpenDialogState();
    open.Filter = savedOpen_.Filter;
    open.InitialDir = savedOpen_.InitialDir;
    TFileDialogState& save = v.SaveDialogState();
    save.Filter = savedSave_.Filter;
    save.InitialDir = savedSave_.InitialDir;
}

// ---- The exchange ---------------------------------------------------------------------------

QString TableReadReport(const QString& fileName, int values, int units, bool linked, int skipped, int language,
                        const QFont& font)
{
    // Builds the message shown after a read. The line on changed units appears only when linked
    // units took part, and one overwritten value is enough to call the read successful.
    const bool pl = language == 0;
    const QString valuesLabel = QString::fromUtf8(pl ? "Wszystkich nadpisanych komórek danych: " : "Overwritten values: ");
    QString counts;
    if (linked) {
        QString unitsLabel = QString::fromUtf8(pl ? "Zmienionych jednostek danych: " : "Changed data units: ");
        const int want = TextWidth(font, valuesLabel);
        // Pads the shorter label with spaces until it is as wide in pixels as the other, so that
        // the tabs after both lead to the same column. This holds only for the font passed in. The
        // guard ends the loop if a space adds no width.
        for (int guard = 0; TextWidth(font, unitsLabel) < want && guard < 200; ++guard)
            unitsLabel += QLatin1Char(' ');
        counts = unitsLabel + QStringLiteral("\t") + QString::number(units) + QStringLiteral("\r\n") + valuesLabel
                 + QStringLiteral("\t") + QString::number(values);
    } else {
        counts = valuesLabel + QString::number(values);
    }
    if (skipped > 0)
        counts += QStringLiteral("\r\n") + LinkedSkippedText(language, skipped);
    const QString outcome = QString::fromUtf8(values > 0 ? (pl ? " sukcesem." : " successful.")
                                                          : (pl ? " niepowodzeniem." : " unsuccessful."));
    const QString form = QString::fromUtf8(pl ? "Odczyt danych z pliku\r\n%1\r\nzakończył się %2\r\n%3"
                                              : "Reading data from file\r\n%1\r\nwas %2\r\n%3");
    // The arg call with three texts replaces all places in one pass, so a "%2" inside a file name
    // is left alone; chained calls would replace it.
    return form.arg(ShortFileName(fileName), outcome, counts);
}

// Runs the whole exchange for the table's unit. Each check that fails returns before any data is
// changed.
void RunTableFileExchange(TFrameTable& table, int language)
{
    TData* unit = table.Data();
    if (!unit)
        return;
    TViewerServices& v = ViewerServices();
    QString file;
    int32_t first = -1, last = -1;
    bool skip = false, reading = true;
    {
        // The block destroys the dialog before the exchange starts, so everything needed from it
        // is copied out first.
        TFormReadWriteTable dialog(&table, unit, language);
        if (dialog.exec() != QDialog::Accepted || dialog.FileName().isEmpty())
            return;
        file = dialog.FileName();
        first = dialog.RangeFirst();
        last = dialog.RangeLast();
        skip = dialog.SkipCut();
        reading = dialog.Reading();
    }
    v.RefreshWindow();
    if (unit->IsHistory()) {
        const int32_t count = unit->RecordCount();
        // Also stops an empty history, whose range is 0..-1. Other units have no range and pass
        // unchecked.
        if (!(0 <= first && first < count && first <= last && last < count))
            return;
    }
    if (!reading) {
        // The folder is remembered only after a successful write. Writing leaves the unit alone,
        // so the lock and the linked units are checked for reading only.
        if (WriteTableFile(file, *unit, first, last, skip, 0))
            v.Options.DirReadWriteTable = FolderWithDelimiter(file);
        return;
    }
    if (unit->Locked()) {
        ShowDataLockedNotice(unit);
        return;
    }
    if (!table.CheckLinkedUnits(TEditSource::Other))
        return;
    v.RefreshWindow();
    // The size follows from the unit and the range, so a range without values ends here, before
    // the file is opened.
    const int bytes = TableValueBytes(*unit, first, last);
    if (bytes <= 0)
        return;
    v.Options.DirReadWriteTable = FolderWithDelimiter(file);
    std::vector<int16_t> values;
    int count = bytes;
    if (!ReadTableFile(file, values, count))
        return;
    int written = 0, units = 0, skipped = 0;
    // Linked units take part only when synchronised editing is on and there are any.
    const bool linked = v.Options.EditSynchronize && table.LinkGuard().HasLinked();
    if (count > 0) {
        const int n = ApplyTableValues(*unit, values, count, first, last, skip);
        written += n;
        units += n > 0 ? 1 : 0;
        if (linked)
            for (TData* other : table.LinkGuard().Linked()) {
                // The values are applied by position, so they fit only units laid out the same
                // way; the others are counted for the report. With three linked units and one of
                // another layout, up to 3 units change and 1 is skipped.
                if (!SameValueLayout(*unit, *other)) {
                    ++skipped;
                    continue;
                }
                const int m = ApplyTableValues(*other, values, count, first, last, skip);
                written += m;
                units += m > 0 ? 1 : 0;
            }
        table.RefillValues();
        // The charts, the statistics and the modified mark are touched only when a value was
        // really written, so a read without effect does not leave the object marked as changed.
        if (written > 0) {
            v.ChartRefresh = 1;
            v.StatsRefresh = 1;
            v.SetObjectModified(table.Node(), true);
        }
    }
    // Reached with nothing applied as well; the report then says the read was unsuccessful.
    ConfirmOK(&table, TableReadReport(file, written, units, linked, skipped, language, table.Sheet().GridFont()),
              QStringLiteral("ZEL Ziruvav"), MB_ICONINFORMATION);
}

} // namespace ziruvav
