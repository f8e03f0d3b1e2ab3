#pragma once
// The code selection a multi-code field hands back to its caller: one code, a range
// or a list text of codes and ranges, with the code list's names and code type.

#include <QChar>
#include <QString>
#include <QVariant>

namespace zeter {

enum TvMultiSifTip { mstEden = 0, mstOdDo = 1, mstVec = 2 };

struct TvMultiSifResult {
    QChar FTipSifre;              // code type letter, upper case
    bool FSifraJeString = false;  // character codes
    QString FImeSifrant;
    bool FObveznoNastevaj = false;
    QString ImeSifra;             // code field
    TvMultiSifTip Tip = mstEden;
    QVariant Sifra1;
    QVariant Sifra2;
    int Sifra12 = 0;  // second values of the codes
    int Sifra22 = 0;
    QString Vec;      // the list text as entered
    // Read by the dialog when it builds the picker.
    bool IzbiraVnosaEdenSifra2 = false;
};

}  // namespace zeter
