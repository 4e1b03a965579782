/*
 * Holds the Polish and English captions of the main window as constant tables: the main menu, two
 * popup menus, the tool bar, the zoom panel and assorted labels and hints. Each accessor hands out
 * a reference to its own table, and the tables share no state. The order of the rows carries
 * meaning, because menu nesting and separators are expressed by position. The zoom panel's table
 * refers to main menu rows by name instead of carrying captions, and OtherText is the one lookup
 * by name made here.
 */
#include "ZiruvavCaptions.h"

#include <cstring>

namespace ziruvav {

// Joined to the neighbouring literal by the compiler: "Add to " PD becomes "Add to PROCESSED
// DATA". It must stay a plain string literal, as a constant or variable would not join. The Polish
// captions spell their word out because its ending changes (ZESTAWIENIA, ZESTAWIENIU), so a
// renaming has to be made there by hand.
#define PD "PROCESSED DATA"
// Used in the same way in the main menu and the object popup. Both short names are undefined at
// the end of the namespace so that they cannot replace other identifiers.
#define ID "INPUT DATA"

// The main menu as a flat list in display order. The leading number is the depth, and a row
// belongs to the nearest row above it that is one level higher: MenuZoomIn (3) lies under MenuZoom
// (2), that under MenuChart (1), and that under MenuView (0). Moving a row can therefore change
// its parent, and a parent must be moved together with the rows below it. A depth may grow by only
// one from a row to the next, or the row has no parent.
const std::vector<TMenuRow>& MainMenuRows()
{
    // Built on the first call and kept until the program ends, so the reference and the literals
    // in it can be held on to. A row named "-" is a separator; its texts are empty and its depth
    // says which menu it divides. That name repeats, so it cannot serve as a key. Captions repeat
    // too: MenuCopyView1 and MenuCopyView2 both read "Copy", so rows have to be told apart by
    // name. ManuAbout is spelled so in the table, and a search must use the same spelling.
    static const std::vector<TMenuRow> rows = {
        {0, "MenuFile", "Plik", "File"},
        {1, "MenuNew", "Nowy", "New"},
        {1, "MenuOpen", "Otwórz", "Open"},
        {1, "-", "", ""},
        {1, "MenuSave", "Zachowaj", "Save"},
        {1, "MenuSaveAs", "Zachowaj jako...", "Save as..."},
        {1, "MenuMoveTo", "Przenieś do...", "Move to..."},
        {1, "MenuSaveAll", "Zachowaj wszystkie", "Save all"},
        {1, "-", "", ""},
        {1, "MenuCloseFile", "Zamknij", "Close"},
        {1, "MenuCloseAll", "Zamknij wszystkie", "Close all"},
        {1, "MenuDelFromDisk", "Usuń z dysku", "Delete from disk"},
        {1, "-", "", ""},
        {1, "MenuPrintSetup", "Ustawienia Drukarki", "Printer setup"},
        {1, "MenuPrint", "Drukuj", "Print"},
        {1, "-", "", ""},
        {1, "MenuEditName", "Zmień nazwę", "Change name"},
        {1, "MenuUndoName", "Przywróć nazwę domyślną", "Restore default name"},
        {1, "MenuUndoUserName", "Przywróć nazwę użytkownika", "Restore user name"},
        {1, "-", "", ""},
        {1, "MenuCombine", "Połącz zaznaczone", "Merge selected"},
        {1, "MenuAddItemAll", "Dodaj wszystkie do ZESTAWIENIA", "Add all to " PD},
        {1, "MenuAddItem", "Dodaj do ZESTAWIENIA", "Add to " PD},
        {1, "MenuDeleteItem", "Usuń", "Delete"},
        {1, "MenuDeleteAllOut", "Usuń wszystkie z ZESTAWIENIA", "Remove all from " PD},
        {1, "MenuDeleteWave", "Usuń zdarzenia dźwiękowe", "Delete sound events"},
        {1, "MenuLock", "Zablokuj", "Lock"},
        {1, "MenuUnlock", "Odblokuj", "Unlock"},
        {1, "-", "", ""},
        {1, "MenuGetMem", "Pobierz dane z miernika", "Download data from meter"},
        {1, "MenuNewData", "Utwórz nowe dane pomiarowe", "Create new " ID},
        {1, "MenuImport", "Importuj dane", "Import"},
        {1, "MenuExport", "Eksportuj", "Export"},
        {1, "-", "", ""},
        {1, "MenuOpenedFiles", "Wybierz obiekt", "Select object"},
        {1, "-", "", ""},
        {1, "MenuLimitBand", "Limit widmowy", "Band limit"},
        {2, "MenuLimitBandCopy", "Kopiuj", "Copy"},
        {2, "MenuLimitBandPaste", "Wklej", "Paste"},
        {2, "-", "", ""},
        {2, "MenuLimitBandOpen", "Otwórz", "Open"},
        {2, "MenuLimitBandSave", "Zachowaj", "Save"},
        {2, "MenuLimitBandEdit", "Edytuj", "Edit"},
        {2, "-", "", ""},
        {2, "MenuLimitBandExport", "Eksportuj", "Export"},
        {2, "MenuLimitBandImport", "Importuj", "Import"},
        {1, "-", "", ""},
        {1, "MenuClose", "Zakończ", "Quit"},
        {0, "MenuEdit", "Edycja", "Edit"},
        {1, "MenuCopyData", "Kopiuj dane pomiarowe", "Copy data"},
        {1, "MenuPasteData", "Wklej dane pomiarowe", "Paste data"},
        {1, "MenuPasteDataClr", "Wklej dane i wyczyść schowek", "Paste data and clear clipboard"},
        {1, "MenuClrClp", "Wyczyść schowek", "Clear clipboard"},
        {1, "MenuStatusClp", "Pokaż status schowka", "Show clipboard status"},
        {1, "-", "", ""},
        {1, "MenuReadWriteFileData", "Odczytaj / zapisz dane Tabeli", "Open/Save Table data"},
        {0, "MenuView", "Widok", "View"},
        {1, "MenuSort", "Sortuj obiekty", "Sort objects"},
        {2, "MenuSortByName", "według nazwy", "by name"},
        {2, "MenuSortByCreateDate", "według daty utworzenia", "by creation date"},
        {2, "MenuSortByModifyDate", "według daty modyfikacji", "by modification date"},
        {2, "-", "", ""},
        {2, "MenuSortNotSaveToEnd", "niezapisane na koniec", "not saved at end"},
        {1, "-", "", ""},
        {1, "MenuExpand", "Rozwiń całą gałąź", "Expand"},
        {1, "MenuCollapse", "Zwiń całą gałąź", "Collapse"},
        {1, "-", "", ""},
        {1, "MenuSelectUsed", "Zaznacz użyte w ZESTAWIENIU", "Select copied to " PD},
        {1, "MenuSelectNonUsed", "Zaznacz nieużywane w ZESTAWIENIU", "Select not copied to " PD},
        {1, "MenuSelectOut", "Pokaż kopie w ZESTAWIENIU", "Select copies in " PD},
        {1, "MenuSelectIn", "Pokaż źródło w DANYCH WEJŚCIOWYCH", "Select source in " ID},
        {1, "MenuSelectSiblings", "Pokaż powiązane kopie w ZESTAWIENIU", "Select copies from the same source"},
        {1, "-", "", ""},
        {1, "MenuShow", "Pokaż", "Show"},
        {2, "MenuShowHeader", "Nagłówek", "Header"},
        {2, "MenuShowComment", "Komentarz", "Comment"},
        {2, "MenuShowTable", "Tabelę", "Table"},
        {2, "MenuShowChart", "Wykres", "Chart"},
        {2, "MenuShowStat", "Statystykę", "Statistics"},
        {1, "MenuCopyView1", "Kopiuj", "Copy"},
        {1, "MenuCopyView2", "Kopiuj", "Copy"},
        {1, "-", "", ""},
        {1, "MenuShowCut", "Pokaż pominięte próbki i pasma", "Show skipped samples and bands"},
        {1, "MenuCutUse", "Pomiń/Użyj", "Skip/Use"},
        {2, "MenuSampleCutUnder", "Pomijaj próbki jeśli UNDER", "Skip samples if UNDER"},
        {2, "MenuSampleCutOver", "Pomijaj próbki jeśli OVER", "Skip samples if OVER"},
        {2, "MenuSampleCutUnderVal", "Pomijaj próbki poniżej wartości...", "Skip samples less than..."},
        {2, "MenuSampleCutOverVal", "Pomijaj próbki powyżej wartości...", "Skip samples greater than..."},
        {2, "-", "", ""},
        {2, "MenuSampleCutMark", "Pomijaj próbki pomiędzy kursorami", "Skip samples between markers"},
        {2, "MenuSampleCutOutMark", "Pomijaj próbki spoza kursorów", "Skip samples outside markers"},
        {2, "MenuSampleUseMark", "Użyj próbek pomiędzy kursorami", "Use samples between markers"},
        {2, "MenuSampleUseOutMark", "Użyj próbek spoza kursorów", "Use samples outside markers"},
        {2, "MenuSetCutUse", "Zaznacz obszar pomijania/użycia...", "Select skip/use area..."},
        {2, "-", "", ""},
        {2, "MenuSampleUseAll", "Użyj wszystkich próbek", "Use all samples"},
        {2, "MenuUseAllBand", "Użyj wszystkich pasm", "Use all bands"},
        {1, "MenuSetShowRange", "Zmień zakres prezentacji", "Change range"},
        {1, "-", "", ""},
        {1, "MenuTable", "Tabela", "Table"},
        {2, "MenuTableGoToUnder", "Idż do próbki ze statusem UNDER", "Go to next sample marked UNDER"},
        {2, "MenuTableGoToOver", "Idź do próbki ze statusem OVER", "Go to next sample marked OVER"},
        {2, "MenuTableGoToUse", "Idź do próbki użytej", "Go to next used sample"},
        {2, "MenuTableGoToCut", "Idź do próbki pominiętej", "Go to next skipped sample"},
        {1, "MenuChart", "Wykres", "Chart"},
        {2, "MenuChartChartOnly", "Pokaż tylko wykres", "Show chart only"},
        {2, "-", "", ""},
        {2, "MenuChart2D", "Typ wykresu: 2D", "Chart type: 2D"},
        {2, "MenuChart3D", "Typ wykresu: 3D", "Chart type: 3D"},
        {2, "MenuChartBand", "Typ wykresu: widmo", "Chart type: spectrum"},
        {2, "-", "", ""},
        {2, "MenuZoom", "Powiększenie", "Zoom"},
        {3, "MenuZoomIn", "Powiększ", "Zoom in"},
        {3, "MenuZoomOut", "Pomniejsz", "Zoom out"},
        {3, "-", "", ""},
        {3, "MenuZoomUndo", "Cofnij", "Undo"},
        {3, "MenuZoomEq1", "Ustaw ×1", "Set ×1"},
        {3, "MenuZoomSetVal", "Wpisz wartość...", "Set value..."},
        {3, "MenuZoomMark", "Obszar między kursorami", "Area between markers"},
        {3, "MenuZoomSet", "Zaznacz obszar...", "Select area..."},
        {3, "MenuZoomAll", "Pokaż wszystko", "Zoom all"},
        {2, "MenuSetMark", "Ustaw kursory", "Set markers"},
        {2, "MenuInfoMark", "Wyświetl informacje o kursorach", "Show markers info"},
        {2, "-", "", ""},
        {2, "MenuWavePlay", "Odtwarzaj dźwięki", "Play sound"},
        {1, "MenuStat", "Statystyka", "Statistics"},
        {2, "MenuStatAccum", "Gęstość skumulowana", "Cumulated density"},
        {2, "MenuStatLevel", "Histogram poziomów", "Level histogram"},
        {2, "MenuStatGlobalMark", "Kursory globalne", "Global markers"},
        {1, "-", "", ""},
        {1, "MenuPanelMeter", "Miernik ZEL", "Meter"},
        {2, "MenuShowPanelMeter", "Pokaż panel miernika", "Show meter panel"},
        {2, "-", "", ""},
        {2, "MenuShowWinMeter", "Otwórz okno programu miernika", "Show meter window"},
        {2, "MenuHideWinMeter", "Ukryj okno programu miernika", "Hide meter window"},
        {2, "MenuShowHideLCDMeter", "Pokaż/Ukryj widok ekranu miernika", "Show/Hide meter display"},
        {2, "MenuCloseProgramMeter", "Zamknij program miernika", "Close meter window"},
        {0, "MenuConfig", "Konfiguracja", "Options"},
        {1, "MenuProgramConfig", "Konfiguracja programu", "Program options"},
        {1, "MenuOptionsConfig", "Opcje prezentacji", "View options"},
        {1, "MenuSetLang", "Zmień język", "Change language"},
        {0, "MenuHelp", "Pomoc", "Help"},
        {1, "MenuHelpOpen", "Otwórz", "Show help"},
        {1, "MenuHelpOnLine", "Opis \"On-Line\"", "Program website"},
        {1, "-", "", ""},
        {1, "ManuAbout", "O programie", "About"},
    };
    // Returned by reference, so a call after the first copies nothing.
    return rows;
}

// The object popup, with depth 0 throughout, so it has no submenus. Apart from PMenuInfoData and
// the separators, its rows repeat captions of the main menu, such as PMenuLock and MenuLock. The
// texts are separate copies, so a changed caption must be changed in both tables to keep the menus
// alike.
const std::vector<TMenuRow>& ObjectPopupRows()
{
    // PMenuAdd matches MenuAddItem, so putting a P before the main menu's name does not find every
    // counterpart. The Polish text of PMenuInfoData ends in a blank that the English one lacks.
    static const std::vector<TMenuRow> rows = {
        {0, "PMenuEditName", "Zmień nazwę", "Change name"},
        {0, "PMenuUndoName", "Przywróć nazwę domyślną", "Restore default name"},
        {0, "PMenuUndoUserName", "Przywróć nazwę użytkownika", "Restore user name"},
        {0, "-", "", ""},
        {0, "PMenuCombine", "Połącz zaznaczone", "Merge selected"},
        {0, "PMenuAdd", "Dodaj do ZESTAWIENIA", "Add to " PD},
        {0, "PMenuDeleteItem", "Usuń", "Delete"},
        {0, "PMenuDeleteWave", "Usuń zdarzenia dźwiękowe", "Delete sound events"},
        {0, "PMenuLock", "Zablokuj", "Lock"},
        {0, "PMenuUnlock", "Odblokuj", "Unlock"},
        {0, "-", "", ""},
        {0, "PMenuSelectOut", "Pokaż kopie w ZESTAWIENIU", "Select copies in " PD},
        {0, "PMenuSelectIn", "Pokaż źródło w DANYCH WEJŚCIOWYCH", "Select source in " ID},
        {0, "PMenuSelectSiblings", "Pokaż powiązane kopie w ZESTAWIENIU", "Select copies from the same source"},
        {0, "-", "", ""},
        {0, "PMenuExport", "Eksportuj", "Export"},
        {0, "-", "", ""},
        {0, "PMenuInfoData", "Dane - Informacje ", "Data - information"},
    };
    // The table is constant; a caller that wants other captions at run time has to change its own
    // menu, not these rows.
    return rows;
}

// A popup of two port choices, flat and without separators. It uses the same row type as the main
// menu, so the depth is given although it is 0 in both rows.
const std::vector<TMenuRow>& PortPopupRows()
{
    // The names are the identifiers of the rows and differ from the shown text, so a caption can
    // be reworded without touching them.
    static const std::vector<TMenuRow> rows = {
        {0, "PMenuPortZEL40USB", "port USB", "USB port"},
        {0, "PMenuPortZEL40RS232", "port RS-232", "RS-232 port"},
    };
    return rows;
}

// The tool bar from its first button to its last. These rows have no depth, only a name and the
// two texts, and "-" separates groups of buttons. The texts are worded independently of the menu:
// BtnOpen reads "Otwórz z dysku" where MenuOpen reads "Otwórz", so neither can be derived from the
// other.
const std::vector<TTextRow>& ToolBarRows()
{
    // The two blanks inside the BtnAddItem texts are part of the strings, unlike in MenuAddItem,
    // so comparing the two captions would not match.
    static const std::vector<TTextRow> rows = {
        {"BtnNew", "Nowy obiekt", "New"},
        {"BtnOpen", "Otwórz z dysku", "Open"},
        {"BtnSave", "Zachowaj", "Save"},
        {"BtnSaveAll", "Zachowaj wszystkie", "Save all"},
        {"BtnCloseFile", "Zamknij obiekt", "Close object"},
        {"-", "", ""},
        {"BtnPrint", "Drukuj", "Print"},
        {"-", "", ""},
        {"BtnCopyData", "Kopiuj dane pomiarowe", "Copy data"},
        {"BtnPasteData", "Wklej dane pomiarowe", "Paste data"},
        {"-", "", ""},
        {"BtnCombine", "Połącz zaznaczone", "Merge selected"},
        {"BtnAddItem", "Dodaj  do ZESTAWIENIA", "Add  to " PD},
        {"BtnDeleteItem", "Usuń", "Delete"},
        {"BtnDeleteWave", "Usuń zdarzenia dźwiękowe", "Delete sound events"},
        {"-", "", ""},
        {"BtnSetMark", "Ustaw kursory", "Set markers"},
        {"BtnSetCut", "Zaznacz obszar pomijania/użycia", "Select skip/use area"},
        {"-", "", ""},
        {"BtnZoomIn", "Powiększenie: Powiększ", "Zoom in"},
        {"BtnZoomOut", "Powiększenie: Pomniejsz", "Zoom out"},
        {"BtnZoomAdd", "Powiększenie: Opcje dodatkowe", "Zoom: more..."},
        {"-", "", ""},
        {"BtnGetMem", "Pobierz dane z pamięci miernika", "Download data from meter"},
        {"BtnImport", "Importuj dane", "Import"},
        {"BtnExport", "Eksportuj", "Export"},
        {"-", "", ""},
        {"BtnConfig", "Konfiguracja programu", "Program options"},
        {"-", "", ""},
        {"BtnHelp", "Otwórz plik pomocy", "Show help"},
    };
    // Separators are included in the size, so the number of rows is not the number of buttons.
    return rows;
}

// Ties each button of the zoom panel to a main menu row. The second column holds that row's name,
// not a Polish caption, and the third is empty. Picking a text by language, as for the other
// tables, would give a name or nothing; the caption has to be looked up in MainMenuRows.
const std::vector<TTextRow>& ZoomPanelRows()
{
    // Each name in the second column occurs in MainMenuRows under MenuZoom. Renaming such a row
    // there must be repeated here, as the compiler does not check these strings.
    static const std::vector<TTextRow> rows = {
        {"BtnZoomUndo", "MenuZoomUndo", ""},
        {"BtnZoomEq1", "MenuZoomEq1", ""},
        {"BtnZoomSetVal", "MenuZoomSetVal", ""},
        {"BtnZoomMark", "MenuZoomMark", ""},
        {"BtnZoomSet", "MenuZoomSet", ""},
        {"BtnZoomAll", "MenuZoomAll", ""},
    };
    // MenuZoomIn and MenuZoomOut have no row here; their buttons, BtnZoomIn and BtnZoomOut, are in
    // the tool bar's table.
    return rows;
}

// Texts that belong to no menu or tool bar row, found through OtherText. A key ending in ".Hint"
// is a row of its own beside the control's caption: BtnShowMeter gives "Show" and
// BtnShowMeter.Hint "Show meter window". A control may have just one of them, as BtnShowPanelMeter
// has only a hint here.
const std::vector<TTextRow>& OtherTextRows()
{
    // Leading and trailing blanks are part of the texts, as in " OBJECTS:", "Zoom: " and the two
    // after "Connected meter:", so they must survive editing.
    static const std::vector<TTextRow> rows = {
        {"Title", "ZEL Ziruvav", "ZEL Ziruvav"},
        {"PHeaderMeter", "Miernik:", "Meter:"},
        {"BtnShowMeter", "Pokaż", "Show"},
        {"BtnShowMeter.Hint", "Otwórz okno programu miernika", "Show meter window"},
        {"BtnHideMeter", "Ukryj", "Hide"},
        {"BtnHideMeter.Hint", "Ukryj okno programu miernika", "Hide meter window"},
        {"BtnFreeMeter", "Zamknij", "Close"},
        {"BtnFreeMeter.Hint", "Zamknij program miernika", "Close meter window"},
        {"BtnShowLCD", "Ekran", "Display"},
        {"BtnShowLCD.Hint", "Pokaż/Ukryj widok ekranu miernika", "Show/Hide meter display"},
        {"BtnShowPanelMeter.Hint", "Pokaż panel miernika", "Show meter panel"},
        {"LTitleObject", " OBIEKTY:", " OBJECTS:"},
        {"LabelNoFile", "brak otwartych plików", "no files"},
        {"PStatusMeter.Hint", "Status miernika", "Meter status"},
        {"ZoomHint", "Powiększenie: ", "Zoom: "},
        {"StatusNoMeter", "Dołączony miernik:  ", "Connected meter:  "},
        {"MeterNone", "żaden", "none"},
    };
    return rows;
}

// Walks the table from the top and returns the text of the first row with this name, so a second
// row with the same key would never be reached. The name must not be null, since strcmp reads it.
QString OtherText(const char* name, int lang)
{
    for (const TTextRow& r : OtherTextRows())
        if (std::strcmp(r.name, name) == 0)
            return Pick(r, lang);
    // An unknown name gives a null QString without any message, so a mistyped key shows up only as
    // an empty label or hint.
    return {};
}

#undef PD
#undef ID

} // namespace ziruvav
