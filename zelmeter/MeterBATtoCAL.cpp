#include "MeterBATtoCAL.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace zelmeter {

std::optional<TBatteryReading> ParseBatteryReply(const uint8_t* frame, int length)
{
    if (!frame || length < kBatteryReplyLength) return std::nullopt;
    TBatteryReading r;
    r.raw = uint16_t(frame[5] | frame[6] << 8);
    std::memcpy(&r.gain, frame + 7, 4);
    std::memcpy(&r.offset, frame + 11, 4);
    r.level = frame[15];
    return r;
}

QString BatteryLevelText(int level)
{
    return QString::number(level * 25) + "%";
}

QString BatteryVoltageText(float volts, QChar separator)
{
    const double v = volts;
    const int decimals = std::fabs(v) < 10 ? 2 : std::fabs(v) < 100 ? 1 : 0;
    QString t = QString::number(v, 'f', decimals);
    t.replace('.', separator);
    return t + "V";
}

bool ComputeBatteryCalibration(double u1, double u2, uint16_t raw1, uint16_t raw2, float& gain, float& offset)
{
    if (raw1 == raw2) return false;
    const double g = (u2 - u1) / (double(raw2) - double(raw1));
    const float gf = float(g);
    const double o = u1 - double(raw1) * double(gf);
    const float of = float(o);
    if (!std::isfinite(gf) || !std::isfinite(of)) return false;
    gain = gf;
    offset = of;
    return true;
}

uint32_t CalVoltagesFromDefaultBat(std::optional<int32_t> value)
{
    if (!value) return kDefaultCalVoltages;
    uint32_t v = uint32_t(*value);
    if ((v >> 16) > 1000) v = (v & 0xFFFF) | (770u << 16);
    if ((v & 0xFFFF) > 1000) v = (v & 0xFFFF0000u) | 570u;
    return v;
}

int32_t DefaultBatFromVoltages(double u1, double u2)
{
    return int32_t(std::lround(u2 * 100) * 65536 + std::lround(u1 * 100));
}

QChar VoltageSeparator()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QChar('.') : p.front();
}

QString FilterVoltageText(const QString& text, QChar separator, int* caret)
{
    QString out;
    bool haveSep = false;
    int newCaret = caret ? *caret : 0;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == ',' || c == '.') c = separator;
        bool keep = false;
        if (c.isDigit() && c.unicode() < 128) keep = true;
        else if (c == separator && !haveSep) {
            keep = true;
            haveSep = true;
        }
        if (keep) out += c;
        else if (caret && i < *caret) --newCaret;
    }
    out.truncate(haveSep ? 4 : 3);
    if (caret) *caret = std::clamp(newCaret, 0, int(out.size()));
    return out;
}

namespace {

// The number as whole hundredths, rounded halves to even; nullopt for no number.
std::optional<qint64> Hundredths(const QString& text, QChar separator)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    const int sep = t.indexOf(separator);
    const QString ip = sep < 0 ? t : t.left(sep);
    const QString fp = sep < 0 ? QString() : t.mid(sep + 1);
    if (ip.isEmpty() && fp.isEmpty()) return std::nullopt;
    for (QChar c : ip + fp)
        if (!c.isDigit() || c.unicode() >= 128) return std::nullopt;
    if (ip.size() > 12) return std::nullopt;
    qint64 v = ip.isEmpty() ? 0 : ip.toLongLong();
    const QString f2 = (fp + "00").left(2);
    v = v * 100 + f2.toInt();
    if (fp.size() > 2) {
        const int d3 = fp[2].digitValue();
        const bool rest = fp.mid(3).contains(QRegularExpression("[1-9]"));
        if (d3 > 5 || (d3 == 5 && (rest || (v % 2) == 1))) ++v;
    }
    return v;
}

QString HundredthsText(qint64 v, QChar separator)
{
    QString t = QString::number(v / 100);
    const qint64 frac = v % 100;
    if (frac) {
        QString f = QString::asprintf("%02lld", frac);
        while (f.endsWith('0')) f.chop(1);
        t += separator + f;
    }
    return t;
}

} // namespace

std::optional<QString> NormaliseVoltageText(const QString& text, QChar separator)
{
    const auto v = Hundredths(text, separator);
    if (!v) return std::nullopt;
    return HundredthsText(*v, separator);
}

