#pragma once
// The seller whose name, web addresses and remote-support programs the programs show:
// the maker (code 0) or the reseller (code 1). Names and addresses are settings of the
// installation (section "Prodajalec"); the support programs default to the suite's own.

#include <QString>

namespace zeter {

struct TPodatkiProdajalca {
    int Sifra = 0;
    QString Naziv;
    QString Url;
    QString Eposta;
    QString Client1;
    QString Client2;
    QString UrlClient1;
    QString UrlClient2;
    QString UrlDatoteke;
    QString UrlDloadZeter;
};

TPodatkiProdajalca& seller_data();

// Empties seller_data and fills it with the reseller's data for 1, the maker's otherwise.
void set_seller_data(int code);

// The seller code that the key Naziv of merko.ini's section PRODAJALEC selects.
int seller_code_for_ini_name(const QString& naziv);

}  // namespace zeter
