/*
 * Converts picture lists to and from a byte block, puts new data units into a viewer's tree, and
 * keeps the pointer to the viewer in use. An insertion builds the unit from its block, compares
 * its key with the units in the group, works out a sorted position and only then hands the unit to
 * the tree. The viewer is reached through TViewerServices, so the same steps serve any
 * implementation. Until one is installed, and again after null is set, ViewerServices answers with
 * an in-memory viewer.
 */
#include "ViewerServices.h"

#include "Cp1250.h"
#include "MemoryViewer.h"

#include <QtEndian>

#include "ConfBox.h"
#include "ZiruvavData.h"
#include "ZiruvavDefs.h"
#include "ZiruvavFileMsg.h"
#include "ZiruvavFun.h"
#include "ZiruvavLimitFile.h"

namespace ziruvav {

namespace {

TViewerServices* gServices = nullptr;

// Fixes the byte order as little-endian whatever the host uses, to match the reads in
// ParsePictures.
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
    // The 15 is two terminating nulls, one kind byte and three 4-byte integers. A picture named
    // "A" with no description and 10 bytes of data takes 1 + 0 + 10 + 15 = 26. Lengths are taken
    // after the conversion to CP1250, as that is what gets written.
    for (const auto& p : pictures)
        s += plat::ToCp1250(p.Name).size() + plat::ToCp1250(p.Description).size()
             + p.Bytes.size() + 15;
    return s;
}

QByteArray SerializePictures(const TDataPictures& pictures)
{
    QByteArray out;
    out.reserve(qsizetype(SerializedPicturesSize(pictures)));
    // The order of fields must stay in step with ParsePictures, and a change in their sizes also
    // with SerializedPicturesSize.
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

// Appends to the list without clearing it. A record that is cut short ends the parsing, and the
// complete pictures before it are kept.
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
        // The fixed part after the two texts: one kind byte plus three 4-byte integers.
        if (n - pos < 13)
            return;
        p.Kind = uint8_t(d[pos]);
        p.Width = qFromLittleEndian<int32_t>(d + pos + 1);
        p.Height = qFromLittleEndian<int32_t>(d + pos + 5);
        const int32_t size = qFromLittleEndian<int32_t>(d + pos + 9);
        pos += 13;
        // Comparing with the bytes left, rather than adding size to pos, rejects negative and
        // oversized lengths before anything is copied.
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

// The default drops the position and leaves the placing to AddDataNode. TMemoryViewer has to
// override it, because its own AddDataNode calls InsertDataNode and the two would otherwise call
// each other without end.
TTreeNode* TViewerServices::InsertDataNode(TTreeNode* group, int, const QString& caption, TData* unit)
{
    return AddDataNode(group, caption, unit);
}

// Language 1 gives the English text and any other value the Polish one. Modes 0, 1, 2 and 4 have
// their own verbs; the rest count as an import, which also names the source file if there is one.
QString DuplicateUnitText(const TInsertDataArgs& args, const QString& objectCaption,
                          const QString& newName, const QString& existingName, int lang)
{
    // The existing unit's name is added only if it differs by more than case, so that the user can
    // find a renamed unit in the tree.
    const bool namesDiffer = newName.compare(existingName, Qt::CaseInsensitive) != 0;
    const QString source = args.SourceFile.isEmpty() ? QString() : ShortFileName(args.SourceFile);
    QString text;
    if (lang == 1) {
        QString noun = GetMeasureNoun(args.Kind == 1, QLatin1Char('M'), 1, 1);
        noun[0] = noun[0].toUpper();
        text = noun + QStringLiteral(" '") + newName + QStringLiteral("' already exists\r\nin INPUT DATA of object '")
               + objectCaption + QLatin1Char('\'');
        if (namesDiffer)
            text += QStringLiteral("\r\n(user name: ") + existingName + QLatin1Char(')');
        text += QStringLiteral(".\r\n\r\n");
        switch (args.Mode) {
        case 0: text += QStringLiteral("Downloading "); break;
        case 1: text += QStringLiteral("Pasting "); break;
        case 2: text += QStringLiteral("Creating "); break;
        case 4: text += QStringLiteral("Merging "); break;
        default:
            text += QStringLiteral("Importing ");
            if (!source.isEmpty())
                text += QStringLiteral("from file: \r\n") + source + QStringLiteral("\r\n");
            break;
        }
        return text + QStringLiteral("is impossible.");
    }
    text = QStringLiteral("DANE WEJŚCIOWE obiektu '") + objectCaption + QStringLiteral("'\r\nzawierają już ")
           + (args.Kind == 1 ? QStringLiteral("historię ") : QStringLiteral("pomiar ")) + QLatin1Char('\'')
           + newName + QLatin1Char('\'');
    if (namesDiffer)
        text += QStringLiteral("\r\npod nazwą: ") + existingName;
    text += QStringLiteral(".\r\n\r\n");
    const auto data = [&](const char* verb) {
        return QString::fromUtf8(verb) + QStringLiteral("danych nie jest możliwe.");
    };
    switch (args.Mode) {
    case 0: return text + data("Pobranie ");
    case 1: return text + data("Wklejenie ");
    case 2: return text + data("Utworzenie ");
    case 4: return text + data("Połączenie ");
    default:
        text += QStringLiteral("Import danych ");
        if (!source.isEmpty())
            text += QStringLiteral("z pliku: \r\n") + source + QStringLiteral("\r\n");
        return text + QStringLiteral("nie jest możliwy.");
    }
}

int DataUnitInsertPosition(const QString& internalName, bool merged,
                           const std::vector<std::pair<QString, bool>>& units)
{
    // The suffix makes the key sort after an equal name, so a new unit lands behind its equals:
    // among sortable names A, B and D, a new B gets position 2.
    const QString key = DateTextToSortable(internalName) + QStringLiteral("++");
    int p = int(units.size());
    // Going down from the end leaves p at the lowest index whose name sorts after the key, or at
    // the end if there is none.
    for (int i = int(units.size()) - 1; i >= 0; --i)
        if (key.compare(DateTextToSortable(units[size_t(i)].first), Qt::CaseInsensitive) < 0)
            p = i;
    // A merged unit goes ahead of the unmerged units it shares a base name with, the base being
    // its name without the last two characters. Each such unit before p moves p back by one: with
    // one match, 2 becomes 1.
    if (merged && p > 0) {
        const QString base = internalName.left(internalName.size() - 2);
        for (int i = p - 1; i >= 0; --i)
            if (!units[size_t(i)].second && units[size_t(i)].first.compare(base, Qt::CaseInsensitive) == 0)
                --p;
    }
    return p;
}

bool InsertDataUnitInto(TViewerServices& viewer, const TInsertDataArgs& args,
                        bool* duplicateNoticeOff, TInsertDataResult* result)
{
    TInsertDataResult local;
    TInsertDataResult& r = result ? *result : local;
    // Cleared before the first return, so a refused call cannot leave results of an earlier one.
    r = TInsertDataResult();
    if (!args.Group || !viewer.TreeHasObjects() || args.Block.isEmpty())
        return false;
    std::unique_ptr<TData> unit;
    // An exception while the unit is built is reported as a plain refusal, with no message here.
    try {
        unit = TData::CreateInput(args.MeterText, args.Kind, args.Block, args.Description);
    } catch (...) {
        return false;
    }
    if (!unit)
        return false;
    // The callback holds the viewer by reference, so the viewer must outlive the unit.
    unit->SetOnChange([&viewer](TData* sender) { viewer.DataUnitChanged(sender); });
    SetUnitBandLimit(viewer.DefaultBandLimit(), *unit);
    unit->SetUserName(args.UserName);
    unit->SetSourceFiles(args.SourceFile);
    unit->SetMeterTypeCode(args.DeviceCode);
    unit->SetMerged(args.Merged ? 255 : 0);
    unit->SetRange(args.RangeLow, args.RangeHigh);
    unit->SetNewMark(255);
    // The band flags are applied only if there is exactly one byte per band; with any other length
    // the unit keeps the flags it has.
    if (!args.BandUse.isEmpty() && unit->BandCount() > 0 && args.BandUse.size() == unit->BandCount())
        unit->SetBandUse(reinterpret_cast<const uint8_t*>(args.BandUse.constData()), int(args.BandUse.size()));
    if (args.BandLimits) {
        unit->SetBandLimits(*args.BandLimits);
        unit->SetBandLimitName(args.BandLimitName);
    }

    // The same data in the group already: the unit is refused.
    std::vector<std::pair<QString, bool>> present;
    // The list must have one entry per child, in child order, because the position computed from
    // it is used as a child index.
    for (int i = 0;; ++i) {
        TTreeNode* leaf = viewer.ChildNode(args.Group, i);
        if (!leaf)
            break;
        TData* other = viewer.NodeData(leaf);
        // A leaf without a unit still takes up a place, so it is entered under its caption as
        // unmerged.
        if (!other) {
            present.emplace_back(viewer.GetNodeCaption(leaf), false);
            continue;
        }
        if (SameDataKey(other->Key(), unit->Key())) {
            r.AlreadyExists = true;
            // The unit is refused and AlreadyExists set whether or not the notice appears. The
            // caller's flag carries the check box from one call to the next, so a run of
            // insertions can be silenced after the first notice.
            if (!(duplicateNoticeOff && *duplicateNoticeOff)) {
                const int lang = viewer.LanguageIndex();
                const QString text =
                    DuplicateUnitText(args, viewer.GetNodeCaption(viewer.GetRootNode(args.Group)),
                                      unit->DisplayName(), other->DisplayName(), lang);
                const QString check = lang == 1 ? QStringLiteral("Don't show it again for current action")
                                                : QStringLiteral("Nie pokazuj więcej tego okna dla bieżącego zadania");
                bool checked = duplicateNoticeOff && *duplicateNoticeOff;
                if (args.OfferSkip) {
                    bool skipped = false;
                    ConfirmOkSkipCheck(viewer.Window(), text, QStringLiteral("ZEL Ziruvav"), check, checked,
                                       skipped, MsgIconWarning);
                    r.SkipChosen = skipped;
                } else {
                    ConfirmDlgCheck(viewer.Window(), text, QStringLiteral("ZEL Ziruvav"), check, true, false,
                                    checked, MsgIconWarning);
                }
                if (duplicateNoticeOff)
                    *duplicateNoticeOff = checked;
            }
            return false;
        }
        present.emplace_back(other->InternalName(), other->Merged() != 0);
    }

    // A unit of the ZEL-40 shows its default name; its user name can be restored.
    if (unit->MeterTypeCode() == DeviceCodeZel40 && !unit->UserName().isEmpty())
        unit->SetUserName(QString());
    const int position = DataUnitInsertPosition(unit->InternalName(), unit->Merged() != 0, present);
    // Read before the insertion, so the choice rests on the selection as it was before the tree
    // changed.
    const bool objectSelected =
        viewer.GetRootNode(viewer.SelectedNode()) == viewer.GetRootNode(args.Group);
    TData* raw = unit.get();
    TTreeNode* node = nullptr;
    try {
        node = viewer.InsertDataNode(args.Group, position, raw->DisplayName(), raw);
    } catch (...) {
        node = nullptr;
    }
    if (!node)
        return false;
    // Until this point the unique_ptr still owns the unit, so a failed insertion frees it on
    // return. From here on the tree owns it, and raw is used only to reach it.
    unit.release();
    // A negative cell number means there is none to record.
    if (args.MemoryCell >= 0)
        raw->AddMemoryCell(uint16_t(args.MemoryCell));
    if (objectSelected)
        viewer.SelectNode(node);
    viewer.SetObjectModified(viewer.GetRootNode(node), true);
    r.Unit = raw;
    r.Node = node;
    return true;
}

// Stores the pointer without taking ownership, so the installer must set null or another viewer
// before destroying this one.
void SetViewerServices(TViewerServices* services) { gServices = services; }

TViewerServices& ViewerServices()
{
    if (gServices)
        return *gServices;
    // Built at the first call that finds no viewer installed and kept until the program ends, so
    // objects put into it are still there if it is needed again.
    static TMemoryViewer fallback;
    return fallback;
}

} // namespace ziruvav