std::optional<double> VoltageValue(const QString& text, QChar separator)
{
    const auto v = Hundredths(text, separator);
    if (!v) return std::nullopt;
    // exact for the texts the edits allow (at most two decimals)
    QString t = text.trimmed();
    t.replace(separator, '.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) return double(*v) / 100.0;
    return d;
}

namespace {

// The behaviour of a voltage edit.
class VoltageEditFilter : public QObject {
public:
    VoltageEditFilter(QLineEdit* edit, std::function<void()> onEnter)
        : QObject(edit), edit_(edit), onEnter_(std::move(onEnter))
    {
        entry_ = edit->text();
        QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& t) {
            int caret = edit_->cursorPosition();
            const QString f = FilterVoltageText(t, VoltageSeparator(), &caret);
            if (f != t) {
                edit_->setText(f);
                edit_->setCursorPosition(caret);
            }
        });
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn) {
            entry_ = edit_->text();
        } else if (e->type() == QEvent::FocusOut) {
            Leave();
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                edit_->setText(entry_);
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                Leave();
                if (onEnter_) onEnter_();
                return true;
            }
        }
        return false;
    }

private:
    void Leave()
    {
        const auto n = NormaliseVoltageText(edit_->text(), VoltageSeparator());
        const QString t = n ? *n : entry_;
        if (t != edit_->text()) edit_->setText(t);
    }

    QLineEdit* edit_;
    std::function<void()> onEnter_;
    QString entry_;
};

} // namespace

void SetupVoltageEdit(QLineEdit* edit, std::function<void()> onEnter)
{
    new VoltageEditFilter(edit, std::move(onEnter));
}

TFormBATtoCAL::TFormBATtoCAL(QWidget* owner, double target)
    : QDialog(owner)
{
    setWindowTitle("Kalibruj...");
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QChar sep = VoltageSeparator();

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setGeometry(12, 12, 32, 32);
    const int x = 56;
    auto* l1 = new QLabel(QString::fromUtf8("1. Ustaw napięcie zasilacza ok. "), this);
    l1->adjustSize();
    l1->move(x, 16);
    labelTarget_ = new QLabel(QString::number(target, 'f', 1).replace('.', sep) + "V", this);
    QFont big = labelTarget_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    labelTarget_->setFont(big);
    labelTarget_->adjustSize();
    labelTarget_->move(x + l1->width() + 4, 16 + (l1->height() - labelTarget_->height()) / 2);
    auto* l2 = new QLabel(QString::fromUtf8("2. Wpisz wartość ustawionego napięcia:"), this);
    l2->adjustSize();
    l2->move(x, 48);
    editU_ = new QLineEdit(this);
    editU_->setGeometry(x + l2->width() + 6, 44, 48, 24);
    auto* v = new QLabel("V", this);
    v->adjustSize();
    v->move(editU_->x() + editU_->width() + 4, 48);
    auto* l3 = new QLabel(QString::fromUtf8("3. Zatwierdź wpisaną wartość klawiszem OK"), this);
    l3->adjustSize();
    l3->move(x, 80);
    auto* l4 = new QLabel(QString::fromUtf8("Aby przerwać, wciśnij 'Anuluj'."), this);
    l4->adjustSize();
    l4->move(x, 104);

    btnCancel_ = new QPushButton("Anuluj", this);
    btnOK_ = new QPushButton("OK", this);
    btnCancel_->resize(97, 28);
    btnOK_->resize(97, 28);
    const int right = std::max({v->x() + v->width(), labelTarget_->x() + labelTarget_->width(),
                                l3->x() + l3->width()});
    btnOK_->move(right - 97, 136);
    btnCancel_->move(btnOK_->x() - 97 - 8, 136);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(right + 16, 136 + 28 + 12);

    editU_->setText(QString::number(target, 'f', 2).replace('.', sep));
    if (const auto n = NormaliseVoltageText(editU_->text(), sep)) editU_->setText(*n);
    const auto update = [this] {
        const auto value = VoltageValue(editU_->text(), VoltageSeparator());
        btnOK_->setEnabled(value && *value > 0);
    };
    connect(editU_, &QLineEdit::textChanged, this, update);
    update();
    SetupVoltageEdit(editU_, [this] {
        editU_->selectAll();
        if (btnOK_->isEnabled()) btnOK_->click();
    });

    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        move(std::max(a.left(), a.center().x() - width() / 2), std::max(a.top(), a.center().y() - height() / 2));
    }
}

double TFormBATtoCAL::Voltage() const
{
    return VoltageValue(editU_->text(), VoltageSeparator()).value_or(0);
}

void TFormBATtoCAL::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        editU_->setFocus();
        editU_->setCursorPosition(int(editU_->text().size()));
    });
}

} // namespace zelmeter
