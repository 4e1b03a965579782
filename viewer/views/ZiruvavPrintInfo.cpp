/*
 * Reports the progress of a table printout and takes the user's wish to stop it. The owner sets
 * the maximum first and then feeds in pages or sample positions. The numbers are stored at once,
 * but the text label belongs to one mode only and is rewritten no sooner than 100 ms after its
 * last change. The Abort button interrupts nothing by itself: it raises a flag that the owner's
 * loop has to poll between its steps.
 */
#include "ZiruvavPrintInfo.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>

#include "System.h"
#include "ViewerServices.h"
#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

// Only language 1 gives English; every other value falls back to Polish.
QString Text(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

// Repaints the dialog at once, so that the button shows its state while the owner's
// loop keeps the main thread busy.
class TAbortButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The base class goes first, so that the repaint draws the button already pressed.
        QPushButton::mousePressEvent(e);
        window()->repaint();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The base class emits clicked from within this call, so the abort flag is already set
        // when the window is repainted.
        QPushButton::mouseReleaseEvent(e);
        if (window())
            window()->repaint();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        QPushButton::keyPressEvent(e);
        window()->repaint();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        QPushButton::keyReleaseEvent(e);
        if (window())
            window()->repaint();
    }
};

} // namespace

TFormPrintInfo::TFormPrintInfo(QWidget* owner, int language, uint8_t mode)
    : QDialog(owner ? owner : ViewerServices().Window(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      language_(language), mode_(mode)
{
    setObjectName(QStringLiteral("FormPrintInfo"));
    Clock = [] { return plat::GetTickCount(); };
    setWindowTitle(QStringLiteral("ZEL Ziruvav"));
    setModal(false);

    auto* parentInfo = new QFrame(this);
    parentInfo->setObjectName(QStringLiteral("PanelParentInfo"));
    parentInfo->setFrameStyle(QFrame::Panel | QFrame::Raised);
    parentInfo->setLineWidth(1);
    auto* info = new QFrame(parentInfo);
    info->setObjectName(QStringLiteral("PanelInfo"));
    info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    info->setLineWidth(1);
    labelTitle_ = new QLabel(Text(language, "Przygotowywanie wydruku...", "Preparing for printing..."), info);
    labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = labelTitle_->font();
    bold.setBold(true);
    labelTitle_->setFont(bold);
    labelPage_ = new QLabel(info);
    labelPage_->setObjectName(QStringLiteral("LabelPage"));
    progressBar_ = new QProgressBar(info);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setTextVisible(false);
    btnAbort_ = new TAbortButton(Text(language, "Przerwij", "Abort"), this);
    btnAbort_->setObjectName(QStringLiteral("BtnAbort"));
    btnAbort_->setAutoDefault(false);
    // Nothing sets the flag back, so each printout needs a window of its own. A mouse click gets
    // here only while the owner's loop lets events be processed.
    connect(btnAbort_, &QPushButton::clicked, this, [this] { abortRequested_ = true; });

    // Layout.
    const int bevel = 1, border = 4;
    const QFontMetrics fmTitle(bold);
    const QFontMetrics fmPage(labelPage_->font());
    labelTitle_->adjustSize();
    labelTitle_->move(border + 4, border + 4);
    const QString widest = Text(language, "Strona:  ", "Page:  ")
                           + QString::number(std::numeric_limits<uint32_t>::max()) + QStringLiteral(" / ");
    // The label is placed by hand and does not grow with its text, so its width is fixed here for
    // the longest case: twice a ten-digit number with its caption covers "position / maximum" in
    // sample mode.
    const int w = std::max(int(1.5 * fmTitle.horizontalAdvance(labelTitle_->text())),
                           2 * fmPage.horizontalAdvance(widest));
    labelPage_->setGeometry(labelTitle_->x(), labelTitle_->y() + labelTitle_->height() + 8, w, fmPage.height());
    const int barHeight = FontHeight(font()) + 4;
    const int infoWidth = w + 2 * border;
    progressBar_->setGeometry(border, labelPage_->y() + labelPage_->height() + 8, infoWidth - 2 * border, barHeight);
    const int infoHeight = progressBar_->y() + barHeight + border;
    info->setGeometry(bevel, bevel, infoWidth, infoHeight);
    parentInfo->setGeometry(0, 0, infoWidth + 2 * bevel, infoHeight + 2 * bevel);
    // Centres the 91 pixel button under the panel: with w = 200 the panel is 200 + 8 + 2 = 210
    // wide and the button starts at (210 - 91) / 2 = 59.
    btnAbort_->setGeometry((parentInfo->width() - 91) / 2, parentInfo->height() + 8, 91, 27);
    setFixedSize(parentInfo->width(), btnAbort_->y() + btnAbort_->height() + 8);

    progressBar_->setRange(0, 0);
    // A range of 0..0 would leave Qt's bar in its busy animation, so an empty bar needs 0..1.
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    SetPage(0);
    SetProgress(0);

    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect work = s->availableGeometry();
        // The outer max keeps the top left corner on the screen when the window is larger than the
        // work area.
        move(std::max(work.left() + (work.width() - width()) / 2, work.left()),
             std::max(work.top() + (work.height() - height()) / 2, work.top()));
    }
}

bool TFormPrintInfo::LabelDue()
{
    const uint32_t now = Clock ? Clock() : plat::GetTickCount();
    // The unsigned difference stays right when the 32-bit tick counter wraps to zero. The first
    // call passes whatever the clock says, so the label gets its initial text.
    if (updatedOnce_ && now - lastUpdate_ <= 100)
        return false;
    updatedOnce_ = true;
    lastUpdate_ = now;
    return true;
}

void TFormPrintInfo::SetPage(int page)
{
    page_ = page;
    // The mode is tested first, because LabelDue restarts the 100 ms wait each time it says yes.
    if (mode_ == ModePage && LabelDue())
        labelPage_->setText(Text(language_, "Strona:  ", "Page:  ") + QString::number(page));
}

void TFormPrintInfo::SetProgress(int position)
{
    // A position set before SetMaxProgress ends up as 0, since the maximum is still 0. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    position_ = std::clamp(position, 0, std::max(maximum_, 0));
    if (mode_ == ModeSample && LabelDue())
        labelPage_->setText(Text(language_, "Próbka:  ", "Sample:  ") + QString::number(position_)
                            + QStringLiteral(" / ") + QString::number(maximum_));
    progressBar_->setValue(std::min(position_, progressBar_->maximum()));
}

void TFormPrintInfo::SetMaxProgress(int maximum)
{
    maximum_ = maximum;
    progressBar_->setRange(0, std::max(maximum, 1));
    // Clamps the old position to the new maximum and refreshes the label: position 80 becomes 50
    // when the maximum drops to 50.
    SetProgress(position_);
}

void TFormPrintInfo::SetPageAndProgress(int page, int position)
{
    SetPage(page);
    SetProgress(position);
}

bool TFormPrintInfo::ShouldShow(int64_t done, int64_t total, int64_t elapsedMs)
{
    // Projects the whole time from the part done: 10 of 100 units in 250 ms give 250 * 100 / 10 =
    // 2500 ms, so the window shows; 150 ms give 1500 and it stays hidden. From the halfway point
    // on it is not worth opening. The test of done > 0 also guards the division.
    return done > 0 && done < total / 2 && elapsedMs * total / done >= 2000;
}

void TFormPrintInfo::keyPressEvent(QKeyEvent* e)
{
    // Esc does not close the window; the owner releases it.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace ziruvav
