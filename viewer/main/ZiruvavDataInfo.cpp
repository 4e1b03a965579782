/*
 * Shows an information dialog about one data unit: a text block, an optional file list and a
 * second text block, stacked above a close button. The constructor creates the widgets with only
 * rough positions. ShowData then asks the unit for its texts, measures them and sets the final
 * geometry from top to bottom, so it has to run before the dialog has a usable size. It can be
 * called again, since it first resets what an earlier call changed.
 */
#include "ZiruvavDataInfo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"

namespace ziruvav {

namespace {

const TextPair kCaption = {"DANE - Informacje", "DATA - information"};
const TextPair kClose = {"Zamknij", "Close"};
const TextPair kNothing = {"Brak danych do prezentacji", "Nothing to presentation"};

// Splits on CR LF only. An empty text still gives one empty line.
QStringList Lines(const QString& text) { return text.split(QStringLiteral("\r\n")); }

} // namespace

TDataInfoForm::TDataInfoForm(QWidget* owner, int language) : QDialog(owner), language_(language)
{
    setObjectName(QStringLiteral("DataInfoForm"));
    // Closing the dialog deletes it, so it must be created with new, and pointers to it are dead
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(kCaption.Pick(language));
    imageIcon_ = new QLabel(this);
    imageIcon_->setObjectName(QStringLiteral("ImageIcon"));
    imageIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    imageIcon_->setGeometry(8, 8, 32, 32);
    // The icon's margin is repeated on its right: 2 * 8 + 32 puts the texts at x = 48.
    const int left = 2 * imageIcon_->x() + imageIcon_->width();
    labelTxt1_ = new QLabel(this);
    labelTxt1_->setObjectName(QStringLiteral("LabelTxt1"));
    labelTxt1_->setTextFormat(Qt::PlainText);
    labelTxt1_->move(left, imageIcon_->y());
    labelTxt2_ = new QLabel(this);
    labelTxt2_->setObjectName(QStringLiteral("LabelTxt2"));
    labelTxt2_->setTextFormat(Qt::PlainText);
    labelTxt2_->move(left, imageIcon_->y());
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoFileList"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFrameStyle(QFrame::NoFrame);
    memo_->document()->setDocumentMargin(0);
    btnOK_ = new QPushButton(kClose.Pick(language), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->resize(91, 28);
    connect(btnOK_, &QPushButton::clicked, this, &QWidget::close);
}

void TDataInfoForm::ShowData(TData* unit)
{
    unit_ = unit;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    memo_->clear();
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An earlier call may have hidden these two; the isVisibleTo checks below depend on them being
    // shown again.
    memo_->show();
    labelTxt2_->show();

    QString first, second;
    QStringList files;
    const QFont font = labelTxt1_->font();
    if (unit) {
        try {
            unit->InfoText(font, language_, &files, &first, &second);
        } catch (...) {
            // A failure may leave the outputs half filled; emptying them leads to the "nothing"
            // message.
            first.clear();
            second.clear();
            files.clear();
        }
        labelTxt1_->move(labelTxt1_->x(), imageIcon_->y());
    }
    // Both texts are required; one empty text discards the other and the file list too.
    const bool nothing = !unit || first.isEmpty() || second.isEmpty();
    if (nothing) {
        labelTxt2_->hide();
        memo_->hide();
        files.clear();
        second.clear();
        first = kNothing.Pick(language_);
        // Centres the single line on the icon: with a font height of 16, y is 8 + (32 - 16) / 2 =
        // 16.
        labelTxt1_->move(labelTxt1_->x(), imageIcon_->y() + (imageIcon_->height() - FontHeight(font)) / 2);
    }

    // The width of the widest line of both texts; the value column after the first tab.
    int w = 0;
    for (const QString& l : Lines(first) + Lines(second))
        w = std::max(w, TabbedTextWidth(font, l));
    labelTxt1_->setText(QString(first).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    labelTxt2_->setText(QString(second).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    w = std::max({w, labelTxt1_->sizeHint().width(), nothing ? 0 : labelTxt2_->sizeHint().width()});
    // Without a tab the list lines up with the label's left edge.
    const int tab = first.indexOf(QLatin1Char('\t'));
    const int x = labelTxt1_->x() + (tab >= 0 ? TabbedTextWidth(font, first.left(tab + 1)) : 0);
    labelTxt1_->resize(w, labelTxt1_->sizeHint().height());

    int contentBottom = labelTxt1_->y() + labelTxt1_->height();
    // isVisibleTo works even while the dialog itself is not yet shown, when isVisible would be
    // false.
    if (!files.isEmpty() && memo_->isVisibleTo(this)) {
        memo_->setPlainText(files.join(QLatin1Char('\n')));
        int mw = 0;
        for (const QString& f : files)
            mw = std::max(mw, TextWidth(memo_->font(), f) + 8);
        bool hBar = false;
        // The list takes at most a quarter of the screen width, 480 of 1920 pixels; longer names
        // scroll.
        if (mw > area.width() / 4) {
            mw = area.width() / 4;
            hBar = true;
            memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        int shown = int(files.size());
        const int bar = memo_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Twelve files show as five rows, with extra width so the vertical bar does not cover the
        // names.
        if (shown > 5) {
            shown = 5;
            memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            mw += bar + 2;
        }
        const int mh = shown * QFontMetrics(memo_->font()).lineSpacing() + 4 + (hBar ? bar : 0);
        memo_->setGeometry(x, contentBottom, mw, mh);
        // w counts from the label's left edge, so the list's indent is included: label at 48, list
        // at 148 and 200 wide gives 300.
        w = std::max(w, memo_->x() + mw - labelTxt1_->x());
        contentBottom = memo_->y() + mh;
    } else {
        memo_->hide();
    }
    if (labelTxt2_->isVisibleTo(this)) {
        labelTxt2_->setGeometry(labelTxt1_->x(), contentBottom, w, labelTxt2_->sizeHint().height());
        contentBottom = labelTxt2_->y() + labelTxt2_->height();
    }
    labelTxt1_->resize(w, labelTxt1_->height());

    const int clientW = std::max(labelTxt1_->x() + w + imageIcon_->x(), btnOK_->width() + 2 * imageIcon_->x());
    // The button stays below the icon even when the text is short: with y = 8 the gap is 12, but
    // the top is never less than 48.
    const int btnTop = std::max(contentBottom + int(std::lround(1.5 * labelTxt1_->y())),
                                2 * imageIcon_->y() + imageIcon_->height());
    btnOK_->move((clientW - btnOK_->width()) / 2, btnTop);
    setFixedSize(clientW, btnTop + btnOK_->height() + labelTxt1_->y() / 2);
    // Centring needs the final size set above. Later calls leave the dialog where the user moved
    // it, and the max keeps its top left corner on screen if it is too large.
    if (firstShow_) {
        firstShow_ = false;
        move(std::max(area.left(), area.left() + (area.width() - width()) / 2),
             std::max(area.top(), area.top() + (area.height() - height()) / 2));
    }
}

} // namespace ziruvav
