#pragma once
// The file routines' messages: texts in the main window's language, file names
// shortened to half the work area's width, shown through the confirmation dialog
// with the main window as parent.
#include <QFont>
#include <QString>
#include <cstdint>

namespace ziruvav {

// Icon flags of the confirmation dialog.
enum : uint32_t { MsgIconQuestion = 32, MsgIconWarning = 48, MsgIconInformation = 64 };

// The Polish or the English text by the main window's language.
QString LangText(const char* polish, const char* english);
// A full file name shortened to half the width of the desktop's work area in the
// main window's font.
QString ShortFileName(const QString& fileName);
// "Error" / "Błąd".
QString ErrorCaption();

bool MsgOK(const QString& text, const QString& caption, uint32_t icon);
bool MsgYesNo(const QString& text, const QString& caption, uint32_t icon);
// defaultButton 0 Yes, 1 No.
bool MsgYesNoDefault(const QString& text, const QString& caption, int defaultButton,
                     uint32_t icon);
// The confirmation result comes back in code (1 Yes, 2 No, 6 closed).
bool MsgYesNoCode(const QString& text, const QString& caption, uint32_t icon, uint8_t& code);
// OK-only with a check box; checked is written back unless the dialog was closed.
bool MsgOKCheck(const QString& text, const QString& caption, const QString& checkCaption,
                bool& checked, uint32_t icon);
// Text width in the main window's font (for padding labels to equal width).
int MainFontTextWidth(const QString& text);

// The format version the program writes.
extern const char* const ProgramFormatVersion; // "2.63"
// The two version lines of the version messages: "Data file version: " with the
// file's version, and "Program version: ", padded with blanks to the width of the
// first label in the main window's font, with the program's version.
void VersionMessageLines(const QString& fileVersion, QString& fileLine, QString& programLine);

} // namespace ziruvav
