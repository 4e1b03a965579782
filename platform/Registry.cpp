/*
 * Keeps a registry-like tree of keys and typed values in one text file per user and answers the
 * RegKey methods from it. A path is split and its root put in the long form; it then goes either
 * to the hardware branch, which is computed from the current serial ports and refuses writes, or
 * to the single Store. Reads go through Store::View, which parses the file again when its bytes
 * have changed. Writes go through Store::Modify, which locks, reads, changes and replaces the file
 * in one step, so programs sharing it do not lose each other's changes. Names compare without
 * regard to case throughout.
 */
#include "Registry.h"

#include "SafeFile.h"
#include "SerialComm.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plat {
namespace {

// ---------------------------------------------------------------- paths

const QString kHklm = QStringLiteral("HKEY_LOCAL_MACHINE");
// These names are compared through SameName, and SubKeys lists them in this spelling.
const QString kHardware = QStringLiteral("HARDWARE");
const QString kDeviceMap = QStringLiteral("DEVICEMAP");
const QString kSerialComm = QStringLiteral("SERIALCOMM");

// Takes the short or long name of a root in any case and gives the long one, so "hklm" and
// "HKEY_LOCAL_MACHINE" lead to the same key. An unknown name gives an empty string, which
// SplitPath turns into a refusal.
QString RootName(const QString& s)
{
    static const struct { const char* shortName; const char* longName; } roots[] = {
        {"HKCU", "HKEY_CURRENT_USER"}, {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKCR", "HKEY_CLASSES_ROOT"}, {"HKU", "HKEY_USERS"}, {"HKCC", "HKEY_CURRENT_CONFIG"},
    };
    for (const auto& r : roots) {
        if (s.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0
            || s.compare(QLatin1String(r.longName), Qt::CaseInsensitive) == 0)
            return QLatin1String(r.longName);
    }
    return {};
}

// The parts of a key path, the root in its long form; empty for a path that is no key.
QStringList SplitPath(const QString& path)
{
    // Trailing backslashes are dropped, so "HKCU\Software\" and "HKCU\Software" are the same key.
    // A doubled backslash inside the path leaves an empty part and makes the whole path invalid.
    QString p = path;
    while (p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    QStringList parts = p.split(QLatin1Char('\\'));
    if (parts.isEmpty())
        return {};
    // An unknown root becomes an empty part here, and the loop below then refuses the path.
    parts[0] = RootName(parts[0]);
    for (const QString& part : parts) {
        if (part.isEmpty())
            return {};
        // Serialize writes key paths without quotes or escapes, one to a line, so a line break in
        // a name would split the header. Control characters are therefore refused here instead of
        // being escaped.
        for (QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return {};
    }
    return parts;
}

// The one form in which names and paths are compared. Tree keys and Value::folded hold its result,
// so a lookup must fold its argument the same way.
QString Fold(const QString& s) { return s.toCaseFolded(); }

bool SameName(const QString& a, const QString& b) { return Fold(a) == Fold(b); }

// HKEY_LOCAL_MACHINE\HARDWARE and below: made from the machine, never written.
bool IsHardware(const QStringList& parts)
{
    // The root is compared exactly because SplitPath has already put it in the long form; parts
    // from elsewhere must be in that form too.
    return parts.size() >= 2 && parts[0] == kHklm && SameName(parts[1], kHardware);
}

bool IsSerialCommKey(const QStringList& parts)
{
    return parts.size() == 4 && IsHardware(parts) && SameName(parts[2], kDeviceMap)
        && SameName(parts[3], kSerialComm);
}

// Expects parts for which IsHardware holds. The branch is a fixed chain of three keys, HARDWARE,
// DEVICEMAP and SERIALCOMM, so the number of parts decides which name is left to check.
bool HardwareKeyExists(const QStringList& parts)
{
    if (parts.size() == 2)
        return true;
    if (parts.size() == 3)
        return SameName(parts[2], kDeviceMap);
    return IsSerialCommKey(parts);
}

// ---------------------------------------------------------------- the tree

struct Value {
    // Empty for the default value, which the file writes as @.
    QString name;
    // Must be Fold(name) for a value kept in the tree, since Key::Find compares nothing else.
    // Values made for a write or from the serial ports leave it empty; WriteValues fills it in
    // before storing.
    QString folded;   // the name as compared
    // Tells which one of text, number and bytes carries the data; the other two are ignored when
    // values are compared or written out.
    RegType type = RegType::None;
    QString text;
    int32_t number = 0;
    QByteArray bytes;
};

// One key with its values in the order they were added. The number of values is expected to be
// small enough for a search from the front.
struct Key {
    QString path;   // as first written
    QList<Value> values;

    const Value* Find(const QString& name) const
    {
        const QString f = Fold(name);
        for (const Value& v : values)
            if (v.folded == f)
                return &v;
        return nullptr;
    }
    // Casting const away is allowed here because this overload runs only on a Key that is not
    // const. The pointer is good only until values is next added to or removed from.
    Value* Find(const QString& name) { return const_cast<Value*>(std::as_const(*this).Find(name)); }
};

// Folded full path -> key. Parents of every key are in the tree too.
using Tree = std::map<QString, Key>;

// Adds the key and its missing parents, from the root down: for HKEY_CURRENT_USER, A, B it looks
// at "HKEY_CURRENT_USER", then "HKEY_CURRENT_USER\A", then "HKEY_CURRENT_USER\A\B". Keys already
// there keep their values and the case they were first written in.
void EnsureKey(Tree& tree, const QStringList& parts)
{
    QString path;
    for (const QString& part : parts) {
        path = path.isEmpty() ? part : path + QLatin1Char('\\') + part;
        const QString f = Fold(path);
        if (tree.find(f) == tree.end())
            tree[f].path = path;
    }
}

// Calls fn(key) for each direct subkey of the folded path.
template <class F>
void ForEachChild(const Tree& tree, const QString& foldedPath, F fn)
{
    // The backslash at the end keeps out siblings such as "ab" when the children of "a" are
    // wanted. In the sorted map the keys that share a prefix lie side by side, so the walk may
    // stop at the first one without it.
    const QString prefix = foldedPath + QLatin1Char('\\');
    for (auto it = tree.lower_bound(prefix); it != tree.end() && it->first.startsWith(prefix); ++it)
        if (it->first.indexOf(QLatin1Char('\\'), prefix.size()) < 0)
            fn(it->second);
}

// ---------------------------------------------------------------- the file format

void AppendQuoted(QString& out, const QString& s)
{
    // Escapes whatever would end the quoted text or the line early, so one value stays on one
    // line. ParseQuoted is the reverse, and an escape added here must be added there too.
    out += QLatin1Char('"');
    for (QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Other control characters become two hex digits: the character 0x1B is written as
            // \x1b. Both digits are needed, as ParseQuoted reads exactly two.
            if (u < 0x20 || u == 0x7F)
                out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

// Reads a quoted text at s[pos] (the opening quote); pos ends after the closing quote.
bool ParseQuoted(const QString& s, qsizetype& pos, QString& out)
{
    if (pos >= s.size() || s[pos] != QLatin1Char('"'))
        return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        const QChar c = s[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text is broken off and
        // refused.
        if (++pos >= s.size())
            return false;
        switch (s[pos].unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'x': {
            // pos stands on the x, so the two digits are at pos + 1 and pos + 2, and both must lie
            // inside the text.
            if (pos + 2 >= s.size())
                return false;
            bool ok = false;
            const int code = s.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok)
                return false;
            out += QChar(char16_t(code));
            // Moves to the second digit; the step of the loop then goes past it.
            pos += 2;
            break;
        }
        default: return false;
        }
    }
    // The text ended before a closing quote came. By then out may already hold a part of it, so
    // callers must not use it after false.
    return false;
}

// Reads what follows the equals sign, the form being chosen by how it starts. v.type is set only
// once the data has been read in full, and an unknown form gives false.
bool ParseData(const QString& s, Value& v)
{
    if (s.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        // Text left over after the closing quote makes the line bad instead of being dropped
        // silently.
        if (!ParseQuoted(s, pos, v.text) || pos != s.size())
            return false;
        v.type = RegType::String;
        return true;
    }
    if (s.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = s.mid(6).trimmed();
        bool ok = false;
        const uint32_t n = digits.toUInt(&ok, 16);
        // The signs are refused by hand because toUInt may accept a leading plus. At most eight
        // digits are taken, the width of 32 bits.
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+'))
            || digits.startsWith(QLatin1Char('-')))
            return false;
        v.type = RegType::Integer;
        // The bits are kept and only read as signed: dword:ffffffff is 4294967295 as unsigned and
        // gives -1. Serialize casts back the other way.
        v.number = static_cast<int32_t>(n);
        return true;
    }
    if (s.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        const QString list = s.mid(4).trimmed();
        v.bytes.clear();
        // Nothing after "hex:" is a valid binary value of no bytes. Splitting an empty text would
        // give one empty item, which the size check below would refuse.
        if (!list.isEmpty()) {
            for (const QString& item : list.split(QLatin1Char(','))) {
                const QString b = item.trimmed();
                bool ok = false;
                const uint n = b.toUInt(&ok, 16);
                if (!ok || b.size() != 2)
                    return false;
                v.bytes.append(static_cast<char>(n));
            }
        }
        v.type = RegType::Binary;
        return true;
    }
    return false;
}

// Parses the text of the store; bad lines are skipped and counted.
Tree Parse(const QByteArray& bytes, int* badLines)
{
    Tree tree;
    int bad = 0;
    // Points into the map, whose entries do not move when others are added, so it stays good while
    // later headers insert keys.
    Key* current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Also removes the carriage return of a file with CR LF line ends. Comment lines are
        // passed over without being counted as bad, and the tree does not hold them.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Cleared before the header is checked: the values below a bad header are then counted
            // as bad too, instead of landing in the key before it.
            current = nullptr;
            const QStringList parts = line.endsWith(QLatin1Char(']'))
                ? SplitPath(line.mid(1, line.size() - 2)) : QStringList();
            if (parts.isEmpty() || parts[0].isEmpty()) {
                ++bad;
                continue;
            }
            EnsureKey(tree, parts);
            current = &tree[Fold(parts.join(QLatin1Char('\\')))];
            continue;
        }
        Value v;
        qsizetype pos = 0;
        // The @ leaves v.name empty, which is the name of the default value.
        if (line.startsWith(QLatin1Char('@')))
            pos = 1;
        else if (!ParseQuoted(line, pos, v.name)) {
            ++bad;
            continue;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (!current || pos >= line.size() || line[pos] != QLatin1Char('=')
            || !ParseData(line.mid(pos + 1).trimmed(), v)) {
            ++bad;
            continue;
        }
        v.folded = Fold(v.name);
        // When a name comes twice in a key, the later line wins but takes the place of the earlier
        // one, so names stay unique within a key.
        if (Value* old = current->Find(v.name))
            *old = v;
        else
            current->values.append(v);
    }
    if (badLines)
        *badLines = bad;
    return tree;
}

// Writes keys in the order of their folded paths and values in the order they are held, so the
// same tree gives the same bytes. Parse reads this form back and skips the heading lines by their
// semicolons.
QByteArray Serialize(const Tree& tree)
{
    QString out = QStringLiteral(
        "; TAVORIX settings store, format 1.\n"
        "; [key path], then one value a line: \"name\" or @ (the default value) = \"text\",\n"
        "; dword:<32-bit integer in 8 hex digits> or hex:<bytes as hex pairs, comma-separated>.\n");
    for (const auto& [folded, key] : tree) {
        Q_UNUSED(folded);
        // A root exists without being stored, so an empty one is left out. Other empty keys are
        // written, as their header is the only sign that they exist.
        if (key.path.indexOf(QLatin1Char('\\')) < 0 && key.values.isEmpty())
            continue;   // a root alone
        out += QLatin1String("\n[") + key.path + QLatin1String("]\n");
        for (const Value& v : key.values) {
            if (v.name.isEmpty())
                out += QLatin1Char('@');
            else
                AppendQuoted(out, v.name);
            out += QLatin1Char('=');
            switch (v.type) {
            case RegType::String: AppendQuoted(out, v.text); break;
            case RegType::Integer:
                // The cast to unsigned makes a negative number come out as its 32 bits: -1 is
                // written as dword:ffffffff and 26 as dword:0000001a.
                out += QStringLiteral("dword:%1").arg(static_cast<uint32_t>(v.number), 8, 16, QLatin1Char('0'));
                break;
            case RegType::Binary: {
                out += QLatin1String("hex:");
                const QByteArray hex = v.bytes.toHex(',');
                out += QString::fromLatin1(hex);
                break;
            }
            case RegType::None: break;
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// ---------------------------------------------------------------- files

QString ConfigDir()
{
    // Read anew at each call. A relative path is ignored, since it would make the place of the
    // store depend on the current folder.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/tavorix");
}

// Missing is kept apart from Failed because a write may start from an empty store when there is no
// file, but must not when a file is there and could not be read.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWhole(const QString& path, QByteArray& out)
{
    out.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    char buf[65536];
    for (;;) {
        // A read may return less than was asked for or be interrupted by a signal, so it is
        // repeated until it returns 0 at the end of the file.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            // out may hold the first part of the file here, so a caller must go by the result and
            // not by the bytes.
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Writes the file whole or not at all (a reader or a crash sees either the old or the
// new file, never a part of one); the store is private to the user.
bool ReplaceFile(const QString& path, const QByteArray& data)
{
    SafeFileWriter w(path, 0600);
    return w.Open() && w.Write(data) && w.Commit();
}

// The exclusive lock of the store, held by one writer at a time across processes.
class FileLock {
public:
    explicit FileLock(const QString& path)
    {
        // O_CLOEXEC keeps the descriptor out of programs started from here. An flock lasts while a
        // copy of its descriptor is open, so an inherited one could hold the store locked long
        // after this writer is done.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        // A writer holds the lock for a few milliseconds; give up after a long wait
        // rather than freeze the program.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            // Only a lock held elsewhere or an interrupting signal is worth another try; other
            // errors end the wait at once. The caller sees either outcome through Locked().
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_);   // releases the lock
    }
    bool Locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// ---------------------------------------------------------------- the store

class Store {
public:
    static Store& Instance()
    {
        static Store store;
        return store;
    }

    // Runs fn on the current contents of the file.
    template <class F>
    auto View(F fn)
    {
        // fn runs with the mutex held, and the mutex is not recursive, so fn must not call View or
        // Modify. What it returns should be a copy, as the tree may be replaced once the mutex is
        // free.
        std::lock_guard<std::mutex> guard(mutex_);
        // No file lock is taken for reading: writers replace the file as a whole, so a reader gets
        // the old or the new contents.
        Refresh();
        return fn(std::as_const(tree_));
    }

    // Read-modify-write under the lock: fn changes the tree and returns whether it did.
    // False when the file could not be read or written (the file is then unchanged).
    bool Modify(const std::function<bool(Tree&)>& fn)
    {
        // The mutex keeps the threads of this program apart and guards the cached tree; the file
        // lock below keeps other programs out.
        std::lock_guard<std::mutex> guard(mutex_);
        const QString dir = ConfigDir();
        if (!QDir().mkpath(dir))
            return false;
        const QString file = dir + QLatin1String("/settings.reg");
        // The lock is on a file of its own because the store file is replaced at each write: a
        // lock on the old file would not stop a program that opens the new one.
        FileLock lock(file + QLatin1String(".lock"));
        if (!lock.Locked())
            return false;
        QByteArray bytes;
        const ReadResult r = ReadWhole(file, bytes);
        if (r == ReadResult::Failed)
            return false;   // never overwrite what could not be read
        int bad = 0;
        // Parsed afresh under the lock, not taken from the cache, since another program may have
        // written meanwhile. Working on a local tree also leaves the cache as it was when writing
        // fails. A missing file gives an empty tree.
        Tree tree = Parse(bytes, &bad);
        // Nothing to change counts as success and writes nothing. A caller that must know whether
        // something was done keeps its own flag, as the deletions do.
        if (!fn(tree))
            return true;
        if (bad > 0) {
            // Keep the damaged file as it was: the lines that could not be read are
            // not written back.
            const QString keep = file + QLatin1String(".bad");
            ReplaceFile(keep, bytes);
        }
        const QByteArray out = Serialize(tree);
        if (!ReplaceFile(file, out))
            return false;
        // The cache takes over exactly the bytes just written, so the next View finds them equal
        // and need not parse.
        file_ = file;
        bytes_ = out;
        tree_ = std::move(tree);
        valid_ = true;
        return true;
    }

private:
    // Called with mutex_ held. The file is read at every View and compared byte by byte, which
    // catches changes by other programs without relying on file times; only the parsing is saved.
    void Refresh()
    {
        const QString file = ConfigDir() + QLatin1String("/settings.reg");
        QByteArray bytes;
        // For reading, a file that is missing or cannot be read counts as an empty store. Modify
        // is stricter, because it would write the result back.
        if (ReadWhole(file, bytes) != ReadResult::Ok)
            bytes.clear();
        // The path is compared as well, since it follows the environment and may change while the
        // program runs.
        if (valid_ && file == file_ && bytes == bytes_)
            return;
        tree_ = Parse(bytes, nullptr);
        file_ = file;
        bytes_ = bytes;
        valid_ = true;
    }

    std::mutex mutex_;
    bool valid_ = false;
    // The path and bytes from which tree_ was made; the three must change together.
    QString file_;
    QByteArray bytes_;
    Tree tree_;
};

// ---------------------------------------------------------------- SERIALCOMM

QList<Value> SerialCommValues()
{
    // Built from the port list at each call, so nothing of it is cached or stored. folded stays
    // empty here, which is why these values are matched with SameName and not with Key::Find.
    QList<Value> values;
    for (const SerialCommEntry& e : SerialCommPorts()) {
        Value v;
        v.name = e.valueName;
        v.type = RegType::String;
        v.text = e.comName;
        values.append(v);
    }
    return values;
}

// The hardware branch is decided first, so a key of that path in the file is never looked at. The
// value is returned as a copy, because a pointer into the tree would not be protected after View
// returns.
std::optional<Value> FindValue(const QStringList& parts, const QString& name)
{
    if (parts.isEmpty())
        return std::nullopt;
    if (IsHardware(parts)) {
        if (IsSerialCommKey(parts))
            for (const Value& v : SerialCommValues())
                if (SameName(v.name, name))
                    return v;
        return std::nullopt;
    }
    const QString folded = Fold(parts.join(QLatin1Char('\\')));
    return Store::Instance().View([&](const Tree& tree) -> std::optional<Value> {
        const auto it = tree.find(folded);
        if (it == tree.end())
            return std::nullopt;
        if (const Value* v = it->second.Find(name))
            return *v;
        return std::nullopt;
    });
}

bool KeyExistsParts(const QStringList& parts)
{
    if (parts.isEmpty())
        return false;
    // The roots exist even when the store holds nothing below them.
    if (parts.size() == 1)
        return true;   // a root
    if (IsHardware(parts))
        return HardwareKeyExists(parts);
    const QString folded = Fold(parts.join(QLatin1Char('\\')));
    return Store::Instance().View([&](const Tree& tree) { return tree.count(folded) > 0; });
}

// Compares type and data but not names, so WriteValues can tell a write that would change nothing.
bool SameData(const Value& a, const Value& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case RegType::String: return a.text == b.text;
    case RegType::Integer: return a.number == b.number;
    case RegType::Binary: return a.bytes == b.bytes;
    case RegType::None: break;
    }
    return true;
}

// Writes the values of one key in one change of the store; `alone`: and deletes every
// other string value of the key that holds the same text. A change that leaves the key
// as it was writes nothing.
bool WriteValues(const QStringList& parts, QList<Value> values, bool alone = false)
{
    // Values cannot be put on a root itself or in the hardware branch.
    if (parts.isEmpty() || parts.size() == 1 || IsHardware(parts))
        return false;
    return Store::Instance().Modify([&](Tree& tree) {
        const QString folded = Fold(parts.join(QLatin1Char('\\')));
        // Looked at before EnsureKey adds the key: making a new key is a change to be written even
        // when the list of values is empty.
        bool changed = tree.count(folded) == 0;
        EnsureKey(tree, parts);
        Key& key = tree[folded];
        for (Value& v : values) {
            v.folded = Fold(v.name);
            if (alone)
                changed = key.values.removeIf([&](const Value& o) {
                    return o.folded != v.folded && o.type == RegType::String && o.text == v.text;
                }) > 0 || changed;
            // Looked up only after the removal above, which may move the values in the list.
            if (Value* old = key.Find(v.name)) {
                if (SameData(*old, v))
                    continue;
                v.name = old->name;   // the name keeps the case it was first written with
                *old = v;
            } else {
                key.values.append(v);
            }
            changed = true;
        }
        return changed;
    });
}

bool WriteValue(const QStringList& parts, const Value& v, bool alone = false)
{
    return WriteValues(parts, {v}, alone);
}

} // namespace

// ---------------------------------------------------------------- RegKey

RegKey::RegKey(const QString& path, bool create)
{
    const QStringList parts = SplitPath(path);
    if (parts.isEmpty() || parts[0].isEmpty()) {
        path_ = path;
        return;
    }
    // The path is kept with its root in the long form and without trailing backslashes;
    // DeleteValueIf and the listing methods fold it as it stands.
    path_ = parts.join(QLatin1Char('\\'));
    if (create && parts.size() > 1 && !IsHardware(parts)) {
        const QString folded = Fold(path_);
        // An existing key makes the function return false, which Modify reports as success without
        // writing, so the key is open either way. False is left for a store that could not be
        // locked, read or written.
        open_ = Store::Instance().Modify([&](Tree& tree) {
            if (tree.count(folded))
                return false;
            EnsureKey(tree, parts);
            return true;
        });
    } else {
        // Roots and hardware keys are never created, so with create set they are still only looked
        // for.
        open_ = KeyExistsParts(parts);
    }
}

bool RegKey::ValueExists(const QString& name) const
{
    return ValueType(name) != RegType::None;
}

// None stands for a missing value as well as for a key that is not open; ValueExists relies on
// this.
RegType RegKey::ValueType(const QString& name) const
{
    if (!open_)
        return RegType::None;
    const auto v = FindValue(SplitPath(path_), name);
    return v ? v->type : RegType::None;
}

// Names come in the order of the store, spelled as first written, with an empty name for the
// default value.
QStringList RegKey::ValueNames() const
{
    QStringList names;
    if (!open_)
        return names;
    const QStringList parts = SplitPath(path_);
    if (IsHardware(parts)) {
        if (IsSerialCommKey(parts))
            for (const Value& v : SerialCommValues())
                names.append(v.name);
        return names;
    }
    const QString folded = Fold(path_);
    return Store::Instance().View([&](const Tree& tree) {
        const auto it = tree.find(folded);
        if (it != tree.end())
            for (const Value& v : it->second.values)
                names.append(v.name);
        return names;
    });
}

QStringList RegKey::SubKeys() const
{
    QStringList names;
    if (!open_)
        return names;
    const QStringList parts = SplitPath(path_);
    if (IsHardware(parts)) {
        // Each level of the hardware branch has one subkey at most: HARDWARE lists DEVICEMAP,
        // DEVICEMAP lists SERIALCOMM, and SERIALCOMM has none.
        if (parts.size() == 2)
            names.append(kDeviceMap);
        else if (parts.size() == 3 && HardwareKeyExists(parts))
            names.append(kSerialComm);
        return names;
    }
    const QString folded = Fold(path_);
    Store::Instance().View([&](const Tree& tree) {
        ForEachChild(tree, folded, [&](const Key& k) {
            const QString name = k.path.mid(k.path.lastIndexOf(QLatin1Char('\\')) + 1);
            // A HARDWARE key that stands in the file is left out, since the computed one is added
            // below and would otherwise be listed twice.
            if (!(parts.size() == 1 && parts[0] == kHklm && SameName(name, kHardware)))
                names.append(name);
        });
        return 0;
    });
    if (parts.size() == 1 && parts[0] == kHklm)
        names.append(kHardware);
    return names;
}

namespace {

// The value of a key of the given type; none when missing or of another type.
std::optional<Value> ValueOfType(bool open, const QString& path, const QString& name, RegType type)
{
    if (!open)
        return std::nullopt;
    auto v = FindValue(SplitPath(path), name);
    // There is no conversion between types: an integer is not read as text, nor a text as a
    // number.
    if (!v || v->type != type)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<QString> RegKey::ReadString(const QString& name) const
{
    const auto v = ValueOfType(open_, path_, name, RegType::String);
    return v ? std::optional<QString>(v->text) : std::nullopt;
}

std::optional<int32_t> RegKey::ReadInteger(const QString& name) const
{
    const auto v = ValueOfType(open_, path_, name, RegType::Integer);
    return v ? std::optional<int32_t>(v->number) : std::nullopt;
}

std::optional<QByteArray> RegKey::ReadBinary(const QString& name) const
{
    const auto v = ValueOfType(open_, path_, name, RegType::Binary);
    return v ? std::optional<QByteArray>(v->bytes) : std::nullopt;
}

// The default is also returned when the value is there but of another type, or when the key is not
// open.
QString RegKey::String(const QString& name, const QString& def) const
{
    return ReadString(name).value_or(def);
}

int32_t RegKey::Integer(const QString& name, int32_t def) const
{
    return ReadInteger(name).value_or(def);
}

// A truth value is stored as an integer, and any number but 0 counts as true.
bool RegKey::Bool(const QString& name, bool def) const
{
    const auto v = ReadInteger(name);
    return v ? *v != 0 : def;
}

bool RegKey::WriteString(const QString& name, const QString& value)
{
    // The second field, the folded name, is left empty because WriteValues sets it. Should the key
    // have been deleted since it was opened, the write makes it anew.
    return open_ && WriteValue(SplitPath(path_), Value{name, {}, RegType::String, value, 0, {}});
}

bool RegKey::WriteInteger(const QString& name, int32_t value)
{
    return open_ && WriteValue(SplitPath(path_), Value{name, {}, RegType::Integer, {}, value, {}});
}

bool RegKey::WriteBool(const QString& name, bool value)
{
    return WriteInteger(name, value ? 1 : 0);
}

bool RegKey::WriteBinary(const QString& name, const QByteArray& value)
{
    return open_ && WriteValue(SplitPath(path_), Value{name, {}, RegType::Binary, {}, 0, value});
}

// Removal of the other values with this text and the write itself are one change of the store, so
// no reader sees the text under two names or under none in between.
bool RegKey::WriteStringAlone(const QString& name, const QString& value)
{
    return open_ && WriteValue(SplitPath(path_), Value{name, {}, RegType::String, value, 0, {}}, true);
}

// All the values go in with one replacement of the file, so other programs see all of them or
// none. If a name comes twice in the list, the later entry wins.
bool RegKey::WriteValues(const QList<RegValue>& values)
{
    QList<Value> all;
    for (const RegValue& v : values)
        all.append(Value{v.name, {}, v.type, v.text, v.number, v.bytes});
    // The qualification is needed: inside the class the plain name would find this method and not
    // the function above.
    return open_ && plat::WriteValues(SplitPath(path_), all);
}

namespace {

// Deletes the value of the key when it is there and `doomed` says so (looked at and
// deleted in one change of the store); true when it was deleted.
bool DeleteValueIf(bool open, const QString& path, const QString& name, const std::function<bool(const Value&)>& doomed)
{
    const QStringList parts = SplitPath(path);
    if (!open || parts.size() < 2 || IsHardware(parts))
        return false;
    // Relies on path being the path_ of an open key, already in the long form; a short root would
    // fold to a text that is not in the tree.
    const QString folded = Fold(path);
    bool found = false;
    const bool ok = Store::Instance().Modify([&](Tree& tree) {
        const auto it = tree.find(folded);
        if (it == tree.end())
            return false;
        auto& values = it->second.values;
        const QString f = Fold(name);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (values[i].folded == f) {
                // Asked while the store is locked, so another program using this lock cannot
                // change the value between the check and the removal.
                if (!doomed(values[i]))
                    return false;
                values.removeAt(i);
                found = true;
                return true;
            }
        }
        return false;
    });
    // Both are needed: ok is also true when nothing was there to delete, and found may be set
    // although writing the file failed.
    return ok && found;
}

} // namespace

bool RegKey::DeleteValue(const QString& name)
{
    return DeleteValueIf(open_, path_, name, [](const Value&) { return true; });
}

// Deletes only while the value is still this text, compared with regard to case; a value rewritten
// by someone else stays.
bool RegKey::DeleteStringValue(const QString& name, const QString& text)
{
    return DeleteValueIf(open_, path_, name,
                         [&](const Value& v) { return v.type == RegType::String && v.text == text; });
}

bool RegKey::KeyExists(const QString& path)
{
    return KeyExistsParts(SplitPath(path));
}

// Deletes the key with everything below it and leaves its parents, even if they become empty.
// Roots and the hardware branch are refused, and a key that is not there gives false.
bool RegKey::DeleteKey(const QString& path)
{
    const QStringList parts = SplitPath(path);
    if (parts.size() < 2 || parts[0].isEmpty() || IsHardware(parts))
        return false;
    const QString folded = Fold(parts.join(QLatin1Char('\\')));
    bool found = false;
    const bool ok = Store::Instance().Modify([&](Tree& tree) {
        const auto it = tree.find(folded);
        if (it == tree.end())
            return false;
        const QString prefix = folded + QLatin1Char('\\');
        // The key sorts before its subkeys but other keys may lie between
        // ("a b" sorts between "a" and "a\b"): erase the key, then its subkeys.
        tree.erase(it);
        // Searched for anew, as the erased iterator may no longer be used. Each erase in the loop
        // returns the next entry for the same reason.
        auto sub = tree.lower_bound(prefix);
        while (sub != tree.end() && sub->first.startsWith(prefix))
            sub = tree.erase(sub);
        found = true;
        return true;
    });
    return ok && found;
}

// Only joins text: nothing is created or checked, and a backslash in the argument leads to a
// deeper key.
QString TavorixKey(const QString& programKeyName)
{
    return QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TAVORIX\\") + programKeyName;
}

// The same path that View and Modify work on, worked out anew at each call; the file need not
// exist yet.
QString SettingsStorePath()
{
    return ConfigDir() + QLatin1String("/settings.reg");
}

} // namespace plat
