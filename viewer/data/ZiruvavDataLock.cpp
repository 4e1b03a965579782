/*
 * Warns about data units locked against editing and fills the label a view shows when it has
 * nothing to present. An edit attempt reaches the warning either directly through CheckDataLocked
 * or, after a posted message, through HandleDataLockMessage; both go on to WarnDataLocked without
 * a flag. The label path is separate: PresentationNotice picks a text and CanPresentSelection
 * shows it, an empty text meaning that the label is hidden.
 */
#include "ZiruvavDataLock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

#include "ZiruvavData.h"
#include "ZiruvavDataDialogs.h"
#include "ZiruvavDefs.h"

namespace ziruvav {

namespace {
const TextPair kLocked = {"UWAGA\r\nDane '%s' są zablokowane przed edycją.\r\nUsuń zabezpieczenie i spróbuj ponownie.",
                          "WARNING\r\nData object: '%s' is locked.\r\nUnlock and try again."};
const TextPair kDontShowAction = {"Nie pokazuj więcej tego okna dla bieżącego zadania",
                                  "Don't show it again for current action"};
const TextPair kNoObject = {"nie wybrano obiektu pomiarowego", "no object selected"};
const TextPair kNothing = {"brak danych do prezentacji w wybranym\r\nelemencie obiektu pomiarowego",
                           "nothing to presentation"};
} // namespace

QString DataLockedText(const TData& unit, int lang)
{
    QString text = kLocked.Pick(lang);
    return text.replace(QStringLiteral("%s"), unit.DisplayName());
}

void WarnDataLocked(const TData* unit, bool* stopFlag)
{
    if (!unit || !QCoreApplication::instance() || QCoreApplication::closingDown())
        return;
    if (stopFlag && *stopFlag)
        return;
    TDataMessage message;
    message.text = DataLockedText(*unit);
    message.caption = QLatin1String(ProgramCaption);
    message.iconFlags = 48;
    if (stopFlag)
        message.checkCaption = kDontShowAction.Pick();
    ShowDataMessage(message, stopFlag);
}

void ShowDataLockedNotice(const TData* unit)
{
    WarnDataLocked(unit, nullptr);
}

bool CheckDataLocked(const TData* unit)
{
    if (!unit || !unit->Locked())
        return false;
    ShowDataLockedNotice(unit);
    return true;
}

void HandleDataLockMessage(plat::WPARAM wParam)
{
    // Casting by way of uint32_t undoes the widening done when the message was posted, so a
    // negative id survives the trip: -1 travels as 0xFFFFFFFF and comes back as -1.
    ShowDataLockedNotice(TData::FindByDataId(static_cast<int32_t>(static_cast<uint32_t>(wParam))));
}

QString PresentationNotice(bool nodeSelected, bool hasItem, bool canPresent, int lang)
{
    if (!nodeSelected)
        return kNoObject.Pick(lang);
    if (!hasItem || !canPresent)
        return kNothing.Pick(lang);
    return QString();
}

void CanPresentSelection(QLabel* label, bool nodeSelected, bool hasItem, bool canPresent)
{
    if (!label)
        return;
    QString text = PresentationNotice(nodeSelected, hasItem, canPresent);
    if (text.isEmpty()) {
        label->setText(QString());
        label->hide();
        return;
    }
    QPalette pal = label->palette();
    // Only the colour role is borrowed from the disabled palette; the label itself stays enabled.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::Text));
    label->setPalette(pal);
    // The shared texts use CRLF breaks, which are reduced to LF for the label.
    label->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    label->show();
}

} // namespace ziruvav
