#pragma once
// The texts of the main window in Polish and English: the main menu with its nesting,
// the popup menus, the tool buttons with their hints, and the other captions.
#include <QString>
#include <vector>

namespace ziruvav {

// One item of a menu: its nesting level (0 a top-level item of the menu bar or of a
// popup), its component name ("-" a separator) and its captions. A submenu is an item
// followed by items one level deeper.
struct TMenuRow {
    int level;
    const char* name;
    const char* pl;
    const char* en;
};
const std::vector<TMenuRow>& MainMenuRows();
const std::vector<TMenuRow>& ObjectPopupRows();
const std::vector<TMenuRow>& PortPopupRows();

// A tool button or another control: its component name and its two texts.
struct TTextRow {
    const char* name;
    const char* pl;
    const char* en;
};
// The toolbar in its order ("-" a separator) with the hints of its buttons; the hints
// that the command state sets are given in their state without a selection.
const std::vector<TTextRow>& ToolBarRows();
// The zoom sub-panel's buttons and the menu items whose captions become their hints.
const std::vector<TTextRow>& ZoomPanelRows();
// Captions of the other parts of the window (PHeaderMeter, LTitleObject, LabelNoFile,
// BtnShowMeter ... ) and the hints of the meter buttons ("BtnShowMeter.Hint").
const std::vector<TTextRow>& OtherTextRows();

// The text of a row in the language (0 Polish, 1 English).
inline QString Pick(const TMenuRow& r, int lang) { return QString::fromUtf8(lang == 1 ? r.en : r.pl); }
inline QString Pick(const TTextRow& r, int lang) { return QString::fromUtf8(lang == 1 ? r.en : r.pl); }
// A text of OtherTextRows by name (empty when unknown).
QString OtherText(const char* name, int lang);

} // namespace ziruvav
