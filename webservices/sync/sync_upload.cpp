// The one-way upload of whole tables (book kinds, symbols) in the generic table payload.
#include "webservices/sync/sync_steps.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/activity_log.h"
#include "core/sql/open_helpers.h"
#include "core/text/date_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "webservices/cloud/cloud_parameters.h"
#include "webservices/cloud/named_values.h"
#include "webservices/sync/change_table.h"
#include "webservices/sync/sync_run.h"

#include <QCoreApplication>
#include <QSet>

namespace zeter::cloud {

namespace {

// One table of an upload. Both the due check and the upload walk a whole array of these, so the
// tables of one array travel in one payload. The columns text is split on commas and decides the
// order of the SELECT. stored_date is not a date but the name of the stored value that keeps the
// newest SYNC_HASH_DATE of the last payload sent.
struct UploadTable {
    const char* table;
    const char* columns;
    const char* caption;
    const char* stored_date;
};

// The array length is deduced by the templates below, so a new row here is checked and uploaded
// without further changes. Only the report label in upload_book_kinds spells the table names out
// again.
const UploadTable kBookKinds[] = {
    {"VRSTA_KNJIGE_P", "SIFRA,NAZIV,UVOZ,ZNOTRAJ_SKUPNOSTI,JQ,NEPREMICNINE,POPRAVEK,NE_GRE_V_DDV_O",
     "Vrste knjige PF", "SYNC_HASH_DATE_VK_P"},
    {"SKUPINA_VRSTA_KNJIGE_P", "SIFRA,NAZIV,DOVOLJENE_SIFRE,SIFRA_DAVEK", "Skupine vrste knjig PF",
     "SYNC_HASH_DATE_S_VK_P"},
};
const UploadTable kSymbols[] = {
    {"SIMBOL",
     "SIFRA,NAZIV,PONAVLJAM_VEZO,KONTROLA_PODVOJENIH_DOK,KONTROLA_PODVOJENIH_D_K_P_Z,PREVERJAM_SALDO_OSTALI_KONTI,"
     "DENARNI_TOK_UPOSTEVAM,PR_IR,E_RACUN,VNOS_RACUN,RACUN_V_VEZA",
     "Simbol", "SYNC_HASH_DATE_SIMBOL"},
};

// The six VAT accounts the cloud keeps twice: the first row's name and the copy's.
struct CopiedParameter {
    // Matched exactly, case included, against the trimmed OPIS of a PARAM row. The name must also
    // be in is_uploaded_vat_parameter, because other rows are skipped before the copying is
    // reached.
    const char* local;
    const char* first;
    const char* copy;
};
// For example, the row DDV_KONTO_DAVCNI_20 is sent as PRENOS_RAC_TQ_KONTO_DDV_2 and once more,
// with the same remaining values, as PRENOS_RAC_TQ_KONTO_DDV_4.
const CopiedParameter kCopied[] = {
    {"DDV_KONTO_DAVCNI_20", "PRENOS_RAC_TQ_KONTO_DDV_2", "PRENOS_RAC_TQ_KONTO_DDV_4"},
    {"DDV_KONTO_DAVCNI_85", "PRENOS_RAC_TQ_KONTO_DDV_1", "PRENOS_RAC_TQ_KONTO_DDV_3"},
    {"DDV_KONTO_DAVCNI_5", "PRENOS_RAC_TQ_KONTO_DDV_5", "PRENOS_RAC_TQ_KONTO_DDV_6"},
    {"DDV_KONTO_DAVCNI_20_AV", "PRENOS_RAC_TQ_KONTO_DDV_A2", "PRENOS_RAC_TQ_KONTO_DDV_A4"},
    {"DDV_KONTO_DAVCNI_85_AV", "PRENOS_RAC_TQ_KONTO_DDV_A1", "PRENOS_RAC_TQ_KONTO_DDV_A3"},
    {"DDV_KONTO_DAVCNI_5_AV", "PRENOS_RAC_TQ_KONTO_DDV_A5", "PRENOS_RAC_TQ_KONTO_DDV_A6"},
};

// The newest SYNC_HASH_DATE of a table; invalid when it has none (or no such table).
QDateTime newest_date(const QString& table) {
    // Tested first so that an absent table counts as one without a date instead of ending in a
    // failed SELECT.
    if (!table_exists(table)) return {};
    std::unique_ptr<db::Query> q;
    const QString sql = "SELECT MAX(SYNC_HASH_DATE) AS SYNC_HASH_DATE FROM " + table;
    if (!odpri_q(sql, q, QString())) throw SyncSqlError(QStringLiteral("Ne morem prebrati: ") + sql);
    // MAX over an empty table still yields one row, holding NULL, so the null test is what catches
    // a table without dates.
    if (q->eof() || q->field(0).is_null()) return {};
    return q->field(0).as_date_time();
}

// A table without any date is never due, and one that has a date but no stored one is due at once.
// The margin is strict: with 10:00:00 stored, a newest date of 10:00:01 is not newer, while
// 10:00:02 is.
bool newer_than_stored(const QDateTime& newest, const QDateTime& stored) {
    if (!newest.isValid()) return false;
    if (!stored.isValid()) return true;
    return newest > stored.addSecs(1);
}

// The listed columns the table has (a symbol table of an older database lacks some).
QString existing_columns(const QString& table, const QString& columns) {
    QStringList out;
    for (const QString& c : columns.split(u',')) {
        bool has = false;
        // A column whose check fails counts as missing and is left out of the SELECT; the other
        // columns still go.
        try {
            has = field_exists(c, table);
        } catch (const std::exception&) {
        }
        if (has) out << c;
    }
    return out.join(u',');
}

// One upload: the tables, the send, and only after a sent payload the stored dates and
// the report row.
template <std::size_t N>
void upload(SyncRun& run, const UploadTable (&tables)[N], const QString& log_text, const QString& label) {
    QDateTime newest[N];
    // Read before the rows are. A record changed while the upload is running then carries a later
    // date than the one stored at the end, and can make the table due again. These reads stand
    // outside the try block, so a failure here goes on to the caller.
    for (std::size_t i = 0; i < N; ++i) newest[i] = newest_date(QString::fromLatin1(tables[i].table));
    log_activity(QString(), QStringLiteral("007"), QString(), log_text, QString(), QString());
    // The payload is shared and outlives an upload, so without this reset the tables of the
    // previous one would be sent again.
    upload_data() = TEMAPIMergeData();
    bool sent = false;
    bool whole[N] = {};
    // A failure in reading or sending that is caught here is shown and added to the upload lines,
    // but not passed on. The early return keeps the stored dates as they were, so the tables
    // remain due.
    try {
        for (std::size_t i = 0; i < N; ++i)
            whole[i] = add_table_to_upload(QString::fromLatin1(tables[i].table), QString::fromLatin1(tables[i].columns),
                                           QString::fromLatin1(tables[i].caption), run);
        // With no table in the payload nothing is sent, sent stays false, and neither the dates
        // nor the report row are written.
        if (!upload_data().tables.empty()) {
            run.set_progress_text(QStringLiteral("Prenos na eMerko"));
            // Lets the window paint the new text before the call to the cloud begins.
            QCoreApplication::processEvents();
            sent = run.client->MergeData(upload_data(), true);
        }
    } catch (const std::exception& e) {
        // The cast gives null for any other exception, which then supplies only its what() text.
        const auto* c = dynamic_cast<const CloudError*>(&e);
        const QString line = QStringLiteral("Prišlo je do napake pri sinhronizaciji : ") +
                             (c ? c->type_name() + " - " + c->message() : QString::fromUtf8(e.what()));
        run.upload_lines << line;
        show_error(line);
        return;
    }
    if (!sent) return;
    // A table not prepared whole keeps its stored date, so that the next run sends it again.
    for (std::size_t i = 0; i < N; ++i)
        if (whole[i]) named_value_set_datetime(QString::fromLatin1(tables[i].stored_date), false, newest[i]);
    append_change_row(*run.cloud_changes, cloud_side_label(), label, QStringLiteral("MergeData"), {}, {}, {}, {}, {}, {});
}

// One newer table is enough to make the whole array due: a change in SKUPINA_VRSTA_KNJIGE_P alone
// also sends VRSTA_KNJIGE_P again.
template <std::size_t N>
bool upload_due(const UploadTable (&tables)[N]) {
    bool due = false;
    for (const UploadTable& t : tables)
        if (newer_than_stored(newest_date(QString::fromLatin1(t.table)),
                              named_value_get_datetime(QString::fromLatin1(t.stored_date), false, QDateTime())))
            due = true;
    return due;
}

}  // namespace

TEMAPIMergeData& upload_data() {
    // Created on the first call and kept until the program ends. Callers get a reference to this
    // one object, so what they add is what upload sends.
    static TEMAPIMergeData data;
    return data;
}

QString cloud_user_name() { return cloud_parameter_text(QStringLiteral("E_MERKO_UPORABNIK"), QStringLiteral("TQ")); }

bool is_uploaded_vat_parameter(const QString& name) {
    // Built once, on the first call. The lookup is case-sensitive and does not trim, so the caller
    // passes a trimmed name. NAZIV_SM2 and NAZIV_SM3 pass along with the DDV names.
    static const QSet<QString> names = {
        "DDV_KONTO_DOM_19",         "DDV_KONTO_DOM_5",          "DDV_KONTO_DOM_8",
        "DDV_KONTO_DOM_IZVEN_19",   "DDV_KONTO_DOM_IZVEN_19_PROTI", "DDV_KONTO_DOM_IZVEN_5",
        "DDV_KONTO_DOM_IZVEN_5_PROTI", "DDV_KONTO_DOM_IZVEN_8",  "DDV_KONTO_DOM_IZVEN_8_PROTI",
        "DDV_KONTO_PAVSAL",         "DDV_KONTO_SAMO_16_20",     "DDV_KONTO_SAMO_16_85",
        "DDV_KONTO_SAMO_26_20",     "DDV_KONTO_SAMO_26_85",     "DDV_KONTO_UVOZ_16_20",
        "DDV_KONTO_UVOZ_16_5",      "DDV_KONTO_UVOZ_16_85",     "DDV_KONTO_UVOZ_19",
        "DDV_KONTO_UVOZ_26_20",     "DDV_KONTO_UVOZ_26_5",      "DDV_KONTO_UVOZ_26_85",
        "DDV_KONTO_UVOZ_5",         "DDV_KONTO_UVOZ_8",         "DDV_KONTO_ZN_EU_16_20",
        "DDV_KONTO_ZN_EU_16_5",     "DDV_KONTO_ZN_EU_16_85",    "DDV_KONTO_ZN_EU_26_20",
        "DDV_KONTO_ZN_EU_26_5",     "DDV_KONTO_ZN_EU_26_85",    "DDV_KONTO_ZN_EU_S_16_20",
        "DDV_KONTO_ZN_EU_S_16_5",   "DDV_KONTO_ZN_EU_S_16_85",  "DDV_KONTO_ZN_EU_S_26_20",
        "DDV_KONTO_ZN_EU_S_26_5",   "DDV_KONTO_ZN_EU_S_26_85",  "DDV_O_KONTO_NEG",
        "DDV_O_KONTO_POZ",          "NAZIV_SM2",                "NAZIV_SM3",
        "DDV_KONTO_DAVCNI_20",      "DDV_KONTO_DAVCNI_85",      "DDV_KONTO_DAVCNI_5",
        "DDV_KONTO_DAVCNI_20_AV",   "DDV_KONTO_DAVCNI_85_AV",   "DDV_KONTO_DAVCNI_5_AV",
    };
    return names.contains(name);
}

// Case does not matter for either name. PARAM is decided first, so there a SIFRA column is no key.
// Elsewhere SIFRA always is one, and two tables add to it: PARTNER_ZR is keyed by SIFRA with
// ZIRO_RACUN, DELITEV_POS by SIFRA with SM, SM2 and SM3.
bool is_key_column(const QString& table_in, const QString& field_in) {
    const QString table = table_in.toUpper();
    const QString field = field_in.toUpper();
    if (table == u"PARAM") return field == u"OPIS" || field == u"IME_PROGRAMA";
    if (field == u"SIFRA") return true;
    if (table == u"PARTNER_ZR") return field == u"ZIRO_RACUN";
    if (table == u"DELITEV_POS") return field == u"SM" || field == u"SM2" || field == u"SM3";
    return false;
}

QString field_type_name(const db::Dataset& dataset, int field) {
    switch (dataset.field_def(field).type) {
    case db::FieldType::Char:
    case db::FieldType::VarChar:
        return QStringLiteral("STRING");
    case db::FieldType::Integer:
        return QStringLiteral("INT");
    case db::FieldType::Boolean:
        return QStringLiteral("BINARY");
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric:
        return QStringLiteral("DECIMAL");
    case db::FieldType::Date:
        return QStringLiteral("DATE");
    case db::FieldType::Timestamp:
        return QStringLiteral("DATETIME");
    default:
        return {};
    }
}

QString field_value_as_text(const db::Dataset& dataset, int field) {
    const db::Field f = dataset.field(field);
    // Called only in the two date cases, so no other field type is read as a date. A null becomes
    // the date value 0.
    const auto date_value = [&]() -> DateValue { return f.is_null() ? 0 : encode_date_time(f.as_date_time()); };
    switch (f.type()) {
    case db::FieldType::Char:
    case db::FieldType::VarChar:
        return f.is_null() ? QString() : f.value().toString();
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
        return QString::number(f.as_integer());
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric:
        // Always two decimals with a point, whatever the locale: 1234.5 becomes "1234.50", and
        // further decimals are rounded away.
        return QString::number(f.as_double(), 'f', 2);
    case db::FieldType::Date:
        return format_date_time(QStringLiteral("yyyy-mm-dd"), date_value());
    case db::FieldType::Timestamp:
        // In this pattern mm is the month and nn the minutes.
        return format_date_time(QStringLiteral("yyyy-mm-dd hh:nn:ss"), date_value());
    case db::FieldType::Boolean:
        return f.as_boolean() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

bool add_dataset_to_merge_data(db::Dataset& dataset, const QString& table, QString& error, SyncRun* run) {
    if (cloud_user_name().trimmed().isEmpty()) return true;
    error.clear();
    TSplash* progress = run ? run->progress.get() : nullptr;
    try {
        dataset.first();
        if (progress) {
            progress->AllowCancel(QStringLiteral("&Prekinitev"));
            progress->SetText("Priprava tabele: " + table, true);
        }
        // The entry is filled in place inside the shared payload, which is why a failure has to
        // remove it again after the catch blocks. The reference stays valid because no other table
        // is added while the rows are read.
        upload_data().tables.emplace_back();
        TEMAPIMergeDataTables& entry = upload_data().tables.back();
        entry.rowBatchSize = 100;
        const bool param = table.compare(u"PARAM", Qt::CaseInsensitive) == 0;
        const int opis = dataset.field_index(QStringLiteral("OPIS"));
        const int program = dataset.field_index(QStringLiteral("IME_PROGRAMA"));
        // The two positions index rowValues when a row is copied below, so a negative one must not
        // get that far.
        if (param && (opis < 0 || program < 0))
            throw CloudError(QStringLiteral("Tabela PARAM nima polj OPIS in IME_PROGRAMA."));
        const int count = dataset.record_count();
        bool first = true;
        // Advancing in the loop header means that a skipped PARAM row still moves the dataset and
        // the progress count on.
        for (int index = 0; !dataset.eof(); dataset.next(), ++index) {
            if (progress) {
                progress->SetProgress(index, count);
                // Raised as an error so that a cancel takes the same way out as a failure: the
                // text lands in error and the partly filled table is dropped.
                if (progress->Cancelled) throw CloudError(QStringLiteral("Priprava tabele je bila prekinjena."));
            }
            QString name;
            if (param) {
                name = dataset.field(opis).as_string().trimmed();
                if (!is_uploaded_vat_parameter(name)) continue;
            }
            // Name and columns are set only with the first row taken. A table whose rows were all
            // skipped thus keeps an empty name, by which it is recognised and removed at the end.
            if (first) {
                first = false;
                entry.tableName = table;
                for (int i = 0; i < dataset.field_count(); ++i) {
                    const QString field = dataset.field_def(i).name;
                    entry.tableColumns.push_back({field, field_type_name(dataset, i), is_key_column(table, field), false});
                }
            }
            TEMAPIMergeDataTableRows row;
            // Values are matched to columns by position alone, so this loop must run in the same
            // field order as the one that filled tableColumns.
            for (int i = 0; i < dataset.field_count(); ++i) row.rowValues.push_back(field_value_as_text(dataset, i));
            entry.tableRows.push_back(row);
            if (!param) continue;
            for (const CopiedParameter& c : kCopied) {
                if (name != QLatin1String(c.local)) continue;
                // Refers into tableRows, and the push_back below may move those rows, so the copy
                // is made first. The comparison uses name, which keeps the original text after
                // OPIS is overwritten here.
                TEMAPIMergeDataTableRows& added = entry.tableRows.back();
                added.rowValues[static_cast<std::size_t>(opis)] = QString::fromLatin1(c.first);
                added.rowValues[static_cast<std::size_t>(program)] = QStringLiteral("QO");
                // Taken after IME_PROGRAMA was set, so the second row carries QO too and differs
                // only in OPIS.
                TEMAPIMergeDataTableRows copy = added;
                copy.rowValues[static_cast<std::size_t>(opis)] = QString::fromLatin1(c.copy);
                entry.tableRows.push_back(copy);
            }
        }
    } catch (const CloudError& e) {
        error = e.type_name() + " - " + e.message();
    } catch (const std::exception& e) {
        error = QStringLiteral("Exception - ") + QString::fromUtf8(e.what());
    }
    // A table of which no row was taken, or not every row (an error, a cancel), is not sent:
    // the cloud would take the part for the whole.
    if (!upload_data().tables.empty() && (!error.isEmpty() || upload_data().tables.back().tableName.isEmpty()))
        upload_data().tables.pop_back();
    // Returned after success and failure alike; the caller tells them apart by error.
    return false;
}

bool add_table_to_upload(const QString& table, const QString& columns, const QString& caption, SyncRun& run) {
    const QString present = existing_columns(table, columns);
    // With none of the listed columns there is nothing to send. That counts as whole and adds no
    // summary line.
    if (present.isEmpty()) return true;
    std::unique_ptr<db::Query> q;
    const QString sql = "SELECT " + present + " FROM " + table;
    if (!odpri_q(sql, q, QString())) throw SyncSqlError(QStringLiteral("Ne morem prebrati: ") + sql);
    QString error;
    // An empty table adds nothing to the payload but still gets its summary line, with 0 records,
    // and counts as whole.
    const int rows = q->record_count();
    if (rows > 0) add_dataset_to_merge_data(*q, table, error, &run);
    run.upload_lines << (error.isEmpty() ? caption + " - v eMerko sem dodal/popravil " + QString::number(rows) + " zapisov!"
                                         : caption + " - prišlo je do napake pri sinhronizaciji : " + error);
    return error.isEmpty();
}

// Uploads without looking at the dates; sync_book_kinds is the entry that checks them first.
void upload_book_kinds(SyncRun& run) {
    upload(run, kBookKinds, QStringLiteral("Sinhronizacija šifrantov eMerko VK_P"),
           QStringLiteral("VRSTA_KNJIGE_P / SKUPINA_VRSTA_KNJIGE_P"));
}

void upload_symbols(SyncRun& run) {
    upload(run, kSymbols, QStringLiteral("Sinhronizacija šifrantov eMerko SIMBOL"), QStringLiteral("SIMBOL"));
}

void sync_book_kinds(SyncRun& run) {
    if (upload_due(kBookKinds)) upload_book_kinds(run);
}

// Reads the newest date once for the check and, when due, again inside the upload, whose own
// reading is the one stored.
void sync_symbols(SyncRun& run) {
    if (upload_due(kSymbols)) upload_symbols(run);
}

}  // namespace zeter::cloud
