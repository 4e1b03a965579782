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
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

using namespace ziruvav;

namespace {

// Writes small sample inputs into one folder per fuzz target below a root folder given on the
// command line. Each group function assembles bytes from the test fixtures or field by field and
// hands them to Put, which stores them under gRoot. That root must therefore be set before the
// first group runs. Many seeds begin with one or two extra bytes ahead of the real content, and
// multi-byte numbers are laid down low byte first.
QString gRoot;

// Creates the target's folder when needed and replaces an older seed of the same name. A failed
// open or a short write ends the program with code 1, so an incomplete corpus is not reported as
// done.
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
    // The empty presenter swallows messages, so no box can stop the run and wait for an answer.
    SetDataMessagePresenter([](const TDataMessage&, bool*) {});
    auto meas = fixture::Input(fixture::Meas(1), KindMeasurement);
    auto hist = fixture::Processed(fixture::Hist(0, {1, 2}, 4), KindHistory);
    meas->SetUserName("measurement");
    Put("zel_file", "two_units_263.zel", DataFileBytes("2.63", 1, "a comment", {meas.get(), hist.get()}, {}));
    Put("zel_file", "history_polish_230.zel", DataFileBytes("2.30", 0, "", {hist.get()}, {}));
    Put("zel_file", "format_15.zel", DataFileBytes("1.5", 1, "", {meas.get()}, {}));

    TNamedLimitList limits;
    TNamedLimitBlock block = EmptyNamedLimitBlock();
    // Sets every third value and leaves those between as the empty block has them: index 0 gets
    // 600, index 3 gets 630, index 6 gets 660.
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
    // The prefix 08 00 is a capacity of 8 values. The text mixes the overload and unset marks with
    // a decimal comma and a decimal point.
    Put("table_file", "overload_unset.txt", QByteArray("\x08\x00", 2) + "32767\t-32768\r\n12,5 13.5\r\n");

    // Both hooks are taken back here because viewer is a local object; the services pointer must
    // not outlive it.
    SetDataMessagePresenter(nullptr);
    SetViewerServices(nullptr);
}

// A ZEL-40 measurement file and a history file of three records (for the import and
// for ZEL40's reports).
void PutZel40Files(const char* target)
{
    using namespace importfix;
    Zel40 meas;
    meas.settings = Mode1Settings(3520, 12020);
    meas.data = Mode1Data();
    Put(target, "measurement.ZLM", meas.Build());
    Zel40 hist;
    hist.kind = 1;
    hist.mode = 0;
    // The settings keep a fixed length of 33 bytes, all zero except the three set below.
    QByteArray set(33, '\0');
    set[27] = 3;
    set[28] = 5;
    set[30] = 7;
    hist.settings = set;
    // Each record is five bytes, a flag byte and two 16-bit values, so three records make 15
    // bytes. Only the last record has 0x80 in its flag byte; the first values run 5000, 5001,
    // 5002.
    for (int r = 0; r < 3; ++r) {
        U8(hist.data, r == 2 ? 0x80 : 0);
        U16(hist.data, 5000 + r);
        U16(hist.data, 6000);
    }
    Put(target, "history.ZLH", hist.Build());
}

void Imports()
{
    using namespace importfix;
    PutZel40Files("import_zel40");

    // The builders start from their own defaults, and only the fields in which a seed should
    // differ are set here.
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

    // The first row writes a level with a comma and its unit, and the second leaves that cell
    // empty, so both forms of the column are in the seed.
    Put("import_text", "vr300.txt", Vr300Table({"10:20:30\tYES\tNO\t94,5dB\t95.0\t120", "10:20:32\tNO\tYES\t\t95.0\t120"}));
    // The rows carry three numbers under two column headings.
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
    // Builds one record: the pane number, the length as four bytes with the low byte first, then
    // the bytes. The text abc in pane 0 becomes 00 03 00 00 00 61 62 63.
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
    // 300 bytes need the second length byte as well: 300 is 0x012C, stored as 2C 01 00 00. The
    // second record carries pane number 3.
    Put("traffic_file", "older_version.buf", "SpyCOM 1.1 " + record(0, QByteArray(300, 'x')) + record(3, "zz"));
    // The full last record would be 1 + 4 + 3 = 8 bytes. Cut to 6, it still announces three bytes
    // but holds only the x.
    Put("traffic_file", "cut_record.buf", "SpyCOM 1.3 " + record(0, "abc") + record(2, "xyz").left(6));
}

