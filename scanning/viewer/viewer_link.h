#pragma once
// The program record whose documents a viewer frame shows and links to (TVeza), and one
// column of the document grid (TStolpec).

#include <QDateTime>
#include <QString>

#include <functional>

namespace zeter::scanning {

struct TVeza {
    int Tip = 0;
    int Stevilka = 0;
    int Stevilka2 = 0;
    QString cStevilka;
    QString Opis;
    int Leto = 0;
    std::function<void(int)> ProcOsvezi;
    std::function<void(int)> ProcPovezi;
    std::function<void(int)> ProcNastavi;
    std::function<QString(int, const QString&)> NastaviZadevoEmail;
    bool DodajDokumentVeza = false;
    int Mesec = 0;
    int ProgMapa = 0;
    int TipVrsta = 0;
    int Sm = 0, Sm2 = 0, Sm3 = 0;
    int Partner = 0, Delavec = 0;
    int JqSifra = 0;
    int CuqDelavec = 0;
    QString Artikel;
    int IdDok = 0;
    QString CrtnaKoda;
    QString DodatniPogoj;
    bool GumbDodajDatoteko = false;
    QDateTime DatumUra;
    QString SqlPriloge, PrevDokSql;
    int SqlTip = 0, SqlStev = 0, SqlLeto = 0, StevPodjetja = 0;
    QString VezaProg;
    int VezaVK = 0;
};

struct TStolpec {
    QString Polje;
    QString Caption;
    int Width = -1;  // -1 the default width, 0 hidden
};

// The record the link command linked last, in any frame.
TVeza& previous_link();

}  // namespace zeter::scanning
