// RTM-6x replies as RTM6x takes them: every piece of the input is one frame the meter
// sends, copied at its exact size and handled by the request layer as its receive loop
// does, which dispatches it to the main window, the memory window (listing cells and
// histories) and the service window; the memory replies are also read as a download
// to text files reads them (cells, history header and records, and their file lines).
// The first byte: bit 0 lists the measurements, bit 1 the histories, bit 2 English;
// with bit 3 the rest is instead the first line of a text file, as RTM6x reads it to
// decide whether a download may be appended to it.
#include "FuzzSupport.h"

#include <QBuffer>
#include <QCoreApplication>

#include "RTM6xDisk.h"
#include "RTM6xFun.h"
#include "RTM6xMain.h"
#include "RTM6xMemo.h"
#include "RTM6xMemory.h"
#include "RTM6xSettings.h"
#include "RTM6xWindowSet.h"
#include "Registry.h"

namespace {

rtm6x::TMainForm* gForm = nullptr;

template <class T>
T* Window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w))
            return t;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    fuzz::AnswerBoxes();
    plat::RegKey key(rtm6x::SettingsKey(), true);
    key.WriteString(QStringLiteral("PortName"), QString());
    key.WriteInteger(QStringLiteral("Language"), 1033);
    gForm = new rtm6x::TMainForm(QStringList{}, std::make_unique<rtm6x::TRtm6xWindowSet>());
    gForm->OnQuit = [] {};
    gForm->Start();
    fuzz::DeleteAtExit(gForm);
    gForm->MenuMemoClick();
    gForm->BtnServiceClick();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rtm6x;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const int lang = (mode & 4) ? 1 : 0;
    if (mode & 8) {
        const fuzz::ExactBytes text(data + 1, size - 1);
        QByteArray bytes = text.Bytes();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        (void)ReadFirstLine(stream);
        return 0;
    }
    if (TFormMemo* memo = Window<TFormMemo>()) {
        if (mode & 1)
            memo->BtnAskMeasClick();
        if (mode & 2)
            memo->BtnAskHistClick();
    }
    const TMeterIdent meter{QStringLiteral("RTM-61"), 12, 2009};
    std::optional<THistoryHeader> header;
    for (const auto& [piece, n] : fuzz::Pieces(data + 1, size - 1)) {
        if (n < 2)
            continue;
        const fuzz::ExactBytes exact(fuzz::KindAFrame(piece, n));
        const QByteArray frame = exact.Bytes();
        gForm->Requests().ProcessFrame(frame);
        QCoreApplication::processEvents();
        if (const auto cells = ReadCellsReply(frame))
            for (const TMemoryEntry& e : cells->Entries)
                (void)MeasFileLine(lang, e, meter);
        if (const auto h = ReadHeaderReply(frame); h && h->Exists) {
            header = h->Header;
            (void)HistFileHeader(lang, *header, meter);
        }
        if (const auto r = ReadRecordsReply(frame, header ? header->RecordSize : 0); r && header) {
            THistoryBlock block;
            block.Header = *header;
            block.Records = r->Records;
            for (uint32_t i = 0; i < block.RecordsPresent() && i < 64; ++i)
                (void)HistFileRow(lang, block.Header, block.Records, i);
        }
        (void)ReadDeleteReply(frame);
    }
    gForm->Requests().ResetMeterData();
    QCoreApplication::processEvents();
    return 0;
}
