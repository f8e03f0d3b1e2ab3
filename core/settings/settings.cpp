/*
 * Reads, writes and deletes typed values in the registry store. The setting functions turn a
 * section into a key with settings_key_path and check valid() before they touch the store; the
 * registry_value functions take a whole key path and only normalise it. On writing, kind_of picks
 * the kind from the value and encode builds the stored form; on reading, the kind of the caller's
 * default steers decode, and a mismatch ends in that default. The binary functions pass bytes
 * through without kinds.
 */
#include "core/settings/settings.h"

#include "core/settings/date_time_double.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings_error_box.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/wall_clock.h"

#include <QtDebug>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <optional>

namespace zeter {

namespace {

const QString kWriteError = QStringLiteral("Napaka pri zapisu v REGISTER!");
const QString kDeleteError = QStringLiteral("Napaka pri brisanju REGISTRA!");

enum class Kind { Integer, UInt32, Double, Single, DateTime, String, Boolean, Other };

// The kind decides both the stored form and what a reader accepts, so moving a type to another
// kind makes values already stored unreadable if the form differs. Unsigned 32-bit has its own
// kind because the setting functions refuse it while the registry_value functions take it.
// Unsigned 64-bit falls to Other.
Kind kind_of(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::UInt:
        return Kind::UInt32;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::Float:
        return Kind::Single;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return Kind::DateTime;
    case QMetaType::QString:
    case QMetaType::QChar:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Boolean;
    default:
        return Kind::Other;
    }
}

const QDate kFirstDay(1899, 12, 30);

// Brings the three date types to one QDateTime for encode. A time alone is placed on kFirstDay; an
// invalid date or time gives an invalid result, which encode refuses.
QDateTime as_date_time(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().isValid() ? wall_clock(v.toDate()) : QDateTime();
    case QMetaType::QTime: return v.toTime().isValid() ? QDateTime(kFirstDay, v.toTime()) : QDateTime();
    default: return v.toDateTime();
    }
}

// The byte order is fixed as little-endian, so the stored form does not depend on the machine. The
// buffer may start uninitialised because a double fills all 8 bytes.
QByteArray double_bytes(double d) {
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(d, bytes.data());
    return bytes;
}

// Reads 8 bytes without a check; decode tests the size before it calls this.
double bytes_double(const QByteArray& bytes) { return qFromLittleEndian<double>(bytes.constData()); }

