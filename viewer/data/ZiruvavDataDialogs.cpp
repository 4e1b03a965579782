#include "ZiruvavDataDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>

namespace ziruvav {

namespace {
DataMessagePresenter& Presenter()
{
    static DataMessagePresenter presenter;
    return presenter;
}

// Interim box until the shared confirmation dialog is available to this library.
void ShowWithMessageBox(const TDataMessage& message, bool* checked)
{
    QMessageBox box(message.iconFlags == 16 ? QMessageBox::Critical
                    : message.iconFlags == 64 ? QMessageBox::Information
                                              : QMessageBox::Warning,
                    message.caption, message.text, QMessageBox::Ok);
    QCheckBox* check = nullptr;
    if (!message.checkCaption.isEmpty()) {
        check = new QCheckBox(message.checkCaption, &box);
        check->setChecked(checked && *checked);
        box.setCheckBox(check);
    }
    box.exec();
    if (check && checked)
        *checked = check->isChecked();
}
} // namespace

void ShowDataMessage(const TDataMessage& message, bool* checked)
{
    if (Presenter()) {
        Presenter()(message, checked);
        return;
    }
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    ShowWithMessageBox(message, checked);
}

void SetDataMessagePresenter(DataMessagePresenter presenter)
{
    Presenter() = std::move(presenter);
}

} // namespace ziruvav
