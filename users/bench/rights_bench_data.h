#pragma once

// The companies database the rights benchmarks read (100 users with 18 programs' rights
// in each company), and the store's reading of it through the bare Firebird client.
#include "benchsupport/firebird/bare_database.h"
#include "core/sql/executor.h"
#include "users/matrix/rights_matrix.h"

#include <QString>

namespace rights_bench {

constexpr int kUsers = 100;
constexpr int kPrograms = 18;

// Companies from..to with every user's rights in each; the users come with the first.
inline void add_companies(int from, int to, const QString& connection) {
    const QString users = from == 1 ? QStringLiteral(
                                          "U = 1; WHILE (U <= %1) DO BEGIN "
                                          "INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('USER' || "
                                          "LPAD(:U, 3, '0'), 'h'); U = U + 1; END ")
                                          .arg(kUsers)
                                    : QString();
    const QString start =
        QStringLiteral("EXECUTE BLOCK AS DECLARE F INTEGER = %1; DECLARE U INTEGER; DECLARE P INTEGER; BEGIN ")
            .arg(from);
    zeter::execute_sql(
        start + users +
            QStringLiteral(
                "WHILE (F <= %1) DO BEGIN "
                "INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (:F, 'Podjetje ' || :F); U = 1; "
                "WHILE (U <= %2) DO BEGIN P = 1; WHILE (P <= %3) DO BEGIN "
                "INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE, SIFRA_SQL_STAVKA) "
                "VALUES (:F, 'USER' || LPAD(:U, 3, '0'), 'P' || LPAD(:P, 2, '0'), '+1' || ASCII_CHAR(13) || "
                "ASCII_CHAR(10) || '+2', '*GRID1;', :P); P = P + 1; END U = U + 1; END F = F + 1; END END")
                .arg(to)
                .arg(kUsers)
                .arg(kPrograms),
        true, connection);
}

// What a reading saw of the rights: how many, the sum of their statement numbers and of
// the lengths of their menus and notes.
struct RightsSeen {
    long long rights = 0;
    long long statements = 0;
    long long text = 0;
    bool operator==(const RightsSeen&) const = default;
};

// The store's four statements (companies, programs in use, users, rights) through the
// bare client, every field of the rights touched.
inline RightsSeen bare_read(bench::BareDatabase& db) {
    RightsSeen seen;
    long long touched = 0;
    const auto touch = [&](const bench::BareRow& r) {
        for (int i = 0; i < r.columns(); ++i) touched += static_cast<long long>(r.bytes(i).size());
    };
    db.fetch("select * from ZAVIZ order by SIFRA", {}, touch);
    db.fetch("select distinct IME_PROGRAMA from UPORABNIK_PRAVICE", {}, touch);
    db.fetch("select * from UPORABNIK_PODATKI order by NAZIV", {}, touch);
    seen.rights = db.fetch(
        "select AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, SIFRA_SQL_STAVKA, "
        "Cast(Substring(MENUJI from 1 for 2000) as VarChar(2000)) as MENUJI, "
        "Cast(Substring(OPOMBE from 1 for 6000) as VarChar(6000)) as OPOMBE, "
        "Cast(Substring(DOVOLJENI_IZPISI from 1 for 2000) as VarChar(2000)) as DOVOLJENI_IZPISI, "
        "Char_Length(OPOMBE) as OPOMBE_DOLZINA "
        "from UPORABNIK_PRAVICE where FIRMA>0 order by FIRMA, NAZIV, IME_PROGRAMA",
        {}, [&](const bench::BareRow& r) {
            touched += r.integer(0) + r.integer(1) + static_cast<long long>(r.text(2).size() + r.text(3).size());
            seen.statements += r.integer(4);
            seen.text += static_cast<long long>(r.text(5).size() + r.text(6).size());
            if (!r.is_null(7)) touched += static_cast<long long>(r.text(7).size());
            if (!r.is_null(8)) touched += r.integer(8);
        });
    if (touched < 0) seen.rights = -1;
    return seen;
}

// The same figures of the rights the matrix holds.
inline RightsSeen matrix_seen(const zeter::RightsMatrix& m) {
    RightsSeen seen;
    for (int u = 1; u <= m.MaxUsers(); ++u)
        for (const auto& f : m.Users[static_cast<std::size_t>(u)].Firme)
            for (const auto& p : f.Programi)
                if (p.UporabnikObstaja) {
                    ++seen.rights;
                    seen.statements += p.SifraSqlStavka;
                    seen.text += p.Menuji.size() + p.Opombe.size();
                }
    return seen;
}

}  // namespace rights_bench
