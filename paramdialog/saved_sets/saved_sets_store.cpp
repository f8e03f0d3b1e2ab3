#include "paramdialog/saved_sets/saved_sets_store.h"

#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/menu_rights.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "paramdialog/saved_sets/user_list_text.h"

#include <QIODevice>
#include <QSet>

#include <memory>

namespace zeter {

namespace {

// Codes another station takes between our reading of the highest code and our insert
// are skipped by trying the next one; this many tries cover any real contention.
constexpr int kCodeTries = 20;

bool is_unique_violation(const QString& error) {
    return error.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive);
}

QString number(qint64 n) { return QString::number(n); }

std::unique_ptr<db::Query> open_param(const QString& sql, const QStringList& names_and_values,
                                      const QString& connection) {
    std::unique_ptr<db::Query> query;
    if (!odpri_q_param(sql, query, names_and_values, connection))
        return nullptr;
    return query;
}

bool may_see_every_set() {
    const TPodatkiPodjetja& company = current_company();
    return company.user_id < 0 || grants_all_users_rights(company.menuji);
}

}  // namespace

TvShranjeneNastavitvePregledov::TvShranjeneNastavitvePregledov(const QString& ime_programa, const QString& ime_baze,
                                                               const QString& ime_tabele,
                                                               const QString& ime_tabele_pos)
    : FImePrograma(ime_programa), FImeBaze(ime_baze), FImeTabele(ime_tabele), FImeTabelePos(ime_tabele_pos) {
    const TDatoteke* defs = table_definitions();
    if (FImePrograma.isEmpty())
        FImePrograma = defs ? defs->ime_programa : current_company().ime_programa;
    if (FImeBaze.isEmpty() && defs)
        FImeBaze = defs->ime_baze;
    if (FImeTabele.isEmpty() || FImeTabelePos.isEmpty()) {
        FImeTabele = FImePrograma + QStringLiteral("_NASTAVITVE");
        FImeTabelePos = FImePrograma + QStringLiteral("_NASTAVITVE_POS");
    }
}

bool TvShranjeneNastavitvePregledov::tabele_obstajajo() {
    QStringList missing;
    for (const QString& table : {FImeTabele, FImeTabelePos})
        if (!is_sql_table_name(table) || !table_exists(table, FImeBaze))
            missing << table;
    if (missing.isEmpty())
        return true;
    static QSet<QString> reported;
    const QString key = FImeBaze.toUpper() + QLatin1Char('|') + missing.join(QLatin1Char(',')).toUpper();
    if (!reported.contains(key)) {
        reported.insert(key);
        show_error(QStringLiteral("Shranjene nastavitve niso na voljo: v bazi ni tabel %1.")
                       .arg(missing.join(QStringLiteral(", "))));
    }
    return false;
}

void TvShranjeneNastavitvePregledov::TqvTrenutnaNastavitevSifra(int sifra) {
    FTqvTrenutnaNastavitev = {};
    if (sifra == 0 || !tabele_obstajajo())
        return;
    std::unique_ptr<db::Query> q =
        open_param(QStringLiteral("SELECT * FROM ") + FImeTabele + QStringLiteral(" WHERE (SIFRA = :SIFRA)"),
                   {QStringLiteral("SIFRA"), number(sifra)}, FImeBaze);
    if (!q || q->is_empty())
        return;
    FTqvTrenutnaNastavitev.Sifra = sifra;
    FTqvTrenutnaNastavitev.Naziv = q->field("NAZIV").as_string().trimmed();
    FTqvTrenutnaNastavitev.Pregled = q->field("PREGLED").as_string().trimmed();
    FTqvTrenutnaNastavitev.ShranjevanjeGrida = q->field("SHRANJEVANJE_GRIDA").as_integer() == 1;
}

bool TvShranjeneNastavitvePregledov::TqvSeznamNastavitev(memdata::MemDataset& mtN, const QString& uporabnik,
                                                         const QString& pregled) {
    if (!tabele_obstajajo())
        return false;
    QString sql = QStringLiteral("SELECT * FROM ") + FImeTabele + QStringLiteral(" WHERE (UPPER(PREGLED) = :PREGLED)");
    QStringList params{QStringLiteral("PREGLED"), pregled.toUpper()};
    if (!uporabnik.isEmpty() && !may_see_every_set()) {
        // A name that cannot stand in a list matches no set.
        const std::optional<QString> pattern = user_list_like_pattern(uporabnik);
        if (!pattern) {
            sql += QStringLiteral(" AND (1 = 0)");
        } else {
            sql += QStringLiteral(" AND (UPORABNIKI LIKE :UPORABNIK ESCAPE '\\')");
            params << QStringLiteral("UPORABNIK") << *pattern;
        }
    }
    sql += QStringLiteral(" ORDER BY PREGLED, NAZIV");
    std::unique_ptr<db::Query> q = open_param(sql, params, FImeBaze);
    if (!q)
        return false;
    mtN.clear_field_defs();
    if (!mtN.copy_from(*q))
        return false;
    if (!mtN.find_index(QStringLiteral("mtN0")))
        mtN.add_index(QStringLiteral("mtN0"), QStringLiteral("SIFRA"));
    return true;
}

