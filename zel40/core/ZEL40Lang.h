#pragma once
// The program languages by language index (0 Polish, 1 English): their codes, their
// names in either language and the suffixes of the language bitmaps.
#include <QString>

namespace zel40 {

constexpr int kLangPolish = 0;
constexpr int kLangEnglish = 1;

// 1045 (Polish), 1033 (English).
int LanguageCode(int lang);
// The language index of a code: 1033 gives 1, 1045 gives 0, anything else -1.
int LanguageOfCode(int code);
// The name of language `of` in language `in` ("Polski"/"Polish", "Angielski"/"English").
QString LanguageName(int of, int in);
// "PL", "EN".
QString LanguageSuffix(int lang);

} // namespace zel40
