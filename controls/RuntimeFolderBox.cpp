#include "RuntimeFolderBox.h"

#include <cstdio>

#include "ConfBox.h"
#include "RuntimeFolder.h"

bool RuntimeFolderUsable(bool polish, const QString& caption)
{
    const plat::RuntimeFolderState state = plat::CheckRuntimeFolder();
    if (state.Usable())
        return true;
    const QString text = plat::RuntimeFolderMessage(state, polish);
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
    ConfirmLanguage = polish ? 21 : 9;
    ConfirmOK(nullptr, text, caption, MB_ICONSTOP);
    return false;
}
