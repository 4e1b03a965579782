/*
 * The constructor does all the work here: it fills two read-only memos, measures their text and
 * derives every panel, button and window size from the widest line, so nothing is laid out again
 * later. MeterFeatures turns the configuration byte into label and state pairs by using the bit
 * number as a table index, and the constructor pads and tabs those pairs into lines. The dialog
 * font has to be set before anything is measured.
 */
#include "MeterAboutM.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <cmath>

namespace zelmeter {

namespace {

// The set and clear texts are the wordings for a bit of 1 and 0, not for yes and no; which of them
// means available is decided row by row in the table.
struct FeatureText {
    const char* labelPl;
    const char* labelEn;
    const char* setPl;
    const char* setEn;
    const char* clearPl;
    const char* clearEn;
};

// The row position is the bit number, so moving a row assigns its label to another bit.
const FeatureText kFeatures[6] = {
    {"Analizator oktawowy: ", "1/1-octave analyzer: ", "NIEDOSTĘPNY", "DISABLED", "DOSTĘPNY", "ENABLED"},
    {"Analizator 1/3 oktawowy: ", "1/3-octave analyzer: ", "NIEDOSTĘPNY", "DISABLED", "DOSTĘPNY", "ENABLED"},
    {"Grzanie mikrofonu: ", "Microphone heater: ", "NIEDOSTĘPNE", "DISABLED", "DOSTĘPNE", "ENABLED"},
    {"Transmisja danych rejestrowanych: ", "Registered data reading: ", "DOSTĘPNA", "ENABLED", "NIEDOSTĘPNA",
     "DISABLED"},
    {"Filtr G: ", "Infra G filter: ", "NIEDOSTĘPNY", "DISABLED", "DOSTĘPNY", "ENABLED"},
    {"Tryb SLAVE: ", "Slave Mode: ", "NIEAKTYWNY", "INACTIVE", "AKTYWNY", "ACTIVE"},
};

constexpr int kMaxMemoLines = 12;
// Clear space between a memo's edges and its text, as an edit control keeps.
constexpr int kMemoMargin = 3;

class TMemo : public QPlainTextEdit {
public:
    // A subclass is needed because setViewportMargins is protected in Qt's scroll area classes.
    explicit TMemo(QWidget* parent) : QPlainTextEdit(parent) { setViewportMargins(kMemoMargin, 0, kMemoMargin, 0); }
};

int WidestLine(const QStringList& lines, const QFontMetrics& fm)
{
    int w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    return w;
}

// Width of a line with its tabs at the default stops (every 8 average characters).
int TabbedWidth(const QString& line, const QFontMetrics& fm)
{
    const int stop = 8 * fm.averageCharWidth();
    const QStringList parts = line.split('\t');
    int x = 0;
    for (int i = 0; i < parts.size(); ++i) {
        // A tab moves to the next stop strictly to the right: with stops every 48 pixels, x = 47
        // goes to 48 and x = 48 goes to 96.
        if (i > 0) x = (x / stop + 1) * stop;
        x += fm.horizontalAdvance(parts[i]);
    }
    return x;
}

} // namespace

QList<TMeterFeature> MeterFeatures(int configByte, int language)
{
    QList<TMeterFeature> out;
    const bool en = language == 1;
    for (int bit = 0; bit < 6; ++bit) {
        const FeatureText& f = kFeatures[bit];
        // The sign test comes first because -1 has all its bits set and would otherwise read as
        // six set bits; a negative byte gives the clear texts.
        const bool set = configByte >= 0 && (configByte >> bit & 1);
        out.append({QString::fromUtf8(en ? f.labelEn : f.labelPl),
                    QString::fromUtf8(set ? (en ? f.setEn : f.setPl) : (en ? f.clearEn : f.clearPl))});
    }
    return out;
}

TAboutMeter::TAboutMeter(QWidget* owner, int language, const QString& identText, int configByte)
    : QDialog(owner)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    const bool en = language == 1;
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    setWindowTitle(QString("ZEL-20") + (en ? "... About meter" : "... O mierniku"));

