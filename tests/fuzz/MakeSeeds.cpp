// Writes the fuzz targets' seed corpus from the tests' fixtures: a few small, valid
// inputs of every reader (and a damaged one here and there), one folder per target.
//   fuzz_make_seeds tests/fuzz/corpus
#include "Cp1250.h"
#include "DataFixtures.h"
#include "FrameStreams.h"
#include "ImportFixtures.h"
#include "LcdFrame.h"
#include "ZiruvavDataFile.h"
#include "ZiruvavLimitFile.h"
#include "ZiruvavTableFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace ziruvav;

namespace {

QString gRoot;

void Put(const char* target, const char* name, const QByteArray& bytes)
{
    const QString dir = gRoot + "/" + target;
    QDir().mkpath(dir);
    QFile f(dir + "/" + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

QByteArray FromBytes(const std::vector<uint8_t>& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// A kind-A frame's data for the reply targets: command byte, then the data bytes.
QByteArray Reply(uint8_t command, const QByteArray& data) { return QByteArray(1, char(command)) + data; }

void ViewerFiles()
{
    TMemoryViewer viewer;
    SetViewerServices(&viewer);
    SetDataMessagePresenter([](const TDataMessage&, bool*) {});
    auto meas = fixture::Input(fixture::Meas(1), KindMeasurement);
    auto hist = fixture::Processed(fixture::Hist(0, {1, 2}, 4), KindHistory);
    meas->SetUserName("measurement");
    Put("zel_file", "two_units_263.zel", DataFileBytes("2.63", 1, "a comment", {meas.get(), hist.get()}, {}));
    Put("zel_file", "history_polish_230.zel", DataFileBytes("2.30", 0, "", {hist.get()}, {}));
    Put("zel_file", "format_15.zel", DataFileBytes("1.5", 1, "", {meas.get()}, {}));

    TNamedLimitList limits;
    TNamedLimitBlock block = EmptyNamedLimitBlock();
    for (int i = 0; i < NamedLimitValues; i += 3)
        block[size_t(i)] = int16_t(600 + 10 * i);
    limits.push_back({"Night", block});
    limits.push_back({"Day limits", EmptyNamedLimitBlock()});
    QByteArray bytes;
    BandLimitFileBytes(limits, 1, bytes);
    Put("limit_file", "two_limits.zll", bytes);
    BandLimitFileBytes(limits, 0, bytes);
    Put("limit_file", "two_limits_polish.zll", bytes);

    const QByteArray capacity("\x00\x01", 2); // 256 values
    Put("table_file", "history.txt", capacity + plat::ToCp1250(TableFileText(*hist, 0, 3, false)));
    Put("table_file", "measurement.txt", capacity + plat::ToCp1250(TableFileText(*meas, 0, 0, false)));
    Put("table_file", "overload_unset.txt", QByteArray("\x08\x00", 2) + "32767\t-32768\r\n12,5 13.5\r\n");

    SetDataMessagePresenter(nullptr);
    SetViewerServices(nullptr);
}

void Imports()
{
    using namespace importfix;
    Zel40 meas;
    meas.settings = Mode1Settings(3520, 12020);
    meas.data = Mode1Data();
    Put("import_zel40", "measurement.ZLM", meas.Build());
    Zel40 hist;
    hist.kind = 1;
    hist.mode = 0;
    QByteArray set(33, '\0');
    set[27] = 3;
    set[28] = 5;
    set[30] = 7;
    hist.settings = set;
    for (int r = 0; r < 3; ++r) {
        U8(hist.data, r == 2 ? 0x80 : 0);
        U16(hist.data, 5000 + r);
        U16(hist.data, 6000);
    }
    Put("import_zel40", "history.ZLH", hist.Build());

    Dose px17;
    px17.hours = 0;
    px17.minutes = 2;
    Put("import_dose", "px17.pxh", px17.Build());
    Dose px18;
    px18.model = "PX-18";
    px18.intervalCode = 1;
    px18.seconds = 9;
    px18.hours = 0;
    Put("import_dose", "px18.pxc", px18.Build());

    Put("import_zel20bin", "history.bin", Zel20Binary(Zel20Info(), 3));
    Put("import_zel20bin", "history_late.bin", Zel20Binary(Zel20Info(), 2, 0, 59));

    Put("import_text", "vr300.txt", Vr300Table({"10:20:30\tYES\tNO\t94,5dB\t95.0\t120", "10:20:32\tNO\tYES\t\t95.0\t120"}));
    Put("import_text", "columns.txt", "X1 [HISTORY]\r\nData:\r\nLZFmx\tLCSmn\r\n50\t50\t50\r\n51\t52\t53\r\n");
    Put("import_text", "px17_quoted.txt",
        "\"PX-17\"\r\n\"98.12.31\"\r\n\"30\",\"130\"\r\n\"KOR:A\",\"KORP:C\",\"FAST\",\r\n\"10:11:12\"\r\n"
        "\"Lpk\",\"Leq\",\"Lmx\",\"Lmn\",\"Leqt\",\"OVR\",\"ZA CZAS 1s\"\r\n"
        "\"120,5\",\"80\",\"85\",\"70\",\"x\",\"0\"\r\n-->Nr: 1\r\nrest\r\n");
    Put("import_text", "tav20_quoted.txt",
        "\"TAV-20\"\r\n\"05.03.10\"\r\n\"40\",\"120\"\r\n\"KOR:A\",\"KORP:LIN\",\"SLOW\",\r\n\"01:02:03\"\r\n"
        "\"Leq\",\"Lpk\",\"Leqt\",\"OVR\",\"ZA CZAS 2min\"\r\n\"80\",\"100\",\"x\",\"0\"\r\n");
}

void Traffic()
{
    const auto record = [](uint8_t pane, const QByteArray& b) {
        QByteArray r(1, char(pane));
        const uint32_t n = uint32_t(b.size());
        for (int i = 0; i < 4; ++i)
            r.append(char((n >> (8 * i)) & 0xFF));
        return r + b;
    };
    const QByteArray frame("\x68\x06\x00\x81\x02\x16", 6);
    Put("traffic_file", "three_panes.buf",
        "SpyCOM 1.3 " + record(2, "\x68\x06\x00\x01\x02\x16") + record(0, "abc") + record(0, frame) + record(1, frame));
    Put("traffic_file", "older_version.buf", "SpyCOM 1.1 " + record(0, QByteArray(300, 'x')) + record(3, "zz"));
    Put("traffic_file", "cut_record.buf", "SpyCOM 1.3 " + record(0, "abc") + record(2, "xyz").left(6));
}

void Frames()
{
    using namespace streams;
    const QByteArray seed("\x01\x00", 2);
    Put("finders", "frames_a.bin", seed + FromBytes(FramesA(1000, 1)));
    Put("finders", "frames_b.bin", seed + FromBytes(FramesB(1200, 2)));
    Put("finders", "stale_starts.bin", QByteArray("\x00\x00", 2) + FromBytes(StaleStarts(1300, 0, 30, 180)));
    Put("finders", "noise.bin", QByteArray("\x05\x07", 2) + FromBytes(NoiseA(300)) + FromBytes(NoiseB(300)));
    Put("finders", "one_frame_a.bin", seed + QByteArray("\x68\x07\x00\x81\x02\x55\x16", 7));

    // Replies of the ZEL-20: identification lines, serial number, configuration, SLAVE flag.
    Put("zel20_replies", "identification.bin",
        Reply(0x81, QByteArray("TAVORIX\0ZEL-20 analyser\0Ver. 2.20.019\0" "0123/4567", 47)));
    Put("zel20_replies", "serial_number.bin", Reply(0xE4, "0123/4567"));
    Put("zel20_replies", "configuration.bin", Reply(0xF0, QByteArray("\x21\x05", 2)));
    Put("zel20_replies", "slave_flag.bin", Reply(0x8F, QByteArray(1, '\0')));

    // Display frames: the data after the device type byte of frames of several screens.
    for (const auto& [name, screen, filter] : {std::tuple{"clock.bin", 2, 0}, {"levels.bin", 23, 0},
                                               {"octave.bin", 24, 1}, {"third_octave.bin", 25, 2},
                                               {"infra.bin", 26, 3}, {"cell.bin", 8, 0}}) {
        TestDisplayFrame f;
        f.screen = uint8_t(screen);
        f.filter = uint8_t(filter);
        f.levels = {{1, 654}, {2, 700}, {5, 1234}};
        const QByteArray bytes = f.Bytes();
        Put("display_frame", name, QByteArray(1, char(screen & 7)) + bytes.mid(5, bytes.size() - 6));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gRoot = QString::fromLocal8Bit(argv[1]);
    ViewerFiles();
    Imports();
    Traffic();
    Frames();
    return 0;
}
