/*
 * Files a scanned document into a folder by writing its SKEN_POSTA row.
 * file_document_into_folder_ex settles the folder, reads which inputs that folder asks for, and
 * fills a TRecSkenPosta from the folder's defaults, the existing row and the presets, in that
 * order. Unless the request is direct, the user then edits the record in a dialog. store_scan_mail
 * writes the rows, the scan log and the classification under one StoreTransaction. The folder row
 * steers both the dialog and its checks through kCodeFields and folder_wants_code. The folder
 * picker and the code list registry keep their state between calls.
 */
#include "scanning/mail/classified_mail.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/date_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/text/wall_clock.h"
#include "forms/interfaces/param_dialog.h"
#include "scanning/folders/folder_picker.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QHash>

namespace zeter::scanning {

namespace {

FolderPicker& folder_picker() {
    // Created on first use and returned by reference, so that set_folder_picker can swap the one
    // shared instance.
    static FolderPicker picker = show_folder_picker;
    return picker;
}

// The folder's row by column name; empty when there is no such folder.
QHash<QString, QVariant> folder_row(int folder) {
    QHash<QString, QVariant> row;
    auto q = store_query(QStringLiteral("SELECT * FROM SKEN_MAPA WHERE SIFRA=?"), {{{}, folder}});
    if (!q || q->is_empty()) return row;
    // Keys are in capitals; int_of and text_of look up exact names, so their arguments must be in
    // capitals too. A column that is not there reads as 0 or empty.
    for (int i = 0; i < q->field_count(); ++i) row.insert(q->field_def(i).name.toUpper(), q->value(i));
    return row;
}

int int_of(const QHash<QString, QVariant>& row, const char* column) { return row.value(QLatin1String(column)).toInt(); }
QString text_of(const QHash<QString, QVariant>& row, const char* column) {
    return row.value(QLatin1String(column)).toString().trimmed();
}

QVariant date_or_null(const QDate& d) { return d.isValid() ? QVariant(wall_clock(d)) : QVariant(); }
QString text60(const QString& s) { return win1250_text(s.left(60)); }

// One code input of the dialog. The same entry builds the field, decides by switch_column and
// table whether the folder asks for it, and checks the entered code.
struct CodeField {
    const char* caption;
    const char* switch_column;
    const char* table;
    // Column of KLASIFIKACIJA_PP that makes the code compulsory for a classification; empty when
    // no classification can demand it, as for SM2.
    const char* mandatory;
    const char* message;
    int TRecSkenPosta::*value;
};

// The order is that of the fields on the dialog and of the checks after it, which stop at the
// first refused code. Captions and messages hold UTF-8 and must go through fromUtf8.
const CodeField kCodeFields[] = {
    {"Stroškovno mesto", "VNOS_SM", "SM", "SM", "Vnesi stroškovno mesto!", &TRecSkenPosta::SM},
    {"Stroškovno mesto (2)", "VNOS_SM2", "SM2", "", "Vnesi stroškovno mesto (2)", &TRecSkenPosta::SM2},
    {"Stroškovno mesto (3)", "VNOS_SM3", "SM3", "", "Vnesi stroškovno mesto (3)", &TRecSkenPosta::SM3},
    {"Partner", "VNOS_PARTNER", "PARTNER", "PARTNER", "Vnesi partnerja!", &TRecSkenPosta::Partner},
    {"Delavec (Plače)", "VNOS_DELAVEC", "PL_DELAVEC", "DELAVEC", "Vnesi delavca (Plače)!", &TRecSkenPosta::Delavec},
    {"Delavec (Cuqy)", "VNOS_CUQ_DELAVEC", "CUQ_DELAVEC", "CUQ_DELAVEC", "Vnesi delavca (Cuqy)!",
     &TRecSkenPosta::CuqDelavec},
    {"Osnovno sredstvo", "VNOS_JQ", "JQ_SREDSTVO", "JQ", "Vnesi osnovno sredstvo!", &TRecSkenPosta::JqSifra},
};

// The first format that gives a valid date wins. Text in none of them gives a null date, so a bad
// preset clears the date it names.
QDate date_of(const QString& text) {
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(f));
        if (d.isValid()) return d;
    }
    return {};
}

