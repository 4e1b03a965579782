#pragma once
// Opens an exported tab-separated text file in the spreadsheet program of this
// system: LibreOffice Calc when it is installed (the text filter with the tab as
// field separator), else the desktop's handler for the file.
#include <QString>
#include <QStringList>
#include <functional>

namespace ziruvav {

// The file as a URL: a name that already begins with "file:///" (any case) keeps
// it, any other gets it in front; every "\" becomes "/".
QString SpreadsheetFileUrl(const QString& fileName);

// The ways of starting programs (replaceable for tests).
struct TSpreadsheetHost {
    // Full path of a program found on the search path, else empty.
    std::function<QString(const QString& program)> FindProgram;
    // Starts a program detached with the arguments; false when it did not start.
    std::function<bool(const QString& program, const QStringList& args)> Start;
    // Opens a document with the desktop's handler; false when there is none.
    std::function<bool(const QString& fileName)> OpenDocument;
};
TSpreadsheetHost DefaultSpreadsheetHost();

// The spreadsheet program of this system (LibreOffice Calc under one of its names on the
// search path); empty when none is installed.
QString FindSpreadsheetProgram(const TSpreadsheetHost& host);
QString FindSpreadsheetProgram();

// True when a spreadsheet program was started with the file; false when none is
// installed or none starts (the caller tells the user). Nothing is shown here.
bool OpenInSpreadsheet(const QString& fileName);
bool OpenInSpreadsheet(const QString& fileName, const TSpreadsheetHost& host);

} // namespace ziruvav
