/*
 * Reads and writes the users' personal data in UPORABNIK_PODATKI and their rights per company and
 * program in UPORABNIK_PRAVICE. The readers open a query, report failure through an optional flag
 * or their result, and turn rows into plain records with the CHAR padding removed from names and
 * codes. The two upserting writers check lengths first, look for the row by its key and then build
 * an update or an insert from the columns that are set. Only read_rights and delete_user start a
 * transaction here, because each may run several statements that must stand or fall together.
 */
#include "users/store/rights_store.h"

#include "core/crypto/password_scramble.h"
#include "core/db/connection_manager.h"
#include "core/identity/email_check.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"

#include <QDateTime>
#include <QRegularExpression>

#include <memory>

namespace zeter {

namespace {

// Callers that need not tell an empty table from a failed query may pass null for ok.
void set_ok(bool* ok, bool value) {
    if (ok) *ok = value;
}

// Opens a query by one of two routes. Parameters are flattened into alternating names and texts,
// so FIRMA 12 goes out as the pair "FIRMA", "12".
bool open_with_params(const QString& sql, std::unique_ptr<db::Query>& q, const QString& connection,
                      const SqlParams& params = {}) {
    if (params.empty()) {
        OdpriQOptions options;
        options.connection_name = connection;
        return odpri_q(sql, q, options);
    }
    QStringList names_and_values;
    for (const SqlParam& p : params) names_and_values << p.name << p.value.toString();
    return odpri_q_param(sql, q, names_and_values, connection);
}

// Every write here goes through this call, so all of them run with the same executor settings.
bool run_rights_sql(const QString& sql, const SqlParams& params, const QString& connection) {
    return execute_sql_params(sql, params, connection, true, 0, nullptr);
}

QString text_of(const db::Query& q, const char* field) { return without_char_padding(q.field(QLatin1String(field)).as_string()); }

// Flags are numbers in the table: zero and anything that reads as zero is false, any other value
// is true.
bool flag_of(const db::Query& q, const char* field) { return q.field(QLatin1String(field)).as_integer() != 0; }

// The statement's condition on the right's key; the user name is always part of it.
QString right_key_condition() {
    return QStringLiteral(" where NAZIV=:NAZIV and FIRMA=:FIRMA and IME_PROGRAMA=:IME_PROGRAMA");
}

// The parameters carry the same names as their columns. That lets write_right use this one list
// both for the condition of an update and for the key values of an insert.
SqlParams right_key_params(const QString& naziv, int firma, const QString& ime_programa) {
    return {{QStringLiteral("NAZIV"), naziv},
            {QStringLiteral("FIRMA"), firma},
            {QStringLiteral("IME_PROGRAMA"), ime_programa}};
}

// True means refused. The length checks return an empty text when all is well, so a caller can
// wrap a check in this function and leave at once when it returns true.
bool refuse(const QString& message) {
    if (message.isEmpty()) return false;
    show_error(message);
    return true;
}

// A value of exactly the given length passes. With length 30, a text of 30 characters gives no
// message and one of 31 does.
QString too_long(const QString& caption, const QString& value, int length) {
    if (value.size() <= length) return {};
    return caption + QStringLiteral(" je lahko dolg največ ") + QString::number(length) + QStringLiteral(" znakov.");
}

db::Connection* connection_of(const QString& name) { return db::find_connection(name); }

}  // namespace

// Only spaces at the end go: "ANA  " becomes "ANA", while leading spaces and tabs stay. A text of
// nothing but spaces becomes empty.
QString without_char_padding(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' ')) --n;
    return text.left(n);
}

QString user_name_length_error(const QString& naziv) {
    // Trimming serves only the test for emptiness; the length is measured on the name as given,
    // since that is what gets written.
    if (naziv.trimmed().isEmpty()) return QStringLiteral("Naziv uporabnika ne sme biti prazen.");
    return too_long(QStringLiteral("Naziv uporabnika"), naziv, kUserNameLength);
}

