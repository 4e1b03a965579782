#include "RTM6xConfBox.h"

#include <algorithm>

#include "ConfBox.h"

namespace rtm6x {

namespace {

// The choice list and mode for one dialog; cleared whatever the dialog did.
class TChoiceMode {
public:
    TChoiceMode(int32_t& index, const QStringList& choices)
    {
        index = std::clamp<int32_t>(index, 0, std::max<int32_t>(int32_t(choices.size()) - 1, 0));
        ConfirmRadioCaptions = choices;
        ConfirmRadioIndex = &index;
        ConfirmOKMode = true;
    }
    ~TChoiceMode()
    {
        ConfirmOKMode = false;
        ConfirmRadioCaptions.clear();
        ConfirmRadioIndex = nullptr;
    }
    TChoiceMode(const TChoiceMode&) = delete;
    TChoiceMode& operator=(const TChoiceMode&) = delete;
};

} // namespace

bool ConfirmYesNoChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                        int32_t& index, const QStringList& choices)
{
    TChoiceMode mode(index, choices);
    return ConfirmYesNo(parent, text, caption, iconFlags);
}

bool ConfirmYesNoDefaultChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                               int32_t defaultButton, int32_t& index, const QStringList& choices)
{
    TChoiceMode mode(index, choices);
    return ConfirmYesNoDefault(parent, text, caption, defaultButton, iconFlags);
}

bool ConfirmDlgCheckCodeChoice(QWidget* parent, const QString& text, const QString& caption, uint32_t iconFlags,
                               bool& checked, int32_t defaultButton, int32_t& index, const QStringList& choices,
                               const QString& checkCaption)
{
    TChoiceMode mode(index, choices);
    uint8_t code = crCancel;
    return ConfirmYesNoDefaultCheck(parent, text, caption, checkCaption, checked, defaultButton, iconFlags, code);
}

} // namespace rtm6x
