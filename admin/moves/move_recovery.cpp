#include "admin/moves/move_recovery.h"

#include "admin/data_folder.h"
#include "admin/moves/move_paths.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace zeter {

namespace {

// One integer of a statement on the register the journal names; nullopt (told) when the
// register cannot be read.
std::optional<int> register_count(const QJsonObject& definition, const QString& sql, QString* error) {
    db::Connection c(QStringLiteral("PREMIK_OBNOVA"));
    c.definition() = journal_definition_of(definition);
    try {
        c.open();
    } catch (const db::DbException& e) {
        if (error) *error = QStringLiteral("Baze podjetij ni mogoče odpreti: ") + e.message();
        return std::nullopt;
    }
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = c.name();
    o.show_errors = false;
    if (!odpri_q(sql, q, o) || q->eof()) {
        if (error) *error = QStringLiteral("Tabele ZAVIZ ni mogoče brati.");
        return std::nullopt;
    }
    const int n = q->field(0).value().toInt();
    q.reset();
    c.close();
    return n;
}

// The number move committed when the register holds the new number, which no company had
// before the move.
std::optional<bool> number_move_committed(const QJsonObject& extra, QString* error) {
    const QJsonObject reg = extra.value(QStringLiteral("register")).toObject();
    const int new_number = extra.value(QStringLiteral("new")).toInt();
    const std::optional<int> rows =
        register_count(reg, QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(new_number), error);
    if (!rows) return std::nullopt;
    return *rows > 0;
}

// Put back: merko.ini as it was before the move.
bool restore_ini(const QJsonObject& extra, QString* error) {
    const QString ini = extra.value(QStringLiteral("ini_file")).toString();
    if (ini.isEmpty() || !extra.contains(QStringLiteral("ini_before"))) return true;
    const QByteArray before = QByteArray::fromBase64(extra.value(QStringLiteral("ini_before")).toString().toLatin1());
    QFile f(ini);
    if (f.open(QIODevice::ReadOnly) && f.readAll() == before) return true;
    f.close();
    if (write_file_atomically(ini, before)) return true;
    if (error) *error = QStringLiteral("Datoteke %1 ni mogoče vrniti v prejšnje stanje.").arg(ini);
    return false;
}

// Companies moved into another installation committed once its register holds the first.
std::optional<bool> in_other_register(const QJsonObject& extra, QString* error) {
    const QJsonArray companies = extra.value(QStringLiteral("companies")).toArray();
    if (companies.isEmpty()) return false;
    const std::optional<int> rows =
        register_count(extra.value(QStringLiteral("other_register")).toObject(),
                       QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(companies.first().toInt()), error);
    if (!rows) return std::nullopt;
    return *rows > 0;
}

// The hidden move committed with DBPATH in merko.ini; adding, with the companies in the
// other installation's register.
std::optional<bool> hidden_move_committed(const QJsonObject& extra, QString* error) {
    if (extra.value(QStringLiteral("adding")).toBool()) return in_other_register(extra, error);
    try {
        QString value;
        ini_value_read_write(extra.value(QStringLiteral("ini_file")).toString(), kIniRead, QStringLiteral("DBPATH"), value,
                             QStringLiteral("PARAMS"), QString());
        return !value.trimmed().isEmpty();
    } catch (const IniFileError& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// The companies leave this installation's register.
bool left_own_register(const QJsonObject& extra, QString* error) {
    db::Connection c(QStringLiteral("PREMIK_OBNOVA"));
    c.definition() = journal_definition_of(extra.value(QStringLiteral("own_register")).toObject());
    try {
        c.open();
    } catch (const db::DbException& e) {
        if (error) *error = QStringLiteral("Baze podjetij ni mogoče odpreti: ") + e.message();
        return false;
    }
    for (const QJsonValue& n : extra.value(QStringLiteral("companies")).toArray()) {
        SqlResult r;
        if (!execute_sql_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"), {{QStringLiteral("SIFRA"), n.toInt()}},
                                c.name(), false, 0, &r)) {
            if (error) *error = r.error;
            return false;
        }
    }
    c.close();
    return true;
}

// Adding, finished: the companies leave this installation's register.
bool hidden_move_finished(const QJsonObject& extra, QString* error) {
    return !extra.value(QStringLiteral("adding")).toBool() || left_own_register(extra, error);
}

// What the data folder shows of the register beside a journal that is not whole.
QString register_state_text() {
    const QString name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    QString text = QFileInfo::exists(installation_folder() + name)
                       ? QStringLiteral("Baza podjetij %1 je v podatkovni mapi %2.").arg(name, installation_folder())
                       : QStringLiteral("V podatkovni mapi %2 ni baze podjetij %1.").arg(name, installation_folder());
    try {
        QString value;
        ini_value_read_write(settings_ini_path(), kIniRead, QStringLiteral("DBPATH"), value, QStringLiteral("PARAMS"),
                             QString());
        text += value.trimmed().isEmpty() ? QStringLiteral(" DBPATH v merko.ini ni nastavljen.")
                                          : QStringLiteral(" DBPATH v merko.ini: %1.").arg(value.trimmed());
    } catch (const IniFileError&) {
    }
    return text;
}

// Where a move's journal may name files: the data folder with its company folders, and the
// hidden data folder its own merko.ini names.
QStringList move_places() {
    QStringList places{installation_folder()};
    try {
        QString value;
        ini_value_read_write(settings_ini_path(), kIniRead, QStringLiteral("DBPATH"), value, QStringLiteral("PARAMS"),
                             QString());
        if (const QString hidden = hidden_folder_of(value); !hidden.isEmpty()) places << hidden;
    } catch (const IniFileError&) {
    }
    return places;
}

}  // namespace

QString move_journal_path() { return installation_folder() + QStringLiteral(".premik_baz.journal"); }

JournalRecovery recover_interrupted_moves() {
    // The journal of a move that is alive is its own: its run holds the data folder.
    DataFolderLock lock;
    if (QFileInfo::exists(move_journal_path())) {
        if (const QString refused = lock.take_for_recovery(installation_folder(), QStringLiteral("obnova prekinjenega premika"));
            !refused.isEmpty()) {
            JournalRecovery busy;
            busy.found = true;
            busy.text = (lock.busy() ? data_folder_busy_text(installation_folder(), QStringLiteral("dnevnik premika ostaja, kot je."))
                                     : refused);
            return busy;
        }
    }
    std::map<QString, JournalKind> kinds;
    kinds[QString::fromLatin1(kNumberMoveJournal)] = {&number_move_committed, &restore_ini, {}};
    kinds[QString::fromLatin1(kHiddenMoveJournal)] = {&hidden_move_committed, {}, &hidden_move_finished};
    kinds[QString::fromLatin1(kCompanyTransferJournal)] = {&in_other_register, {}, &left_own_register};
    JournalRecovery r = recover_journal(move_journal_path(), kinds, move_places());
    if (r.unproven || r.refused) r.text += QStringLiteral("\r\n\r\n") + register_state_text();
    return r;
}

}  // namespace zeter