void Frames()
{
    using namespace streams;
    // Two bytes go ahead of each stream. Sizes are given with the literals because a conversion
    // without one would stop at the first zero byte.
    const QByteArray seed("\x01\x00", 2);
    Put("finders", "frames_a.bin", seed + FromBytes(FramesA(1000, 1)));
    Put("finders", "frames_b.bin", seed + FromBytes(FramesB(1200, 2)));
    Put("finders", "stale_starts.bin", QByteArray("\x00\x00", 2) + FromBytes(StaleStarts(1300, 0, 30, 180)));
    Put("finders", "noise.bin", QByteArray("\x05\x07", 2) + FromBytes(NoiseA(300)) + FromBytes(NoiseB(300)));
    // The length field says 7, which counts the whole frame from 68 to 16, not just the data.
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
        // The lead byte keeps the low three bits of the screen number: 23 gives 7, 24 gives 0 and
        // 26 gives 2. Dropping five bytes in front and one at the end removes the start byte,
        // length, command, device type and end byte, hence size - 6.
        Put("display_frame", name, QByteArray(1, char(screen & 7)) + bytes.mid(5, bytes.size() - 6));
    }
}

// ---- The readers built since the first targets --------------------------------------

QByteArray Le16(int v) { return QByteArray() + char(v & 0xFF) + char((v >> 8) & 0xFF); }
// The low half goes first. The 64-bit parameter lets values above the signed 32-bit range through
// unchanged: 0x9AC6CDD7 becomes D7 CD C6 9A.
QByteArray Le32(int64_t v) { return Le16(int(v & 0xFFFF)) + Le16(int((v >> 16) & 0xFFFF)); }
// A piece of the frame-sequence targets: its 16-bit length, then the piece (command,
// device code, the rest of the frame before its end byte).
QByteArray Piece(const QByteArray& p) { return Le16(int(p.size())) + p; }
// Start byte, length and end byte are left out of a piece, since KindAFrame in FuzzSupport.h puts
// them around it.
QByteArray Head(uint8_t command, uint8_t device) { return QByteArray() + char(command) + char(device); }

