#pragma once
// TFormPreview: the text report of one measurement or history file in a read-only view
// laid out in columns by tab stops (the head section and the data section each get
// their own), with Save (a text file through the main window's save dialog),
// Clipboard and Close. It lives until its user closes it and then frees itself.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <vector>

class QFrame;
class QPushButton;
class QTextEdit;

namespace zel40 {

class TMemoHost;

// The tab stops of one section of a report: per column the widest cell followed by a
// TAB, in pixels (+8, and +8 more for a line's first cell in the data section) and in
// points; stop k is the sum of the point widths of columns 0..k.
struct TTabLayout {
    std::vector<int> PixelWidths;
    std::vector<int> PointWidths;
    std::vector<int> StopsPt;
};
// The measure is a text width in pixels; dpi the font's pixels per inch.
template <typename Measure>
TTabLayout LayoutTabStops(const QStringList& lines, bool dataSection, Measure width, double dpi);
// The report split at the line "DANE POMIAROWE:" (else "MEASURE DATA:"): the lines
// before it and the lines from it on; without either, everything is the data section.
void SplitReportSections(const QString& report, QStringList* head, QStringList* data);

class TFormPreview : public QWidget {
    Q_OBJECT
public:
    // The browser (none allowed) only places the window; the host gives the language,
    // the save dialog and the export folder.
    TFormPreview(QWidget* browser, const QString& report, const QString& filePath, TMemoHost& host);
    ~TFormPreview() override;

    QString FilePath() const { return filePath_; }
    QString Report() const { return report_; }
    QTextEdit* View() const { return view_; }
    QPushButton* SaveButton() const { return btnSave_; }
    QPushButton* ClipboardButton() const { return btnClipbrd_; }
    QPushButton* CloseButton() const { return btnClose_; }
    // The tab stops (points) of the head and the data section after the layout.
    const TTabLayout& HeadLayout() const { return head_; }
    const TTabLayout& DataLayout() const { return data_; }

    void BtnSaveClick();
    void BtnClipbrdClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();

    TMemoHost& host_;
    QWidget* browser_;
    QString report_;
    QString filePath_;
    bool shown_ = false;
    TTabLayout head_, data_;
    QTextEdit* view_ = nullptr;
    QFrame* panelBottom_ = nullptr;
    QPushButton *btnSave_ = nullptr, *btnClipbrd_ = nullptr, *btnClose_ = nullptr;
};

// ---- template ---------------------------------------------------------------------------
template <typename Measure>
TTabLayout LayoutTabStops(const QStringList& lines, bool dataSection, Measure width, double dpi)
{
    TTabLayout t;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        for (qsizetype k = 0; k + 1 < cells.size(); ++k) {
            int px = width(cells[k]) + 8;
            if (dataSection && k == 0)
                px += 8;
            const int pt = int(px * 72.0 / dpi + 0.5);
            if (size_t(k) >= t.PixelWidths.size()) {
                t.PixelWidths.resize(size_t(k) + 1, 0);
                t.PointWidths.resize(size_t(k) + 1, 0);
            }
            t.PixelWidths[size_t(k)] = std::max(t.PixelWidths[size_t(k)], px);
            t.PointWidths[size_t(k)] = std::max(t.PointWidths[size_t(k)], pt);
        }
    }
    int sum = 0;
    for (int w : t.PointWidths) {
        sum += w;
        t.StopsPt.push_back(sum);
    }
    return t;
}

} // namespace zel40