// Expects the query on a row. The folder is not taken over: MapaSifra stays the one being filed
// into. AutoId lets store_scan_mail update exactly this row later.
void read_existing_row(const db::Query& q, TRecSkenPosta& r) {
    auto i = [&](const char* c) { return int(q.field(QLatin1String(c)).as_integer()); };
    auto t = [&](const char* c) { return q.field(QLatin1String(c)).as_string().trimmed(); };
    auto d = [&](const char* c) {
        const db::Field f = q.field(QLatin1String(c));
        return f.is_null() ? QDate() : f.as_date_time().date();
    };
    r.AutoId = i("AUTO_ID");
    r.DatumPrejema = d("DATUM_PREJEMA");
    r.DatumDokumenta = d("DATUM_DOKUMENTA");
    r.OpisDok = t("DODATEN_OPIS");
    r.ProstoC1 = t("PROSTO_C1");
    r.ProstoC2 = t("PROSTO_C2");
    r.ProstoC3 = t("PROSTO_C3");
    r.ProstoC4 = t("PROSTO_C4");
    r.ProstoD1 = d("PROSTO_D1");
    r.ProstoD2 = d("PROSTO_D2");
    r.ProstoD3 = d("PROSTO_D3");
    r.ProstoD4 = d("PROSTO_D4");
    r.ProstoZN1 = q.field(QStringLiteral("PROSTO_ZN1")).as_double();
    r.ProstoZN2 = q.field(QStringLiteral("PROSTO_ZN2")).as_double();
    r.SM = i("SM");
    r.SM2 = i("SM2");
    r.SM3 = i("SM3");
    r.Partner = i("PARTNER");
    r.Delavec = i("DELAVEC");
    r.JqSifra = i("JQ_SIFRA");
    r.CuqDelavec = i("CUQ_DELAVEC");
    r.Artikel = t("ARTIKEL");
    r.Naslovnik = t("NASLOVNIK");
    r.Naslov = t("NASLOV");
    r.Posta = t("POSTA");
    // An empty classification in the row leaves the default set from the folder.
    if (!t("KLASIFIKACIJA").isEmpty()) r.Klasifikacija = t("KLASIFIKACIJA");
}

// The values of a row in the column order of the insert and the update.
SqlParams mail_values(const TRecSkenPosta& r, const QString& edit_marker) {
    // The 28 values match kMailColumns one by one; a column added or moved there needs the same
    // change here, or values land in the wrong columns. Texts are cut to the limits the dialog and
    // the code lists use. An empty edit_marker becomes null in TMP_FLAG.
    return {{{}, date_or_null(r.DatumPrejema)},
            {{}, date_or_null(r.DatumDokumenta)},
            {{}, win1250_text(r.OpisDok.left(80))},
            {{}, text60(r.ProstoC1)},
            {{}, text60(r.ProstoC2)},
            {{}, text60(r.ProstoC3)},
            {{}, text60(r.ProstoC4)},
            {{}, date_or_null(r.ProstoD1)},
            {{}, date_or_null(r.ProstoD2)},
            {{}, date_or_null(r.ProstoD3)},
            {{}, date_or_null(r.ProstoD4)},
            {{}, r.ProstoZN1},
            {{}, r.ProstoZN2},
            {{}, r.SM},
            {{}, r.SM2},
            {{}, r.SM3},
            {{}, r.Partner},
            {{}, r.Delavec},
            {{}, r.JqSifra},
            {{}, r.CuqDelavec},
            {{}, win1250_text(r.Artikel.left(15))},
            {{}, text60(r.Naslovnik)},
            {{}, text60(r.Naslov)},
            {{}, text60(r.Posta)},
            {{}, win1250_text(r.Klasifikacija.left(8))},
            {{}, store_user()},
            {{}, store_station()},
            {{}, edit_marker.isEmpty() ? QVariant() : QVariant(win1250_text(edit_marker))}};
}

