/*
 * Shows a finished report in columns and lets the user save or copy it. The constructor builds the
 * widgets with the text view hidden. The first show event splits the report into its two sections,
 * gives each its own tab stops, sizes and places the window from them, and only then reveals the
 * view. The stored report is never altered, so Save and Clipboard use it and not the view's text.
 */
#include "ZEL40FormPreview.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ZEL40Def.h"
#include "ZEL40Fun.h"
#include "ZEL40Memo.h"

namespace zel40 {

namespace {

const TextPair kTitle{"Podgląd", "Preview"};
const TextPair kSave{"Zapisz", "Save"};
const TextPair kClipboard{"Schowek", "Clipboard"};
const TextPair kClose{"Zamknij", "Close"};

} // namespace

// The lines A, "DANE POMIAROWE:", B give head {A} and data {"DANE POMIAROWE:", B}. Head followed
// by data is the whole report in order, and FormShow numbers its paragraphs by that.
void SplitReportSections(const QString& report, QStringList* head, QStringList* data)
{
    QStringList lines = report.split(QStringLiteral("\r\n"));
    // A closing line break leaves one empty string after the split. Only that one goes; blank
    // lines before it still count. An empty report ends with no lines.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    qsizetype at = -1;
    for (const char* header : {"DANE POMIAROWE:", "MEASURE DATA:"}) {
        // The text search only picks which header to use. The split then needs a line equal to it,
        // so a header sharing its line with other text leaves at at -1 and everything becomes
        // data.
        if (!report.contains(QLatin1String(header)))
            continue;
        at = lines.indexOf(QLatin1String(header));
        break;
    }
    head->clear();
    data->clear();
    if (at < 0) {
        *data = lines;
        return;
    }
    *head = lines.mid(0, at);
    *data = lines.mid(at);
}

// There is no Qt parent and closing deletes the object, so it must be created with new. The host
// is used at every Save and must outlive the window; the browser is read only during the first
// show.
TFormPreview::TFormPreview(QWidget* browser, const QString& report, const QString& filePath, TMemoHost& host)
    : QWidget(nullptr, Qt::Window), host_(host), browser_(browser), report_(report), filePath_(filePath)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormPreview"));
    const int lang = host_.Language();
    setWindowTitle(QStringLiteral("ZEL40  ") + kTitle.Pick(lang));

    view_ = new QTextEdit(this);
    view_->setObjectName(QStringLiteral("RichEdit"));
    view_->setReadOnly(true);
    view_->setLineWrapMode(QTextEdit::NoWrap);
    view_->setAcceptRichText(false);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->hide();

    panelBottom_ = new QFrame(this);
    panelBottom_->setObjectName(QStringLiteral("PanelBottom"));
    auto* bevel = new QFrame(panelBottom_);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(2);
    btnSave_ = new QPushButton(kSave.Pick(lang), panelBottom_);
    btnSave_->setObjectName(QStringLiteral("BtnSave"));
    btnSave_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnClipbrd_ = new QPushButton(kClipboard.Pick(lang), panelBottom_);
    btnClipbrd_->setObjectName(QStringLiteral("BtnClipbrd"));
    btnClipbrd_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnClose_ = new QPushButton(kClose.Pick(lang), panelBottom_);
    btnClose_->setObjectName(QStringLiteral("BtnClose"));
    btnClose_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(btnSave_, &QPushButton::clicked, this, &TFormPreview::BtnSaveClick);
    connect(btnClipbrd_, &QPushButton::clicked, this, &TFormPreview::BtnClipbrdClick);
    connect(btnClose_, &QPushButton::clicked, this, &QWidget::close);

    // One size for the three buttons: the widest caption, half the glyph and 16 pixels;
    // the glyph or the font and 11 pixels high.
    const QFontMetrics fm(btnSave_->font());
    const int glyph = 16;
    int w = 0;
    for (QPushButton* b : {btnSave_, btnClipbrd_, btnClose_})
        w = std::max(w, fm.horizontalAdvance(b->text()));
    // Adds 8 + 16 + 16 = 40 pixels, so a widest caption of 60 makes each button 100 wide.
    w += glyph / 2 + 16 + glyph;
    const int h = std::max(glyph + 11, fm.height() + 11);
    for (QPushButton* b : {btnSave_, btnClipbrd_, btnClose_})
        b->setFixedSize(w, h);
    panelBottom_->setFixedHeight(h + 10);
    bevel->setGeometry(0, 0, 4000, 2);
    btnSave_->move(4, 6);
    btnClipbrd_->move(4 + w + 4, 6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(panelBottom_);

    const int frames = view_->frameWidth() * 2;
    // Three buttons with four gaps of 4 pixels, and room for ten lines of text above the panel.
    setMinimumWidth(3 * w + 16);
    setMinimumHeight(10 * QFontMetrics(view_->font()).height() + frames + panelBottom_->height());
}

TFormPreview::~TFormPreview() = default;

void TFormPreview::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A window hidden and shown again gets another show event; the flag keeps the size and place
    // the user gave it.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
    btnClose_->move(panelBottom_->width() - btnClose_->width() - 4, 6);
}

