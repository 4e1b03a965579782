/*
 * Normalizes version texts and compares them by major number, by major and minor, or part by part;
 * it is compiled only when ZiruvavVersions.h cannot be found.
 */
#include "TmpVersions.h"
#if !__has_include("ZiruvavVersions.h")
#include <QStringList>

namespace ziruvav {
namespace {
QString TrimNonDigits(QString t)
{
    while (!t.isEmpty() && !t.front().isDigit()) t.remove(0, 1);
    while (!t.isEmpty() && !t.back().isDigit()) t.chop(1);
    return t;
}
// Normalizing first guarantees a dot, so both cuts below are well defined.
void Split(const QString& v, int& major, int& minorNum, QString& minor)
{
    QString n = NormalizeVersionText(v);
    int dot = n.indexOf('.');
    major = TrimNonDigits(n.left(dot)).toInt();
    minor = TrimNonDigits(n.mid(dot + 1));
    minorNum = 0;
}
int Sign(long long x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); }
}
QString NormalizeVersionText(const QString& text)
{
    QString t = TrimNonDigits(text);
    if (t.isEmpty()) return "0.0";
    // Without a dot, the first run of other characters becomes the separator: "v2b15" is trimmed
    // to "2b15" and gives "2.15".
    if (!t.contains('.')) {
        int i = 0;
        while (i < t.size() && t[i].isDigit()) ++i;
        int j = i;
        while (j < t.size() && !t[j].isDigit()) ++j;
        t = t.left(i) + "." + t.mid(j);
    }
    return t;
}
int CompareMajorVersions(const QString& a, const QString& b)
{
    int ma, mb, x, y; QString na, nb;
    Split(a, ma, x, na); Split(b, mb, y, nb);
    return Sign(ma - mb);
}
int CompareDataVersions(const QString& a, const QString& b)
{
    int ma, mb, x, y; QString na, nb;
    Split(a, ma, x, na); Split(b, mb, y, nb);
    // Minors compare as decimal fractions, padded with zeros on the right: 1.5 against 1.15
    // compares 50 with 15, so 1.5 is higher.
    if (ma != mb) return Sign(ma - mb);
    while (na.size() < nb.size()) na += '0';
    while (nb.size() < na.size()) nb += '0';
    return Sign(na.toLongLong() - nb.toLongLong());
}
int CompareVersions(const QString& a, const QString& b)
{
    QStringList pa = a.split('.'), pb = b.split('.');
    for (int i = 0; i < qMin(pa.size(), pb.size()); ++i) {
        bool last = i == pa.size() - 1 || i == pb.size() - 1;
        QString x = pa[i], y = pb[i];
        // The last common part is padded on the right like a fraction, the others on the left like
        // whole numbers, so "9" becomes "09" and sorts below "10".
        if (last && i > 0) { while (x.size() < y.size()) x += '0'; while (y.size() < x.size()) y += '0'; }
        else { while (x.size() < y.size()) x.prepend('0'); while (y.size() < x.size()) y.prepend('0'); }
        int c = QString::compare(x, y);
        if (c != 0 || last) return c;
    }
    return 0;
}

} // namespace ziruvav
#endif