    imIcon_ = new QLabel(this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    imIcon_->setPixmap(icon.pixmap(32, 32));
    imIcon_->setGeometry(8, 8, 32, 32);

    panelInfo_ = new QFrame(this);
    panelInfo_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panelConfig_ = new QFrame(this);
    panelConfig_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    labelInfo_ = new QLabel(en ? "Identification:" : QString::fromUtf8("Dane odczytane z przyrządu:"), panelInfo_);
    labelConfig_ = new QLabel(en ? "Configuration:" : QString::fromUtf8("Konfiguracja przyrządu:"), panelConfig_);
    memoInfo_ = new TMemo(panelInfo_);
    memoConfig_ = new TMemo(panelConfig_);
    // Wrapping is off and the document margin is zero so that the measured line widths and the
    // line count match what the memo draws.
    for (QPlainTextEdit* m : {memoInfo_, memoConfig_}) {
        m->setReadOnly(true);
        m->setFrameStyle(QFrame::NoFrame);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->document()->setDocumentMargin(0);
    }
    btnOK_ = new QPushButton("OK", this);
    btnOK_->resize(81, 27);
    btnOK_->setDefault(true);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);

    const QFontMetrics fmLabel(labelInfo_->font());
    const QFontMetrics fmMemo(memoInfo_->font());

    // Identification.
    QStringList info = identText.isEmpty()
                           ? QStringList{en ? "No identification data read!" : "Nie odczytano danych!"}
                           : identText.split("\r\n");
    memoInfo_->setPlainText(info.join('\n'));
    // From here w is a running maximum over both memos, which gives both panels the same width.
    int w = std::max(fmLabel.horizontalAdvance(labelInfo_->text()), WidestLine(info, fmMemo));

    // Configuration.
    QStringList config;
    if (configByte < 0) {
        config << (en ? "No configuration data read!" : "Nie odczytano konfiguracji!");
        w = std::max(w, WidestLine(config, fmMemo));
    } else {
        const QList<TMeterFeature> features = MeterFeatures(configByte, language);
        int widest = 0;
        for (const auto& ft : features) widest = std::max(widest, fmMemo.horizontalAdvance(ft.label));
        // Labels are padded with blanks while the next blank plus half a blank still fits the
        // widest label. With a blank of 4 and a widest label of 100, a label of 90 grows to 98 and
        // one of 91 stops at 95, so none passes the widest.
        const int halfBlank = int(std::lround(fmMemo.horizontalAdvance(' ') / 2.0));
        for (const auto& ft : features) {
            QString l = ft.label;
            while (fmMemo.horizontalAdvance(l + ' ') + halfBlank <= widest) l += ' ';
            config << l + '\t' + ft.state;
        }
        for (const QString& l : config) w = std::max(w, TabbedWidth(l, fmMemo));
    }
    memoConfig_->setPlainText(config.join('\n'));
    // This must be the same stop distance as in TabbedWidth, or the measured width no longer fits
    // the drawn lines.
    memoConfig_->setTabStopDistance(8 * fmMemo.averageCharWidth());

    // Layout.
    const int headH = int(std::lround(fmLabel.height() * 1.25));
    const int border = panelInfo_->frameWidth();
    // Decided before the width, since a scroll bar needs room in it. The configuration has one or
    // six lines, so only a long identification text can cause it.
    const bool scroll = info.size() > kMaxMemoLines || config.size() > kMaxMemoLines;
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int clientW = w + 2 * kMemoMargin + 2 * border + (scroll ? sbw : 0) + 4;
    const int left = imIcon_->x() + imIcon_->width() + imIcon_->x();
    const int top = imIcon_->y();
    // Shows up to twelve lines: 20 lines get the height of 12 and a vertical scroll bar.
    const auto place = [&](QFrame* panel, QLabel* head, QPlainTextEdit* memo, int lines, int y) {
        const int memoH = std::min(lines, kMaxMemoLines) * fmMemo.height() + 4;
        panel->setGeometry(left, y, clientW + 2 * border, headH + memoH + 2 * border);
        head->setGeometry(border + 2, border, clientW - 4, headH);
        memo->setGeometry(border + 2, border + headH, clientW - 4, memoH);
        if (lines > kMaxMemoLines) memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    };
    place(panelInfo_, labelInfo_, memoInfo_, int(info.size()), top);
    // Needs the first panel already placed. QRect's bottom() is the last row inside the rectangle,
    // so adding 1 makes the panels touch without overlapping.
    place(panelConfig_, labelConfig_, memoConfig_, int(config.size()), panelInfo_->geometry().bottom() + 1);
    const int clientWidth = panelInfo_->geometry().right() + 1 + imIcon_->x();
    btnOK_->move((clientWidth - btnOK_->width()) / 2, panelConfig_->geometry().bottom() + 1 + top + 1);
    setFixedSize(clientWidth, btnOK_->geometry().bottom() + 1 + top);
}

} // namespace zelmeter
