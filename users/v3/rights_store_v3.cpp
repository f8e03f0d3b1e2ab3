/*
 * Moves users, companies, program codes and rights between the database and RightsV3Buffers,
 * checks records before saving, and keeps the V3 switch. UPORABNIK_PRAVICE_V3 holds three kinds of
 * row: FIRMA 0 with a program code is a program right, FIRMA above 0 with "*" forbids that
 * company, and FIRMA above 0 with a code is an individual right. For the bulk loading, companies
 * and users must be read before the rights, which are attached to users by name and dropped for
 * unknown companies. Saving replaces all rights rows of a user in one transaction.
 */
#include "users/v3/rights_store_v3.h"

#include "admin/shared_password_mode.h"
#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "schema/companies/named_parameters.h"
#include "users/password_wipe.h"
#include "users/store/rights_store.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace zeter {

namespace {

const QString kSwitch = QStringLiteral("SKUPNA_GESLA_V3");

// names_and_values is a flat list of a name followed by its value; when it is empty the statement
// is opened without parameters.
bool open_with_values(const QString& sql, std::unique_ptr<db::Query>& q, const QString& connection,
                      const QStringList& names_and_values = {}) {
    if (names_and_values.isEmpty()) return odpri_q(sql, q, connection);
    return odpri_q_param(sql, q, names_and_values, connection);
}

bool run_v3_sql(const QString& sql, const SqlParams& params, const QString& connection) {
    return execute_sql_params(sql, params, connection, true, 0, nullptr);
}

// Shows the error itself, so callers only have to stop on null.
db::Connection* open_connection(const QString& name) {
    db::Connection* c = db::find_connection(name);
    if (!c || !c->connected()) {
        show_error(QStringLiteral("Povezava ") + name + QStringLiteral(" ni odprta."));
        return nullptr;
    }
    return c;
}

// Runs the steps in one transaction: commits when all succeeded, else rolls back.
template <typename Steps>
bool in_transaction(const QString& connection, Steps&& steps) {
    // The steps must work on this same connection and report failure by returning false. The
    // result of the commit is the result of the whole, so true means that the changes were
    // committed, not merely that the statements ran.
    db::Connection* c = open_connection(connection);
    if (!c) return false;
    QString why;
    if (!start_unit_transaction(c, &why)) {
        show_error(why);
        return false;
    }
    if (!steps()) {
        rollback_transaction(c);
        return false;
    }
    return commit_transaction(c);
}

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// Fills all fields from the current row of UPORABNIK_PODATKI, without the padding of CHAR columns.
// A null date becomes an invalid QDateTime.
void fill_user(const db::Query& q, TUporabnikPodatki& p) {
    p.Naziv = without_char_padding(q.field(QStringLiteral("NAZIV")).as_string());
    p.WinUser = without_char_padding(q.field(QStringLiteral("WIN_USER")).as_string());
    p.HashGeslo = without_char_padding(q.field(QStringLiteral("GESLO")).as_string());
    p.Ime = without_char_padding(q.field(QStringLiteral("IME")).as_string());
    p.Priimek = without_char_padding(q.field(QStringLiteral("PRIIMEK")).as_string());
    p.GSM = without_char_padding(q.field(QStringLiteral("GSM")).as_string());
    p.EMail = without_char_padding(q.field(QStringLiteral("EMAIL")).as_string());
    p.ObvSprGesla = q.field(QStringLiteral("OBV_SPR_GESLA")).as_integer() != 0;
    const db::Field date = q.field(QStringLiteral("DAT_SPR_GESLA"));
    p.DatSprGesla = date.is_null() ? QDateTime() : date.as_date_time();
    p.Neaktiven = q.field(QStringLiteral("NEAKTIVEN")).as_integer() != 0;
    // The new password does not come from the table. Wiping it keeps an entry made earlier in the
    // same structure from being carried over to the user just read.
    wipe_password(p.SprGeslo);
}

// The long texts are cut to fixed lengths for the bulk reading: a MENUJI of 2500 characters
// arrives with 2000. ReadUserRights selects the columns uncut. The text ends with a space so that
// a where clause can follow directly.
const char kRightsColumns[] =
    "select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
    "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
    "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
    "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as DOVOLJENI_IZPISI "
    "from UPORABNIK_PRAVICE_V3 ";

// Looks the columns up by name once per query instead of once per row. The indexes hold only for
// the query they were taken from.
struct RightFieldIndexes {
    int firma, naziv, program, sql, menuji, opombe, izpisi;
    explicit RightFieldIndexes(const db::Query& q)
        : firma(q.field_index(QStringLiteral("FIRMA"))),
          naziv(q.field_index(QStringLiteral("NAZIV"))),
          program(q.field_index(QStringLiteral("IME_PROGRAMA"))),
          sql(q.field_index(QStringLiteral("SIFRA_SQL_STAVKA"))),
          menuji(q.field_index(QStringLiteral("MENUJI"))),
          opombe(q.field_index(QStringLiteral("OPOMBE"))),
          izpisi(q.field_index(QStringLiteral("DOVOLJENI_IZPISI"))) {}
};

// A right of the bulk reading: all values trimmed.
TUporabnikFirmaProg trimmed_right(const db::Query& q, const RightFieldIndexes& c, int firma) {
    TUporabnikFirmaProg r;
    r.Firma = firma;
    r.ImeProg = q.field(c.program).as_string().trimmed();
    r.SifraSqlStavka = static_cast<int>(q.field(c.sql).as_integer());
    r.DovoljeniIzpisi = q.field(c.izpisi).as_string().trimmed();
    r.Menuji = q.field(c.menuji).as_string().toUpper().trimmed();
    // An empty menu text is replaced by "+0", the same value SaveUserRights writes for a program
    // without a detail record.
    if (r.Menuji.isEmpty()) r.Menuji = QStringLiteral("+0");
    r.Opombe = q.field(c.opombe).as_string().toUpper().trimmed();
    return r;
}

// A right of the single-user reading: values whole.
TUporabnikFirmaProg whole_right(const db::Query& q, int firma, const QString& program) {
    TUporabnikFirmaProg r;
    r.Firma = firma;
    r.ImeProg = program;
    r.Menuji = q.field(QStringLiteral("MENUJI")).as_string().toUpper();
    // Only a text that is blank throughout is replaced; otherwise its outer spaces stay, unlike in
    // trimmed_right.
    if (blank(r.Menuji)) r.Menuji = QStringLiteral("+0");
    r.Opombe = q.field(QStringLiteral("OPOMBE")).as_string().toUpper();
    r.SifraSqlStavka = static_cast<int>(q.field(QStringLiteral("SIFRA_SQL_STAVKA")).as_integer());
    r.DovoljeniIzpisi = q.field(QStringLiteral("DOVOLJENI_IZPISI")).as_string();
    return r;
}

// Writes one row of any of the three kinds; firma and program alone decide which: 0 with "ROQ" is
// a program right, 7 with "*" a ban on company 7, 7 with "ROQ" an individual right.
bool insert_right(const QString& connection, const QString& naziv, int firma, const QString& program,
                  const QString& menuji, const QString& opombe, const QString& izpisi, int sql) {
    return run_v3_sql(QStringLiteral("insert into UPORABNIK_PRAVICE_V3 (NAZIV, FIRMA, IME_PROGRAMA, MENUJI, OPOMBE, "
                                     "DOVOLJENI_IZPISI, SIFRA_SQL_STAVKA) values (:NAZIV, :FIRMA, :IME_PROGRAMA, :MENUJI, "
                                     ":OPOMBE, :DOVOLJENI_IZPISI, :SIFRA_SQL_STAVKA)"),
               {{QStringLiteral("NAZIV"), naziv},
                {QStringLiteral("FIRMA"), firma},
                {QStringLiteral("IME_PROGRAMA"), program},
                {QStringLiteral("MENUJI"), menuji},
                {QStringLiteral("OPOMBE"), opombe},
                {QStringLiteral("DOVOLJENI_IZPISI"), izpisi},
                {QStringLiteral("SIFRA_SQL_STAVKA"), sql}},
               connection);
}

// Keeps the list in upper case and free of duplicates: " roq " and "ROQ" give one entry. "*" is
// skipped because it marks a ban, not a program.
void add_program_code(QStringList& list, const QString& code) {
    const QString c = code.trimmed();
    if (c.isEmpty() || c == QLatin1String("*")) return;
    const QString upper = c.toUpper();
    if (!list.contains(upper)) list << upper;
}

}  // namespace

