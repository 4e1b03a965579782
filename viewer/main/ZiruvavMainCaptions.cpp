// TMainZiruvav: the captions and hints in both languages, the language menu, help, the
// configuration, options and about commands, and the commands wired at this stage.
#include "ZiruvavMain.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "ConfBox.h"
#include "QUBTabSet.h"
#include "System.h"
#include "ZiruvavAbout.h"
#include "ZiruvavCaptions.h"
#include "ZiruvavConfig.h"
#include "ZiruvavDefs.h"
#include "ZiruvavDisk.h"
#include "ZiruvavFun.h"
#include "ZiruvavOptions.h"
#include "ZiruvavResources.h"
#include "ZiruvavViews.h"

namespace ziruvav {

namespace {

// Both sides are whole sentences, since LanguageItemClick shows the text alone in a message box
// and picks the side by the language just chosen, not by the one the window runs in.
const TextPair kLanguageChanged = {"Język zostanie zmieniony po ponownym uruchomieniu programu.",
                                   "Language will be changed after program restart."};
// Each text ends in a line break because BtnHelpClick appends the path it tried to open.
const TextPair kNoHelp = {"Nie można otworzyć pliku pomocy:\r\n", "Cannot open the help file:\r\n"};
const TextPair kOpenTitle = {"Otwórz", "Open"};

} // namespace

// The name is resolved through Command(), so the same call retitles plain commands, buttons that
// show their action's text and submenus, whose menu action is kept under the submenu's name. A
// name without a command is skipped.
void TMainZiruvav::SetCaption(const QString& name, const QString& text)
{
    if (QAction* a = Command(name))
        a->setText(text);
}

// Sets both tips because they travel by different ways: the tool tip can be held back while hints
// are off, while the status tip arrives as a StatusTip event that event() copies to the status
// hint panel.
void TMainZiruvav::SetHint(const QString& name, const QString& text)
{
    if (QAction* a = Command(name)) {
        a->setToolTip(text);
        a->setStatusTip(text);
    }
}

// Runs after the Build methods, as it needs their actions and labels. Any language other than
// English is treated as Polish, so Pick and OtherText get one of two values here.
void TMainZiruvav::SetEnglishCaptions()
{
    // The window is designed in Polish; its texts are set once for its language.
    const int lang = language_ == LangIndexEnglish ? LangIndexEnglish : LangIndexPolish;
    // Menu captions have to be set before the zoom hints below, which are put together from them.
    // Rows named "-" are separators and have no command behind them.
    for (const auto* rows : {&MainMenuRows(), &ObjectPopupRows(), &PortPopupRows()})
        for (const TMenuRow& r : *rows)
            if (QLatin1String(r.name) != QLatin1String("-"))
                SetCaption(QString::fromLatin1(r.name), Pick(r, lang));
    for (const TTextRow& r : ToolBarRows())
        if (QLatin1String(r.name) != QLatin1String("-"))
            SetHint(QString::fromLatin1(r.name), Pick(r, lang));
    // In these rows the pl field is not a text but the name of another command. The hint is the
    // ZoomHint prefix followed by that command's current caption, so it comes out in the right
    // language only after the menu loop, and the named command must exist.
    for (const TTextRow& r : ZoomPanelRows())
        SetHint(QString::fromLatin1(r.name),
                OtherText("ZoomHint", lang) + Command(QString::fromLatin1(r.pl))->text());
    headerCaption_->setText(OtherText("PHeaderMeter", lang));
    // Each button has two entries in the text table: its own name for the caption and the name
    // plus ".Hint" for the tip, for example BtnShowLCD and BtnShowLCD.Hint.
    for (const char* n : {"BtnShowMeter", "BtnHideMeter", "BtnFreeMeter", "BtnShowLCD"}) {
        SetCaption(QLatin1String(n), OtherText(n, lang));
        SetHint(QLatin1String(n), OtherText((QByteArray(n) + ".Hint").constData(), lang));
    }
    SetHint(QStringLiteral("BtnShowPanelMeter"), OtherText("BtnShowPanelMeter.Hint", lang));
    lTitleObject_->setText(OtherText("LTitleObject", lang));
    labelNoFile_->setText(OtherText("LabelNoFile", lang));
    // The same tip goes on both labels, because they lie side by side in one status field and the
    // pointer can rest on either.
    pStatusMeter_->setToolTip(OtherText("PStatusMeter.Hint", lang));
    labelStatusMeter_->setToolTip(OtherText("PStatusMeter.Hint", lang));
    // No meter yet: the no-device name in red.
    labelMeterName_->setText(OtherText("MeterNone", lang));
    QPalette red = labelMeterName_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    labelMeterName_->setPalette(red);
    pStatusMeter_->setText(OtherText("StatusNoMeter", lang));
    labelStatusMeter_->setText(OtherText("MeterNone", lang));
    if (lang == LangIndexEnglish)
        ConfirmLanguage = 9;
}

// Returns the items in the order they were created, Polish (0) then English (1), whatever order
// the menu shows them in.
QList<QAction*> TMainZiruvav::LanguageItems() const
{
    QList<QAction*> out;
    for (QAction* a : languageItems_)
        out << a;
    return out;
}

// The argument decides both the language the names are written in and which item is checked.
// Called with chosenLanguage_, it also puts the menu right after a click that changed nothing.
// MenuSetLang must have been built already.
void TMainZiruvav::UpdateLanguageMenu(int language)
{
    QMenu* menu = Menu(QStringLiteral("MenuSetLang"));
    // A copy is sorted, so languageItems_ keeps its numeric order.
    std::vector<QAction*> items = languageItems_;
    for (QAction* a : items) {
        const int t = a->data().toInt();
        a->setText(LanguageName(t, language));
        a->setChecked(t == language);
        // The items are taken out first, so that adding them again below gives the sorted order,
        // which can change with the language the names are written in.
        menu->removeAction(a);
    }
    std::sort(items.begin(), items.end(), [](QAction* x, QAction* y) {
        return QString::compare(x->text(), y->text(), Qt::CaseInsensitive) < 0;
    });
    for (QAction* a : items)
        menu->addAction(a);
}

// Stores the choice for the next start only: language_ is left alone, so the open window keeps its
// texts. With 0 chosen before, a click on item 1 writes 1, renames the menu entries for 1 and
// shows the notice in English. Clicking 1 again then does nothing but redraw the menu.
void TMainZiruvav::LanguageItemClick(int number)
{
    QAction* item = nullptr;
    for (QAction* a : languageItems_)
        if (a->data().toInt() == number)
            item = a;
    // The check mark has moved already when the click arrives: the item counts as
    // checked before when its number is the language last chosen.
    if (!item || (number != 0 && number != 1) || number == chosenLanguage_) {
        // The menu is rebuilt even though nothing was chosen, which sets the check mark back on
        // chosenLanguage_.
        UpdateLanguageMenu(chosenLanguage_);
        return;
    }
    chosenLanguage_ = number;
    WriteLanguage(number);
    UpdateLanguageMenu(number);
    // The notice is in the language just picked, the one the user is sure to want to read, while
    // other dialogs go by language_.
    ConfirmOK(this, kLanguageChanged.Pick(number), QString::fromUtf8(ProgramCaption), MB_ICONINFORMATION);
}

// ---- Help -------------------------------------------------------------------------------

void TMainZiruvav::ChooseHelpFile()
{
    // Names are tried from the most specific to the plainest: stem with the language code, stem
    // with _EN, then the bare stem. The last one is kept without a check, so helpFile_ is set even
    // when no help file exists, and BtnHelpClick reports it then.
    const QString stem = QStringLiteral("ZEL_Ziruvav");
    const auto exists = [this](const QString& n) { return PathExists(folders_.Program + n); };
    helpFile_ = stem + QLatin1Char('_') + LanguageCode(language_) + QStringLiteral(".hlp");
    if (!exists(helpFile_))
        helpFile_ = stem + QStringLiteral("_EN.hlp");
    if (!exists(helpFile_))
        helpFile_ = stem + QStringLiteral(".hlp");
    // There is no system help viewer of that kind here: help opens the copy in the
    // documents' help folder, else the file beside the program, with the desktop's
    // handler.
    helpViaSystem_ = false;
    // Only the path is put together here. Whether the copy exists is checked in HelpTarget at each
    // call, so a copy that appears later is still found.
    helpCopyPath_ = folders_.Doc + QStringLiteral("Help/") + helpFile_;
}

QString TMainZiruvav::HelpTarget() const
{
    if (!helpViaSystem_ && PathExists(helpCopyPath_))
        return helpCopyPath_;
    return folders_.Program + helpFile_;
}

// The existence check comes first, so a missing file never reaches the desktop's handler. A
// missing file and a failed start end in the same message, which names the path tried.
void TMainZiruvav::BtnHelpClick()
{
    const QString target = HelpTarget();
    if (!PathExists(target) || !plat::OpenDocument(target))
        ConfirmOK(this, kNoHelp.Pick(language_) + target, QString::fromUtf8(ProgramCaption), MB_ICONEXCLAMATION);
}

// OpenUrl is a replaceable function; ConnectHandlers fills it with the desktop's browser when
// nobody has set it. Until then the command does nothing.
void TMainZiruvav::MenuHelpOnLineClick()
{
    if (OpenUrl)
        OpenUrl(QString::fromLatin1(kOnLineDescriptionPage));
}

// ---- Dialogs ----------------------------------------------------------------------------

void TMainZiruvav::BtnConfigClick()
{
    {
        // The inner block destroys the dialog before the settings are written. The result of
        // exec() is not looked at, so they are written after a cancel too.
        TFormConfig dialog(this, language_);
        dialog.exec();
    }
    WriteSettings(settings_);
}

void TMainZiruvav::MenuOptionsConfigClick()
{
    TFormOptions dialog(this, language_);
    dialog.exec();
}

void TMainZiruvav::ManuAboutClick()
{
    TAboutProgram box(this, language_);
    box.exec();
}

void TMainZiruvav::BtnOpenClick()
{
    TFileDialogState& state = OpenDialogState();
    QFileDialog dialog(this, kOpenTitle.Pick(language_), settings_.DirDataFiles);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The filter string holds pairs of description and pattern separated by bars. "A (*.a)|*.a|B
    // (*.b)|*.b" splits into four parts, of which parts 0 and 2 are kept: Qt reads the pattern
    // from the brackets in the description, so each description must carry it. An unpaired last
    // part is dropped by the i + 1 test.
    const QStringList parts = state.Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i];
    dialog.setNameFilters(filters);
    // Adds hidden entries to the dialog's default filter rather than replacing it, so files and
    // folders stay listed.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    if (dialog.exec() == QDialog::Accepted)
        OpenObjectFiles(dialog.selectedFiles());
}

