/*
 * Builds and runs the dialog for the four line settings, which travel as indices in a TLine: baud
 * rate, parity, data bits, stop bits. Build creates the controls so that each carries its index,
 * as item data in the list and as button id in the groups; ShowSettings and LineSettings translate
 * between these and a TLine. The constructor has to call Build, ShowSettings and Layout in this
 * order, since the later two work on the controls and Layout measures their texts. The settings
 * are held in the controls alone until the caller reads LineSettings.
 */
#include "ZEL40COMParam.h"

#include "PortLink.h"
#include "ZEL40Fun.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace zel40 {

namespace {

constexpr int kBaseBauds[4] = {5, 7, 8, 10};   // 9600, 19200, 38400, 115200
constexpr int kMargin = 8;                     // the label's left
constexpr int kButtonHeight = 28;

// Language 1 picks English and everything else Polish. The literals are UTF-8, which the Polish
// letters depend on.
QString T(int lang, const char* pl, const char* en) { return QString::fromUtf8(lang == 1 ? en : pl); }

const char* const kParity[5][2] = {
    {"brak", "none"}, {"nieparzyste", "odd"}, {"parzyste", "even"}, {"znacznik", "mark"}, {"spacja", "space"}};

} // namespace

TFormCOMParam::TFormCOMParam(QWidget* owner, const TLine& defaults, const TLine& current, int languageIndex)
    : QDialog(owner), defaults_(defaults), current_(current), lang_(languageIndex == 1 ? 1 : 0)
{
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    try {
        Build();
        ShowSettings(current_);
        Layout();
        CenterOver(this, owner ? owner->window() : nullptr);
    } catch (...) {
        // A dialog that cannot lay itself out closes at once, unseen.
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        setFixedSize(0, 0);
        // Closing has to wait for the event loop: inside the constructor exec() has not started,
        // so a direct reject() would have nothing to end.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

void TFormCOMParam::Build()
{
    setWindowTitle(T(lang_, "Konfiguracja portu szeregowego", "Comm port settings"));
    panelClient_ = new QWidget(this);
    panelClient_->setObjectName(QStringLiteral("PanelClient"));
    labelBaud_ = new QLabel(T(lang_, "Prędkość transmisji:", "Baud rate:"), panelClient_);
    labelBaud_->setObjectName(QStringLiteral("LabelBaudRate"));
    cbBaud_ = new QComboBox(panelClient_);
    cbBaud_->setObjectName(QStringLiteral("CBBaudRate"));

    // The base rates, then the current and the default rate when missing, in order.
    std::vector<int> bauds(std::begin(kBaseBauds), std::end(kBaseBauds));
    for (int b : {int(current_[0]), int(defaults_[0])}) {
        // An index above 13 is no baud rate and is left out; one already listed is not added
        // twice.
        if (b > 13 || std::find(bauds.begin(), bauds.end(), b) != bauds.end())
            continue;
        // Inserting at the upper bound keeps the list sorted. A current rate of 6 goes between 5
        // and 7, and a default of 6 is then found and skipped.
        bauds.insert(std::upper_bound(bauds.begin(), bauds.end(), b), b);
    }
    // The index goes along as item data because an item's position shifts when extra rates are
    // inserted.
    for (int b : bauds)
        cbBaud_->addItem(QString::number(meterlink::BaudRateValue(meterlink::TBaudRate(b))), b);

    static const char* const titles[3][2] = {{"Parzystość:", "Parity:"}, {"Bity danych:", "Data bits:"},
                                             {"Bity stopu:", "Stop bits:"}};
    static const char* const names[3] = {"RGParity", "RGDataBits", "RGStopBits"};
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(T(lang_, titles[g][0], titles[g][1]), panelClient_);
        box->setObjectName(QString::fromLatin1(names[g]));
        auto* group = new QButtonGroup(box);
        QStringList items;
        if (g == 0)
            for (const auto& p : kParity)
                items << T(lang_, p[0], p[1]);
        else if (g == 1)
            items << "4" << "5" << "6" << "7" << "8";
        else
            items << "1" << "1.5" << "2";
        for (int i = 0; i < items.size(); ++i) {
            auto* rb = new QRadioButton(items[i], box);
            // The id is the setting's index, which ShowSettings looks up and LineSettings reads
            // back, so the order of the items above must not change.
            group->addButton(rb, i);
        }
        groups_[size_t(g)] = box;
        buttons_[size_t(g)] = group;
    }
    btnDefault_ = new QPushButton(T(lang_, "Domyślne", "Default"), panelClient_);
    btnDefault_->setObjectName(QStringLiteral("BtnSetDefault"));
    btnCancel_ = new QPushButton(T(lang_, "Anuluj", "Cancel"), panelClient_);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnOK_ = new QPushButton(T(lang_, "Ustaw", "OK"), panelClient_);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->setDefault(true);
    // Buttons in a dialog are auto-default, and a focused one would take the Enter key; switching
    // this off keeps Enter on OK.
    btnDefault_->setAutoDefault(false);
    btnCancel_->setAutoDefault(false);
    connect(btnDefault_, &QPushButton::clicked, this, [this] { BtnSetDefaultClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormCOMParam::ShowSettings(const TLine& line)
{
    const int at = cbBaud_->findData(int(line[0]));
    // A rate that is not in the list falls back to the first entry.
    cbBaud_->setCurrentIndex(at >= 0 ? at : 0);
    // The groups follow the TLine order one place behind the baud rate. An index without a button
    // changes nothing, so that group keeps its earlier choice.
    for (int g = 0; g < 3; ++g)
        if (QAbstractButton* b = buttons_[size_t(g)]->button(line[size_t(g) + 1]))
            b->setChecked(true);
}

// Only the controls change; the defaults count once the dialog is accepted and LineSettings is
// read.
void TFormCOMParam::BtnSetDefaultClick() { ShowSettings(defaults_); }

TFormCOMParam::TLine TFormCOMParam::LineSettings() const
{
    TLine r{};
    r[0] = uint8_t(cbBaud_->currentData().toInt());
    // checkedId() is -1 while no button of the group is chosen, which becomes index 0 here.
    for (int g = 0; g < 3; ++g)
        r[size_t(g) + 1] = uint8_t(std::max(0, buttons_[size_t(g)]->checkedId()));
    return r;
}

void TFormCOMParam::Layout()
{
    const QFontMetrics fm(font());
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int widest = 0;
    for (int i = 0; i < cbBaud_->count(); ++i)
        widest = std::max(widest, TextWidthOfFont(cbBaud_->font(), cbBaud_->itemText(i)));
    const int comboH = cbBaud_->sizeHint().height();
    // A provisional place: the label is centred on the list's height first, and the list then
    // moves behind the label's measured width.
    cbBaud_->setGeometry(0, kMargin, widest + scroll + 11 + 16, comboH);
    labelBaud_->adjustSize();
    labelBaud_->move(kMargin, kMargin + (comboH - labelBaud_->height()) / 2);
    cbBaud_->move(labelBaud_->x() + labelBaud_->width() + 4, kMargin);

    // The three groups side by side under the list, each as wide as its widest item
    // (with the radio glyph) or its caption.
    const int rowH = fm.height() + 4;
    const int titleH = fm.height() + 6;
    int x = kMargin;
    const int top = cbBaud_->y() + comboH + kMargin;
    for (int g = 0; g < 3; ++g) {
        QGroupBox* box = groups_[size_t(g)];
        int w = TextWidthOfFont(box->font(), box->title()) + 8;
        const auto list = buttons_[size_t(g)]->buttons();
        for (QAbstractButton* b : list)
            w = std::max(w, TextWidthOfFont(b->font(), b->text()) + CheckBoxWidth() + 4 + 8);
        w += 16;
        // The rows start below the caption. With a font height of 16, rows are 20 and the caption
        // 22 high, so five items end at 122 and the box is 128 high; three items give 88.
        int y = titleH;
        for (QAbstractButton* b : list) {
            b->setGeometry(8, y, w - 12, rowH);
            y += rowH;
        }
        box->setGeometry(x, top, w, y + 6);
        x += w + 8;
    }
    QGroupBox* data = groups_[1];
    QGroupBox* stop = groups_[2];
    // The Default button fills the space under the stop bits group, which has two rows fewer than
    // the data bits group, and ends level with the latter. With the heights above it spans 100 to
    // 128, 12 below the stop bits box.
    btnDefault_->setGeometry(stop->x(), data->y() + data->height() - kButtonHeight, stop->width(), kButtonHeight);
    const int groupsBottom = std::max(groups_[0]->y() + groups_[0]->height(), data->y() + data->height());
    const int by = groupsBottom + kMargin;
    // OK right-aligned with the last group, Cancel 8 pixels to its left.
    btnOK_->setGeometry(stop->x(), by, stop->width(), kButtonHeight);
    btnCancel_->setGeometry(btnOK_->x() - 8 - stop->width(), by, stop->width(), kButtonHeight);
    // Either the groups or the baud rate line may be the wider part, so both are compared.
    const int w = std::max(stop->x() + stop->width(), cbBaud_->x() + cbBaud_->width()) + kMargin;
    const int h = by + kButtonHeight + kMargin;
    panelClient_->setGeometry(0, 0, w, h);
    setFixedSize(w, h);
}

} // namespace zel40
