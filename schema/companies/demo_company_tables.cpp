#include "schema/companies/demo_company_tables.h"

#include "core/state/table_definitions.h"

namespace zeter {

namespace {

void add_demo_table(TDatoteke& defs, const QString& table, const QStringList& fields, const QStringList& indexes) {
    defs.dodaj(table, false, fields, indexes, {}, {}, {}, false);
}

}  // namespace

void define_demo_company_tables(TDatoteke& d) {
    add_demo_table(d, "PARAM", {"ID_PARAM:A", "IME_PROGRAMA:C10", "OPIS:C40", "TIP:C2", "VREDNOST:C150"},
        {"ID_PARAM", "OPIS,IME_PROGRAMA"});
    add_demo_table(d, "LOGDAT",
        {"AUTO_ID:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "KDAJ:D", "OPRAVILO:C10",
         "PODOPRAVILO:C10", "SIFRA:C20", "OPIS:C80", "POSTAJA:C20", "OPIS2:M"},
        {"AUTO_ID", "IME_PROGRAMA,KDAJ"});
    add_demo_table(d, "UPORABNIK",
        {"AUTO_ID:A", "NAZIV:C20", "IME_PROGRAMA:C10", "WIN_USER:C70", "GESLO:C80", "MENUJI:M", "OPOMBE:M",
         "JE_SKUPINA:B", "SKUPINA:C20"},
        {"AUTO_ID", "NAZIV,IME_PROGRAMA"});
    add_demo_table(d, "DRZAVA", {"SIFRA:I", "NAZIV:C40", "KRATICA:C3"}, {"SIFRA", "NAZIV"});
    add_demo_table(d, "PARTNER",
        {"SIFRA:I", "NAZIV:C40", "NAZIV2:C40", "NASLOV:C30", "POSTA:C30", "MATICNA:C10", "DAVCNA:C20", "IDENT:C20",
         "ZIRO_RACUN:C40", "DAVCNI_ZAVEZANEC:I", "DRZAVA:I", "SEKTOR:C10", "TELEFON:C20", "E_POSTA:C80"},
        {"SIFRA", "NAZIV"});
    add_demo_table(d, "QO_ARTIKEL", {"SIFRA:C15", "NAZIV:C60", "EM:C5", "CENA:R", "STOPNJA_DDV:R", "KONTO:C8"},
        {"SIFRA", "NAZIV"});
    add_demo_table(d, "QO_RACUN",
        {"LETO:I", "STEVILKA:I", "DATUM:D", "DATUM_VALUTE:D", "PARTNER:I", "ZNESEK_BREZ_DDV:R", "ZNESEK_DDV:R",
         "ZNESEK:R", "KONTO:C8", "OPOMBA:C80"},
        {"LETO,STEVILKA", "PARTNER", "DATUM"});
    add_demo_table(d, "QO_RACUN_POSTAVKA",
        {"LETO:I", "STEVILKA:I", "POZICIJA:I", "ARTIKEL:C15", "NAZIV:C60", "KOLICINA:R", "CENA:R", "STOPNJA_DDV:R",
         "ZNESEK:R"},
        {"LETO,STEVILKA,POZICIJA", "ARTIKEL"});
}

void define_demo_document_tables(TDatoteke& d) {
    add_demo_table(d, "DOKUMENT",
        {"ID_DOK:I", "CRTNA_KODA:C30", "REVIZIJA:I", "ID_PAKETA:I", "DATUM_URA:D", "UPORABNIK:C20", "POSTAJA:C20",
         "STEVILO_STRANI:I", "IME_PROGRAMA:C10", "SHRANJEN:I", "RAZPOREJEN:I", "SIFRA_MAPA:I", "VEZA_MAPA:C20",
         "DATUM_MAPA:D", "ZAPOREDNA:I", "OPOMBA:V200", "TMP_FLAG:C20", "RAZVRSCEN_JQ:I"},
        {"ID_DOK", "CRTNA_KODA"});
    add_demo_table(d, "DOKUMENT_VSEBINA",
        {"AUTO_ID:A", "ID_DOK:I", "STRAN:I", "NAZIV_DATOTEKE:C80", "VSEBINA:L", "PDF_STRANI:I", "OCRTEKST:M",
         "PREJETI_DOK_ID:I", "ERACUN_TIP:I"},
        {"AUTO_ID", "ID_DOK,STRAN"});
    add_demo_table(d, "DOKUMENT_VEZA",
        {"AUTO_ID:A", "ID_DOK:I", "CRTNA_KODA:C30", "OPIS:C80", "DATOTEKA:C80", "IME_PROGRAMA:C10", "TIP:I",
         "STEVILKA:I", "STEVILKA2:I", "CSTEVILKA:C20", "LETO:I", "MESEC:I", "DATUM:D", "UPORABNIK:C20", "POSTAJA:C20",
         "TMP_FLAG:C20", "PROG_MAPA:I", "TIP_VRSTA:I", "PARTNER:I", "ARTIKEL:C15"},
        {"AUTO_ID", "ID_DOK", "IME_PROGRAMA,TIP,STEVILKA,LETO"});
    // The rest of the scanned-document store: folders, classified mail, symbols, its log.
    add_demo_table(d, "SKEN_MAPA",
        {"SIFRA:I", "NADMAPA:I", "NAZIV:C60", "ALFA_SIFRA:C20", "KLASIFIKACIJA:C8", "VNOS_KLASIFIKACIJA:I",
         "VNOS_DATUM_PREJEMA:I", "VNOS_DATUM_DOK:I", "VNOS_OPIS_DOK:I", "VNOS_SM:I", "VNOS_SM2:I", "VNOS_SM3:I",
         "VNOS_PARTNER:I", "VNOS_NASLOVNIK:I", "VNOS_DELAVEC:I", "VNOS_CUQ_DELAVEC:I", "VNOS_JQ:I", "VNOS_ARTIKEL:I",
         "RAZVRSCANJE_PROGRAM:I", "SIMBOL:I", "VRSTA_DOK_WYRN:I", "VRSTA_DOK_QO:I", "RAZVRSCANJE_TQ:I",
         "RAZVRSCANJE_WYRN:I", "RAZVRSCANJE_JQ:I", "EMERKO:I", "EMERKO_MAIL:I", "EMERKO_POTRDI:I", "RAZBIJ_PDF:I",
         "DELAJ_OCR:I", "NAZIV_PROSTO_C1:C60", "NAZIV_PROSTO_C2:C60", "NAZIV_PROSTO_C3:C60", "NAZIV_PROSTO_C4:C60",
         "NAZIV_PROSTO_D1:C60", "NAZIV_PROSTO_D2:C60", "NAZIV_PROSTO_D3:C60", "NAZIV_PROSTO_D4:C60",
         "NAZIV_PROSTO_ZN1:C60", "NAZIV_PROSTO_ZN2:C60", "EXPAND_NODE:I", "MAPA_PROGRAMA:C10", "VRSTA_DOKUMENTA:I"},
        {"SIFRA", "NADMAPA"});
    add_demo_table(d, "SKEN_POSTA",
        {"AUTO_ID:A", "MAPA:I", "ID_DOK:I", "CRTNA_KODA:C30", "DATUM_PREJEMA:D", "DATUM_DOKUMENTA:D",
         "DODATEN_OPIS:C80", "PROSTO_C1:C60", "PROSTO_C2:C60", "PROSTO_C3:C60", "PROSTO_C4:C60", "PROSTO_D1:D",
         "PROSTO_D2:D", "PROSTO_D3:D", "PROSTO_D4:D", "PROSTO_ZN1:R", "PROSTO_ZN2:R", "SM:I", "SM2:I", "SM3:I",
         "PARTNER:I", "DELAVEC:I", "JQ_SIFRA:I", "CUQ_DELAVEC:I", "ARTIKEL:C15", "NASLOVNIK:C60", "NASLOV:C60",
         "POSTA:C60", "KLASIFIKACIJA:C8", "UPORABNIK:C20", "POSTAJA:C20", "TMP_FLAG:C20"},
        {"AUTO_ID", "ID_DOK", "MAPA"});
    add_demo_table(d, "PROGRAM_MAPA", {"SIFRA:I", "IME_PROGRAMA:C10", "NAZIV:C60"}, {"IME_PROGRAMA,SIFRA"});
    add_demo_table(d, "SIMBOL", {"SIFRA:I", "NAZIV:C60"}, {"SIFRA"});
    add_demo_table(d, "SKEN_LOGDAT",
        {"IME_PROGRAMA:C10", "KDAJ:D", "UPORABNIK:C20", "POSTAJA:C20", "SHRANJENO_DOK:I", "SHRANJENO_STRANI:I",
         "OPOMBA:V250", "OPRAVILO:C3", "PODOPRAVILO:C20", "ID_DOK:I", "CRTNA_KODA:C30", "MAPA:I", "OPIS2:M"},
        {"KDAJ"});
}

}  // namespace zeter