void Downloads()
{
    // The 9 counts both terminating zeros, which belong to the identification text.
    const QByteArray zelIdent = Piece(Head(0x81, 2) + QByteArray("ZEL-20\0V\0", 9));
    // Cells 1-3 of a ZEL-20: a measurement, an empty cell, an Infra G measurement.
    Put("download_replies", "zel20_browse_measures.bin",
        QByteArray(1, char(0x08)) + Piece(Head(0x84, 2) + char(3) + Le16(0) + fixture::Meas(0) + char(1) + fixture::Meas(3)));
    // History 1 of a ZEL-20 downloaded: identification, header, one block of records.
    const QByteArray hist = fixture::Hist(0, {1, 2}, 6, 5);
    // The first 30 bytes are the history's header and the rest divides evenly among the six
    // records. The header travels in one piece and the records in the next.
    const int recordSize = (hist.size() - 30) / 6;
    Put("download_replies", "zel20_download_history.bin",
        QByteArray(1, char(0x0E)) + zelIdent + Piece(Head(0x85, 2) + char(0) + hist.left(30))
            + Piece(Head(0x86, 2) + char(0) + char(6) + Le32(0) + hist.mid(30, 6 * recordSize)));
    // RTM-6x: two stored cells, then a history of 3 one-second records of one level.
    QByteArray cell(46, '\0');
    cell[37] = 5;                          // the time and date fields
    cell[41] = 7;
    cell.replace(42, 2, Le16(2009));
    // Fills eight 16-bit levels at bytes 15 to 29 with 9415, 9417 and so on up to 9429, so a level
    // read from the wrong place shows a different number.
    for (int at = 15; at < 31; at += 2)
        cell.replace(at, 2, Le16(9400 + at));
    // The text literal is split before the version because a zero escape followed directly by the
    // digit 1 would be read as one octal escape.
    const QByteArray rtmIdent = Piece(Head(0x81, 7) + Le16(0) + QByteArray("\x01RTM-61\0line\0" "1.9.0021\0", 22) + Le16(12) + Le16(2009));
    Put("download_replies", "rtm6x_browse_measures.bin",
        QByteArray(1, char(0x09)) + Piece(Head(0x88, 7) + Le16(0) + char(0) + Le16(1) + Le16(3) + cell + char(1) + cell));
    QByteArray header(28, '\0');
    header[10] = 1;                        // one-second records
    header[11] = 4;                        // Leq
    header.replace(15, 2, Le16(3));
    header.replace(22, 2, Le16(2009));
    header.replace(24, 4, Le32(3));
    // Three bytes a record: a zero byte and one 16-bit level, 9000 to 9002. The count of 3 appears
    // in the header and again in front of the records, and must match what is appended here.
    QByteArray records;
    for (int r = 0; r < 3; ++r)
        records += char(0) + Le16(9000 + r);
    Put("download_replies", "rtm6x_download_history.bin",
        QByteArray(1, char(0x0F)) + rtmIdent + Piece(Head(0x8A, 7) + Le16(0) + char(0) + char(1) + header)
            + Piece(Head(0x8B, 7) + Le16(0) + char(1) + Le32(0) + Le16(3) + records));
    // A reply that ends right after command and device code, with no header behind them: the
    // damaged case for the header reader.
    Put("download_replies", "rtm6x_short_header.bin", QByteArray(1, char(0x0B)) + Piece(Head(0x8A, 7)));

    Put("hand_over", "two_files.txt", QByteArray(1, 1) + "/home/user/a.zel\r\n/home/user/b c.zel\r\n");
    // The size 15 keeps the zero byte and the second name after it; without it the text would end
    // at the zero.
    Put("hand_over", "nul_inside.txt", QByteArray(1, 2) + QByteArray("x.zel\r\n\0y.zel\r\n", 15));
}

// The first byte of each seed, 0 to 4, goes with the kind of block that follows; the device name
// and the port type share 3.
void SharingBlocks()
{
    // The packed display: 16 x 2 pixels, two bytes a row.
    Put("share_blocks", "lcd.bin", QByteArray(1, 0) + Le32(12) + Le16(16) + Le16(2) + QByteArray("\xF0\x0F\xAA\x55", 4));
    // A colour block of 2 x 2 pixels at 24 bits, four bytes a row.
    QByteArray dib = Le32(0) + Le32(2) + Le32(2) + Le32(8) + Le16(1) + Le16(24) + Le32(0);
    // Two pixels of three bytes make 6, and two zero bytes fill the row up to the 8 given in the
    // fourth field. Two such rows are the 16 bytes.
    dib += QByteArray("\x10\x20\x30\x40\x50\x60\0\0\x70\x80\x90\xA0\xB0\xC0\0\0", 16);
    Put("share_blocks", "colour.bin", QByteArray(1, 1) + dib);
    // 17 counts the closing zero, which a conversion without a size would drop.
    Put("share_blocks", "status.bin", QByteArray(1, 2) + Le32(2) + QByteArray("Brak komunikacji\0", 17));
    Put("share_blocks", "device_name.bin", QByteArray(1, 3) + QByteArray("ZEL-20 0123/4567\0", 17));
    Put("share_blocks", "port_type.bin", QByteArray(1, 3) + QByteArray("COM\0", 4));
    Put("share_blocks", "fat_save_file.bin", QByteArray(1, 4) + QByteArray("\x01\\M0001.ZLM\0", 12) + "file bytes");
}