// Checks only the columns that are set and returns the first message found. A text column added to
// write_user_data needs its limit in this table as well.
QString user_columns_length_error(const UserColumns& c) {
    const struct {
        const std::optional<QString>& value;
        const char* caption;
        int length;
    } checks[] = {{c.win_user, "Windows uporabnik", 70}, {c.ime, "Ime", 30},       {c.priimek, "Priimek", 30},
                  {c.gsm, "GSM", 20},                    {c.email, "E-mail", 80}};
    for (const auto& check : checks)
        if (check.value) {
            const QString m = too_long(QString::fromUtf8(check.caption), *check.value, check.length);
            if (!m.isEmpty()) return m;
        }
    return {};
}

// Empty text is accepted, since the number is optional. A plus may stand only in first place, and
// separators are not counted: "+386 41 123-456" has 11 digits and passes, "12345" has 5 and is
// refused, and "041+123456" fails at the plus.
QString mobile_number_error(const QString& gsm) {
    const QString t = gsm.trimmed();
    if (t.isEmpty()) return {};
    int digits = 0;
    bool ok = true;
    for (qsizetype i = 0; i < t.size() && ok; ++i) {
        const QChar c = t.at(i);
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'+')
            ok = i == 0;
        else
            ok = QStringLiteral(" -/().").contains(c);
    }
    if (ok && digits >= 6 && digits <= 15) return {};
    return QString::fromUtf8("Mobilna številka \"") + t +
           QString::fromUtf8(
               "\" ni pravilna: vpišite od 6 do 15 števk (dovoljeni so še presledki in znaki + - / ( ) .).");
}

// Unlike the mobile number, empty text has no shortcut here; is_valid_email decides about it too.
QString email_address_error(const QString& email) {
    const QString t = email.trimmed();
    if (is_valid_email(t)) return {};
    return QStringLiteral("Elektronski naslov \"") + t + QStringLiteral("\" ni pravilen (primer: ime@podjetje.si).");
}

// read_rights fetches only the first 2000 characters of MENUJI, so the end of a longer text would
// be stored but never take effect there.
QString menus_length_error(const QString& menuji) {
    if (menuji.size() <= kMenusReadLength) return {};
    return QStringLiteral("Dovoljeni menuji so predolgi (največ %1 znakov)!").arg(kMenusReadLength);
}

