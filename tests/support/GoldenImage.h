#pragma once
// Reference pictures: a drawing is compared pixel for pixel with its PNG. Run the
// tests once with ZEL_GOLDEN_WRITE=1 to write the references, look at them, keep them.
// Reference files of bytes (reports) work the same way.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace zeltest {

// True when the references are being written (ZEL_GOLDEN_WRITE=1).
bool GoldenWriteMode();
// Writes the picture in write mode, else compares it with the reference at `path`.
// Empty on a match (or after writing), else what differs.
QString MatchGolden(const QImage& image, const QString& path);
// The same for bytes (a text file as written): empty on a match, else the first line
// that differs.
QString MatchGoldenBytes(const QByteArray& bytes, const QString& path);

} // namespace zeltest