// The update splits this text at ", " to build its assignments, so the separator must be exactly a
// comma and one space.
const QString kMailColumns = QStringLiteral(
    "DATUM_PREJEMA, DATUM_DOKUMENTA, DODATEN_OPIS, PROSTO_C1, PROSTO_C2, PROSTO_C3, PROSTO_C4, PROSTO_D1, PROSTO_D2, "
    "PROSTO_D3, PROSTO_D4, PROSTO_ZN1, PROSTO_ZN2, SM, SM2, SM3, PARTNER, DELAVEC, JQ_SIFRA, CUQ_DELAVEC, ARTIKEL, "
    "NASLOVNIK, NASLOV, POSTA, KLASIFIKACIJA, UPORABNIK, POSTAJA, TMP_FLAG");

}  // namespace

int choose_scan_folder(int initial_folder, const QString& caption) {
    return folder_picker() ? folder_picker()(initial_folder, caption) : -1;
}

FolderPicker set_folder_picker(FolderPicker picker) {
    // The previous picker goes back to the caller, who can set it again later.
    FolderPicker previous = std::move(folder_picker());
    folder_picker() = std::move(picker);
    return previous;
}

// Reads pairs of name and value, with commas and semicolons as equal separators: "SM;12,PARTNER;7"
// sets SM to 12 and Partner to 7. A value must not contain either sign, or the pairs after it
// shift. Names match in any case, unknown ones are passed over, and a last name without a value is
// ignored.
void apply_preset_values(const QString& presets, TRecSkenPosta& r) {
    QString text = presets;
    text.replace(u',', u';');
    const QStringList parts = text.split(u';');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed().toUpper();
        const QString value = parts[i + 1].trimmed();
        const int number = value.toInt();
        QString amount = value;
        // A dot is a thousands mark here: 1.250 is read as 1250.
        amount.remove(u'.');
        amount.replace(u',', u'.');
        if (name == QLatin1String("SM")) r.SM = number;
        else if (name == QLatin1String("SM2")) r.SM2 = number;
        else if (name == QLatin1String("SM3")) r.SM3 = number;
        else if (name == QLatin1String("PARTNER")) r.Partner = number;
        else if (name == QLatin1String("DELAVEC")) r.Delavec = number;
        else if (name == QLatin1String("JQ_SIFRA")) r.JqSifra = number;
        else if (name == QLatin1String("CUQ_DELAVEC")) r.CuqDelavec = number;
        else if (name == QLatin1String("ARTIKEL")) r.Artikel = value;
        else if (name == QLatin1String("NASLOVNIK")) r.Naslovnik = value;
        else if (name == QLatin1String("NASLOV")) r.Naslov = value;
        else if (name == QLatin1String("POSTA")) r.Posta = value;
        else if (name == QLatin1String("KLASIFIKACIJA")) r.Klasifikacija = value;
        else if (name == QLatin1String("DODATEN_OPIS")) r.OpisDok = value;
        else if (name == QLatin1String("PROSTO_C1")) r.ProstoC1 = value;
        else if (name == QLatin1String("PROSTO_C2")) r.ProstoC2 = value;
        else if (name == QLatin1String("PROSTO_C3")) r.ProstoC3 = value;
        else if (name == QLatin1String("PROSTO_C4")) r.ProstoC4 = value;
        else if (name == QLatin1String("DATUM_PREJEMA")) r.DatumPrejema = date_of(value);
        else if (name == QLatin1String("DATUM_DOKUMENTA")) r.DatumDokumenta = date_of(value);
        else if (name == QLatin1String("PROSTO_D1")) r.ProstoD1 = date_of(value);
        else if (name == QLatin1String("PROSTO_D2")) r.ProstoD2 = date_of(value);
        else if (name == QLatin1String("PROSTO_D3")) r.ProstoD3 = date_of(value);
        else if (name == QLatin1String("PROSTO_D4")) r.ProstoD4 = date_of(value);
        else if (name == QLatin1String("PROSTO_ZN1")) r.ProstoZN1 = amount.toDouble();
        else if (name == QLatin1String("PROSTO_ZN2")) r.ProstoZN2 = amount.toDouble();
    }
}

