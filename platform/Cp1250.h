#pragma once
// Texts in files and frames are 8-bit in the Central European Windows code page 1250.
// Every byte converts to one character and back unchanged; characters the code page
// has no byte for become '?'.
#include <QByteArray>
#include <QString>

namespace plat {

QString FromCp1250(const QByteArray& bytes);
QString FromCp1250(const char* data, qsizetype size);
QByteArray ToCp1250(const QString& text);
char ToCp1250Char(QChar c, bool* ok = nullptr);
bool IsCp1250Encodable(const QString& text);

} // namespace plat
