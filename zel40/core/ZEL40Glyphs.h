#pragma once
// The pictures of ZEL40's main window (button glyphs, the language flags, the logo and
// the program icon), drawn in code, and the drawing of the port list's items.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace zel40 {

enum class TToolGlyph { Memory, History, Clock, Calibration, Resolution, PortSettings, NextCommand, Service, Traffic };

QIcon ToolGlyph(TToolGlyph which);
// The glyphs of the screens' and dialogs' buttons (16 x 16).
enum class TButtonGlyph { StartMeasure, StopMeasure, Settings, Refresh, SetValues, CloseWindow };
QPixmap ButtonGlyph(TButtonGlyph which);
// The flag of the language (0 Polish, 1 English).
QIcon LanguageGlyph(int lang);
// The maker's logo for the menu bar.
QPixmap LogoPixmap();
// The program's icon (a meter whose display reads "40"), and its drawing at a size; the
// name of its desktop entry.
QIcon ProgramIcon();
QImage ProgramIconImage(int size);
constexpr const char* kDesktopEntry = "tavorix-zel40";

// The port list's items: the highlight colour for the selected item, the combo's
// colour otherwise; the text in highlight text, window text or grey (disabled) colour,
// from a left indent of half the difference between the combo's height and its item
// height, centred vertically; every item as high as the item height.
class TPortItemDelegate : public QStyledItemDelegate {
public:
    explicit TPortItemDelegate(QWidget* combo) : QStyledItemDelegate(combo), combo_(combo) {}
    void SetItemHeight(int h) { itemHeight_ = h; }
    int ItemHeight() const { return itemHeight_; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* combo_;
    int itemHeight_ = 16;
};

} // namespace zel40