void TMainZiruvav::SetHintsVisible(bool on)
{
    // Tool tips are held back while hints are off (the event filter); the status hint
    // panel shows the hint in any case.
    settings_.ShowHint = on;
}

// ---- The commands wired at this stage -----------------------------------------------------

void TMainZiruvav::ConnectHandlers()
{
    // A second run would connect the handlers again, and each command would then do its work twice
    // per click.
    if (handlersConnected_)
        return;
    handlersConnected_ = true;
    // Connects a command and notes its name in wired_. The closing loop disables whatever is not
    // noted there, so a command connected without this helper must be added to wired_ by hand, as
    // BtnZoomSet is.
    const auto on = [this](const char* name, auto&& f) {
        connect(Command(QLatin1String(name)), &QAction::triggered, this, f);
        wired_ << QLatin1String(name);
    };
    on("MenuOpen", [this] { BtnOpenClick(); });
    on("BtnOpen", [this] { BtnOpenClick(); });
    on("MenuClose", [this] { MenuCloseClick(); });
    on("MenuProgramConfig", [this] { BtnConfigClick(); });
    on("BtnConfig", [this] { BtnConfigClick(); });
    on("MenuOptionsConfig", [this] { MenuOptionsConfigClick(); });
    on("ManuAbout", [this] { ManuAboutClick(); });
    on("MenuHelpOpen", [this] { BtnHelpClick(); });
    on("BtnHelp", [this] { BtnHelpClick(); });
    on("MenuHelpOnLine", [this] { MenuHelpOnLineClick(); });
    on("PMenuInfoData", [this] { PMenuInfoDataClick(); });
    on("MenuNewData", [this] { MenuNewDataClick(); });
    on("BtnZoomAdd", [this] { BtnZoomAddClick(); });
    on("MenuPrint", [this] { MenuPrintClick(); });
    on("BtnPrint", [this] { MenuPrintClick(); });
    on("MenuPrintSetup", [this] { MenuPrintSetupClick(); });
    // The chart's zoom commands, while the chart tab is shown.
    static const struct { const char* button; const char* item; int op; } zooms[] = {
        {"BtnZoomIn", "MenuZoomIn", 0},      {"BtnZoomOut", "MenuZoomOut", 1}, {"BtnZoomUndo", "MenuZoomUndo", 2},
        {"BtnZoomEq1", "MenuZoomEq1", 3},    {"BtnZoomSetVal", "MenuZoomSetVal", 4},
        {"BtnZoomMark", "MenuZoomMark", 5},  {"BtnZoomAll", "MenuZoomAll", 7},
    };
    // The tool button and the menu item share one operation number. It is copied into the handler,
    // which looks at the tab on each click and does nothing away from the chart.
    for (const auto& z : zooms)
        for (const char* name : {z.button, z.item})
            on(name, [this, op = z.op] {
                if (CurrentViewTab() == TabChart)
                    views_->ChartZoom(op);
            });
    // The menu item only flips the button, so the button's checked state is the one record of this
    // mode. Operation 6, left out of the table above, starts when the button goes down, and
    // releasing it cancels the chart's modes on whatever tab is shown.
    on("MenuZoomSet", [this] { Command(QStringLiteral("BtnZoomSet"))->toggle(); });
    connect(Command(QStringLiteral("BtnZoomSet")), &QAction::toggled, this, [this](bool down) {
        if (down && CurrentViewTab() == TabChart)
            views_->ChartZoom(6);
        else if (!down)
            views_->CancelChartModes();
    });
    wired_ << QStringLiteral("BtnZoomSet");
    static const char* const shows[] = {"MenuShowHeader", "MenuShowComment", "MenuShowTable",
                                        "MenuShowChart", "MenuShowStat"};
    // The loop number is also the tab number, so the names must stay in tab order.
    for (int t = 0; t < 5; ++t)
        on(shows[t], [this, t] {
            // TabSetChange can refuse the tab, yet the click has already flipped the item's check
            // mark. The marks are therefore set again from the tab really shown.
            tabSet_->SetTabIndex(t);
            for (int i = 0; i < 5; ++i)
                Command(QLatin1String(shows[i]))->setChecked(i == CurrentViewTab());
        });
    on("MenuReadWriteFileData", [this] { views_->TableReadWriteFileData(); });
    // The chart's modes, dialogs and view.
    on("BtnSetMark", [this] { BtnSetMarkClick(); });
    on("MenuSetMark", [this] { MenuSetMarkClick(); });
    on("BtnSetCut", [this] { SkipUseAreaButtonChanged(); });
    on("MenuSetCutUse", [this] { BtnSetCutClick(); });
    on("MenuSetShowRange", [this] { MenuSetShowRangeClick(); });
    on("MenuChartChartOnly", [this] { MenuChartChartOnlyClick(); });
    on("MenuCopyView1", [this] { MenuCopyView1Click(); });
    on("MenuStatAccum", [this] { views_->ClickStatisticsBox(0); });
    on("MenuStatLevel", [this] { views_->ClickStatisticsBox(1); });
    on("MenuStatGlobalMark", [this] { views_->ClickStatisticsBox(2); });
    ConnectDataCommands();
    // The chart enables these for the unit it shows.
    for (const char* name : {"BtnSetMark", "MenuSetMark", "BtnSetCut", "MenuSetCutUse", "MenuSetShowRange",
                             "MenuChartChartOnly"})
        Command(QLatin1String(name))->setEnabled(false);
    // A function set earlier is kept, so a caller can put its own in place of the browser.
    if (!OpenUrl)
        OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    ConnectMeterHandlers();
    // Commands whose work is not here yet stay disabled.
    for (const auto& a : actions_) {
        // Submenus are passed over because disabling a menu's own action would make all its
        // entries unreachable. All wiring has to be done before this loop.
        if (a.second->menu() || wired_.contains(a.first))
            continue;
        a.second->setEnabled(false);
    }
}

} // namespace ziruvav
