#pragma once
// The plain records that the e-invoice reader fills: the header, the lines and the
// envelope. Amounts are as the document states them, rounded to 2 decimals (prices to
// 6); a date is a day number (days since 30 December 1899, 0 for no date).

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace zeter::einvoice {

using TDayNumber = double;

TDayNumber day_number(const QDate& date);  // 0 for an invalid date
QDate date_of(TDayNumber day);             // invalid for 0

struct TvESPriloga {
    QString FileName;
    QString FileType;
    QString Description;
};

struct TvESOvojnica {
    bool blnAssigned = false;
    qint32 StevecPrilog = 0;
    QList<TvESPriloga> Priloga;
    qint32 UjpTip = 0;
};

struct TvESPartner {
    QString Davcna;   // tax number: the VAT identifier without its country prefix
    QString Ident;    // VAT identifier as the document states it
    QString Naziv;
    QString Naslov;
    QString Posta;    // postcode and town, separated by a blank
    QString TRR;
    QString Maticna;
};

// VAT summary of one rate group: 0 reduced, 1 general, 2 five per cent, 3 zero.
struct TvESDavek {
    double Osnova = 0;
    double DDV = 0;
    QString Kategorija;
};

struct TvESBesedilo {
    QString VrstaBesedila;
    std::array<QString, 5> Tekst;
};

struct TvESGlava {
    double Znesek = 0;
    double ZnesekBrezDDV = 0;
    double ZnesekDDV = 0;
    double ZnZaPlacilo = 0;
    double Predplacilo = 0;
    TDayNumber DatDokumenta = 0;
    TDayNumber DatValute = 0;
    TDayNumber DatPrejema = 0;
    TDayNumber DatOpStoritve = 0;
    TDayNumber DatObdobja = 0;
    TDayNumber DatObdobja2 = 0;
    TvESPartner Posiljatelj;
    TvESPartner Prejemnik;
    QString StRacuna;
    QString Kraj;
    QString SklicZaPlacilo;
    qint32 VrstaRacuna = 0;  // UN/EDIFACT 1001: 380 invoice, 381 credit note
    QString KodaNamena;
    std::array<TvESDavek, 4> Davek;
    bool blnAssigned = false;
    QList<TvESBesedilo> PoljubnoBesedilo;
    qint32 UjpTip = 0;  // 0 ordinary, 2 statement of open items, 5 reminder
    QString StNarocila;
    QString StDobavnice;
    TDayNumber DatNarocila = 0;
    TDayNumber DatDobavnice = 0;
    qint32 StroskovnoMesto = 0;
    QString StroskMestoNaziv;
};

struct TvESArtikel {
    QString Sifra;
    QString Opis1;
    QString Opis2;
};

struct TvESOpisArtikla {
    QString OpisArtikla1;
    QString OpisArtikla2;
};

struct TvESDDVPostavke {
    double Procent = 0;
    double Znesek = 0;
    double Osnova = 0;
    QString Kategorija;
};

struct TvESPostavka {
    qint32 Vrstica = 0;
    TvESArtikel Artikel;
    QList<QString> EANKoda;
    QList<TvESOpisArtikla> OpisArtikla;
    double Kolicina = 0;
    double Cena = 0;
    double Rabat = 0;
    double Vrednost = 0;
    double CenaBrezDef = 0;
    TvESDDVPostavke DDV;
    QString Enota;
    QString OrgEnota;
    QString StDobavnice;
    TDayNumber DatDobavnice = 0;
};

}  // namespace zeter::einvoice

// Texts, lists and numbers only: a list of lines grows by moving its bytes.
Q_DECLARE_TYPEINFO(zeter::einvoice::TvESPostavka, Q_RELOCATABLE_TYPE);