bool TvShranjeneNastavitvePregledov::TqvPreberiNastavitev(memdata::MemDataset& mtNP, int sifra) {
    if (!tabele_obstajajo())
        return false;
    std::unique_ptr<db::Query> q = open_param(
        QStringLiteral("SELECT * FROM ") + FImeTabelePos + QStringLiteral(" WHERE (SIFRA = :SIFRA) ORDER BY ZS"),
        {QStringLiteral("SIFRA"), number(sifra)}, FImeBaze);
    if (!q)
        return false;
    mtNP.clear_field_defs();
    if (!mtNP.copy_from(*q))
        return false;
    mtNP.first();
    return true;
}

bool TvShranjeneNastavitvePregledov::head_row_exists(int sifra) {
    std::unique_ptr<db::Query> q =
        open_param(QStringLiteral("SELECT 1 FROM ") + FImeTabele + QStringLiteral(" WHERE SIFRA = :SIFRA"),
                   {QStringLiteral("SIFRA"), number(sifra)}, FImeBaze);
    return q && !q->is_empty();
}

bool TvShranjeneNastavitvePregledov::insert_head(int sifra, const QString& pregled, const QString& naziv,
                                                 bool shranjevanje_grida, const QString& uporabniki,
                                                 bool* duplicate) {
    SqlResult result;
    const bool ok = execute_sql_params(
        QStringLiteral("INSERT INTO ") + FImeTabele +
            QStringLiteral(" (SIFRA, NAZIV, PREGLED, SHRANJEVANJE_GRIDA, UPORABNIKI) VALUES (?, ?, ?, ?, ?)"),
        {{{}, sifra}, {{}, naziv}, {{}, pregled}, {{}, shranjevanje_grida ? 1 : 0}, {{}, uporabniki}}, FImeBaze,
        false, 0, &result);
    *duplicate = !ok && is_unique_violation(result.error);
    if (!ok && !*duplicate)
        show_error(QStringLiteral("Nastavitve ni mogoče shraniti:\r\n") + result.error);
    return ok;
}

int TvShranjeneNastavitvePregledov::TqvDodajNastavitev(int sifra, const QString& pregled, const QString& naziv,
                                                       bool shranjevanje_grida, const QStringList& uporabniki) {
    if (pregled.isEmpty() || uporabniki.isEmpty())
        return 0;
    QString bad_name;
    const std::optional<QString> users = build_user_list_text(uporabniki, &bad_name);
    if (!users) {
        show_error(QStringLiteral("Uporabnik \"%1\" ne more biti v seznamu uporabnikov nastavitve.").arg(bad_name));
        return 0;
    }
    if (!tabele_obstajajo())
        return 0;
    bool duplicate = false;
    if (sifra != 0) {
        if (head_row_exists(sifra))
            return 0;
        if (!insert_head(sifra, pregled, naziv, shranjevanje_grida, *users, &duplicate))
            return 0;
    } else {
        int tried = 0;
        for (int attempt = 0;; ++attempt) {
            const int proposed = next_free_code_in_range(FImeTabele, 0, 0, FImeBaze, QStringLiteral("SIFRA"), 0);
            if (proposed == 0)
                return 0;
            // A snapshot that does not see the other station's row proposes the same code again.
            sifra = std::max(proposed, tried + 1);
            if (insert_head(sifra, pregled, naziv, shranjevanje_grida, *users, &duplicate))
                break;
            if (!duplicate)
                return 0;
            if (attempt + 1 >= kCodeTries) {
                show_error(QStringLiteral("Nastavitve ni mogoče shraniti: ni proste šifre v tabeli %1.").arg(FImeTabele));
                return 0;
            }
            tried = sifra;
        }
    }
    execute_sql_params(QStringLiteral("DELETE FROM ") + FImeTabelePos + QStringLiteral(" WHERE SIFRA = ?"),
                       {{{}, sifra}}, FImeBaze);
    return sifra;
}

