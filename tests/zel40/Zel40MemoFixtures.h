#pragma once
// ZEL-40 measurement and history files of every type for the text reports, and a host
// of the export that answers as the main window would.
#include <QBuffer>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "Zel40Files.h"
#include "ZEL40Memo.h"
#include "ZEL40SaveDialog.h"

namespace zel40test {

inline void Set16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
inline void Set32(QByteArray& b, int at, uint32_t v)
{
    Set16(b, at, int(v & 0xFFFF));
    Set16(b, at + 2, int(v >> 16));
}

// A file of kind 0 (measurement) or 1 (history) and type 0..3 with settings and values
// that show every column: set levels, missing levels and overloads.
inline zeltest::Zel40File ReportFile(int kind, int type)
{
    static const int measSet[4] = {26, 17, 17, 16}, histSet[4] = {33, 21, 21, 20};
    static const int measValues[4] = {64, 68, 188, 20};
    zeltest::Zel40File f;
    f.kind = kind;
    f.mode = type;
    f.comment = "\r\nPomiar przy ulicy \xA3\xB9kowej\r\ndrugi wiersz\r\n \t";
    QByteArray s(kind == 0 ? measSet[type] : histSet[type], '\0');
    const int bands = type == 1 ? 9 : type == 2 ? 29 : 0;
    if (type == 0) {
        s[4] = 0;   // A
        s[5] = 1;   // C
        if (kind == 0)
            Set32(s, 6, 28800);
        const int range[8] = {2000, 12000, 4000, 14000, 2500, 12500, -32768, 14500};
        for (int i = 0; i < 8; ++i)
            Set16(s, 10 + 2 * i, range[i]);
        if (kind == 1) {
            s[26] = 0; // 100 ms
            const int codes[6] = {1, 8, 10, 15, 0, 4};
            for (int i = 0; i < 6; ++i)
                s[27 + i] = char(codes[i]);
        }
    } else if (type <= 2) {
        s[4] = 2;   // Z
        const int range[6] = {1000, 11000, 3000, 13000, 5000, 14000};
        for (int i = 0; i < 6; ++i)
            Set16(s, 5 + 2 * i, range[i]);
        if (kind == 1) {
            s[17] = 3; // 5 s
            s[18] = 2;
            s[19] = 7; // no column, its bands passed over
            s[20] = 3;
        }
    } else {
        if (kind == 0)
            Set32(s, 4, 3725);
        const int range[4] = {3000, 13000, 5000, 14000};
        for (int i = 0; i < 4; ++i)
            Set16(s, 8 + 2 * i, range[i]);
        if (kind == 1) {
            s[16] = 1; // 1 s
            s[17] = 1;
            s[18] = 4;
            s[19] = 6; // "L" alone
        }
    }
    f.settings = s;

    QByteArray v;
    if (kind == 0) {
        v = QByteArray(measValues[type], '\0');
        int level = 4010;
        auto put = [&](int at) { Set16(v, at, level += 37); };
        if (type == 0) {
            static const int fields[15] = {0, 2, 4, 6, 8, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29};
            for (int ch = 0; ch < 2; ++ch)
                for (int at : fields)
                    put(1 + 32 * ch + at);
            v[11] = 1;                 // channel 1 overload
            Set16(v, 33 + 13, -32768); // channel 2 Fmx missing
            Set16(v, 33 + 27, 32767);  // channel 2 E overloaded
        } else if (type <= 2) {
            for (int i = 0; i < 2 * bands + 2; ++i)
                put(1 + 2 * i);        // F and S per band, then their totals
            const int over = 1 + 4 * bands + 4;
            for (int i = 0; i < bands + 1 + 3; ++i)
                put(over + 1 + 2 * i); // eq per band, its total, the criterial values
            Set16(v, 5, -32768);       // the second band's F missing
        } else {
            for (int at : {1, 3, 5, 8, 10, 12, 14, 16, 18})
                put(at);
            v[7] = 1;
        }
    } else {
        const int perParam = bands ? 2 * bands : 2;
        int params = 0;
        if (type == 0) params = 4;
        else if (type <= 2) params = 3;
        else params = 3;
        const int record = params * perParam + 1;
        const int records = 4;
        v = QByteArray(record * records + 3, '\0');   // a partial last record
        for (int r = 0; r < records; ++r) {
            v[r * record] = char(r == 2 ? 1 : 0);
            for (int w = 0; 1 + 2 * w + 1 < record; ++w)
                Set16(v, r * record + 1 + 2 * w, 3000 + 100 * r + 11 * w);
        }
        if (bands) {
            // One band of the first record missing, every band of the second missing.
            Set16(v, 1 + 2 * 3, -32768);
            for (int w = 0; w < bands; ++w)
                Set16(v, record + 1 + 2 * w, -32768);
        }
    }
    f.data = v;
    return f;
}

// The export's host: the main window's part, with a test's answers.
struct TestMemoHost : zel40::TMemoHost {
    int Lang = 1;
    QWidget* Main = nullptr;
    QWidget* BrowserWindow = nullptr;
    QString Dir;
    QString Default;
    Qt::KeyboardModifiers Keys = Qt::NoModifier;
    bool SpreadsheetOpens = false;
    QStringList Editor, Spreadsheet, Dialogs;
    // The save dialog: a real one unless Answer is set.
    std::function<QString(const QString& folder, const QString& name)> Answer;

    int Language() const override { return Lang; }
    QWidget* MainWindow() override { return Main; }
    QString ExportDir() const override { return Dir; }
    void SetExportDir(const QString& d) override { Dir = d; }
    QString DefaultExportDir() const override { return Default; }
    QString RunSaveDialog(const QString& folder, const QString& name) override
    {
        Dialogs << folder + "|" + name;
        if (Answer)
            return Answer(folder, name);
        zel40::TExportSaveDialog dlg(Main, Lang ? "Export to..." : "Eksportuj do...",
                                     {Lang ? "Text files (*.txt)" : "Pliki tekstowe (*.txt)", "*"}, Lang);
        return dlg.Run(folder, name);
    }
    QWidget* Browser() override { return BrowserWindow; }
    plat::HWND Parent = 0;
    plat::HWND ParentProgramWindow() override { return Parent; }
    Qt::KeyboardModifiers KeyboardModifiers() const override { return Keys; }
    bool OpenTextEditor(const QString& f) override
    {
        Editor << f;
        return true;
    }
    bool OpenSpreadsheet(const QString& f) override
    {
        Spreadsheet << f;
        return SpreadsheetOpens;
    }
};

} // namespace zel40test