// With update_allowed and row_existed the row is updated; otherwise old rows are deleted and new
// ones inserted. The log entry and the classification follow only while the transaction is still
// good, and a failure in either fails it as a whole. r is changed on the way: missing dates and
// description are filled in, and the caller can read them back.
bool store_scan_mail(const QString& barcode, int id_dok, TRecSkenPosta& r, bool reclassify, bool row_existed,
                     bool update_allowed, db::Dataset* documents, const QList<int>& ids, const QString& edit_marker,
                     QString* error) {
    if (r.MapaSifra <= 0) return false;
    // An update needs something to find its rows by. This return, like the one above, leaves
    // *error unset.
    if (update_allowed && id_dok <= 0 && r.AutoId <= 0 && ids.isEmpty()) return false;
    const QDate today = QDate::currentDate();
    if (!r.DatumPrejema.isValid()) r.DatumPrejema = today;
    if (!r.DatumDokumenta.isValid()) r.DatumDokumenta = today;
    if (r.OpisDok.trimmed().isEmpty()) r.OpisDok = r.MapaNaziv;
    r.OpisDok = r.OpisDok.left(80);
    for (QString* c : {&r.ProstoC1, &r.ProstoC2, &r.ProstoC3, &r.ProstoC4}) *c = c->left(60);
    const QString code = win1250_text(barcode.trimmed().toUpper());

    StoreTransaction tr;
    QString task, note;
    if (update_allowed && row_existed) {
        task = QStringLiteral("002");
        note = QStringLiteral("Popravek Dokument-Veza:");
        QString sql = QStringLiteral("UPDATE SKEN_POSTA SET MAPA=?,");
        SqlParams params{{{}, r.MapaSifra}};
        // The barcode is written only when one row is addressed by AUTO_ID. The other keys can
        // match several rows, and one code would overwrite the codes of them all.
        if (r.AutoId != 0) {
            sql += QStringLiteral(" CRTNA_KODA=?,");
            params.push_back({{}, code});
        }
        const QStringList columns = kMailColumns.split(QStringLiteral(", "));
        QStringList sets;
        for (const QString& c : columns) sets << " " + c + "=?";
        sql += sets.join(u',');
        for (const SqlParam& p : mail_values(r, edit_marker)) params.push_back(p);
        // The key parameter is added last because its mark stands last in the statement. AUTO_ID
        // goes before the list of ids, and that before the single ID_DOK.
        if (r.AutoId != 0) {
            sql += QStringLiteral(" WHERE AUTO_ID=?");
            params.push_back({{}, r.AutoId});
        } else if (!ids.isEmpty()) {
            sql += " WHERE ID_DOK in (" + id_list(ids) + ")";
        } else {
            sql += QStringLiteral(" WHERE ID_DOK =?");
            params.push_back({{}, id_dok});
        }
        tr.exec(sql, params);
    } else {
        // This branch also serves an existing row that may not be updated: it is deleted and
        // replaced. With id_dok 0 and no ids nothing is deleted.
        task = QStringLiteral("001");
        note = QStringLiteral("Vnos Dokument-Veza:");
        // The old rows go and the new ones come in one unit.
        if (!ids.isEmpty()) tr.exec("DELETE FROM SKEN_POSTA WHERE ID_DOK in (" + id_list(ids) + ")");
        else if (id_dok > 0) tr.exec(QStringLiteral("DELETE FROM SKEN_POSTA WHERE ID_DOK =?"), {{{}, id_dok}});
        const QString insert = "INSERT INTO SKEN_POSTA (MAPA, ID_DOK, CRTNA_KODA, " + kMailColumns +
                               ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?)";
        // The three columns named in the insert and the 28 of kMailColumns make 31 values, and the
        // statement needs as many marks. In a batch only the id and the barcode differ between
        // rows.
        auto insert_one = [&](int id, const QString& row_code) {
            SqlParams params{{{}, r.MapaSifra}, {{}, id}, {{}, win1250_text(row_code.trimmed().toUpper())}};
            for (const SqlParam& p : mail_values(r, edit_marker)) params.push_back(p);
            tr.exec(insert, params);
        };
        // Old rows are deleted and documents classified by ids, while the new rows come from the
        // dataset, so both must name the same documents. The loop stops at the first failed
        // insert.
        if (!ids.isEmpty() && documents) {
            TSplash splash;
            splash.Init(QStringLiteral("Razporeditev v mapo poteka... "));
            const int count = documents->record_count();
            int n = 0;
            for (documents->first(); !documents->eof() && tr.ok(); documents->next()) {
                ++n;
                splash.SetText(QString::number(n) + " / " + QString::number(count));
                splash.SetProgress(n, count);
                insert_one(int(documents->field(QStringLiteral("ID_DOK")).as_integer()),
                           documents->field(QStringLiteral("CRTNA_KODA")).as_string());
            }
            splash.Done();
        } else {
            insert_one(id_dok, code);
        }
    }
    QString e;
    QString log = note + " Mapa: " + QString::number(r.MapaSifra);
    if (!code.isEmpty()) log += ", Koda: " + code;
    log += ", IdDok: " + QString::number(id_dok);
    if (!r.OpisDok.isEmpty()) log += ", Opis: " + r.OpisDok;
    if (tr.ok() && !write_scan_log({}, log, 0, 0, task, {}, id_dok, code, r.MapaSifra, {}, &e)) tr.fail(e);
    if (tr.ok() && reclassify) {
        // A negative result is a failure; after the first one the remaining documents are skipped.
        if (!ids.isEmpty()) {
            for (int id : ids)
                if (tr.ok() && classify_document(id, {}, &e) < 0) tr.fail(e);
        } else if (classify_document(id_dok, code, &e) < 0) {
            tr.fail(e);
        }
    }
    if (!tr.finish()) {
        if (error) *error = tr.error();
        return false;
    }
    return true;
}

