#pragma once
// The settings store in place of the registry.
//
// Keys are full paths such as "HKEY_CURRENT_USER\SOFTWARE\TAVORIX\ZEL Ziruvav".
// Value names are compared without regard to case; the empty name is the key's
// default value. HKEY_CURRENT_USER lives in one file per user under the XDG
// config folder, written atomically under a lock, so that two programs writing
// at once both keep their values. HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM
// is read-only and made from the machine's serial devices (SerialComm.h).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <cstdint>

namespace plat {

enum class RegType { None, String, Integer, Binary };

// A value for RegKey::WriteValues.
struct RegValue {
    QString name;
    RegType type = RegType::None;
    QString text;         // String
    int32_t number = 0;   // Integer
    QByteArray bytes;     // Binary

    static RegValue String(const QString& name, const QString& text) { return {name, RegType::String, text, 0, {}}; }
    static RegValue Integer(const QString& name, int32_t number) { return {name, RegType::Integer, {}, number, {}}; }
    static RegValue Bool(const QString& name, bool on) { return Integer(name, on ? 1 : 0); }   // 0/1
    static RegValue Binary(const QString& name, const QByteArray& bytes) { return {name, RegType::Binary, {}, 0, bytes}; }
};

class RegKey {
public:
    // Opens (and with create=true makes) a key. IsOpen() tells whether it exists.
    explicit RegKey(const QString& path, bool create = false);

    bool IsOpen() const { return open_; }
    QString Path() const { return path_; }

    bool ValueExists(const QString& name) const;
    RegType ValueType(const QString& name) const;
    QStringList ValueNames() const;
    QStringList SubKeys() const;

    std::optional<QString> ReadString(const QString& name) const;
    std::optional<int32_t> ReadInteger(const QString& name) const;
    std::optional<QByteArray> ReadBinary(const QString& name) const;
    // Convenience readers with a default for a missing value or one of another type.
    QString String(const QString& name, const QString& def = QString()) const;
    int32_t Integer(const QString& name, int32_t def = 0) const;
    bool Bool(const QString& name, bool def = false) const;   // stored as Integer 0/1

    // A write that leaves the value as it was does not touch the file.
    bool WriteString(const QString& name, const QString& value);
    bool WriteInteger(const QString& name, int32_t value);
    bool WriteBool(const QString& name, bool value);
    bool WriteBinary(const QString& name, const QByteArray& value);
    // All of them in one change of the store: the file is written once (or not at all
    // when every value is as it was), where one write per value costs a synced write each.
    bool WriteValues(const QList<RegValue>& values);
    bool DeleteValue(const QString& name);
    // Each in one change of the store, so that no other program's write comes between
    // the look at the key and the change:
    // - deletes the value only while it is the string `text` (true when it did);
    bool DeleteStringValue(const QString& name, const QString& text);
    // - writes the string and deletes every other string value of the key that holds
    //   the same text.
    bool WriteStringAlone(const QString& name, const QString& value);

    static bool KeyExists(const QString& path);
    static bool DeleteKey(const QString& path);   // with its subkeys

private:
    QString path_;
    bool open_ = false;
};

// The settings key of a program: "HKEY_CURRENT_USER\SOFTWARE\TAVORIX\" + name.
QString TavorixKey(const QString& programKeyName);

// The file of the current user's settings: $XDG_CONFIG_HOME/tavorix/settings.reg
// (~/.config when XDG_CONFIG_HOME is not set). Its format is in platform/README.md.
QString SettingsStorePath();

} // namespace plat
