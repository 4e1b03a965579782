/*
 * Connects the spreadsheet functions to the real system: the three hooks of the host search for
 * and start programs, and the overloads without a host argument build this default host and pass
 * it on.
 */
#include "ZiruvavSpreadsheet.h"

#include "System.h"

#include <QStandardPaths>

namespace ziruvav {

TSpreadsheetHost DefaultSpreadsheetHost()
{
    TSpreadsheetHost h;
    h.FindProgram = [](const QString& program) {
        return QStandardPaths::findExecutable(program);
    };
    h.Start = [](const QString& program, const QStringList& args) {
        // A result of zero from StartProgram counts as not started.
        return plat::StartProgram(program, args) != 0;
    };
    h.OpenDocument = [](const QString& fileName) { return plat::OpenDocument(fileName); };
    return h;
}

QString FindSpreadsheetProgram() { return FindSpreadsheetProgram(DefaultSpreadsheetHost()); }

bool OpenInSpreadsheet(const QString& fileName)
{
    return OpenInSpreadsheet(fileName, DefaultSpreadsheetHost());
}

} // namespace ziruvav
