// ZEL-40 replies as ZEL40 takes them from its port: every piece of the input is one
// frame the meter sends, copied at its exact size and handed to the request scheduler,
// which finds it, checks it and dispatches it to ZEL40's main window (its reading
// screens show the polls, its settings and history windows the settings) and to the
// file system's browser; the file system's replies are also read as the browser reads
// them (the medium list, the folder, the op-4 entries and the op-5 pieces).
#include "FuzzSupport.h"

#include <QCoreApplication>

#include "Registry.h"
#include "ZEL40Cmd.h"
#include "ZEL40FatRequest.h"
#include "ZEL40Main.h"
#include "ZEL40Port.h"
#include "ZEL40ScreenSet.h"
#include "ZEL40Scheduler.h"
#include "ZEL40Settings.h"

namespace {

class Port : public zel40::TMeterPort {
public:
    bool PortChosen() const override { return true; }
    bool Write(const uint8_t*, int) override { return true; }
    void ReplyArrived() override {}
    void IncBusy() override {}
    void DecBusy() override {}
    uint32_t FixedResponseTimeOut() const override { return 5000; }
    int TransmissionTimeOut() const override { return 1600; }
    QString StatusText(int index) const override { return QString::number(index); }
};

zel40::TMainForm* gForm = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Start(argc, argv);
    fuzz::AnswerBoxes();
    plat::RegKey(zel40::SettingsKey(), true).WriteInteger(QStringLiteral("Language"), 1033);
    gForm = new zel40::TMainForm(QStringList{}, zel40::CreateZel40Windows());
    gForm->OnQuit = [] {};
    gForm->Start();
    fuzz::DeleteAtExit(gForm);
    gForm->OpenExplorer(gForm->Handle(), 0, false);
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zel40;
    Port port;
    TMeterScheduler scheduler(&port, gForm);
    scheduler.SetAutoMode(true);
    for (const auto& [piece, n] : fuzz::Pieces(data, size)) {
        if (n < 2)
            continue;
        const fuzz::ExactBytes frame(fuzz::KindAFrame(piece, n));
        scheduler.ComReceive(frame.Data(), int(frame.Size()));
        // The file system's reply data: frame byte 7 up to the byte before the end.
        if (frame.Size() > 8 && frame.Data()[3] == 0xD0) {
            const fuzz::ExactBytes reply(frame.Data() + 7, frame.Size() - 8);
            const QByteArray d = reply.Bytes();
            (void)ReadFatReplyHead(d);
            (void)ReadMediaReply(d);
            (void)ReadSelectReply(d);
            (void)MeterNameDisplay(ReadCurDirReply(d));
            bool complete = false;
            for (const TFatEntry& e : ReadListReply(d, &complete))
                (void)MeterNameDisplay(e.Name);
            if (const auto p = ReadPieceReply(d))
                ZEL_FUZZ_CHECK(p->Length >= 0 && p->Data.size() == p->Length);
        }
    }
    QCoreApplication::processEvents();
    return 0;
}