// The registry data of a value of kind k; none for values that cannot be stored.
std::optional<RegistryValue> encode(const QVariant& v, Kind k, const QString& name) {
    switch (k) {
    case Kind::Integer: {
        const qlonglong x = v.toLongLong();
        // A DWORD holds 32 bits, so 3000000000 is refused with a warning instead of being cut. -1
        // passes, is stored as 0xFFFFFFFF, and decode casts it back to -1.
        if (x < std::numeric_limits<qint32>::min() || x > std::numeric_limits<qint32>::max()) {
            qWarning().noquote() << QStringLiteral("Setting %1 was not written: %2 does not fit in 32 bits.")
                                        .arg(name, QString::number(x));
            return std::nullopt;
        }
        return RegistryValue::from_dword(static_cast<std::uint32_t>(static_cast<qint32>(x)));
    }
    case Kind::UInt32:
        // The bits are kept as they are, but decode reads every DWORD number as signed: 4294967295
        // comes back as -1.
        return RegistryValue::from_dword(v.toUInt());
    case Kind::Double:
    case Kind::Single:
        // A float is widened to double, so both kinds share the 8-byte form that decode expects
        // and both are read back as a double.
        return RegistryValue::binary(double_bytes(v.toDouble()));
    case Kind::DateTime: {
        const QDateTime dt = as_date_time(v);
        if (!dt.isValid())
            return std::nullopt;
        return RegistryValue::binary(double_bytes(date_time_to_double(dt)));
    }
    case Kind::String:
        return RegistryValue::string(v.toString());
    case Kind::Boolean:
        return RegistryValue::from_dword(v.toBool() ? 1 : 0);
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

QString type_name(const RegistryValue& r) {
    switch (r.type) {
    case RegistryType::String: return QStringLiteral("text");
    case RegistryType::Dword: return QStringLiteral("DWORD");
    case RegistryType::Binary: return QStringLiteral("%1 binary bytes").arg(r.bytes.size());
    }
    return {};
}

// The stored value read by the kind of the default; none (with a warning) when it is
// stored as another type.
std::optional<QVariant> decode(const RegistryValue& r, const QVariant& def, Kind k, const QString& where) {
    // A case that finds the expected stored type returns from inside the switch; a break means a
    // type mismatch and leads to the shared warning below.
    switch (k) {
    case Kind::Integer:
    case Kind::UInt32:
        if (r.type == RegistryType::Dword)
            return QVariant(static_cast<qint32>(r.dword));
        break;
    case Kind::Boolean:
        if (r.type == RegistryType::Dword)
            return QVariant(r.dword != 0);
        break;
    case Kind::Double:
    case Kind::Single:
        if (r.type == RegistryType::Binary && r.bytes.size() == 8)
            return QVariant(bytes_double(r.bytes));
        break;
    case Kind::DateTime:
        if (r.type == RegistryType::Binary && r.bytes.size() == 8) {
            const QDateTime dt = date_time_from_double(bytes_double(r.bytes));
            // Eight bytes can hold a number that is no date, so this has its own warning and does
            // not reach the one about the stored type.
            if (!dt.isValid()) {
                qWarning().noquote() << QStringLiteral("Setting %1 holds no date (%2); the default is used.")
                                            .arg(where, QString::number(bytes_double(r.bytes)));
                return std::nullopt;
            }
            // The stored form does not tell a date, a time and a date-time apart; the type of the
            // default decides which part the caller gets.
            if (def.typeId() == QMetaType::QDate)
                return QVariant(dt.date());
            if (def.typeId() == QMetaType::QTime)
                return QVariant(dt.time());
            return QVariant(dt);
        }
        break;
    case Kind::String:
        if (r.type == RegistryType::String)
            return QVariant(r.text);
        break;
    case Kind::Other:
        return std::nullopt;
    }
    qWarning().noquote() << QStringLiteral("Setting %1 is stored as %2, not as %3 asks; the default is used.")
                                .arg(where, type_name(r), QString::fromLatin1(def.typeName()));
    return std::nullopt;
}

// Names a value in warnings only, never as a path for the store: key "\SOFTWARE\Merko" with an
// empty name reads "\SOFTWARE\Merko\@".
QString where(const QString& key, const QString& name) { return key + u'\\' + (name.isEmpty() ? "@" : name); }

QVariant read_typed(RegistryRoot root, const QString& key, const QString& name, const QVariant& def, Kind k,
                    bool empty_is_default) {
    // A missing value, one of another type and, on request, an empty text all give the default
    // itself, so a caller cannot tell these cases from a stored value equal to the default.
    const auto stored = registry_read(root, key, name);
    if (!stored)
        return def;
    const auto value = decode(*stored, def, k, where(key, name));
    if (!value)
        return def;
    if (empty_is_default && k == Kind::String && value->toString().isEmpty())
        return def;
    return *value;
}

// Gives each path one spelling, with a leading backslash and no empty segments: "SOFTWARE\\Merko\"
// with a doubled and a trailing backslash becomes "\SOFTWARE\Merko". An empty path stays empty,
// which SettingsKey::valid() reports as no key.
QString normalized_key(const QString& path) {
    QString out;
    for (const QStringView seg : QStringView(path).split(u'\\', Qt::SkipEmptyParts)) {
        out += u'\\';
        out += seg;
    }
    return out;
}

}  // namespace

SettingsKey settings_key_path(const QString& section, bool program_independent, RegistryRoot root) {
    SettingsKey key;
    key.root = root == RegistryRoot::Default ? RegistryRoot::CurrentUser : root;
    const QString base = QStringLiteral("\\SOFTWARE\\Merko");
    const auto& company = current_company();
    QString path;
    // The order of the tests matters: the empty, printer and user sections are matched before
    // program_independent is looked at, so the flag has no effect on them. "Tiskalnik3" matches by
    // its first nine letters and gives "\SOFTWARE\Merko\TISKALNIK3".
    if (section.isEmpty()) {
        path = base;
    } else if (section.left(9).toUpper() == u"TISKALNIK") {
        path = base + u'\\' + section.toUpper();
    } else if (section.compare(u"UPORABNIKI", Qt::CaseInsensitive) == 0) {
        path = base + "\\Uporabniki\\" + company.user;
    } else if (section.compare(u"UPORABNIKI\\BAZA", Qt::CaseInsensitive) == 0) {
        path = base + "\\Uporabniki\\" + company.user + u'\\' + QString::number(company.izbrano_podjetje);
    } else if (program_independent) {
        path = base + u'\\' + section;
    } else {
        const TDatoteke* defs = table_definitions();
        // The key goes back with an empty path, and callers must test valid() before using it.
        // Building the path anyway would drop the program level and put the section directly under
        // the base key.
        if (!defs || defs->ime_programa.isEmpty())
            return key;
        path = base + u'\\' + defs->ime_programa + u'\\' + section;
    }
    key.path = normalized_key(path);
    return key;
}

QVariant read_setting(const QString& section, const QString& name, const QVariant& default_value,
                      bool empty_is_default, RegistryRoot root, bool program_independent) {
    // The kind is checked before the key is resolved, so a default of an unsupported kind comes
    // back without a look at the store. An integer default of another width, such as a short,
    // still yields a 32-bit int when a value is stored.
    const Kind k = kind_of(default_value);
    if (k == Kind::Other || k == Kind::UInt32)
        return default_value;
    const SettingsKey key = settings_key_path(section, program_independent, root);
    if (!key.valid())
        return default_value;
    return read_typed(key.root, key.path, name, default_value, k, empty_is_default);
}

bool write_setting(const QString& section, const QString& name, const QVariant& value, RegistryRoot root,
                   bool program_independent, bool log_change) {
    const SettingsKey key = settings_key_path(section, program_independent, root);
    // A missing key is reported with the error box, whereas an unsupported kind or a value that
    // encode refuses returns false without one.
    if (!key.valid()) {
        qWarning().noquote() << QStringLiteral("Setting %1 of section %2 has no key: the program has no name yet.")
                                    .arg(name, section);
        show_error_message(kWriteError);
        return false;
    }
    const Kind k = kind_of(value);
    if (k == Kind::Other || k == Kind::UInt32)
        return false;
    const auto data = encode(value, k, where(key.path, name));
    if (!data)
        return false;
    QVariant old_value;  // stays null when nothing is stored; an unreadable one counts as unchanged
    if (log_change) {
        // The old value has to be read before registry_write replaces it. It is decoded by the
        // kind of the new value, so that setting_change_record compares like with like.
        if (const auto stored = registry_read(key.root, key.path, name)) {
            const auto decoded = decode(*stored, value, k, where(key.path, name));
            old_value = decoded ? *decoded : value;
        }
    }
    if (!registry_write(key.root, key.path, name, *data)) {
        show_error_message(kWriteError);
        return false;
    }
    // Runs only after the write succeeded, so a failed write leaves no log entry. An empty hook is
    // skipped, and the result stays true whether or not a record was made.
    if (log_change && setting_change_logger) {
        if (const auto record = setting_change_record(name, old_value, value))
            setting_change_logger(record->task, record->sub_task, record->code, record->description,
                                  record->description2);
    }
    return true;
}

bool setting_exists(const QString& section, const QString& name, RegistryRoot root) {
    if (name.isEmpty())
        return false;
    const SettingsKey key = settings_key_path(section, false, root);
    // Presence alone counts: the value is not decoded, so one of an unexpected type also exists,
    // even though read_setting would answer with the default.
    return key.valid() && registry_read(key.root, key.path, name).has_value();
}

bool delete_setting(const QString& section, const QString& name, RegistryRoot root) {
    const SettingsKey key = settings_key_path(section, false, root);
    // Without a key there is nothing to delete, which counts as success and shows no box.
    if (!key.valid())
        return true;
    // An empty name removes the whole key. If the section is empty too, that key is the base
    // "\SOFTWARE\Merko" with all settings below it, so callers must not pass an empty name by
    // accident.
    const bool ok = name.isEmpty() ? registry_delete_key(key.root, key.path)
                                   : registry_delete_value(key.root, key.path, name);
    if (!ok)
        show_error_message(kDeleteError);
    return ok;
}

bool write_setting_binary(const QString& section, const QString& name, const QByteArray& data, RegistryRoot root) {
    const SettingsKey key = settings_key_path(section, false, root);
    // The validity test comes first, so registry_write is not called with an empty path; both
    // failures share one message.
    if (!key.valid() || !registry_write(key.root, key.path, name, RegistryValue::binary(data))) {
        show_error_message(kWriteError);
        return false;
    }
    return true;
}

bool write_setting_binary(const QString& section, const QString& name, const void* data, int size,
                          RegistryRoot root) {
    // A negative size must be stopped here because QByteArray would take it as a request to
    // measure a zero-terminated string. A null pointer is accepted with size 0 and stores an empty
    // value.
    if (size < 0 || (size > 0 && !data))
        return false;
    return write_setting_binary(section, name, QByteArray(static_cast<const char*>(data), size), root);
}

QByteArray read_setting_binary(const QString& section, const QString& name, RegistryRoot root) {
    const SettingsKey key = settings_key_path(section, false, root);
    if (!key.valid())
        return {};
    const auto stored = registry_read(key.root, key.path, name);
    if (!stored)
        return {};
    if (stored->type != RegistryType::Binary) {
        qWarning().noquote() << QStringLiteral("Setting %1 is stored as %2, not as binary data.")
                                    .arg(where(key.path, name), type_name(*stored));
        return {};
    }
    return stored->bytes;
}

int read_setting_binary(const QString& section, const QString& name, void* buffer, int& size, RegistryRoot root) {
    const QByteArray bytes = read_setting_binary(section, name, root);
    // A missing value, one that is not binary and an empty one all end here, with both the result
    // and size at 0.
    if (bytes.isEmpty()) {
        size = 0;
        return 0;
    }
    // A null buffer serves as a query for the length. For a 12-byte value and a size of 8, the
    // call returns 0 and sets size to 12; the caller can then provide 12 bytes and call again. A
    // size above 0 tells this case from a missing value.
    if (bytes.size() > size || !buffer) {
        size = static_cast<int>(bytes.size());
        return 0;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    size = static_cast<int>(bytes.size());
    return size;
}

bool write_registry_value(const QString& key_path, const QString& name, const QVariant& value, RegistryRoot root) {
    const Kind k = kind_of(value);
    // Unlike in write_setting, unsigned 32-bit values pass and booleans are refused.
    if (k == Kind::Boolean || k == Kind::Other)
        return false;
    const QString key = normalized_key(key_path);
    const auto data = encode(value, k, where(key, name));
    if (!data)
        return false;
    if (!registry_write(root, key, name, *data)) {
        show_error_message(kWriteError);
        return false;
    }
    return true;
}

QVariant read_registry_value(const QString& key_path, const QString& name, const QVariant& default_value,
                             RegistryRoot root) {
    const Kind k = kind_of(default_value);
    // A float default is returned unread although write_registry_value stores floats; they are
    // 8-byte doubles in the store, so a double default reads them.
    if (k == Kind::Single || k == Kind::Boolean || k == Kind::Other)
        return default_value;
    // The root is passed on unchanged, without the replacement of Default that settings_key_path
    // makes. The false keeps a stored empty text as a valid result.
    return read_typed(root, normalized_key(key_path), name, default_value, k, false);
}

bool delete_registry_value(const QString& key_path, const QString& name, RegistryRoot root) {
    const QString key = normalized_key(key_path);
    // A key that does not exist counts as deleted. Failures here are only returned, while
    // delete_setting also shows the error box.
    if (!registry_key_exists(root, key))
        return true;
    return name.isEmpty() ? registry_delete_key(root, key) : registry_delete_value(root, key, name);
}

int printer_slot_for_port(int port, int preferred_slot) {
    // The default of 1 makes a slot without a stored port count as port 1. With nothing stored,
    // port 1 gives slot 4 if 4 is preferred and slot 1 otherwise, and port 2 gives 0.
    auto port_of = [](int slot) {
        return read_setting(QStringLiteral("TISKALNIK%1").arg(slot), QStringLiteral("VRATA"), 1).toInt();
    };
    // The range test also covers the default preference of 0, which goes straight to the search
    // from slot 1.
    if (preferred_slot >= 1 && preferred_slot <= 9 && port_of(preferred_slot) == port)
        return preferred_slot;
    for (int slot = 1; slot <= 9; ++slot) {
        if (port_of(slot) == port)
            return slot;
    }
    return 0;
}

}  // namespace zeter
