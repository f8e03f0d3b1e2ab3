/*
 * Keeps the filter entries of registered code lists in memory and fills them from the saved rows.
 * The setters look the list up in the registry, find an entry by field and kind and change it in
 * place; dodaj_filter has to come before filter_nastavi_vrednosti, which ignores a field that has
 * no entry. The loader drives those same two functions row by row. Before a condition built from
 * the entries is used, checked_filter_condition lets the server try it without reading rows, and
 * the message functions word a refusal for the user.
 */
#include "codelists/filters/code_list_filters.h"

#include "core/db/query.h"
#include "codelists/code_list_conditions.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/user_sql_check.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"

#include <QSet>
#include <QStringList>

#include <optional>

#include <algorithm>

namespace zeter {

namespace {

// The result points into the list's own vector, so it holds only until an entry is added or
// erased. The upper-cased name is tried as well because dodaj_filter stores column names in upper
// case but leaves the text of a 'T' entry as typed.
TSifrantFilterPos* find_entry(Trec_sifrant& d, const QString& polje, int vrsta) {
    for (TSifrantFilterPos& e : d.filter.pos)
        if (e.vrsta_filtra == vrsta && (e.polje == polje || e.polje == polje.toUpper())) return &e;
    return nullptr;
}

// The type decides what empty means: 'C' gets an empty string, the others get 0. The type must
// therefore be set before the call, as dodaj_filter does.
void clear_values(TSifrantFilterPos& e) {
    const bool text = e.tip == u'C';
    e.vrednost1 = text ? QVariant(QString()) : QVariant(0);
    e.vrednost2 = text ? QVariant(QString()) : QVariant(0);
    e.tudi_nic1 = e.tudi_nic2 = e.obratni_filter = false;
}

// Only the right end is cut, so leading blanks of a saved text value survive: "  AB  " gives "
// AB".
QString trimmed_right(const QString& s) {
    int n = static_cast<int>(s.size());
    while (n > 0 && s[n - 1].isSpace()) --n;
    return s.left(n);
}

// The upper-cased column names of the table; none when it cannot be read.
QSet<QString> table_columns(const QString& table, const QString& connection) {
    // The name is joined into the SQL text, so anything that is not a table name ends here. An
    // empty result makes the loader leave out the rows of types other than 'T'.
    QSet<QString> names;
    if (!is_sql_table_name(table)) return names;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    if (!odpri_q("SELECT * FROM " + table + " WHERE 1=0", q, o)) return names;
    for (const db::FieldDef& f : q->field_defs()) names.insert(f.name.trimmed().toUpper());
    return names;
}

// The field as the message shows it: a stored text may be long or hold line breaks.
QString unknown_field_text(const QString& field) {
    // simplified turns line breaks and runs of blanks into single blanks, which keeps the message
    // on one line.
    QString shown = field.simplified();
    if (shown.size() > 60) shown = shown.left(60) + QStringLiteral("...");
    return "Polje \"" + shown + "\" ni stolpec tabele.";
}

}  // namespace

// The same cut serves saving and lookup, so a name of 25 characters is stored and compared by its
// first 20.
QString filter_station() { return station_name().left(20); }
QString filter_user() { return current_company().user.left(20); }
QString filter_program() {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : QString();
}

void dodaj_filter(const QString& naziv, QChar tip, const QString& polje, const QString& labela,
                  const QString& tabela_sifrant, int vrsta_filtra) {
    Trec_sifrant* d = find_code_list(naziv);
    if (!d) return;
    // For 'T' the field is the SQL condition itself, and upper-casing it would change literals
    // such as 'abc'.
    const QString field = tip.toUpper() == u'T' ? polje : polje.toUpper();
    TSifrantFilterPos* e = find_entry(*d, field, vrsta_filtra);
    if (!e) {
        // The vector is first brought to the length that max states, so the new entry follows the
        // counted ones. With max 2 and three stored entries, the third is dropped, the new one
        // takes its place and max becomes 3.
        d->filter.pos.resize(static_cast<std::size_t>(std::max(d->filter.max, 0)));
        d->filter.pos.emplace_back();
        d->filter.max = static_cast<int>(d->filter.pos.size());
        e = &d->filter.pos.back();
        e->vrsta_filtra = vrsta_filtra;
        e->polje = field;
    }
    e->tip = tip.toUpper();
    e->labela = labela.isEmpty() ? "Polje " + field : labela;
    e->sifrant = tabela_sifrant.trimmed().toUpper();
    // An entry that already existed is reset too, so its values must be set again after this call.
    clear_values(*e);
}

void filter_nastavi_vrednosti(const QString& naziv, const QString& polje, const QVariant& vrednost1,
                              const QVariant& vrednost2, bool tudi_nic1, bool tudi_nic2, int vrsta_filtra,
                              bool obratni_filter) {
    Trec_sifrant* d = find_code_list(naziv);
    if (!d) return;
    TSifrantFilterPos* e = find_entry(*d, polje, vrsta_filtra);
    if (!e) return;
    e->vrednost1 = vrednost1;
    e->vrednost2 = vrednost2;
    e->tudi_nic1 = tudi_nic1;
    e->tudi_nic2 = tudi_nic2;
    e->obratni_filter = obratni_filter;
}

void filter_brisi_vrednosti(const QString& naziv, const QString& polje, int vrsta_filtra) {
    Trec_sifrant* d = find_code_list(naziv);
    if (!d) return;
    const bool all_fields = polje.isEmpty() || polje == QLatin1String("*");
    for (TSifrantFilterPos& e : d->filter.pos) {
        if (vrsta_filtra != -1 && e.vrsta_filtra != vrsta_filtra) continue;
        if (!all_fields && e.polje != polje && e.polje != polje.toUpper()) continue;
        // The entry stays in the list with its label and type; only its values and flags go.
        clear_values(e);
    }
}

void filtriraj_ob_vstopu(const QString& naziv, bool on) {
    if (Trec_sifrant* d = find_code_list(naziv)) d->filtriraj_ob_vstopu = on;
}

void filter_na_query(const QString& naziv, bool on) {
    if (Trec_sifrant* d = find_code_list(naziv)) d->filter_na_query = on;
}

QString text_filter_error(const QString& text) { return user_sql_text_error(text, UserSqlKind::Condition); }

namespace {

// The server's verdict on a condition over the table: it is prepared and run with no rows
// in a read-only transaction.
QString server_condition_error(const QString& table, const QString& text, const QString& connection) {
    if (!is_sql_table_name(table)) return "Nepoznano ime tabele " + table;
    // A leading WHERE is dropped because the statement below brings its own. The character after
    // it is tested so that a name such as WHEREABOUTS stays whole.
    QString condition = text.trimmed();
    if (condition.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive) &&
        (condition.size() == 5 || !condition[5].isLetterOrNumber()))
        condition = condition.mid(5);
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.select_only = true;
    o.show_errors = false;
    // The brackets keep an OR inside the condition under the AND 1=0. Without them, A = 1 OR B = 2
    // would return the rows where A is 1.
    if (odpri_q("SELECT 1 FROM " + table + " WHERE (" + condition + ") AND 1=0", q, o)) return {};
    return QStringLiteral("Strežnik ne sprejme filtra (napačno ime polja ali napačen izraz).");
}

}  // namespace

