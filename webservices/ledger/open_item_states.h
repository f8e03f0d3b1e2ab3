#pragma once
// Open-item states of general-ledger postings: every posting of the open item of a given
// posting (same account, partner, link and link year, optionally the same cost centre),
// its kind, running balances and which postings it closed, matched with a tolerance of
// 0.006.
#include <QDateTime>
#include <QString>
#include <vector>

namespace zeter {
class TParameterStore;
}

namespace zeter::ledger {

struct TZapiranjeKoga {
    int id_koga = 0;
    long double koliko = 0;
    QDateTime datum_dokumenta;
};

struct TZapiranjeKdo {
    int id_kdo = 0;
    long double koliko = 0;
    QDateTime datum_dokumenta;
};

// Kinds of a posting.
enum : int { kTipNone = 0, kTipCharge = 1, kTipNegativeCharge = 2, kTipPayment = 3, kTipNegativePayment = 4 };

struct TStanjeRacuna {
    int id_knjizba = 0;
    long double debet = 0;
    long double kredit = 0;
    long double koliko_zaprl = 0;
    QDateTime datum_dokumenta;
    QDateTime rok_placila;
    long double saldo = 0;
    int sifra_valute = 0;
    long double valuta_saldo = 0;
    long double valuta_debet = 0;
    long double valuta_kredit = 0;
    int tip = kTipNone;
    std::vector<TZapiranjeKoga> zapiranje_koga;  // postings this one closed
    std::vector<TZapiranjeKdo> zapiranje_kdo;    // postings that closed this one
};

using ttstanje_racuna = std::vector<TStanjeRacuna>;

// Money comparisons with the tolerance 0.006, strict.
bool money_positive(long double value);
bool money_negative(long double value);
bool money_zero(long double value);
bool money_nonzero(long double value);

// The Boolean value of a program parameter of the program; store null: the running
// program's store (none in this program: false).
bool program_parameter_flag(const QString& name, const QString& connection_name, const QString& program,
                            TParameterStore* store = nullptr);

// Fills `states` (passed empty) with the postings of the open item of posting `id`, in
// posting-id order, and sets `position` to that posting's index. A posting that does not
// exist, or whose account keeps no open items and which has no link, leaves both as they
// are. Connection empty: the current company database. Database errors are shown by the
// opening helpers and leave `states` as it was.
void compute_open_item_states(int id, int& position, ttstanje_racuna& states, const QString& connection_name = {},
                              TParameterStore* store = nullptr);

}  // namespace zeter::ledger