void Zel40Replies()
{
    constexpr char dev = 26;
    // Puts a zero 16-bit word between the device code and the data, so callers pass only what
    // comes after it.
    const auto reply = [&](uint8_t code, const QByteArray& data) { return Piece(Head(code, uint8_t(dev)) + Le16(0) + data); };
    QByteArray seed = reply(0x81, Le16(0x1D) + QByteArray("ZEL-40 meter\0TAVORIX\0" "1.05\0", 26) + Le16(123) + Le16(2008));
    // Polls of the four reading modes, as long as each mode's screen reads.
    const int lengths[4] = {126, 121, 241, 72};
    for (int mode = 0; mode < 4; ++mode) {
        // Eight bytes of the frame are not data: start byte, two of length, command, device code,
        // the zero word and the end byte. A 126-byte poll thus carries 118 bytes here.
        QByteArray d(lengths[mode] - 8, '\0');
        d[30] = char(mode);
        d[31] = 5;
        // Steps of 7 from 12 write bytes 26 and 27, then 33 and 34, and so miss the mode in byte
        // 30 and the value in byte 31. The bound at + 1 keeps replace from lengthening the data.
        for (int at = 12; at + 1 < d.size(); at += 7)
            d.replace(at, 2, Le16(600 + at));
        seed += reply(0x82, d);
    }
    Put("zel40_replies", "ident_and_polls.bin", seed);
    // The file system: the media, a listing of two entries and its end, a piece.
    const auto entry = [](const QByteArray& name, uint32_t size, uint8_t attr) {
        // An entry has a fixed 22 bytes: 4 of size, 2 + 2, 1 of attributes and 13 of name. The
        // name is padded with zeros or cut to fit, so the listing can be closed by 22 zero bytes.
        QByteArray e = Le32(size) + Le16(0x5886) + Le16(0x6A2F) + char(attr);
        return e + name.leftJustified(13, '\0', true);
    };
    Put("zel40_replies", "file_system.bin",
        reply(0xD0, QByteArray("\0\0\0\0\0\x02\x05\x01", 8))
            + reply(0xD0, QByteArray("\x04\0\x34\x12\0", 5) + entry("M0001.ZLM", 1000, 0x20) + entry("SUB", 0, 0x10)
                              + QByteArray(22, '\0'))
            + reply(0xD0, QByteArray("\x05\0\0\0", 4) + QByteArray("M0001.ZLM\0", 10) + Le32(0) + Le16(3) + "abc"));
    // The settings (answer byte, then items of number, length, bytes), refused requests.
    Put("zel40_replies", "settings_and_refusal.bin",
        reply(0x86, QByteArray("\0\x02\x01\x01\x05\x02\x02\x10\x27", 9)) + reply(0x7F, QByteArray(1, char(6))));
}

void Rtm6xReplies()
{
    constexpr uint8_t dev = 7;
    const auto reply = [&](uint8_t code, const QByteArray& data) { return Piece(Head(code, dev) + Le16(0) + data); };
    const QByteArray ident =
        reply(0x81, QByteArray("\x01RTM-61\0line\0" "1.9.0021\0", 22) + Le16(12) + Le16(2009));
    // One byte shorter than the cell in Downloads, because the zero byte in front of it is added
    // when the reply is put together. Every offset is therefore one lower: 36, 40 and 41 instead
    // of 37, 41 and 42.
    QByteArray cell(45, '\0');
    cell[36] = 5;
    cell[40] = 7;
    cell.replace(41, 2, Le16(2009));
    // Cells listed, then a history's header and its records, and the service replies.
    Put("rtm6x_replies", "cells.bin",
        QByteArray(1, char(0x05)) + ident + reply(0x88, char(0) + Le16(1) + Le16(3) + char(0) + cell + char(1) + char(0) + cell));
    QByteArray header(28, '\0');
    header[10] = 0;                        // ten samples a second
    header[11] = 4;
    header[12] = 1;
    header.replace(15, 2, Le16(50));
    header.replace(22, 2, Le16(2009));
    header.replace(24, 4, Le32(2));
    // At ten samples a second, 20 records are the 2 seconds named in the header and in front of
    // the records. Each takes five bytes, a flag and two levels; only record 3 has its flag set.
    QByteArray records;
    for (int r = 0; r < 20; ++r)
        records += char(r == 3 ? 1 : 0) + Le16(5000 + r) + Le16(6000 + r);
    Put("rtm6x_replies", "history.bin",
        QByteArray(1, char(0x02)) + ident + reply(0x8A, char(0) + char(1) + header)
            + reply(0x8B, char(1) + Le32(0) + Le16(2) + records));
    // The last reply gives 16 as a length and follows it with exactly 16 bytes.
    Put("rtm6x_replies", "service.bin",
        QByteArray(1, 0) + reply(0xE1, QByteArray("\x01\x01\x00\x20\x01", 5)) + reply(0xE2, QByteArray("\x21\0", 2))
            + reply(0xE3, char(0) + Le16(12) + Le16(2009)) + reply(0xF0, Le16(3) + Le16(0) + Le16(16) + QByteArray(16, 'f')));
    Put("rtm6x_replies", "first_line.txt", QByteArray(1, 8) + "Cell no \t1\tdate\r\nrest\r\n");
}