QString text_filter_server_error(const QString& table, const QString& text, const QString& connection) {
    if (!is_sql_table_name(table)) return "Nepoznano ime tabele " + table;
    // Only text that passes the check by words and catalogue is sent to the server.
    if (QString e = user_sql_error(text, UserSqlKind::Condition, connection); !e.isEmpty()) return e;
    return server_condition_error(table, text, connection);
}

// An empty result means either that there is nothing to filter or that the condition was refused.
// Only the refusal writes to reason, so a caller that must tell them apart has to pass one that
// starts empty.
QString checked_filter_condition(const Trec_sifrant& d, bool vse_filtre, const QString& table,
                                 const QString& connection, QString* reason) {
    QString condition = GetFilter(d, vse_filtre, false).trimmed();
    if (condition.isEmpty()) return condition;
    // The users' own conditions by their words and the catalogue; then the whole condition
    // on the server, whatever its kinds: a column gone since the filter was saved gives
    // this one refusal, not the browse's errors.
    QString why;
    for (const TSifrantFilterPos& e : d.filter.pos) {
        // Kinds below 1 are looked at only with vse_filtre, and there a first value of 0 means the
        // 'T' entry is switched off, so its text is not checked.
        if (e.tip.toUpper() != u'T' || (!vse_filtre && e.vrsta_filtra < 1)) continue;
        if (e.vrsta_filtra < 1 && e.vrednost1.toInt() == 0) continue;
        why = user_sql_error(e.polje, UserSqlKind::Condition, connection);
        if (!why.isEmpty()) break;
    }
    if (why.isEmpty()) why = server_condition_error(table, condition, connection);
    if (why.isEmpty()) return condition;
    if (reason) *reason = why;
    return {};
}