// Both lists start with a blank entry at position 0, so real programs and users are counted from
// 1.
RightsV3Buffers::RightsV3Buffers() {
    programi << QString();
    reset_users();
}

// The placeholder record has no entry in index. It keeps position 0 free to mean "not found" in
// position_of.
void RightsV3Buffers::reset_users() {
    users.clear();
    users.emplace_back();
    index.clear();
}

// Callers must test for a result above 0 before using it; users[0] exists but is nobody.
int RightsV3Buffers::position_of(const QString& name) const {
    const auto it = index.find(name);
    return it == index.end() ? 0 : it->second;
}

// Wipes the typed passwords before the records are released. The placeholders go as well, so
// reset_users must be called before users are read again, or the first user would land at position
// 0 and count as not found.
void RightsV3Buffers::clear() {
    for (RecUporabnik& u : users) {
        wipe_password(u.Podatki.SprGeslo);
    }
    users.clear();
    index.clear();
    firme.clear();
    programi.clear();
}

const QStringList& default_programs_v3() {
    static const QStringList codes{"CUQY", "NIR",  "ROQ",    "OMU", "QO", "TQ",    "WYRN", "LIZ",  "WUD",
                                   "ZIGMAR", "YKA", "JQ", "QUNTO", "HZU", "GOSV", "XEPH", "VEPI", "NEZ"};
    return codes;
}