void WaveFiles()
{
    // Plain 16-bit mono sound at 8000 samples a second: 2 bytes a sample give the 16000 bytes a
    // second in the next field.
    QByteArray fmt = Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    // The LIST chunk has an odd length of 3, so a fill byte that its length does not count follows
    // it. A reader that forgets this byte misses the start of the data chunk, which holds four
    // samples.
    QByteArray wave = "WAVE" + QByteArray("fmt ") + Le32(fmt.size()) + fmt + "LIST" + Le32(3) + "abc" + char(0)
                      + "data" + Le32(8) + QByteArray(8, '\x10');
    Put("wave_file", "pcm16.wav", QByteArray(1, 0) + "RIFF" + Le32(wave.size()) + wave);
    QByteArray index(19, '\0');
    // The numbers start at bytes 2 and 6, not on four-byte boundaries, so they are stored through
    // a byte pointer. The finished 19-byte entry is then written twice.
    qToLittleEndian<quint32>(144, index.data() + 2);
    qToLittleEndian<quint32>(1044, index.data() + 6);
    index[14] = 1;
    Put("wave_file", "sound_index.srt", QByteArray(1, 1) + index + index);
}

QByteArray Encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix from which it could be chosen.
    img.save(&b, format);
    return bytes;
}

void Pictures()
{
    QImage img(12, 8, QImage::Format_RGB32);
    // The colour steps stay within a byte: at most 11 * 20 = 220 for red and 7 * 30 = 210 for
    // green.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 20, y * 30, 128));
    Put("pictures", "picture.jpg", QByteArray(1, 0) + Encoded(img, "JPG"));
    // The same JPEG picture as the seed above, but with lead byte 4 instead of 0.
    Put("pictures", "huge_record.jpg", QByteArray(1, 4) + Encoded(img, "JPG"));
    Put("pictures", "picture.bmp", QByteArray(1, 2) + Encoded(img, "BMP"));
    Put("pictures", "icon.ico", QByteArray(1, 7) + Encoded(img.convertToFormat(QImage::Format_ARGB32), "ICO"));
    // A placeable metafile (1 x 0.5 inch) and an enhanced one (25.4 x 12.7 mm).
    QByteArray wmf = Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(1440) + Le16(720) + Le16(1440) + Le32(0) + Le16(0);
    // The 22 bytes above describe a box of 1440 by 720 units at 1440 units an inch, hence 1 by 0.5
    // inch. 18 zero bytes stand where the standard metafile header belongs, and no drawing records
    // follow.
    wmf += QByteArray(18, '\0');
    Put("pictures", "placeable.wmf", QByteArray(1, 1) + wmf);
    QByteArray emf(108, '\0');
    qToLittleEndian<quint32>(1, emf.data());
    // The frame's right and bottom edges are in hundredths of a millimetre, so 2540 is 25.4 mm and
    // 1270 is 12.7 mm. The left and top edges stay zero.
    qToLittleEndian<qint32>(2540, emf.data() + 32);
    qToLittleEndian<qint32>(1270, emf.data() + 36);
    qToLittleEndian<quint32>(0x464D4520u, emf.data() + 40);
    Put("pictures", "enhanced.emf", QByteArray(1, 5) + emf);
}

} // namespace

int main(int argc, char** argv)
{
    // Code 2 marks a wrong call, apart from the 1 that Put uses for a failed write.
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
    Downloads();
    SharingBlocks();
    Zel40Replies();
    // The same two files go into a second folder, as the import and the report target each read
    // their own corpus.
    PutZel40Files("zel40_reports");
    Rtm6xReplies();
    WaveFiles();
    Pictures();
    return 0;
}