QString unusable_filter_message(const QString& reason) {
    return "Filtra šifranta ne morem uporabiti, zato prikazujem vse zapise.\r\n" + reason;
}

QString unusable_saved_filter_message(const QString& reason) {
    return "Shranjenega filtra šifranta ne morem uporabiti, zato ga ne upoštevam.\r\n" + reason;
}

bool load_code_list_filters(const QString& ime_sifranta) {
    Trec_sifrant* d = find_code_list(ime_sifranta);
    if (!d) return false;
    const int index = code_list_registry().IndexOf(ime_sifranta);
    const QString name = code_list_registry().name(index);
    if (!table_exists(QString::fromLatin1(kFiltriTable))) return true;
    const QString station = filter_station(), user = filter_user(), program = filter_program();
    // Rows of this workstation or user, else those of everybody. An empty name owns nothing.
    const QString own =
        "((LASTNIK_POSTAJA <> '' AND LASTNIK_POSTAJA = :W%1) OR (LASTNIK_UPORABNIK <> '' AND LASTNIK_UPORABNIK = :U%1))";
    // Rows without an owner are taken only when this workstation and user have no row of their own
    // for the list and program; a single switch row of their own is enough to shut them out. The
    // text in own serves twice: with %1 empty it binds :W and :U, and in the subquery it gets the
    // F2 prefix and binds :W2 and :U2.
    const QString sql =
        "SELECT * FROM FILTRI_NA_SIFRANTIH F1 WHERE F1.IME_SIFRANTA = :S AND F1.IME_PROGRAMA = :P AND (" +
        own.arg(QString()) +
        " OR (F1.LASTNIK_POSTAJA = '' AND F1.LASTNIK_UPORABNIK = '' AND NOT EXISTS (SELECT F2.SIFRA FROM "
        "FILTRI_NA_SIFRANTIH F2 WHERE F2.IME_SIFRANTA = F1.IME_SIFRANTA AND F2.IME_PROGRAMA = :P2 AND " +
        QString(own).replace(QLatin1String("LASTNIK_"), QLatin1String("F2.LASTNIK_")).arg(2) +
        "))) ORDER BY CASE WHEN F1.LASTNIK_UPORABNIK <> '' THEN 2 WHEN F1.LASTNIK_POSTAJA <> '' THEN 1 ELSE 0 END, "
        "F1.SIFRA";
    std::unique_ptr<db::Query> q;
    // The registry is still unchanged here, so a failed read keeps the entries of the previous
    // load.
    if (!odpri_q_param(sql, q,
                       {QStringLiteral("S"), name, QStringLiteral("P"), program, QStringLiteral("W"), station,
                        QStringLiteral("U"), user, QStringLiteral("P2"), program, QStringLiteral("W2"), station,
                        QStringLiteral("U2"), user}))
        return false;
    // The loaded rows replace what an earlier load put in.
    std::erase_if(d->filter.pos, [](const TSifrantFilterPos& e) { return e.vrsta_filtra == 0; });
    // The count has to follow the erase, since dodaj_filter sizes the vector by it.
    d->filter.max = static_cast<int>(d->filter.pos.size());
    d->filtriraj_ob_vstopu = false;
    d->filter_na_query = false;
    auto text = [&q](const char* f) { return trimmed_right(q->field(QString::fromLatin1(f)).as_string()); };
    auto flag = [&q](const char* f) { return q->field(QString::fromLatin1(f)).as_integer() != 0; };
    // The field of a kind other than 'T' goes into the condition as it is: only a column
    // of the table is taken.
    std::optional<QSet<QString>> columns;
    QStringList left_out;
    for (; !q->eof(); q->next()) {
        const QString tip = text("TIP_FILTRA").trimmed(), polje = text("IME_POLJA").trimmed();
        if (!tip.isEmpty() && !polje.isEmpty()) {
            const QChar t = tip[0].toUpper();
            if (t != u'T') {
                // The columns are read once, at the first row that needs them, so a list with only
                // 'T' rows costs no extra query.
                if (!columns) columns = table_columns(name, tabela_ime_baze(name));
                if (!is_sql_identifier(polje) || !columns->contains(polje.toUpper())) {
                    left_out << unknown_field_text(polje);
                    continue;
                }
            }
            // For a 'T' row the condition text takes the place of the field name, and it is also
            // the key by which filter_nastavi_vrednosti finds the entry below.
            const QString field = t == u'T' ? q->field(QStringLiteral("TEXT_FILTER")).as_string().trimmed() : polje;
            dodaj_filter(name, t, field, text("OPIS_OD").trimmed(), text("IME_SIFRANTA_NA_POLJU").trimmed(), 0);
            QVariant v1, v2;
            switch (t.unicode()) {
            case 'C':
                v1 = text("PRIVZETO_STR_OD");
                v2 = text("PRIVZETO_STR_DO");
                break;
            case 'D': {
                const db::Field a = q->field(QStringLiteral("PRIVZETO_DATUM_OD"));
                const db::Field b = q->field(QStringLiteral("PRIVZETO_DATUM_DO"));
                // A NULL date becomes 0, the same empty value that clear_values sets.
                v1 = a.is_null() ? QVariant(0) : QVariant(a.as_date_time().date());
                v2 = b.is_null() ? QVariant(0) : QVariant(b.as_date_time().date());
                break;
            }
            case 'I':
            case 'B':
                v1 = q->field(QStringLiteral("PRIVZETO_INT_OD")).as_integer();
                v2 = q->field(QStringLiteral("PRIVZETO_INT_DO")).as_integer();
                break;
            case 'R':
                v1 = q->field(QStringLiteral("PRIVZETO_REAL_OD")).as_double();
                v2 = q->field(QStringLiteral("PRIVZETO_REAL_DO")).as_double();
                break;
            case 'T':
                // For 'T' this number is the on/off mark that checked_filter_condition tests.
                v1 = v2 = q->field(QStringLiteral("PRIVZETO_TEXT_FILTER")).as_integer();
                break;
            // An unknown type keeps the entry just added, with its values cleared.
            default:
                continue;
            }
            filter_nastavi_vrednosti(name, field, v1, v2, flag("PRIVZETO_TUDI_NIC_OD"), flag("PRIVZETO_TUDI_NIC_DO"), 0,
                                     flag("OBRATNI_FILTER"));
            continue;
        }
        // A row without a type or field is no filter but a switch, and the column that otherwise
        // names a code list holds the switch's name.
        const QString sw = text("IME_SIFRANTA_NA_POLJU").trimmed().toUpper();
        if (sw == QLatin1String("FILTER_OB_VSTOPU") || sw == QLatin1String("FILTER_OB_VSTOP"))
            d->filtriraj_ob_vstopu = true;
        else if (sw == QLatin1String("FILTER_NA_QUERY"))
            d->filter_na_query = true;
    }
    d->filtri_nalozeni = true;
    if (!left_out.isEmpty()) show_error(unusable_saved_filter_message(left_out.join(QStringLiteral("\r\n"))));
    return true;
}

void load_code_list_filters_once(const QString& ime_sifranta) {
    Trec_sifrant* d = find_code_list(ime_sifranta);
    if (!d || d->filtri_nalozeni) return;
    // Set before the load, so a load that fails is not tried again from here. A direct call of
    // load_code_list_filters still reads the rows anew.
    d->filtri_nalozeni = true;
    load_code_list_filters(ime_sifranta);
}

std::vector<int> filter_dialog_page_starts(int n) {
    std::vector<int> starts;
    // The limit also keeps p at 2 or more, so the divisions below never meet a zero. For n = 17, p
    // = 24 / 8 = 3 and k = 5 + 1 = 6, which gives the starts 0, 6 and 12 and leaves 5 entries on
    // the last page.
    if (n < 10) return starts;
    const int p = (n + 7) / 8;
    const int k = n / p + (n % p != 0 ? 1 : 0);
    for (int i = 0; i < n; i += k) starts.push_back(i);
    return starts;
}

}  // namespace zeter
