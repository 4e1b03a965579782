#include "ZiruvavSpreadsheet.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace ziruvav {

QString SpreadsheetFileUrl(const QString& fileName)
{
    QString url = fileName;
    url.replace('\\', '/');
    if (url.left(8).compare("file:///", Qt::CaseInsensitive) == 0)
        return url;
    while (url.startsWith('/'))
        url.remove(0, 1);
    return "file:///" + url;
}

QString FindSpreadsheetProgram(const TSpreadsheetHost& host)
{
    for (const char* name : {"localc", "libreoffice", "soffice"}) {
        const QString program = host.FindProgram ? host.FindProgram(name) : QString();
        if (!program.isEmpty())
            return program;
    }
    return {};
}

bool OpenInSpreadsheet(const QString& fileName, const TSpreadsheetHost& host)
{
    if (fileName.isEmpty())
        return false;
    const QString program = FindSpreadsheetProgram(host);
    if (!program.isEmpty()) {
        // The text filter with the tab as the field separator; the file goes as a
        // URL, so that no name can be taken for an option.
        // A local name is encoded as a path ("#" and "?" are part of the name, not a
        // fragment or a query).
        const bool isUrl = fileName.left(8).compare("file:///", Qt::CaseInsensitive) == 0;
        const QString url =
            (isUrl ? QUrl(SpreadsheetFileUrl(fileName))
                   : QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()))
                .toString(QUrl::FullyEncoded);
        const QStringList args{"--calc", "--infilter=Text - txt - csv (StarCalc):9,,,,,,,false",
                               url};
        return host.Start && host.Start(program, args);
    }
    return host.OpenDocument && host.OpenDocument(fileName);
}

} // namespace ziruvav