// True when the folder's switch column is set or the folder belongs to the program the code is
// for, such as RAZVRSCANJE_PROGRAM 3 with JQ_SREDSTVO, and the table exists. A true answer has a
// side effect: the code list is registered if it was not yet, so the dialog can offer it straight
// away.
bool folder_wants_code(int folder, const QString& switch_column, const QString& table) {
    const QHash<QString, QVariant> row = folder_row(folder);
    if (row.isEmpty()) return false;
    bool wants = row.value(switch_column.toUpper()).toInt() != 0;
    const int program = int_of(row, "RAZVRSCANJE_PROGRAM");
    if ((table == QLatin1String("PL_DELAVEC") && program == 4) || (table == QLatin1String("CUQ_DELAVEC") && program == 5) ||
        (table == QLatin1String("JQ_SREDSTVO") && program == 3) || (table == QLatin1String("QO_ARTIKEL") && program == 8))
        wants = true;
    if (wants) wants = table_exists(table);
    if (wants && code_list_registry().IndexOf(table) < 0) register_scan_code_list(table);
    return wants;
}

// Table and key column go into the SQL as text, so they must be fixed names from the program; only
// the code is a parameter. A failed query counts as not found.
bool code_exists(const QVariant& code, const QString& table, const QString& key_column) {
    auto q = store_query("select " + key_column + " from " + table + " where " + key_column + "=?",
                         {{{}, code.typeId() == QMetaType::QString ? QVariant(win1250_text(code.toString())) : code}},
                         default_connection_name());
    return q && !q->is_empty();
}

// True when the entry must be refused. A given code has to exist in its table; one left empty or 0
// passes unless the classification demands it. Example: Partner 0 passes with a classification
// whose PARTNER column is 0; when that column is 1, the lookup runs for 0 and refuses it if the
// table has no such code.
bool code_missing(int folder, const QVariant& code, const QString& switch_column, const QString& table,
                  const QString& mandatory_column, const QString& classification) {
    if (!folder_wants_code(folder, switch_column, table)) return false;
    const bool given = code.typeId() == QMetaType::QString ? !code.toString().trimmed().isEmpty() : code.toInt() != 0;
    bool mandatory = false;
    if (!mandatory_column.isEmpty() && !classification.trimmed().isEmpty()) {
        auto q = store_query(QStringLiteral("select * from KLASIFIKACIJA_PP where SIFRA=?"),
                             {{{}, win1250_text(classification.trimmed())}}, default_connection_name());
        mandatory = q && !q->is_empty() && q->field(mandatory_column).as_integer() != 0;
    }
    if (!given && !mandatory) return false;
    return !code_exists(code, table, QStringLiteral("SIFRA"));
}

