#include "ViewerServices.h"

#include "Cp1250.h"
#include "MemoryViewer.h"

#include <QtEndian>

#include "ConfBox.h"
#include "ZiruvavData.h"
#include "ZiruvavFileMsg.h"

namespace ziruvav {

namespace {

TViewerServices* gServices = nullptr;

void PutI32(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian<int32_t>(v, b);
    out.append(b, 4);
}

} // namespace

int64_t SerializedPicturesSize(const TDataPictures& pictures)
{
    int64_t s = 0;
    for (const auto& p : pictures)
        s += plat::ToCp1250(p.Name).size() + plat::ToCp1250(p.Description).size()
             + p.Bytes.size() + 15;
    return s;
}

QByteArray SerializePictures(const TDataPictures& pictures)
{
    QByteArray out;
    out.reserve(qsizetype(SerializedPicturesSize(pictures)));
    for (const auto& p : pictures) {
        out.append(plat::ToCp1250(p.Name));
        out.append('\0');
        out.append(plat::ToCp1250(p.Description));
        out.append('\0');
        out.append(char(p.Kind));
        PutI32(out, p.Width);
        PutI32(out, p.Height);
        PutI32(out, int32_t(p.Bytes.size()));
        out.append(p.Bytes);
    }
    return out;
}

void ParsePictures(const QByteArray& block, TDataPictures& pictures)
{
    const char* d = block.constData();
    const qsizetype n = block.size();
    qsizetype pos = 0;
    while (pos < n) {
        TDataPicture p;
        const qsizetype nameEnd = block.indexOf('\0', pos);
        if (nameEnd < 0)
            return;
        p.Name = plat::FromCp1250(d + pos, nameEnd - pos);
        pos = nameEnd + 1;
        const qsizetype descEnd = block.indexOf('\0', pos);
        if (descEnd < 0)
            return;
        p.Description = plat::FromCp1250(d + pos, descEnd - pos);
        pos = descEnd + 1;
        if (n - pos < 13)
            return;
        p.Kind = uint8_t(d[pos]);
        p.Width = qFromLittleEndian<int32_t>(d + pos + 1);
        p.Height = qFromLittleEndian<int32_t>(d + pos + 5);
        const int32_t size = qFromLittleEndian<int32_t>(d + pos + 9);
        pos += 13;
        if (size < 0 || size > n - pos)
            return;
        p.Bytes = block.mid(pos, size);
        pos += size;
        pictures.push_back(std::move(p));
    }
}

int64_t TViewerServices::GetPicturesSize(TTreeNode* node)
{
    const TDataPictures* p = GetPictures(node);
    return p ? SerializedPicturesSize(*p) : 0;
}

QString DuplicateUnitText(const TInsertDataArgs& args, int lang)
{
    const bool pl = lang != 1;
    QString text;
    if (args.Kind == 1)
        text = pl ? QStringLiteral("Obiekt zawiera już tę historię.") : QStringLiteral("The object already contains this history.");
    else
        text = pl ? QStringLiteral("Obiekt zawiera już ten pomiar.") : QStringLiteral("The object already contains this measure.");
    if (args.Mode == 3) {
        text += QStringLiteral("\r\n");
        text += pl ? QStringLiteral("Import danych ") : QStringLiteral("Importing ");
        text += pl ? QStringLiteral("z pliku: \r\n") : QStringLiteral("from file: \r\n");
        text += ShortFileName(args.SourceFile);
        text += QStringLiteral("\r\n");
        text += pl ? QStringLiteral("nie jest możliwy.") : QStringLiteral("is impossible.");
    }
    return text;
}

bool InsertDataUnitInto(TViewerServices& viewer, const TInsertDataArgs& args,
                        bool* duplicateNoticeOff, TInsertDataResult* result)
{
    TInsertDataResult local;
    TInsertDataResult& r = result ? *result : local;
    r = TInsertDataResult();
    if (!args.Group)
        return false;
    std::unique_ptr<TData> unit =
        TData::CreateInput(args.MeterText, args.Kind, args.Block, args.Description);
    if (!unit)
        return false;
    unit->SetUserName(args.UserName);
    unit->SetSourceFiles(args.SourceFile);
    unit->SetMeterTypeCode(args.DeviceCode);
    unit->SetRange(args.RangeLow, args.RangeHigh);
    unit->SetNewMark(255);
    for (int i = 0;; ++i) {
        TTreeNode* leaf = viewer.ChildNode(args.Group, i);
        if (!leaf)
            break;
        TData* other = viewer.NodeData(leaf);
        if (other && SameDataKey(other->Key(), unit->Key())) {
            if (!(duplicateNoticeOff && *duplicateNoticeOff)) {
                bool checked = false;
                bool skipped = false;
                ConfirmOkSkipCheck(viewer.Window(), DuplicateUnitText(args, viewer.LanguageIndex()),
                                   QStringLiteral("ZEL Ziruvav"),
                                   QStringLiteral("Don't show it again for current action"), checked,
                                   skipped, MsgIconWarning);
                if (duplicateNoticeOff && checked)
                    *duplicateNoticeOff = true;
                r.SkipChosen = skipped;
            }
            r.AlreadyExists = true;
            return false;
        }
    }
    const bool objectSelected =
        viewer.GetRootNode(viewer.SelectedNode()) == viewer.GetRootNode(args.Group);
    TData* raw = unit.get();
    TTreeNode* node = viewer.AddDataNode(args.Group, raw->DisplayName(), raw);
    if (!node)
        return false;
    unit.release();
    if (objectSelected)
        viewer.SelectNode(node);
    r.Unit = raw;
    return true;
}

void SetViewerServices(TViewerServices* services) { gServices = services; }

TViewerServices& ViewerServices()
{
    if (gServices)
        return *gServices;
    static TMemoryViewer fallback;
    return fallback;
}

} // namespace ziruvav
