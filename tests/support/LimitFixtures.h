#pragma once
// Named band limits for the tests: blocks of consecutive values and lists of them.
#include <QStringList>

#include <initializer_list>
#include <optional>

#include "ZiruvavLimitFile.h"

namespace fixture {

// 30 values counting up from `first`.
inline ziruvav::TNamedLimitBlock LimitBlock(int16_t first)
{
    ziruvav::TNamedLimitBlock b = ziruvav::EmptyNamedLimitBlock();
    for (int i = 0; i < ziruvav::NamedLimitValues; ++i)
        b[size_t(i)] = int16_t(first + i);
    return b;
}

// The names, the n-th (from 1) with LimitBlock(100 + 100 n), or all without values.
inline ziruvav::TNamedLimitList LimitNames(std::initializer_list<const char*> names, bool blocks = true)
{
    ziruvav::TNamedLimitList list;
    int16_t v = 100;
    for (const char* n : names)
        list.push_back(ziruvav::TNamedLimit{QString::fromUtf8(n),
                                            blocks ? std::optional(LimitBlock(v += 100)) : std::nullopt});
    return list;
}

inline QStringList LimitNamesOf(const ziruvav::TNamedLimitList& list)
{
    QStringList out;
    for (const ziruvav::TNamedLimit& e : list)
        out << e.Name;
    return out;
}

} // namespace fixture
