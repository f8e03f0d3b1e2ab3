#include "schema/companies/demo_company_tables.h"

#include "core/state/table_definitions.h"

namespace zeter {

namespace {

void add(TDatoteke& defs, const QString& table, const QStringList& fields, const QStringList& indexes) {
    defs.dodaj(table, false, fields, indexes, {}, {}, {}, false);
}

}  // namespace

void define_demo_company_tables(TDatoteke& d) {
    add(d, "PARAM", {"ID_PARAM:A", "IME_PROGRAMA:C10", "OPIS:C40", "TIP:C2", "VREDNOST:C150"},
        {"ID_PARAM", "OPIS,IME_PROGRAMA"});
    add(d, "LOGDAT",
        {"AUTO_ID:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "KDAJ:D", "OPRAVILO:C10",
         "PODOPRAVILO:C10", "SIFRA:C20", "OPIS:C80", "POSTAJA:C20", "OPIS2:M"},
        {"AUTO_ID", "IME_PROGRAMA,KDAJ"});
    add(d, "UPORABNIK",
        {"AUTO_ID:A", "NAZIV:C20", "IME_PROGRAMA:C10", "WIN_USER:C70", "GESLO:C80", "MENUJI:M", "OPOMBE:M",
         "JE_SKUPINA:B", "SKUPINA:C20"},
        {"AUTO_ID", "NAZIV,IME_PROGRAMA"});
    add(d, "DRZAVA", {"SIFRA:I", "NAZIV:C40", "KRATICA:C3"}, {"SIFRA", "NAZIV"});
    add(d, "PARTNER",
        {"SIFRA:I", "NAZIV:C40", "NAZIV2:C40", "NASLOV:C30", "POSTA:C30", "MATICNA:C10", "DAVCNA:C20", "IDENT:C20",
         "ZIRO_RACUN:C40", "DAVCNI_ZAVEZANEC:I", "DRZAVA:I", "SEKTOR:C10", "TELEFON:C20", "E_POSTA:C80"},
        {"SIFRA", "NAZIV"});
    add(d, "QO_ARTIKEL", {"SIFRA:C15", "NAZIV:C60", "EM:C5", "CENA:R", "STOPNJA_DDV:R", "KONTO:C8"},
        {"SIFRA", "NAZIV"});
    add(d, "QO_RACUN",
        {"LETO:I", "STEVILKA:I", "DATUM:D", "DATUM_VALUTE:D", "PARTNER:I", "ZNESEK_BREZ_DDV:R", "ZNESEK_DDV:R",
         "ZNESEK:R", "KONTO:C8", "OPOMBA:C80"},
        {"LETO,STEVILKA", "PARTNER", "DATUM"});
    add(d, "QO_RACUN_POSTAVKA",
        {"LETO:I", "STEVILKA:I", "POZICIJA:I", "ARTIKEL:C15", "NAZIV:C60", "KOLICINA:R", "CENA:R", "STOPNJA_DDV:R",
         "ZNESEK:R"},
        {"LETO,STEVILKA,POZICIJA", "ARTIKEL"});
}

void define_demo_document_tables(TDatoteke& d) {
    add(d, "DOKUMENT",
        {"ID_DOK:I", "CRTNA_KODA:C30", "REVIZIJA:I", "ID_PAKETA:I", "DATUM_URA:D", "UPORABNIK:C20", "POSTAJA:C20",
         "STEVILO_STRANI:I", "IME_PROGRAMA:C10", "SHRANJEN:I", "RAZPOREJEN:I", "SIFRA_MAPA:I", "VEZA_MAPA:C20",
         "DATUM_MAPA:D", "ZAPOREDNA:I", "OPOMBA:V200", "TMP_FLAG:C20", "RAZVRSCEN_JQ:I"},
        {"ID_DOK", "CRTNA_KODA"});
    add(d, "DOKUMENT_VSEBINA",
        {"AUTO_ID:A", "ID_DOK:I", "STRAN:I", "NAZIV_DATOTEKE:C80", "VSEBINA:L", "PDF_STRANI:I", "OCRTEKST:M",
         "PREJETI_DOK_ID:I", "ERACUN_TIP:I"},
        {"AUTO_ID", "ID_DOK,STRAN"});
    add(d, "DOKUMENT_VEZA",
        {"AUTO_ID:A", "ID_DOK:I", "CRTNA_KODA:C30", "OPIS:C80", "DATOTEKA:C80", "IME_PROGRAMA:C10", "TIP:I",
         "STEVILKA:I", "STEVILKA2:I", "CSTEVILKA:C20", "LETO:I", "MESEC:I", "DATUM:D", "UPORABNIK:C20", "POSTAJA:C20",
         "TMP_FLAG:C20", "PROG_MAPA:I", "TIP_VRSTA:I", "PARTNER:I", "ARTIKEL:C15"},
        {"AUTO_ID", "ID_DOK", "IME_PROGRAMA,TIP,STEVILKA,LETO"});
}

}  // namespace zeter
