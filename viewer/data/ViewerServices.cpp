#include "ViewerServices.h"

#include "Cp1250.h"
#include "MemoryViewer.h"

#include <QtEndian>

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

void SetViewerServices(TViewerServices* services) { gServices = services; }

TViewerServices& ViewerServices()
{
    if (gServices)
        return *gServices;
    static TMemoryViewer fallback;
    return fallback;
}

} // namespace ziruvav