bool add_default_programs_v3(RightsV3Buffers& b) {
    // A size of 1 is the placeholder alone. The defaults are added only while there are neither
    // users nor programs; false means that nothing was changed.
    if (b.users.size() > 1 || b.programi.size() > 1) return false;
    for (const QString& code : default_programs_v3())
        if (!b.programi.contains(code)) b.programi << code;
    return true;
}

// The list is emptied first, so after a failure no company is known, and BeriPraviceUporabnikov
// would then skip every individual right.
bool BeriSeznamPodjetij(const QString& connection, RightsV3Buffers& b) {
    b.firme.clear();
    db::Connection* c = db::find_connection(connection);
    if (!c || !c->connected()) return false;
    std::unique_ptr<db::Query> q;
    if (!open_with_values(QStringLiteral("select * from ZAVIZ order by SIFRA"), q, connection)) return false;
    for (q->first(); !q->eof(); q->next())
        b.firme[static_cast<int>(q->field(QStringLiteral("SIFRA")).as_integer())] =
            without_char_padding(q->field(QStringLiteral("NAZIV")).as_string());
    return true;
}

// Joins the codes of three sources: the caller's programs, known executables in the folder, and
// programs already named in the rights table. The last source keeps a column for rights whose
// program is not present here.
bool BeriSeznamProgramov(const QString& connection, RightsV3Buffers& b, const QStringList& site_programs,
                         const QString& folder) {
    // Pairs of file name and program code. They can differ: HAQP.exe stands for the code HAQ.
    static const std::pair<const char*, const char*> kFiles[] = {
        {"ROQ", "ROQ"}, {"XEPH", "XEPH"}, {"DUTR", "DUTR"}, {"KYF", "KYF"},
        {"YQ", "YQ"},   {"VRIL", "VRIL"}, {"HAQP", "HAQ"},  {"ZOLT", "ZOLT"}};
    QStringList codes;
    // Starts at 1 because the first entry of site_programs is empty.
    for (int i = 1; i < site_programs.size(); ++i) add_program_code(codes, site_programs.at(i));
    // An empty folder means the current directory.
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString file = f.fileName();
        if (!file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) continue;
        // Cuts the four characters of ".exe", so "roq.EXE" gives "ROQ".
        const QString stem = file.left(file.size() - 4).toUpper();
        for (const auto& [name, code] : kFiles)
            if (stem == QLatin1String(name)) add_program_code(codes, QLatin1String(code));
    }
    std::unique_ptr<db::Query> q;
    const bool ok = open_with_values(
        QStringLiteral("select distinct IME_PROGRAMA from UPORABNIK_PRAVICE_V3 order by IME_PROGRAMA"), q, connection);
    // If the query failed, the codes from the other two sources are still used, and the false
    // result tells the caller that the list may be incomplete.
    if (ok)
        for (q->first(); !q->eof(); q->next()) add_program_code(codes, q->field(0).as_string());
    std::sort(codes.begin(), codes.end());
    // The blank entry is put in front after sorting, so that it stays at position 0.
    b.programi = QStringList{QString()} + codes;
    return ok;
}