void TFormPreview::FormShow()
{
    // Each report line becomes one paragraph, so block number n is line n of the split.
    view_->setPlainText(QString(report_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QStringList head, data;
    SplitReportSections(report_, &head, &data);
    const QFontMetrics fm(view_->font());
    const double dpi = view_->logicalDpiX() > 0 ? view_->logicalDpiX() : 96.0;
    auto measure = [&](const QString& cell) { return fm.horizontalAdvance(cell); };
    // At 96 dpi, data cells of 40 and 40 pixels count as 56 and 48, that is 42 and 36 points, with
    // stops at 42 and 78.
    head_ = LayoutTabStops(head, false, measure, dpi);
    data_ = LayoutTabStops(data, true, measure, dpi);

    // Each section's paragraphs get its tab stops.
    auto apply = [&](int firstLine, int lineCount, const TTabLayout& t) {
        QList<QTextOption::Tab> tabs;
        // Tab positions are in pixels: a stop of 78 points at 96 dpi lands at 104.
        for (int pt : t.StopsPt)
            tabs << QTextOption::Tab(pt / 72.0 * dpi, QTextOption::LeftTab);
        QTextCursor c(view_->document());
        QTextBlock b = view_->document()->findBlockByNumber(firstLine);
        for (int i = 0; i < lineCount && b.isValid(); ++i, b = b.next()) {
            c.setPosition(b.position());
            QTextBlockFormat f = b.blockFormat();
            f.setTabPositions(tabs);
            c.setBlockFormat(f);
        }
    };
    apply(0, int(head.size()), head_);
    apply(int(head.size()), int(data.size()), data_);

    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The cell after a line's last TAB is not measured, so column k's own width is added again
    // past stop k as room for the text that follows.
    int needed = 0;
    for (const TTabLayout* t : {&head_, &data_})
        for (size_t k = 0; k < t->StopsPt.size(); ++k)
            needed = std::max(needed, int(t->StopsPt[k] / 72.0 * dpi + 0.5) + t->PixelWidths[k] + scroll);

    const QRect area = WorkArea(browser_ ? browser_ : this);
    // The window's frame and caption, as far as the desktop tells them.
    const QSize frame = frameGeometry().size() - size();
    const int borders = view_->frameWidth() * 2;
    const int lines = int(head.size() + data.size());
    const int maxH = area.height() - frame.height(), maxW = area.width() - frame.width();
    int height = std::min((lines + 1) * fm.height() + borders + panelBottom_->height(), maxH);
    int width = needed + scroll + borders;
    // Text too wide for the screen is cut to it, and the height grows by a scroll bar's extent
    // where the screen allows.
    if (width > maxW) {
        width = maxW;
        height = std::min(height + scroll, maxH);
    }
    // The minimum is applied after the screen limit and therefore wins on a very small screen.
    width = std::max(width, minimumWidth());
    height = std::max(height, minimumHeight());
    QRect r(0, 0, width + frame.width(), height + frame.height());
    if (browser_ && browser_->isVisible()) {
        const QRect b = browser_->frameGeometry();
        r.moveTopLeft(QPoint(b.right() + 1, b.top()));
        if (r.bottom() > area.bottom())
            r.moveBottom(area.bottom());
    } else {
        r.moveTopLeft(QPoint(area.right() - width + 1, area.top() + (area.height() - height) / 2));
    }
    // resize takes the size without the frame, while move places the frame's corner.
    resize(width, height);
    move(r.topLeft());
    KeepInWorkArea(this);

    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->show();
    update();
}

void TFormPreview::BtnSaveClick()
{
    CheckExportDir(host_);
    const QString chosen = host_.RunSaveDialog(host_.ExportDir(), ReportFileName(filePath_));
    if (chosen.isEmpty())
        return;
    // Kept even when the write fails, so the next Save proposes a name from this choice.
    filePath_ = chosen;
    if (!WriteTextFile(chosen, report_)) {
        // Nothing was written: the user learns it.
        ShowExportError(memoWriteError, chosen, host_);
        return;
    }
    // Only a successful write changes the export folder; "/data/out/a.txt" stores "/data/out/".
    host_.SetExportDir(QFileInfo(chosen).absolutePath() + QLatin1Char('/'));
    ShowExportDone(chosen, host_);
}

void TFormPreview::BtnClipbrdClick()
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(report_);
}

} // namespace zel40
