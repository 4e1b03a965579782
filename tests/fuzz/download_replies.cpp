// The memory download of the ZEL-20 and the RTM-6x in ZEL Ziruvav: every piece of the
// input is one frame that the meter program passes back, copied at its exact size and
// handed to the download as the meter link hands it on; the download window lists,
// converts and files what the replies bring into a tree held in memory.
// The first byte: bit 0 the RTM-6x (else the ZEL-20), bit 1 histories (else
// measurements), bit 2 a download of items 1-99 (else a browse), bit 3 English.
#include "ViewerFuzz.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

#include "ZiruvavDefs.h"
#include "ZiruvavGetMemo.h"

namespace {

class Host : public ziruvav::TGetMemoHost {
public:
    explicit Host(int row, int lang) : row_(row), lang_(lang) {}
    int MeterRow() override { return row_; }
    void SendFrameToMeter(const QByteArray&) override {}
    uint32_t Now() override { return now; }
    int Language() override { return lang_; }
    ziruvav::TDownloads& Downloads() override { return downloads_; }
    QString DeviceName() override
    {
        return row_ == ziruvav::MeterTypeRtm6x ? QStringLiteral("RTM-61 0012/2009") : QStringLiteral("ZEL-20 0034/2008");
    }
    bool CloseAfterFlag() override { return false; }
    void SetCloseAfterFlag(bool) override {}
    uint32_t now = 1000;

private:
    int row_, lang_;
    ziruvav::TDownloads downloads_{*this};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    fuzz::AnswerBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ziruvav;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    fuzz::Viewer viewer;
    const int lang = (mode & 8) ? LangIndexEnglish : LangIndexPolish;
    viewer.Get().Language = lang;
    Host host((mode & 1) ? MeterTypeRtm6x : MeterTypeZel20, lang);
    QPointer<TFormGetMemo> window = new TFormGetMemo(nullptr, lang, host);
    const bool histories = mode & 2;
    if (mode & 4) {
        window->EditIndexCell()->setText(QStringLiteral("1-99"));
        histories ? window->BtnGetHistCellClick() : window->BtnGetMeasCellClick();
    } else {
        histories ? window->BtnAskHistClick() : window->BtnAskMeasClick();
    }
    for (const auto& [piece, n] : fuzz::Pieces(data + 1, size - 1)) {
        if (n < 2 || !window)
            continue;
        const fuzz::ExactBytes frame(fuzz::KindAFrame(piece, n));
        host.now += 250;
        host.Downloads().HandleDownloadReply(frame.Bytes());
        host.Downloads().TimerTick();
    }
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