// Appends to b.users without emptying it, so reset_users has to come first; a second reading on
// top would double the users. With the placeholder in place, the first user gets position 1.
bool BeriSeznamUporabnikov(const QString& connection, RightsV3Buffers& b) {
    std::unique_ptr<db::Query> q;
    if (!open_with_values(QStringLiteral("select * from UPORABNIK_PODATKI order by NAZIV"), q, connection)) return false;
    for (q->first(); !q->eof(); q->next()) {
        RecUporabnik rec;
        fill_user(*q, rec.Podatki);
        b.users.push_back(std::move(rec));
        b.index[b.users.back().Podatki.Naziv] = static_cast<int>(b.users.size()) - 1;
    }
    return true;
}

// Fills the rights of the users already in b with three queries, one per kind of row. A query that
// fails makes the result false, but the others still run, so the buffers can be partly filled when
// false is returned.
bool BeriPraviceUporabnikov(const QString& connection, RightsV3Buffers& b, TSplash* progress) {
    std::optional<TSplash> own;
    // Without a window from the caller an own one is opened. Only that one is closed at the end;
    // the caller's stays open.
    if (!progress) {
        own.emplace();
        own->Init(QStringLiteral("Trenutek..."));
        progress = &*own;
    }
    progress->SetText(QStringLiteral("Branje pravic uporabnikov..."), true);
    db::Connection* c = db::find_connection(connection);
    if (c) start_transaction(c);
    bool ok = true;
    // Gives null for a name that is not among the users, and rows of such names are skipped. The
    // pointer goes into b.users and stays valid because no user is added during this reading.
    const auto user_at = [&](const QString& naziv) -> RecUporabnik* {
        const int pos = b.position_of(naziv.trimmed());
        return pos > 0 ? &b.users[static_cast<std::size_t>(pos)] : nullptr;
    };
    {
        progress->SetText(QStringLiteral("Branje pravic programov..."), true);
        std::unique_ptr<db::Query> q;
        if (open_with_values(QLatin1String(kRightsColumns) + QStringLiteral("where FIRMA=0 order by NAZIV, IME_PROGRAMA"), q,
                             connection)) {
            const RightFieldIndexes cols(*q);
            const int total = q->record_count();
            progress->StepProgress(total, {.reset = true});
            for (q->first(); !q->eof(); q->next()) {
                // Counted before the row is checked, so that skipped rows move the progress on as
                // well and it can reach the total.
                progress->StepProgress(0, {.step = true});
                RecUporabnik* rec = user_at(q->field(cols.naziv).as_string());
                if (!rec) continue;
                TUporabnikFirmaProg r = trimmed_right(*q, cols, 0);
                if (r.ImeProg.isEmpty() || r.ImeProg == QLatin1String("*")) continue;
                // The code goes into the user's program list and the details into a separate
                // record. The order matters: the next line moves r away, and its ImeProg with it.
                dodaj_user_program(*rec, r.ImeProg);
                dodaj_program_pravice(*rec, std::move(r));
            }
        } else
            ok = false;
    }
    {
        progress->SetText(QStringLiteral("Branje pravic podjetij..."), true);
        std::unique_ptr<db::Query> q;
        // Bans need no details, so only the name and the company are selected.
        if (open_with_values(QStringLiteral("select NAZIV, FIRMA, IME_PROGRAMA from UPORABNIK_PRAVICE_V3 where FIRMA>0 and "
                                            "NAZIV<>'' and IME_PROGRAMA='*' order by NAZIV, IME_PROGRAMA"),
                       q, connection)) {
            for (q->first(); !q->eof(); q->next())
                if (RecUporabnik* rec = user_at(q->field(0).as_string()))
                    dodaj_prepoved_firma(*rec, static_cast<int>(q->field(1).as_integer()));
        } else
            ok = false;
    }
    {
        progress->SetText(QStringLiteral("Branje pravic uporabnikov ..."), true);
        std::unique_ptr<db::Query> q;
        if (open_with_values(QLatin1String(kRightsColumns) +
                                 QStringLiteral("where FIRMA>0 and NAZIV<>'' and IME_PROGRAMA<>'*' "
                                          "order by NAZIV, FIRMA, IME_PROGRAMA"),
                       q, connection)) {
            const RightFieldIndexes cols(*q);
            for (q->first(); !q->eof(); q->next()) {
                const int firma = static_cast<int>(q->field(cols.firma).as_integer());
                // Rights for a company that is not in b.firme are left out, which is why
                // BeriSeznamPodjetij has to run before.
                if (!b.firme.count(firma)) continue;
                RecUporabnik* rec = user_at(q->field(cols.naziv).as_string());
                if (!rec) continue;
                TUporabnikFirmaProg r = trimmed_right(*q, cols, firma);
                if (r.ImeProg.isEmpty()) continue;
                dodaj_firma_program(*rec, std::move(r));
            }
        } else
            ok = false;
    }
    // Commits only if the connection still has a transaction entry. commit_transaction stands
    // before ok on purpose: the other way round, a failed query would skip the commit and leave
    // the transaction open.
    if (c && find_transaction_entry(c->name())) ok = commit_transaction(c) && ok;
    if (own) own->Done();
    return ok;
}

