/*
 * Maps the language index to the codes and names of ziruvav and back; LanguageCode takes any index
 * but 1 as Polish, while LanguageOfCode answers an unknown code with -1.
 */
#include "ZEL40Lang.h"

#include "ZiruvavDefs.h"

namespace zel40 {

int LanguageCode(int lang)
{
    return lang == kLangEnglish ? ziruvav::LanguageIdEnglish : ziruvav::LanguageIdPolish;
}

int LanguageOfCode(int code)
{
    if (code == ziruvav::LanguageIdEnglish)
        return kLangEnglish;
    if (code == ziruvav::LanguageIdPolish)
        return kLangPolish;
    return -1;
}

QString LanguageName(int of, int in) { return ziruvav::LanguageName(of, in == kLangEnglish ? 1 : 0); }

QString LanguageSuffix(int lang) { return ziruvav::LanguageCode(lang); }

} // namespace zel40