int TvShranjeneNastavitvePregledov::TqvDodajPolje(int sifra, const QString& polje, const QString& vrednost,
                                                  QIODevice* vrednost_blob) {
    if (sifra == 0 || polje.isEmpty() || !tabele_obstajajo())
        return 0;
    int zs = 0;
    if (FUporabiZadnjaZS) {
        if (FZadnjaZaporedna < 5 && !head_row_exists(sifra))
            return 0;
        zs = ++FZadnjaZaporedna;
    } else {
        std::unique_ptr<db::Query> q = open_param(
            QStringLiteral("SELECT MAX(ZS) AS ZS FROM ") + FImeTabelePos + QStringLiteral(" WHERE SIFRA = :SIFRA"),
            {QStringLiteral("SIFRA"), number(sifra)}, FImeBaze);
        if (!q)
            return 0;
        zs = (q->is_empty() ? 0 : static_cast<int>(q->field("ZS").as_integer())) + 1;
        if (zs <= 5 && !head_row_exists(sifra))
            return 0;
    }
    bool ok = false;
    if (!vrednost_blob) {
        ok = execute_sql_params(QStringLiteral("INSERT INTO ") + FImeTabelePos +
                                    QStringLiteral(" (SIFRA, ZS, POLJE, VREDNOST) VALUES (?, ?, ?, ?)"),
                                {{{}, sifra}, {{}, zs}, {{}, polje}, {{}, vrednost}}, FImeBaze);
    } else {
        vrednost_blob->seek(0);
        const QByteArray bytes = vrednost_blob->readAll();
        ok = execute_sql_params(QStringLiteral("INSERT INTO ") + FImeTabelePos +
                                    QStringLiteral(" (SIFRA, ZS, POLJE, VREDNOST, VREDNOST_BLOB) VALUES (?, ?, ?, ?, ?)"),
                                {{{}, sifra}, {{}, zs}, {{}, polje}, {{}, vrednost}, {{}, bytes}}, FImeBaze);
    }
    return ok ? zs : 0;
}

bool TvShranjeneNastavitvePregledov::TqvBrisiVsaPolja(int sifra) {
    if (sifra == 0 || !tabele_obstajajo())
        return true;
    const bool ok = execute_sql_params(QStringLiteral("DELETE FROM ") + FImeTabelePos + QStringLiteral(" WHERE SIFRA = ?"),
                                       {{{}, sifra}}, FImeBaze);
    FZadnjaZaporedna = 0;
    return ok;
}

bool TvShranjeneNastavitvePregledov::TqvBrisiNastavitev(int sifra) {
    if (sifra == 0 || !tabele_obstajajo())
        return true;
    if (!TqvBrisiVsaPolja(sifra))
        return false;
    const QString sql = QStringLiteral("DELETE FROM ") + FImeTabele + QStringLiteral(" WHERE SIFRA = ?");
    const bool ok = execute_sql_params(sql, {{{}, sifra}}, FImeBaze);
    if (ok && FTqvTrenutnaNastavitev.Sifra == sifra)
        FTqvTrenutnaNastavitev = {};
    return ok;
}

int next_free_code_in_range(const QString& table, int from, int to, const QString& database, const QString& field,
                            int mode) {
    if (!is_sql_table_name(table) || !table_exists(table, database)) {
        show_error(QStringLiteral("Napačno ime tabele (") + table + QStringLiteral(")! Tabela ne obstaja!"));
        return 0;
    }
    bool has_field = false;
    try {
        has_field = is_sql_identifier(field) && field_exists(field, table, database);
    } catch (const db::DbException&) {
    }
    if (!has_field) {
        show_error(QStringLiteral("V tabeli (") + table + QStringLiteral(") ne obstaja polje (") + field +
                   QStringLiteral(")!"));
        return 0;
    }
    QString where;
    QStringList params;
    if (from != 0) {
        where += QStringLiteral(" WHERE ") + field + QStringLiteral(" >= :OD");
        params << QStringLiteral("OD") << number(from);
    }
    if (to != 0) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + field +
                 QStringLiteral(" <= :DO");
        params << QStringLiteral("DO") << number(to);
    }
    const int first = from >= 1 ? from : 1;
    if (mode == 1) {
        std::unique_ptr<db::Query> q = open_param(QStringLiteral("SELECT DISTINCT ") + field +
                                                      QStringLiteral(" AS SIFRA FROM ") + table + where +
                                                      QStringLiteral(" ORDER BY 1"),
                                                  params, database);
        if (!q)
            return 0;
        qint64 candidate = first;
        for (q->first(); !q->eof(); q->next()) {
            const qint64 used = q->field("SIFRA").as_integer();
            if (used > candidate)
                break;
            if (used == candidate)
                ++candidate;
        }
        return static_cast<int>(candidate);
    }
    std::unique_ptr<db::Query> q =
        open_param(QStringLiteral("SELECT MAX(") + field + QStringLiteral(") AS SIFRA FROM ") + table + where, params,
                   database);
    if (!q)
        return 0;
    if (q->is_empty())
        return first;
    const qint64 highest = q->field("SIFRA").as_integer();
    if (highest == 0 && from >= 1)
        return from;
    return static_cast<int>(highest + 1);
}

}  // namespace zeter