void register_scan_code_list(const QString& table) {
    TSifrant& registry = code_list_registry();
    if (registry.IndexOf(table) >= 0) return;
    // These two have text codes of 15 and 8 characters, the lengths mail_values cuts ARTIKEL and
    // KLASIFIKACIJA to; the others have integer codes.
    if (table == QLatin1String("QO_ARTIKEL") || table == QLatin1String("KLASIFIKACIJA_PP"))
        registry.dodaj(table, {}, {}, QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), u'C', 0,
                       table == QLatin1String("QO_ARTIKEL") ? 15 : 8);
    else
        registry.dodaj(table, {}, {}, QStringLiteral("SIFRA"),
                       table == QLatin1String("CUQ_DELAVEC") ? QStringLiteral("PRIIMEK") : QStringLiteral("NAZIV"),
                       u'I', 0, 8);
}

bool file_document_into_folder(FilingRequest request, QString* error) {
    QDate received;
    return file_document_into_folder_ex(std::move(request), received, error);
}

// Returns false on failure and also when the user cancels the dialog, which leaves *error unset.
// received is set only once storing is attempted; earlier returns leave it as it was. The request
// is taken by value because the edited barcode is put back into it.
bool file_document_into_folder_ex(FilingRequest q, QDate& received, QString* error) {
    TRecSkenPosta r;
    r.MapaSifra = q.folder;
    if (q.choose_folder_first) r.MapaSifra = folder_picker() ? folder_picker()(0, {}) : -1;
    // Without a folder nothing is filed: the existing mail rows of a document with a number are
    // deleted, and the answer is still false.
    if (r.MapaSifra < 1) {
        if (q.id_dok > 0)
            store_exec(QStringLiteral("DELETE FROM SKEN_POSTA WHERE ID_DOK=?"), {{{}, q.id_dok}}, {}, error);
        return false;
    }
    const QHash<QString, QVariant> folder = folder_row(r.MapaSifra);
    r.MapaNaziv = text_of(folder, "NAZIV");
    r.VnosKlasifikacija = int_of(folder, "VNOS_KLASIFIKACIJA");
    r.VnosDatPrejema = int_of(folder, "VNOS_DATUM_PREJEMA") != 0;
    r.VnosDatumDok = int_of(folder, "VNOS_DATUM_DOK") != 0;
    r.VnosOpisDok = int_of(folder, "VNOS_OPIS_DOK") != 0;
    // The folder's default classification is taken only for modes 1 and 2; mode 2 also makes it
    // compulsory in the dialog.
    r.Klasifikacija = (r.VnosKlasifikacija == 1 || r.VnosKlasifikacija == 2) ? text_of(folder, "KLASIFIKACIJA") : QString();

    bool existed = false;
    std::unique_ptr<db::Query> old;
    if (q.id_dok > 0) old = store_query(QStringLiteral("SELECT * FROM SKEN_POSTA WHERE ID_DOK=?"), {{{}, q.id_dok}});
    else if (q.auto_id > 0) old = store_query(QStringLiteral("SELECT * FROM SKEN_POSTA WHERE AUTO_ID=?"), {{{}, q.auto_id}});
    if (old && !old->is_empty()) {
        read_existing_row(*old, r);
        existed = true;
    }
    old.reset();
    // Presets come last and so win over both the folder's default and the existing row.
    apply_preset_values(q.presets, r);

    if (q.direct) {
        // A direct filing shows no dialog and makes none of its checks. Both dates become today,
        // even where the row or the presets had others.
        r.DatumPrejema = r.DatumDokumenta = QDate::currentDate();
    } else {
        QString caption = q.caption;
        if (caption.isEmpty())
            caption = q.ids.isEmpty() ? QStringLiteral("Shranjevanje dokumenta v mapo")
                                      : "Shranjevanje dokumentov v mapo (" + QString::number(q.ids.size()) + " dok.)";
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(caption);
        if (!dialog) {
            if (error) *error = QStringLiteral("Okno s parametri ni na voljo.");
            return false;
        }
        TForm_ekran& d = *dialog;
        // The dialog works on DateValue, where 0 stands for no date. It writes into these
        // variables, so they have to live until the loop below ends.
        DateValue prejem = r.DatumPrejema.isValid() ? encode_date(r.DatumPrejema) : 0;
        DateValue dokument = r.DatumDokumenta.isValid() ? encode_date(r.DatumDokumenta) : 0;
        DateValue d1 = r.ProstoD1.isValid() ? encode_date(r.ProstoD1) : 0, d2 = r.ProstoD2.isValid() ? encode_date(r.ProstoD2) : 0,
                  d3 = r.ProstoD3.isValid() ? encode_date(r.ProstoD3) : 0, d4 = r.ProstoD4.isValid() ? encode_date(r.ProstoD4) : 0;
        QString code = q.barcode;
        d.dodaj_text(QStringLiteral("-"));
        d.dodaj_text("Mapa dokumenta: (" + QString::number(r.MapaSifra) + ") " + r.MapaNaziv);
        if (!q.ids.isEmpty() && q.ids.size() <= 20) d.dodaj_text("Štev. dokumentov: " + id_list(q.ids));
        else if (q.ids.isEmpty() && q.id_dok > 0) d.dodaj_text("Štev. dokumenta: " + QString::number(q.id_dok));
        if (q.edit_barcode) d.add_edit(QStringLiteral("Črtna koda dok."), code, q.barcode, 10);
        else if (!q.barcode.isEmpty()) d.dodaj_text("Črtna koda dok.: " + q.barcode);
        d.dodaj_text(QStringLiteral("-"));
        if (r.VnosDatPrejema || r.VnosDatumDok) d.dodaj_text(QStringLiteral(" "));
        if (r.VnosDatPrejema) d.add_datetime(QStringLiteral("Datum prejema"), prejem, prejem);
        if (r.VnosDatumDok) d.add_datetime(QStringLiteral("Datum dokumenta"), dokument, dokument);
        if (r.VnosOpisDok || r.VnosKlasifikacija > 0) d.dodaj_text(QStringLiteral(" "));
        if (r.VnosOpisDok) d.add_edit(QStringLiteral("Opis dokumenta"), r.OpisDok, r.OpisDok, 80);
        if (r.VnosKlasifikacija > 0) {
            register_scan_code_list(QStringLiteral("KLASIFIKACIJA_PP"));
            d.add_sifrant_c(QStringLiteral("Klasifikacija"), QStringLiteral("KLASIFIKACIJA_PP"), r.Klasifikacija,
                            r.Klasifikacija);
        }
        d.dodaj_text(QStringLiteral(" "));
        // code_missing asks folder_wants_code again with the same columns, so a code the folder
        // does not ask for is not refused later either.
        for (const CodeField& f : kCodeFields)
            if (folder_wants_code(r.MapaSifra, QLatin1String(f.switch_column), QLatin1String(f.table)))
                d.add_sifrant_i(QString::fromUtf8(f.caption), QLatin1String(f.table), r.*(f.value), r.*(f.value));
        if (folder_wants_code(r.MapaSifra, QStringLiteral("VNOS_ARTIKEL"), QStringLiteral("QO_ARTIKEL")))
            d.add_sifrant_c(QStringLiteral("Artikel"), QStringLiteral("QO_ARTIKEL"), r.Artikel, r.Artikel);
        if (int_of(folder, "VNOS_NASLOVNIK") != 0) {
            d.dodaj_text(QStringLiteral(" "));
            d.add_edit(QStringLiteral("Naslovnik-Naziv"), r.Naslovnik, r.Naslovnik, 60);
            d.add_edit(QStringLiteral("Naslovnik-Naslov"), r.Naslov, r.Naslov, 60);
            d.add_edit(QStringLiteral("Naslovnik-Pošta"), r.Posta, r.Posta, 60);
        }
        d.dodaj_text(QStringLiteral(" "));
        QString* texts[] = {&r.ProstoC1, &r.ProstoC2, &r.ProstoC3, &r.ProstoC4};
        DateValue* dates[] = {&d1, &d2, &d3, &d4};
        double* amounts[] = {&r.ProstoZN1, &r.ProstoZN2};
        // The folder names its own free fields: i = 0 reads NAZIV_PROSTO_C1, and an empty name
        // hides the field. The loops for dates and amounts work alike.
        for (int i = 0; i < 4; ++i)
            if (const QString c = text_of(folder, QStringLiteral("NAZIV_PROSTO_C%1").arg(i + 1).toLatin1().constData());
                !c.isEmpty())
                d.add_edit(c, *texts[i], *texts[i], 60);
        for (int i = 0; i < 4; ++i)
            if (const QString c = text_of(folder, QStringLiteral("NAZIV_PROSTO_D%1").arg(i + 1).toLatin1().constData());
                !c.isEmpty())
                d.add_datetime(c, *dates[i], *dates[i]);
        for (int i = 0; i < 2; ++i)
            if (const QString c = text_of(folder, QStringLiteral("NAZIV_PROSTO_ZN%1").arg(i + 1).toLatin1().constData());
                !c.isEmpty())
                d.add_real(c, *amounts[i], *amounts[i], 2);
        // Shows the dialog again, with what was entered, until the checks pass. javi_napako gets
        // the address of the variable at fault, the same one the field was built on.
        for (;;) {
            if (d.ShowModal() == kModalCancel) return false;
            if (q.edit_barcode) {
                code = code.trimmed().toUpper();
                // A leading V is skipped and up to nine digits are read: V000000123 gives 123.
                // Text that is no number gives 0 and is refused.
                const int number = code.startsWith(u'V') ? code.mid(1, 9).toInt() : code.toInt();
                if (number < 1) {
                    d.javi_napako(QStringLiteral("Vnesena črtna koda je napačna!"), &code);
                    continue;
                }
            }
            // Only a date that was asked for is checked; a hidden empty one is set to today by
            // store_scan_mail.
            if (r.VnosDatPrejema && prejem < 1) {
                d.javi_napako(QStringLiteral("Vnesi datum prejema!"), &prejem);
                continue;
            }
            if (r.VnosDatumDok && dokument < 1) {
                d.javi_napako(QStringLiteral("Vnesi datum dokumenta!"), &dokument);
                continue;
            }
            if (r.VnosKlasifikacija == 2 && r.Klasifikacija.trimmed().isEmpty()) {
                d.javi_napako(QStringLiteral("Obvezno vnesi klasifikacijo!"), &r.Klasifikacija);
                continue;
            }
            // Also covers a folder that does not show the field, since an existing row or a preset
            // can bring a classification with it.
            if (!r.Klasifikacija.trimmed().isEmpty() &&
                !code_exists(r.Klasifikacija.trimmed(), QStringLiteral("KLASIFIKACIJA_PP"), QStringLiteral("SIFRA"))) {
                d.javi_napako(QStringLiteral("Vnesi obstoječo klasifikacijo!"), &r.Klasifikacija);
                continue;
            }
            // A continue inside the inner loop would only go on to the next code, so the flag
            // carries the refusal out to the dialog loop.
            bool refused = false;
            for (const CodeField& f : kCodeFields) {
                if (code_missing(r.MapaSifra, r.*(f.value), QLatin1String(f.switch_column), QLatin1String(f.table),
                                 QLatin1String(f.mandatory), r.Klasifikacija)) {
                    d.javi_napako(QString::fromUtf8(f.message), &(r.*(f.value)));
                    refused = true;
                    break;
                }
            }
            if (!refused) break;
        }
        // 0 turns back into a null date. store_scan_mail replaces a null date of receipt or
        // document by today, while the four free dates stay null.
        r.DatumPrejema = prejem > 0 ? decode_date(prejem) : QDate();
        r.DatumDokumenta = dokument > 0 ? decode_date(dokument) : QDate();
        r.ProstoD1 = d1 > 0 ? decode_date(d1) : QDate();
        r.ProstoD2 = d2 > 0 ? decode_date(d2) : QDate();
        r.ProstoD3 = d3 > 0 ? decode_date(d3) : QDate();
        r.ProstoD4 = d4 > 0 ? decode_date(d4) : QDate();
        q.barcode = code;
    }
    received = r.DatumPrejema.isValid() ? r.DatumPrejema : QDate::currentDate();
    // No edit marker is given, so TMP_FLAG is null in the rows written here.
    const bool stored = store_scan_mail(q.barcode, q.id_dok, r, q.reclassify, existed, q.update_allowed, q.documents,
                                        q.ids, {}, error);
    if (stored) received = r.DatumPrejema;
    return stored;
}

}  // namespace zeter::scanning
