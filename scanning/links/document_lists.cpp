/*
 * Builds the SQL of several document lists from shared columns and conditions and opens it on the
 * caller's query. A list function first calls refresh_documents_connection_name(), gathers its
 * conditions in a string through dodaj_pogoj, and hands the finished text to open_on, which puts
 * the query on the store connection. Later pieces test whether that string is empty to choose
 * between " where" and " and", so it must be complete before it is joined to the text. The folder
 * list also leaves its SQL in g_last_sql.
 */
#include "scanning/links/document_lists.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/conditions.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "scanning/folders/folder_rights.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QStringList>

namespace zeter::scanning {

namespace {

QString g_last_sql;

// %1 takes the expression for ZAPOREDNA, so each use must fill it with arg(). The text ends
// without a space: what follows has to begin with a comma or a space. A document with a null or
// empty barcode shows its ID_DOK as OPIS.
const QString kColumns = QStringLiteral(
    "select D.ID_DOK, D.CRTNA_KODA, 0 as VRSTNI_RED, 0 as STEVILKA, 0 as LETO, 0 as TIP, %1, D.DATUM_URA, "
    "case when D.CRTNA_KODA is null or D.CRTNA_KODA = '' then cast(D.ID_DOK as varchar(30)) else D.CRTNA_KODA end "
    "as OPIS, D.VEZA_MAPA, D.DATUM_MAPA, D.RAZPOREJEN");

// Closes the query before its connection and SQL change, since the caller may pass one still open
// from an earlier list. A DbException ends here as false with its message.
bool open_on(db::Query& query, const QString& sql, QString* error) {
    query.close();
    query.set_connection_name(store_connection());
    query.set_sql(sql);
    try {
        query.open();
    } catch (const db::DbException& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

}  // namespace

const QString& last_document_list_sql() { return g_last_sql; }

int document_list_program_kind(const QString& program) {
    // The first text found anywhere in the code wins, so the order matters: WYRN contains both WYR
    // and WY and gives 2 only while WYR stands before WY.
    static const std::pair<const char*, int> kinds[] = {{"TQ", 1},    {"WYR", 2}, {"JQ", 3}, {"QUNTO", 4}, {"CUQ", 5},
                                                        {"WY", 6},    {"NIR", 7}, {"QO", 8}};
    for (const auto& [text, kind] : kinds)
        if (program.contains(QLatin1String(text))) return kind;
    return 0;
}

bool query_folder_documents(db::Query& query, int filter, const QList<int>& excluded, QString* error) {
    refresh_documents_connection_name();
    const QString program = current_program_code();
    const int kind = document_list_program_kind(program);
    const bool own_kind = kind == 3 || kind == 6 || kind == 7 || kind == 8;
    QString where;
    // RAZPOREJEN=0 is the plain rule; the own-kind lists, and kind 2 with a filter, go by
    // SHRANJEN=0 further down instead.
    if (!(own_kind || ((kind == 1 || kind == 2) && filter != 0)))
        dodaj_pogoj(u'I', QStringLiteral("D.RAZPOREJEN=#"), 0, where, false, true);
    // Payroll's documents stay out of other programs' lists; one without a program is not payroll's.
    if (program != QLatin1String("QUNTO"))
        dodaj_pogoj(u'C', QStringLiteral("(D.IME_PROGRAMA is null or D.IME_PROGRAMA<>#)"), QStringLiteral("QUNTO"), where);
    if (kind == 1 && filter != 0) {
        QVariant by_symbol = false;
        get_program_parameter(QStringLiteral("SKEN_FILTER_PO_SIMBOLIH"), by_symbol);
        if (by_symbol.toBool()) {
            dodaj_pogoj(u'I', QStringLiteral("D.SHRANJEN=#"), 0, where, false, true);
            // Passes a document whose folder belongs to program 1 and has symbol 0 or the
            // filter's. Folders without a symbol count only while no folder at all has program 1
            // or that symbol.
            dodaj_pogoj(u'I',
                        QStringLiteral("((M.RAZVRSCANJE_PROGRAM=1 AND M.SIMBOL in (0,#)) OR ((M.SIMBOL IS NULL OR "
                                       "M.SIMBOL=0) AND ((SELECT COUNT(SIFRA) from SKEN_MAPA M1 where "
                                       "M1.RAZVRSCANJE_PROGRAM=1 OR M1.SIMBOL=#) = 0)))"),
                        filter, where);
        }
    } else if (kind == 2 && filter != 0) {
        dodaj_pogoj(u'I', QStringLiteral("D.SHRANJEN=#"), 0, where, false, true);
        dodaj_pogoj(u'I', QStringLiteral("(M.RAZVRSCANJE_PROGRAM=2) and (M.VRSTA_DOK_WYRN in (0,#))"), filter, where);
    } else if (own_kind) {
        dodaj_pogoj(u'I', QStringLiteral("D.SHRANJEN=#"), 0, where, false, true);
        // With kind 6, once one folder carries RAZVRSCANJE_PROGRAM 6, only documents in such
        // folders are listed. Until then documents in unassigned folders are, and those with no
        // folder, whose joined M columns are null.
        dodaj_pogoj(u'I',
                    QStringLiteral("((M.RAZVRSCANJE_PROGRAM=#) OR ((M.RAZVRSCANJE_PROGRAM IS NULL OR "
                                   "M.RAZVRSCANJE_PROGRAM=0) AND ((SELECT COUNT(SIFRA) from SKEN_MAPA M1 where "
                                   "M1.RAZVRSCANJE_PROGRAM=#) = 0)))"),
                    kind, where);
    } else if (filter != 0) {
        dodaj_pogoj(u'I', QStringLiteral("M.SIMBOL=#"), filter, where);
    }
    if (!excluded.isEmpty()) where += (where.isEmpty() ? " where" : " and") + (" D.ID_DOK not in (" + id_list(excluded) + ")");
    const bool ledger = program == QLatin1String("TQ");
    QString sql = kColumns.arg(ledger ? QStringLiteral("D.ZAPOREDNA") : QStringLiteral("cast(0 as Integer) as ZAPOREDNA"));
    sql += QStringLiteral(", (SELECT FIRST 1 V.NAZIV_DATOTEKE FROM DOKUMENT_VSEBINA V WHERE V.ID_DOK=D.ID_DOK ORDER BY "
                          "V.STRAN) as DATOTEKA, D.OPOMBA");
    if (ledger)
        sql += QStringLiteral(", (SELECT COALESCE(MIN(PREJETI_DOK_ID), 0) FROM DOKUMENT_VSEBINA WHERE ID_DOK=D.ID_DOK) "
                              "as PREJETI_DOK_ID");
    sql += QStringLiteral(" from DOKUMENT D");
    // The join is needed as soon as a condition names M; an own-kind list does so even with filter
    // 0, hence the search in the text. A left join keeps documents without a folder.
    if (filter != 0 || ledger || where.contains(QLatin1String("RAZVRSCANJE_PROGRAM")))
        sql += QStringLiteral(" left join SKEN_MAPA M on M.SIFRA=D.SIFRA_MAPA");
    sql += where;
    // The restriction also drops documents whose SIFRA_MAPA is null, as null is in no list.
    if (scan_folders_restricted()) {
        const QString allowed = allowed_scan_folder_codes(program);
        sql += (where.isEmpty() ? " where" : " and") + QStringLiteral(" D.SIFRA_MAPA in (") + allowed + ")";
    }
    sql += QStringLiteral(" order by D.DATUM_MAPA, D.ZAPOREDNA, D.ID_DOK");
    // Kept before opening, so the text can be read after a failed open too.
    g_last_sql = sql;
    return open_on(query, sql, error);
}

bool query_folder_documents_all(db::Query& query, const QList<int>& excluded, QString* error) {
    return query_folder_documents(query, 0, excluded, error);
}

bool query_partner_post_documents(db::Query& query, int partner, int TIP, bool all, QString* error) {
    refresh_documents_connection_name();
    QString where;
    dodaj_pogoj(u'I', QStringLiteral("PP.TIP=#"), TIP, where, false, true);
    dodaj_pogoj(u'I', QStringLiteral("PP.PARTNER=#"), partner, where, false, true);
    // The mail rows come from the default connection and the links from the document store, so
    // they are matched here by number and year, with one link query per mail row, and not in one
    // join.
    auto post = store_query("SELECT 0 AS BRISI, OPIS, STEVILKA, LETO, DATUM_PREJEMA, DATUM_VPISA FROM WYR_PREJETA_POSTA PP" +
                                where + " ORDER BY LETO, STEVILKA ",
                            {}, default_connection_name(), error);
    if (!post) return false;
    QList<int> ids;
    for (post->first(); !post->eof(); post->next()) {
        QString sql = " SELECT DV.ID_DOK  FROM DOKUMENT_VEZA DV WHERE DV.IME_PROGRAMA='WYRN'   AND DV.STEVILKA=" +
                      QString::number(post->field(QStringLiteral("STEVILKA")).as_integer()) +
                      "   AND DV.LETO=" + QString::number(post->field(QStringLiteral("LETO")).as_integer()) +
                      "   AND DV.TIP = 2 ";
        // Without all, a document is left out once it has a link of TIP 3 or 5 under the current
        // program.
        if (!all)
            sql += "   AND NOT EXISTS (SELECT DR.ID_DOK FROM DOKUMENT_VEZA DR    WHERE DR.ID_DOK = DV.ID_DOK    AND  "
                   "DR.TIP IN (3,5)    AND  DR.IME_PROGRAMA=" +
                   sql_quote(win1250_text(current_program_code())) + ")";
        auto links = store_query(sql, {}, {}, error);
        if (!links) return false;
        for (links->first(); !links->eof(); links->next()) {
            const int id = int(links->field(QStringLiteral("ID_DOK")).as_integer());
            if (id != 0 && !ids.contains(id)) ids << id;
        }
    }
    QString sql = kColumns.arg(QStringLiteral("cast(0 as Integer) as ZAPOREDNA")) + " from DOKUMENT D";
    // With nothing found the query still opens with the usual columns, on ID_DOK -1; an empty IN
    // () would be a syntax error.
    sql += ids.isEmpty() ? QStringLiteral(" WHERE D.ID_DOK = -1  ") : " WHERE D.ID_DOK IN (" + id_list(ids) + ") ";
    sql += QStringLiteral(" order by D.DATUM_MAPA, D.ZAPOREDNA, D.ID_DOK");
    return open_on(query, sql, error);
}

bool query_asset_documents(db::Query& query, const QList<int>& excluded, QString* error) {
    refresh_documents_connection_name();
    QString where;
    dodaj_pogoj(u'I', QStringLiteral("D.SHRANJEN=#"), 0, where, false, true);
    // Asks for folders of program 3 whatever program is running. Unlike the folder list it does
    // not accept a null RAZVRSCANJE_PROGRAM, so documents without a folder stay out.
    dodaj_pogoj(u'I',
                QStringLiteral("((M.RAZVRSCANJE_PROGRAM=#) OR ((M.RAZVRSCANJE_PROGRAM=0) AND ((SELECT COUNT(SIFRA) FROM "
                               "SKEN_MAPA M1 WHERE M1.RAZVRSCANJE_PROGRAM=#) = 0)))"),
                3, where);
    if (!excluded.isEmpty()) where += (where.isEmpty() ? " where" : " and") + (" D.ID_DOK not in (" + id_list(excluded) + ")");
    const QString sql = kColumns.arg(QStringLiteral("D.ZAPOREDNA")) +
                        " from DOKUMENT D left join SKEN_MAPA M on D.SIFRA_MAPA = M.SIFRA" + where;
    return open_on(query, sql, error);
}

bool query_worker_documents(db::Query& query, int worker, int excluded_folder, QString* error) {
    refresh_documents_connection_name();
    const QString program = current_program_code();
    QString where;
    dodaj_pogoj(u'I', QStringLiteral("(D.STEVILKA=# or D.DELAVEC=#)"), worker, where);
    dodaj_pogoj(u'C', QStringLiteral("D.IME_PROGRAMA=#"), win1250_text(program), where);
    QString sql = QStringLiteral(
        " select D.ID_DOK, D.CRTNA_KODA, case D.OPIS when '' then D.DATOTEKA else D.OPIS end as OPIS, D.TIP, "
        "D.STEVILKA, D.LETO, 0 as ZAPOREDNA, DOK.DATUM_URA, D.PROG_MAPA, 0 AS SKEN_MAPA, SM.NAZIV AS VEZA_MAPA, "
        "D.IME_PROGRAMA, D.TIP_VRSTA, D.PARTNER, D.DELAVEC, D.JQ_SIFRA, D.CUQ_DELAVEC, D.ARTIKEL from DOKUMENT_VEZA D "
        "left join DOKUMENT DOK on (D.ID_DOK=DOK.ID_DOK) left join PROGRAM_MAPA SM on (SM.SIFRA=D.PROG_MAPA and "
        "SM.IME_PROGRAMA=D.IME_PROGRAMA)");
    sql += where;
    if (program_folders_restricted()) sql += " and D.PROG_MAPA in (" + allowed_program_folder_codes(program) + ")";
    QString mail;
    dodaj_pogoj(u'I', QStringLiteral("D.DELAVEC=#"), worker, mail);
    dodaj_pogoj(u'I', QStringLiteral("D.MAPA<>#"), excluded_folder, mail);
    // Both halves of the union must give the same 18 columns in the same order, so a column added
    // to one has to be added to the other. The constants fill places for which this half has no
    // value.
    sql += QStringLiteral(
        "\n union select D.ID_DOK, D.CRTNA_KODA, case D.DODATEN_OPIS when '' then D.ID_DOK else D.DODATEN_OPIS end as "
        "OPIS, 1 as TIP, 0 as STEVILKA, 0 as LETO, 0 as ZAPOREDNA, DOK.DATUM_URA, 0 as PROG_MAPA, D.MAPA as SKEN_MAPA, "
        "SM.NAZIV as VEZA_MAPA, ' ' as IME_PROGRAMA, 0 as TIP_VRSTA, D.PARTNER, D.DELAVEC, D.JQ_SIFRA, D.CUQ_DELAVEC, "
        "D.ARTIKEL from SKEN_POSTA D left join DOKUMENT DOK on (D.ID_DOK=DOK.ID_DOK) left join SKEN_MAPA SM on "
        "(SM.SIFRA=D.MAPA)");
    sql += mail;
    if (scan_folders_restricted())
        sql += (mail.isEmpty() ? " where" : " and") + QStringLiteral(" D.MAPA in (") + allowed_scan_folder_codes(program) +
               ")";
    // Sorting by position applies to the whole union: column 1 is ID_DOK, so the highest number
    // comes first.
    sql += QStringLiteral(" order by 1 desc");
    return open_on(query, sql, error);
}

}  // namespace zeter::scanning
