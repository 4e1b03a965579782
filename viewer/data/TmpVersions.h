#pragma once
// Temporary: version helpers until the shared ones land.
#include <QString>
#if __has_include("ZiruvavVersions.h")
#include "ZiruvavVersions.h"
#else

namespace ziruvav {
QString NormalizeVersionText(const QString& text);
int CompareMajorVersions(const QString& a, const QString& b);
int CompareDataVersions(const QString& a, const QString& b);
int CompareVersions(const QString& a, const QString& b);

} // namespace ziruvav
#endif
