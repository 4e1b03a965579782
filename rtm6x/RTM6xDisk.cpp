#include "RTM6xDisk.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "ConfBox.h"
#include "Cp1250.h"
#include "RTM6xFun.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFun.h"
#include "SafeFile.h"

namespace rtm6x {

namespace {

using ziruvav::TextPair;

const TextPair kWriteError{"Wystąpił błąd podczas zapisu pliku:\r\n%1", "Error during writing file:\r\n%1"};
const TextPair kBadHeader{"Niezgodny nagłówek pliku.", "Incompatible file header."};
const TextPair kInUse{"Plik może być otwarty przez inną aplikację.", "File may be opened by another application."};
const QByteArray kCrLf("\r\n");

// A read-only file is made writable by its owner for the time of the object.
class TWritableForNow {
public:
    explicit TWritableForNow(const QString& fileName) : path_(QFile::encodeName(fileName))
    {
        struct stat st {};
        if (::stat(path_.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            mode_ = st.st_mode & 07777;
            changed_ = ::chmod(path_.constData(), mode_ | S_IWUSR) == 0;
        }
    }
    ~TWritableForNow()
    {
        if (changed_)
            ::chmod(path_.constData(), mode_);
    }
    TWritableForNow(const TWritableForNow&) = delete;
    TWritableForNow& operator=(const TWritableForNow&) = delete;

private:
    QByteArray path_;
    mode_t mode_ = 0;
    bool changed_ = false;
};

bool NewFile(const QString& fileName, const QByteArray& bytes)
{
    plat::SafeFileWriter w(fileName);
    return w.Open() && w.Write(bytes) && w.Commit();
}

void ShowError(int language, const QString& fileName, const TWriteOutcome& o)
{
    ConfirmDlg(nullptr, WriteErrorText(language, fileName, o), QStringLiteral("RTM6x"), true, false,
               MB_ICONEXCLAMATION);
}

} // namespace

QString ReadFirstLine(QIODevice& stream)
{
    const QByteArray words[2] = {plat::ToCp1250(CellWord(0)), plat::ToCp1250(CellWord(1))};
    QByteArray line;
    bool recognised = false;
    char c = 0;
    while (stream.getChar(&c)) {
        line.append(c);
        if (!recognised) {
            bool prefix = false;
            for (const QByteArray& w : words) {
                const qsizetype n = std::min(line.size(), w.size());
                if (line.left(n) == w.left(n) && line.size() <= w.size()) {
                    prefix = true;
                    recognised = recognised || line == w;
                }
            }
            if (!prefix)
                return {};
        }
        if (line.endsWith(kCrLf))
            return plat::FromCp1250(line.chopped(2));
    }
    return {};
}

QString FileFirstLine(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ReadFirstLine(f);
}

bool IsCompatibleHeader(const QString& fileName, int freq, int time)
{
    const QString line = FileFirstLine(fileName);
    return !line.isEmpty() && (line == MeasFileHeader(0, freq, time) || line == MeasFileHeader(1, freq, time));
}

TWriteOutcome AppendMeasurement(const QString& fileName, const TMemoryEntry& entry, bool append, int language,
                                const TMeterIdent& meter)
{
    TWriteOutcome o;
    const QFileInfo fi(fileName);
    o.Existed = fi.exists();
    const QByteArray line = plat::ToCp1250(MeasFileLine(language, entry, meter)) + kCrLf;
    const int freq = entry.Measurement.FreqWeighting, time = entry.Measurement.TimeWeighting;
    if (!(append && o.Existed)) {
        const QByteArray header = plat::ToCp1250(MeasFileHeader(language, freq, time)) + kCrLf;
        if (!NewFile(fileName, header + line))
            o.Error = TWriteError::Failed;
        return o;
    }
    if (!IsCompatibleHeader(fileName, freq, time)) {
        o.Error = TWriteError::Incompatible;
        return o;
    }
    TWritableForNow writable(fileName);
    QFile f(fileName);
    // Unbuffered: the line goes to the file in one write, and what a failed write left
    // is cut off at once.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        o.Error = TWriteError::Failed;
        return o;
    }
    const qint64 old = f.size();
    if (!f.seek(old) || f.write(line) != line.size()) {
        if (::ftruncate(f.handle(), old) != 0)
            f.resize(old);
        o.Error = TWriteError::Failed;
    }
    return o;
}

TWriteOutcome WriteHistory(const QString& fileName, const THistoryBlock& h, int language, const TMeterIdent& meter)
{
    TWriteOutcome o;
    o.Existed = QFileInfo::exists(fileName);
    plat::SafeFileWriter w(fileName);
    bool ok = w.Open() && w.Write(plat::ToCp1250(HistFileHeader(language, h.Header, meter)) + kCrLf);
    const uint32_t present = h.RecordsPresent();
    QByteArray chunk;
    for (uint32_t i = 0; ok && i < present; ++i) {
        chunk += plat::ToCp1250(HistFileRow(language, h.Header, h.Records, i)) + kCrLf;
        if (chunk.size() > 65536) {
            ok = w.Write(chunk);
            chunk.clear();
        }
    }
    ok = ok && w.Write(chunk) && w.Commit();
    if (!ok)
        o.Error = TWriteError::Failed;
    return o;
}

QString WriteErrorText(int language, const QString& fileName, const TWriteOutcome& o)
{
    QString text = kWriteError.Pick(language).arg(ziruvav::FitPathText(fileName, nullptr, -2));
    if (o.Error == TWriteError::Incompatible)
        text += QStringLiteral("\r\n") + kBadHeader.Pick(language);
    else if (o.Existed)
        text += QStringLiteral("\r\n") + kInUse.Pick(language);
    return text;
}

bool AppendMeasurementToFile(const QString& fileName, const TMemoryEntry& entry, bool append, bool showErrors,
                             int language, const TMeterIdent& meter)
{
    const TWriteOutcome o = AppendMeasurement(fileName, entry, append, language, meter);
    if (!o.Ok() && showErrors)
        ShowError(language, fileName, o);
    return o.Ok();
}

bool WriteHistoryFile(const QString& fileName, const THistoryBlock& history, bool showErrors, int language,
                      const TMeterIdent& meter)
{
    const TWriteOutcome o = WriteHistory(fileName, history, language, meter);
    if (!o.Ok() && showErrors)
        ShowError(language, fileName, o);
    return o.Ok();
}

} // namespace rtm6x