QStringList text_lines(const QString& text) {
    // The two-character break must come first in the pattern; otherwise a Windows line end would
    // count as two breaks with an empty line between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// Trims the lines, drops the blank ones and joins the rest with one kind of break and none at the
// end. For example "+1", an empty line and " -2 " become "+1\r\n-2".
QString normalize_menu_lines(const QString& menuji) {
    QStringList kept;
    for (const QString& line : text_lines(menuji))
        if (!line.trimmed().isEmpty()) kept << line.trimmed();
    return kept.join(QStringLiteral("\r\n"));
}

// On failure the list is empty, just as for an empty table; only ok tells the two apart.
std::vector<RecFirme> read_company_list(const QString& connection, bool* ok) {
    std::vector<RecFirme> list;
    std::unique_ptr<db::Query> q;
    const bool opened = open_with_params(QStringLiteral("select * from ZAVIZ order by SIFRA"), q, connection);
    set_ok(ok, opened);
    if (!opened) return list;
    for (q->first(); !q->eof(); q->next())
        list.push_back({static_cast<int>(q->field(QStringLiteral("SIFRA")).as_integer()), text_of(*q, "NAZIV")});
    return list;
}

// The query asks for no order, so callers that show the codes must sort them. A blank code is
// returned as an empty text.
QStringList read_program_codes_in_use(const QString& connection, bool* ok) {
    QStringList codes;
    std::unique_ptr<db::Query> q;
    const bool opened =
        open_with_params(QStringLiteral("select distinct IME_PROGRAMA from UPORABNIK_PRAVICE"), q, connection);
    set_ok(ok, opened);
    if (!opened) return codes;
    for (q->first(); !q->eof(); q->next()) codes << without_char_padding(q->field(0).as_string());
    return codes;
}

// The fields are found by name, so the order of the table's columns does not matter, but each name
// used here must exist. The geslo member receives the stored form that set_user_password wrote,
// not the clear password.
std::vector<UserRecord> read_user_records(const QString& connection, bool* ok) {
    std::vector<UserRecord> users;
    std::unique_ptr<db::Query> q;
    const bool opened = open_with_params(QStringLiteral("select * from UPORABNIK_PODATKI order by NAZIV"), q, connection);
    set_ok(ok, opened);
    if (!opened) return users;
    for (q->first(); !q->eof(); q->next()) {
        UserRecord u;
        u.naziv = text_of(*q, "NAZIV");
        u.win_user = text_of(*q, "WIN_USER");
        u.ime = text_of(*q, "IME");
        u.priimek = text_of(*q, "PRIIMEK");
        u.gsm = text_of(*q, "GSM");
        u.email = text_of(*q, "EMAIL");
        u.geslo = text_of(*q, "GESLO");
        u.obv_spr_gesla = flag_of(*q, "OBV_SPR_GESLA");
        const db::Field date = q->field(QStringLiteral("DAT_SPR_GESLA"));
        // A null date leaves the member at its default, which tells a user without a recorded
        // password change from one with a date.
        if (!date.is_null()) u.dat_spr_gesla = date.as_date_time().date();
        u.neaktiven = flag_of(*q, "NEAKTIVEN");
        users.push_back(std::move(u));
    }
    return users;
}

// Hands each usable right to hooks.use while reading and deletes repeated rows on the way, all in
// one transaction. When a deletion or the commit fails the result is false, although the hook has
// already received the earlier rows, so the caller must then discard what it collected.
bool read_rights(const QString& connection, const RightsReadHooks& hooks) {
    db::Connection* c = connection_of(connection);
    if (!c) {
        show_error(QStringLiteral("Povezava ") + connection + QStringLiteral(" ne obstaja."));
        return false;
    }
    start_transaction(c);
    std::unique_ptr<db::Query> q;
    // The order matters: repeated rows are recognised only because they follow each other. The
    // casts deliver the long texts as plain strings of limited length, and Char_Length is taken
    // from the whole column so that a cut can be noticed.
    const bool opened = open_with_params(
        QStringLiteral("select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
                       "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
                       "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
                       "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as DOVOLJENI_IZPISI, "
                       "Char_Length(OPOMBE) as OPOMBE_DOLZINA "
                       "from UPORABNIK_PRAVICE where FIRMA>0 order by FIRMA, NAZIV, IME_PROGRAMA"),
        q, connection);
    if (!opened) {
        rollback_transaction(c);
        return false;
    }
    // The positions are looked up once before the loop instead of by name for every row.
    const int ix_id = q->field_index(QStringLiteral("AUTO_ID"));
    const int ix_firma = q->field_index(QStringLiteral("FIRMA"));
    const int ix_naziv = q->field_index(QStringLiteral("NAZIV"));
    const int ix_prog = q->field_index(QStringLiteral("IME_PROGRAMA"));
    const int ix_sql = q->field_index(QStringLiteral("SIFRA_SQL_STAVKA"));
    const int ix_menuji = q->field_index(QStringLiteral("MENUJI"));
    const int ix_opombe = q->field_index(QStringLiteral("OPOMBE"));
    const int ix_izpisi = q->field_index(QStringLiteral("DOVOLJENI_IZPISI"));
    const int ix_length = q->field_index(QStringLiteral("OPOMBE_DOLZINA"));

    bool ok = true;
    bool have_company = false;
    int company = 0;
    QString previous_user;
    QString previous_program;
    for (q->first(); ok && !q->eof(); q->next()) {
        RightRow row;
        row.firma = static_cast<int>(q->field(ix_firma).as_integer());
        // A new company forgets the previous user and program. For rows (1, ANA, P), (1, ANA, P),
        // (2, ANA, P) the second is deleted as a repeat, and the third is kept because it belongs
        // to another company.
        if (!have_company || row.firma != company) {
            have_company = true;
            company = row.firma;
            previous_user.clear();
            previous_program.clear();
        }
        // Without this hook all companies are accepted. Rows of an unknown company are skipped
        // before the comparison, so repeats among them stay in the table.
        if (hooks.company_known && !hooks.company_known(row.firma)) continue;
        row.naziv = without_char_padding(q->field(ix_naziv).as_string());
        // Rows without a user name are passed over. This also means that the cleared previous_user
        // can never match a row.
        if (row.naziv.trimmed().isEmpty()) continue;
        row.auto_id = q->field(ix_id).as_integer();
        row.ime_programa = without_char_padding(q->field(ix_prog).as_string());
        // The first row fetched is kept. The previous values stay unchanged after a deletion, so a
        // third or fourth equal row is removed as well.
        if (row.naziv == previous_user && row.ime_programa == previous_program) {
            ok = delete_duplicate_right(connection, row.auto_id, row.naziv, row.ime_programa);
            continue;
        }
        previous_user = row.naziv;
        previous_program = row.ime_programa;
        row.menuji = q->field(ix_menuji).as_string().toUpper();
        // A blank menu text is replaced, so the hook never receives an empty one. The stored row
        // is not changed.
        if (row.menuji.trimmed().isEmpty()) row.menuji = QStringLiteral("+0");
        row.opombe = q->field(ix_opombe).as_string().toUpper();
        // Marks notes that arrived only in part. Writing such a text back would lose the rest of
        // the column.
        row.opombe_cut = q->field(ix_length).as_integer() > kNotesReadLength;
        row.sifra_sql_stavka = static_cast<int>(q->field(ix_sql).as_integer());
        row.dovoljeni_izpisi = q->field(ix_izpisi).as_string();
        if (hooks.use) hooks.use(row);
    }
    // The query is released before the transaction ends, whether by rollback or by commit.
    q.reset();
    if (!ok) {
        rollback_transaction(c);
        return false;
    }
    return commit_transaction(c);
}

namespace {

// Takes the texts as stored, without the upper case and the "+0" that read_rights applies, so a
// copied right keeps its original content.
RightRow stored_row(const db::Query& q) {
    RightRow row;
    row.auto_id = q.field(QStringLiteral("AUTO_ID")).as_integer();
    row.firma = static_cast<int>(q.field(QStringLiteral("FIRMA")).as_integer());
    row.naziv = text_of(q, "NAZIV");
    row.ime_programa = text_of(q, "IME_PROGRAMA");
    row.menuji = q.field(QStringLiteral("MENUJI")).as_string();
    row.opombe = q.field(QStringLiteral("OPOMBE")).as_string();
    row.sifra_sql_stavka = static_cast<int>(q.field(QStringLiteral("SIFRA_SQL_STAVKA")).as_integer());
    row.dovoljeni_izpisi = q.field(QStringLiteral("DOVOLJENI_IZPISI")).as_string();
    // Only the query joined with ZAVIZ delivers this column; for the others the index is negative
    // and the company name stays empty.
    const int ix = q.field_index(QStringLiteral("FI_NAZIV"));
    if (ix >= 0) row.firma_naziv = without_char_padding(q.field(ix).as_string());
    return row;
}

}  // namespace

// A firma of zero or less means all companies, and an empty ime_programa means all programs;
// delete_rights follows the same convention. With firma 3 and no program, the condition is NAZIV
// and FIRMA only.
std::vector<RightRow> read_rights_to_copy(const QString& connection, const QString& naziv, int firma,
                                          const QString& ime_programa, bool* ok) {
    QString sql = QStringLiteral("select * from UPORABNIK_PRAVICE where NAZIV=:NAZIV");
    SqlParams params{{QStringLiteral("NAZIV"), naziv}};
    if (firma > 0) {
        sql += QStringLiteral(" and FIRMA=:FIRMA");
        params.push_back({QStringLiteral("FIRMA"), firma});
    }
    if (!ime_programa.isEmpty()) {
        sql += QStringLiteral(" and IME_PROGRAMA=:IME_PROGRAMA");
        params.push_back({QStringLiteral("IME_PROGRAMA"), ime_programa});
    }
    sql += QStringLiteral(" order by FIRMA, NAZIV, IME_PROGRAMA");
    std::vector<RightRow> rows;
    std::unique_ptr<db::Query> q;
    const bool opened = open_with_params(sql, q, connection, params);
    set_ok(ok, opened);
    if (!opened) return rows;
    for (q->first(); !q->eof(); q->next()) rows.push_back(stored_row(*q));
    return rows;
}

// user_condition is joined to the statement unchanged and only FIRMA is bound. It must be empty or
// a complete SQL fragment that starts with a space and "and", and it cannot bring parameters of
// its own.
std::vector<RightRow> read_company_rights_to_copy(const QString& connection, int firma,
                                                  const QString& user_condition, bool* ok) {
    std::vector<RightRow> rows;
    std::unique_ptr<db::Query> q;
    const bool opened = open_with_params(QStringLiteral("select * from UPORABNIK_PRAVICE where FIRMA=:FIRMA") +
                                             user_condition + QStringLiteral(" order by FIRMA, NAZIV, IME_PROGRAMA"),
                                         q, connection, {{QStringLiteral("FIRMA"), firma}});
    set_ok(ok, opened);
    if (!opened) return rows;
    for (q->first(); !q->eof(); q->next()) rows.push_back(stored_row(*q));
    return rows;
}

std::vector<RightRow> read_user_rights_with_companies(const QString& connection, const QString& naziv, bool* ok) {
    std::vector<RightRow> rows;
    std::unique_ptr<db::Query> q;
    // The left join keeps rights whose company has no entry in ZAVIZ; an inner join would hide
    // them from the list.
    const bool opened = open_with_params(
        QStringLiteral("select up.*, fi.NAZIV as FI_NAZIV from UPORABNIK_PRAVICE up left join ZAVIZ fi on "
                       "fi.SIFRA=up.FIRMA where up.NAZIV=:NAZIV order by up.FIRMA, up.IME_PROGRAMA"),
        q, connection, {{QStringLiteral("NAZIV"), naziv}});
    set_ok(ok, opened);
    if (!opened) return rows;
    for (q->first(); !q->eof(); q->next()) rows.push_back(stored_row(*q));
    return rows;
}

// The user and program are compared in addition to the row number, so a number that does not
// belong to this right deletes nothing.
bool delete_duplicate_right(const QString& connection, qint64 auto_id, const QString& naziv,
                            const QString& ime_programa) {
    return run_rights_sql(QStringLiteral("delete from UPORABNIK_PRAVICE where AUTO_ID=:AUTO_ID and NAZIV=:NAZIV and "
                                         "IME_PROGRAMA=:IME_PROGRAMA"),
               {{QStringLiteral("AUTO_ID"), auto_id},
                {QStringLiteral("NAZIV"), naziv},
                {QStringLiteral("IME_PROGRAMA"), ime_programa}},
               connection);
}

// Changes only the columns that are set and leaves the others of an existing row alone. All checks
// run before the database is touched. With no column set, an existing row counts as success
// without a statement, while a missing one is inserted with its key alone.
bool write_right(const QString& connection, const QString& naziv, int firma, const QString& ime_programa,
                 const RightColumns& columns) {
    if (refuse(user_name_length_error(naziv))) return false;
    if (refuse(too_long(QStringLiteral("Šifra programa"), ime_programa, kProgramCodeLength))) return false;
    if (columns.menuji && refuse(menus_length_error(*columns.menuji))) return false;
    QStringList names;
    SqlParams values;
    if (columns.menuji) {
        names << QStringLiteral("MENUJI");
        values.push_back({QStringLiteral("MENUJI"), *columns.menuji});
    }
    if (columns.opombe) {
        names << QStringLiteral("OPOMBE");
        values.push_back({QStringLiteral("OPOMBE"), *columns.opombe});
    }
    if (columns.sifra_sql_stavka) {
        names << QStringLiteral("SIFRA_SQL_STAVKA");
        values.push_back({QStringLiteral("SIFRA_SQL_STAVKA"), *columns.sifra_sql_stavka});
    }
    if (columns.dovoljeni_izpisi) {
        names << QStringLiteral("DOVOLJENI_IZPISI");
        values.push_back({QStringLiteral("DOVOLJENI_IZPISI"), *columns.dovoljeni_izpisi});
    }
    const SqlParams key = right_key_params(naziv, firma, ime_programa);
    std::unique_ptr<db::Query> q;
    if (!open_with_params(QStringLiteral("select AUTO_ID from UPORABNIK_PRAVICE") + right_key_condition(), q, connection,
                          key))
        return false;
    const bool found = !q->eof();
    // The lookup is closed before the same table is written.
    q.reset();
    // The values come first and the key after them. The update names only the values in its set
    // list and uses the key in the condition; the insert needs both.
    SqlParams params = values;
    params.insert(params.end(), key.begin(), key.end());
    if (found) {
        if (names.isEmpty()) return true;
        QStringList sets;
        // With MENUJI and OPOMBE set this gives "MENUJI=:MENUJI, OPOMBE=:OPOMBE". The key columns
        // are not in names yet, so an update never rewrites them.
        for (const QString& n : names) sets << n + QStringLiteral("=:") + n;
        return run_rights_sql(QStringLiteral("update UPORABNIK_PRAVICE set ") + sets.join(QStringLiteral(", ")) +
                                  right_key_condition(),
                              params, connection);
    }
    // From here the key counts as ordinary columns. With only MENUJI set, the lists become
    // "MENUJI, NAZIV, FIRMA, IME_PROGRAMA" and ":MENUJI, :NAZIV, :FIRMA, :IME_PROGRAMA"; each
    // later join puts the colon before every name after the first.
    names << QStringLiteral("NAZIV") << QStringLiteral("FIRMA") << QStringLiteral("IME_PROGRAMA");
    return run_rights_sql(QStringLiteral("insert into UPORABNIK_PRAVICE (") + names.join(QStringLiteral(", ")) +
                              QStringLiteral(") values (:") + names.join(QStringLiteral(", :")) + QStringLiteral(")"),
                          params, connection);
}

// Works like write_right, with the user name as the only key. The password and its date are not
// among these columns; they are written by set_user_password.
bool write_user_data(const QString& connection, const QString& naziv, const UserColumns& columns) {
    if (refuse(user_name_length_error(naziv))) return false;
    if (refuse(user_columns_length_error(columns))) return false;
    QStringList names;
    SqlParams params;
    // Adds the name and its value together, so both lists always cover the same columns. An unset
    // value adds nothing, whereas an empty text is written and clears the column.
    const auto add_text = [&](const char* name, const std::optional<QString>& v) {
        if (!v) return;
        names << QLatin1String(name);
        params.push_back({QLatin1String(name), *v});
    };
    const auto add_flag = [&](const char* name, const std::optional<bool>& v) {
        if (!v) return;
        names << QLatin1String(name);
        params.push_back({QLatin1String(name), *v ? 1 : 0});
    };
    // Windows names are kept trimmed and in upper case, as in set_user_password. An unset name
    // must stay unset, because it has no value to trim.
    add_text("WIN_USER", columns.win_user ? std::optional<QString>(columns.win_user->trimmed().toUpper())
                                          : std::nullopt);
    add_text("IME", columns.ime);
    add_text("PRIIMEK", columns.priimek);
    add_text("GSM", columns.gsm);
    add_text("EMAIL", columns.email);
    add_flag("OBV_SPR_GESLA", columns.obv_spr_gesla);
    add_flag("NEAKTIVEN", columns.neaktiven);
    std::unique_ptr<db::Query> q;
    if (!open_with_params(QStringLiteral("select AUTO_ID from UPORABNIK_PODATKI where NAZIV=:NAZIV"), q, connection,
                          {{QStringLiteral("NAZIV"), naziv}}))
        return false;
    const bool found = !q->eof();
    q.reset();
    // Added after the optional values, since both statements need it: the update in its condition,
    // the insert as a column.
    params.push_back({QStringLiteral("NAZIV"), naziv});
    if (found) {
        if (names.isEmpty()) return true;
        QStringList sets;
        for (const QString& n : names) sets << n + QStringLiteral("=:") + n;
        return run_rights_sql(QStringLiteral("update UPORABNIK_PODATKI set ") + sets.join(QStringLiteral(", ")) +
                                  QStringLiteral(" where NAZIV=:NAZIV"),
                              params, connection);
    }
    names << QStringLiteral("NAZIV");
    return run_rights_sql(QStringLiteral("insert into UPORABNIK_PODATKI (") + names.join(QStringLiteral(", ")) +
                              QStringLiteral(") values (:") + names.join(QStringLiteral(", :")) + QStringLiteral(")"),
                          params, connection);
}

// Only updates and never inserts, so the user's row must already exist, for instance through
// write_user_data. The Windows user is always written along with the password: a caller that wants
// to keep it must pass the present name, as an empty text clears it.
bool set_user_password(const QString& connection, const QString& naziv, const QString& clear_password,
                       bool must_change, const QDate& date, const QString& win_user) {
    if (refuse(user_name_length_error(naziv))) return false;
    // Normalised before the length check, so that the limit of 70 applies to the text that is
    // really stored.
    const QString windows_user = win_user.trimmed().toUpper();
    if (refuse(too_long(QStringLiteral("Windows uporabnik"), windows_user, 70))) return false;
    // The clear password goes only into password_hash, and its result is what the table receives.
    // An invalid date is written as null, which read_user_records reads back as no date.
    return run_rights_sql(QStringLiteral("update UPORABNIK_PODATKI set GESLO=:GESLO, OBV_SPR_GESLA=:OBV_SPR_GESLA, "
                                         "DAT_SPR_GESLA=:DAT_SPR_GESLA, WIN_USER=:WIN_USER where NAZIV=:NAZIV"),
               {{QStringLiteral("GESLO"), password_hash(clear_password)},
                {QStringLiteral("OBV_SPR_GESLA"), must_change ? 1 : 0},
                {QStringLiteral("DAT_SPR_GESLA"), date.isValid() ? QVariant(date) : QVariant()},
                {QStringLiteral("WIN_USER"), windows_user},
                {QStringLiteral("NAZIV"), naziv}},
               connection);
}

// With neither company nor program given, this removes the user's rights in all companies; the
// user name is always part of the condition.
bool delete_rights(const QString& connection, const QString& naziv, int firma, const QString& ime_programa) {
    QString sql = QStringLiteral("delete from UPORABNIK_PRAVICE where NAZIV=:NAZIV");
    SqlParams params{{QStringLiteral("NAZIV"), naziv}};
    if (firma > 0) {
        sql += QStringLiteral(" and FIRMA=:FIRMA");
        params.push_back({QStringLiteral("FIRMA"), firma});
    }
    if (!ime_programa.isEmpty()) {
        sql += QStringLiteral(" and IME_PROGRAMA=:IME_PROGRAMA");
        params.push_back({QStringLiteral("IME_PROGRAMA"), ime_programa});
    }
    return run_rights_sql(sql, params, connection);
}

// Removes the rights and the personal data in one transaction, so a failure cannot leave one
// without the other.
bool delete_user(const QString& connection, const QString& naziv) {
    db::Connection* c = connection_of(connection);
    if (!c) {
        show_error(QStringLiteral("Povezava ") + connection + QStringLiteral(" ne obstaja."));
        return false;
    }
    QString why;
    // When no transaction could be started there is nothing to roll back, so the reason is shown
    // and nothing is deleted.
    if (!start_unit_transaction(c, &why)) {
        show_error(why);
        return false;
    }
    // The second deletion runs only if the first succeeded; otherwise the rollback below restores
    // the rights.
    const bool ok = delete_rights(connection, naziv) &&
                    run_rights_sql(QStringLiteral("delete from UPORABNIK_PODATKI where NAZIV=:NAZIV"),
                                   {{QStringLiteral("NAZIV"), naziv}}, connection);
    if (!ok) {
        rollback_transaction(c);
        return false;
    }
    return commit_transaction(c);
}

}  // namespace zeter