// A blank name, a failed query and an unknown user all give false, and data is then left as it
// was.
bool ReadUserData(const QString& connection, const QString& name, TUporabnikPodatki& data) {
    if (blank(name)) return false;
    std::unique_ptr<db::Query> q;
    if (!open_with_values(QStringLiteral("select * from UPORABNIK_PODATKI where NAZIV=:NAZIV"), q, connection,
                          {QStringLiteral("NAZIV"), name}))
        return false;
    if (q->eof()) return false;
    fill_user(*q, data);
    return true;
}

// Adds to rec without emptying it, so its lists of rights should be empty at the call. A user
// without any rows is a success. Unlike the bulk reading, this one keeps rights of companies
// missing from the company list, so they are not lost when SaveUserRights replaces the rows with
// this record.
bool ReadUserRights(const QString& connection, const QString& name, RecUporabnik& rec) {
    if (blank(name)) return false;
    std::unique_ptr<db::Query> q;
    if (!open_with_values(QStringLiteral("select * from UPORABNIK_PRAVICE_V3 where NAZIV=:NAZIV order by FIRMA, IME_PROGRAMA"),
                          q, connection, {QStringLiteral("NAZIV"), name}))
        return false;
    for (q->first(); !q->eof(); q->next()) {
        const int firma = static_cast<int>(q->field(QStringLiteral("FIRMA")).as_integer());
        const QString program = without_char_padding(q->field(QStringLiteral("IME_PROGRAMA")).as_string());
        // The same three kinds as in the bulk reading. Rows that fit none of them, such as company
        // 0 with "*" or a negative company, are ignored.
        if (firma == 0) {
            if (blank(program) || program == QLatin1String("*")) continue;
            dodaj_user_program(rec, program);
            dodaj_program_pravice(rec, whole_right(*q, 0, program));
        } else if (firma > 0 && program == QLatin1String("*")) {
            dodaj_prepoved_firma(rec, firma);
        } else if (firma > 0 && !blank(program)) {
            dodaj_firma_program(rec, whole_right(*q, firma, program));
        }
    }
    return true;
}

// Returns the first error found, or an empty text for a record that fits the columns. Names and
// user columns are checked first, then the codes in both the program list and the individual
// rights.
QString record_error_v3(const RecUporabnik& rec) {
    const TUporabnikPodatki& p = rec.Podatki;
    QString m = user_name_length_error(p.Naziv);
    if (!m.isEmpty()) return m;
    UserColumns columns;
    columns.win_user = p.WinUser;
    columns.ime = p.Ime;
    columns.priimek = p.Priimek;
    columns.gsm = p.GSM;
    columns.email = p.EMail;
    m = user_columns_length_error(columns);
    if (!m.isEmpty()) return m;
    const auto code_error = [](const QString& code) -> QString {
        if (code.size() > kProgramCodeLength)
            return QStringLiteral("Šifra programa je lahko dolga največ ") + QString::number(kProgramCodeLength) +
                   QStringLiteral(" znakov.");
        return {};
    };
    for (const QString& code : rec.Programi)
        if (m = code_error(code); !m.isEmpty()) return m;
    for (const TUporabnikFirmaProg& r : rec.FirmaProg)
        if (m = code_error(r.ImeProg); !m.isEmpty()) return m;
    return {};
}

// Writes the personal data only; the password goes through SavePassword and the rights through
// SaveUserRights.
bool SaveUserData(const QString& connection, const RecUporabnik& rec) {
    const TUporabnikPodatki& p = rec.Podatki;
    if (blank(p.Naziv)) return false;
    UserColumns columns;
    columns.win_user = p.WinUser;
    columns.ime = p.Ime;
    columns.priimek = p.Priimek;
    columns.gsm = p.GSM;
    columns.email = p.EMail;
    columns.neaktiven = p.Neaktiven;
    return write_user_data(connection, p.Naziv, columns);
}

