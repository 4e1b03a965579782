#include "ZiruvavOptions.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ViewerServices.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

namespace {

struct TRow {
    const char* name;
    TextPair text;
};

const TRow kRows[] = {
    {"LabelTable", {"Edycja Tabeli:", "Table edit:"}},
    {"ChBCutUseTable", {"pytaj o pomijanie klawiszem spacji", "Ask about skipping SPACE button"}},
    {"LabelChart", {"Opcje wydruku / kopiowania:", "Print/Copy options:"}},
    {"CBAddDataName", {"pokaż nazwę danych (tylko wydruk)", "show data name (print only)"}},
    {"ChBAddMarkParam", {"pokaż obliczenia dla kursorów", "show calculatet results"}},
    {"ChBLimitValue", {"pokaż wartość limitu stałego", "show constant limit value"}},
    {"ChBAddBandValue", {"pokaż wartości dla pasm widmowych", "show exact values for bands"}},
};
const TextPair kCaption = {"Opcje prezentacji", "View options"};
const TextPair kOK = {"OK", "OK"};
const TextPair kCancel = {"Anuluj", "Cancel"};

} // namespace

TFormOptions::TFormOptions(QWidget* owner, int language)
    : TFormOptions(owner, language, ViewerServices().Options)
{
}

TFormOptions::TFormOptions(QWidget* owner, int language, TViewOptions& options)
    : QDialog(owner), options_(options)
{
    setObjectName(QStringLiteral("FormOptions"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(kCaption.Pick(language));
    auto* lay = new QVBoxLayout(this);
    const int border = 8;
    lay->setContentsMargins(border, border, border, border);
    lay->setSpacing(2);
    QFont bold = font();
    bold.setBold(true);
    for (const TRow& r : kRows) {
        const QString name = QLatin1String(r.name);
        if (name.startsWith(QLatin1String("Label"))) {
            auto* l = new QLabel(r.text.Pick(language), this);
            l->setObjectName(name);
            l->setFont(bold);
            lay->addWidget(l);
            (name == QLatin1String("LabelTable") ? labelTable_ : labelChart_) = l;
            continue;
        }
        auto* c = new QCheckBox(r.text.Pick(language), this);
        c->setObjectName(name);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(border, 0, 0, 0);
        row->addWidget(c);
        row->addStretch(1);
        lay->addLayout(row);
        if (name == QLatin1String("ChBCutUseTable"))
            cutUseTable_ = c;
        else if (name == QLatin1String("CBAddDataName"))
            addDataName_ = c;
        else if (name == QLatin1String("ChBAddMarkParam"))
            addMarkParam_ = c;
        else if (name == QLatin1String("ChBLimitValue"))
            limitValue_ = c;
        else
            addBandValue_ = c;
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnCancel_ = new QPushButton(kCancel.Pick(language), this);
    btnCancel_->setObjectName(QStringLiteral("BtnCancel"));
    btnOK_ = new QPushButton(kOK.Pick(language), this);
    btnOK_->setObjectName(QStringLiteral("BtnOK"));
    btnOK_->setDefault(true);
    for (QPushButton* b : {btnCancel_, btnOK_}) {
        b->setFixedSize(97, 28);
        buttons->addWidget(b);
    }
    lay->addSpacing(border);
    lay->addLayout(buttons);
    connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The table's own question can switch the same option off (AskSpaceToggle).
    cutUseTable_->setChecked(options_.CutUseTable && options_.AskSpaceToggle);
    addDataName_->setChecked(options_.AddDataName);
    addMarkParam_->setChecked(options_.AddMarkParam);
    limitValue_->setChecked(options_.LimitValue);
    addBandValue_->setChecked(options_.AddBandValue);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    CenterInWorkArea(this);
}

void TFormOptions::done(int r)
{
    if (r == QDialog::Accepted) {
        options_.CutUseTable = options_.AskSpaceToggle = cutUseTable_->isChecked();
        options_.AddDataName = addDataName_->isChecked();
        options_.AddMarkParam = addMarkParam_->isChecked();
        options_.LimitValue = limitValue_->isChecked();
        options_.AddBandValue = addBandValue_->isChecked();
    }
    QDialog::done(r);
}

} // namespace ziruvav