// A blank new password is refused, so an untouched password field does not replace the stored one.
// Only the date part of DatSprGesla is passed on.
bool SavePassword(const QString& connection, const RecUporabnik& rec) {
    const TUporabnikPodatki& p = rec.Podatki;
    if (blank(p.Naziv) || blank(p.SprGeslo)) return false;
    return set_user_password(connection, p.Naziv, p.SprGeslo, p.ObvSprGesla, p.DatSprGesla.date(), p.WinUser);
}

bool SaveUserRights(const QString& connection, const RecUporabnik& rec) {
    const QString naziv = rec.Podatki.Naziv;
    if (blank(naziv)) return false;
    // Checked before the transaction starts, so that a record with too long a code is refused
    // before any of the user's rows is deleted.
    const QString error = record_error_v3(rec);
    if (!error.isEmpty()) {
        show_error(error);
        return false;
    }
    // All old rows are deleted and the record is written anew, so whatever rec lacks is gone
    // afterwards. If one insert fails, the rollback brings the deleted rows back.
    return in_transaction(connection, [&] {
        if (!run_v3_sql(QStringLiteral("delete from UPORABNIK_PRAVICE_V3 where NAZIV=:NAZIV"), {{QStringLiteral("NAZIV"), naziv}},
                        connection))
            return false;
        // The program list decides which rows are written, not the detail records. A program
        // without details still gets its row, with "+0" as menus and the rest empty.
        for (const QString& program : rec.Programi) {
            const QString code = program.toUpper();
            const TUporabnikFirmaProg* r = rec.program_right(code);
            const bool ok = r ? insert_right(connection, naziv, 0, code, r->Menuji, r->Opombe, r->DovoljeniIzpisi,
                                             r->SifraSqlStavka)
                              : insert_right(connection, naziv, 0, code, QStringLiteral("+0"), {}, {}, 0);
            if (!ok) return false;
        }
        for (int firma : rec.PrepovedFirma)
            if (!insert_right(connection, naziv, firma, QStringLiteral("*"), {}, {}, {}, 0)) return false;
        for (const TUporabnikFirmaProg& r : rec.FirmaProg)
            if (!insert_right(connection, naziv, r.Firma, r.ImeProg, r.Menuji, r.Opombe, r.DovoljeniIzpisi,
                              r.SifraSqlStavka))
                return false;
        return true;
    });
}

// Both deletions share one transaction: if the second fails, the user's record is restored too,
// and no user is left without his rights rows or the reverse.
bool DeleteUserV3(const QString& connection, const QString& name) {
    if (blank(name)) return false;
    const SqlParams key{{QStringLiteral("NAZIV"), name}};
    return in_transaction(connection, [&] {
        return run_v3_sql(QStringLiteral("delete from UPORABNIK_PODATKI where NAZIV=:NAZIV"), key, connection) &&
               run_v3_sql(QStringLiteral("delete from UPORABNIK_PRAVICE_V3 where NAZIV=:NAZIV"), key, connection);
    });
}

// False can mean no rights or a failed query, so a caller that acts on "no rights" has to look at
// ok. One row is enough for the answer, hence "first 1".
bool user_has_rights_v3(const QString& connection, const QString& name, bool* ok) {
    std::unique_ptr<db::Query> q;
    const bool opened = open_with_values(QStringLiteral("select first 1 AUTO_ID from UPORABNIK_PRAVICE_V3 where NAZIV=:NAZIV"),
                                         q, connection, {QStringLiteral("NAZIV"), name});
    if (ok) *ok = opened;
    return opened && !q->eof();
}

// Reading also refreshes the flag in the state of the current company, so the two agree after each
// call.
bool read_v3_switch(const QString& connection) {
    const bool on = register_switch_on(kSwitch, connection);
    current_company().skupna_gesla_v3 = on;
    return on;
}

bool write_v3_switch(const QString& connection, bool on) {
    write_db_param(kSwitch, on ? QStringLiteral("1") : QStringLiteral("0"), connection);
    // The switch is read back after writing. The company state takes the value actually stored,
    // and the result is true only when that equals the requested one.
    const bool stored = register_switch_on(kSwitch, connection);
    current_company().skupna_gesla_v3 = stored;
    return stored == on;
}

}  // namespace zeter
