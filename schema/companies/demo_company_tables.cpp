/*
 * Collects the table definitions of the demo company databases in memory; nothing here touches a
 * database. One function describes the data database, used for the business year and the past year
 * alike, the other the document store, used for both the attachments and the documents database.
 * The caller hands the filled TDatoteke to kreiraj_vse, which makes the tables, and the demo rows
 * are inserted afterwards by column name. The same definitions serve a new database and the
 * completion of one from an older demo folder.
 */
#include "schema/companies/demo_company_tables.h"

#include "core/state/table_definitions.h"

namespace zeter {

namespace {

// Each field is written "NAME:TYPE", where a number after the type letter is part of the type, as
// in C40. Each string in indexes is one index, and a comma inside it joins columns: {"SIFRA",
// "NAZIV"} gives two indexes, {"LETO,STEVILKA"} one over two columns.
void add_demo_table(TDatoteke& defs, const QString& table, const QStringList& fields, const QStringList& indexes) {
    defs.dodaj(table, false, fields, indexes);
}

}  // namespace

// Every column that demo_data_rows names must be defined here, because insert_rows writes all rows
// in one transaction and a single failed insert rolls them all back. A table or column added here
// reaches an existing demo folder only when kDemoFolderMake is raised too: a folder whose
// demo_verzija.txt already holds 3 is not completed at make 3. A column added to a table that
// already has rows gets no demo values in them, since complete_database skips such a table's rows.
void define_demo_company_tables(TDatoteke& d) {
    add_demo_table(d, "PARAM", {"ID_PARAM:A", "IME_PROGRAMA:C10", "OPIS:C40", "TIP:C2", "VREDNOST:C150"},
        {"ID_PARAM", "OPIS,IME_PROGRAMA"});
    // A new data database needs this table even without log rows, because insert_rows first
    // deletes from LOGDAT. OPRAVILO must keep its name: unit_of splits the log by it, so
    // completion adds the rows of a task the log lacks and leaves the other tasks alone.
    add_demo_table(d, "LOGDAT",
        {"AUTO_ID:A", "IME_PROGRAMA:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "KDAJ:D", "OPRAVILO:C10",
         "PODOPRAVILO:C10", "SIFRA:C20", "OPIS:C80", "POSTAJA:C20", "OPIS2:M"},
        {"AUTO_ID", "IME_PROGRAMA,KDAJ"});
    add_demo_table(d, "UPORABNIK",
        {"AUTO_ID:A", "NAZIV:C20", "IME_PROGRAMA:C10", "WIN_USER:C70", "GESLO:C80", "MENUJI:M", "OPOMBE:M",
         "JE_SKUPINA:B", "SKUPINA:C20"},
        {"AUTO_ID", "NAZIV,IME_PROGRAMA"});
    add_demo_table(d, "DRZAVA", {"SIFRA:I", "NAZIV:C40", "KRATICA:C3"}, {"SIFRA", "NAZIV"});
    // DRZAVA holds a DRZAVA.SIFRA and has the same type. Only fields and indexes are passed on, so
    // no foreign key is declared for this or the other references; matching types are what keeps
    // them joinable.
    add_demo_table(d, "PARTNER",
        {"SIFRA:I", "NAZIV:C40", "NAZIV2:C40", "NASLOV:C30", "POSTA:C30", "MATICNA:C10", "DAVCNA:C20", "IDENT:C20",
         "ZIRO_RACUN:C40", "DAVCNI_ZAVEZANEC:I", "DRZAVA:I", "SEKTOR:C10", "TELEFON:C20", "E_POSTA:C80"},
        {"SIFRA", "NAZIV"});
    // SIFRA is text of 15 characters, and the ARTIKEL columns of the invoice lines and the
    // document store repeat that C15. Change the widths together, or a long code fits one table
    // and not another.
    add_demo_table(d, "QO_ARTIKEL", {"SIFRA:C15", "NAZIV:C60", "EM:C5", "CENA:R", "STOPNJA_DDV:R", "KONTO:C8"},
        {"SIFRA", "NAZIV"});
    // An invoice is found by year and number together, so 2025/1 and 2026/1 are different
    // invoices.
    add_demo_table(d, "QO_RACUN",
        {"LETO:I", "STEVILKA:I", "DATUM:D", "DATUM_VALUTE:D", "PARTNER:I", "ZNESEK_BREZ_DDV:R", "ZNESEK_DDV:R",
         "ZNESEK:R", "KONTO:C8", "OPOMBA:C80"},
        {"LETO,STEVILKA", "PARTNER", "DATUM"});
    // The index begins with the two columns that identify the invoice, so it also serves a search
    // for all lines of one invoice, in the order of POZICIJA.
    add_demo_table(d, "QO_RACUN_POSTAVKA",
        {"LETO:I", "STEVILKA:I", "POZICIJA:I", "ARTIKEL:C15", "NAZIV:C60", "KOLICINA:R", "CENA:R", "STOPNJA_DDV:R",
         "ZNESEK:R"},
        {"LETO,STEVILKA,POZICIJA", "ARTIKEL"});
    // Posting symbols: a code list of the company database (a scan folder of the ledger
    // carries one).
    add_demo_table(d, "SIMBOL", {"SIFRA:I", "NAZIV:C60"}, {"SIFRA"});
    // The code lists' own tables: saved filters and searches, postal codes, contact persons
    // with their kinds, the field-level trace and the revision trail.
    add_demo_table(d, "FILTRI_NA_SIFRANTIH",
        {"SIFRA:I", "NAZIV:C60", "IME_PROGRAMA:C10", "LASTNIK_UPORABNIK:C20", "LASTNIK_ID_UPORABNIK:I",
         "LASTNIK_POSTAJA:C20", "SPR_UPORABNIK:C20", "SPR_ID_UPORABNIK:I", "SPR_KDAJ:D", "SPR_POSTAJA:C20",
         "IME_SIFRANTA:C40", "IME_POLJA:C40", "TIP_FILTRA:C5", "OPIS_OD:C40", "OPIS_DO:C40", "PRIVZETO_INT_OD:I",
         "PRIVZETO_INT_DO:I", "PRIVZETO_REAL_OD:R", "PRIVZETO_REAL_DO:R", "PRIVZETO_DATUM_OD:D",
         "PRIVZETO_DATUM_DO:D", "PRIVZETO_STR_OD:C80", "PRIVZETO_STR_DO:C80", "PRIVZETO_TUDI_NIC_OD:I",
         "PRIVZETO_TUDI_NIC_DO:I", "IME_SIFRANTA_NA_POLJU:C40", "OBRATNI_FILTER:I", "TEXT_FILTER:M",
         "PRIVZETO_TEXT_FILTER:I"},
        {"SIFRA", "IME_SIFRANTA,IME_PROGRAMA"});
    // The mixed case does not matter to unit_has_rows, which upper-cases the name before looking
    // in RDB$RELATIONS, where Firebird keeps unquoted names in capitals.
    add_demo_table(d, "NaprednoIskanje",
        {"AUTO_ID:A", "NAZIV_ISKANJA:V60", "IME_PROGRAMA:V10", "IME_SIFRANTA:V40", "POLJE1:V40", "POLJE1_VR1:V60",
         "POLJE1_VR2:V60", "POLJE2:V40", "POLJE2_VR1:V60", "POLJE2_VR2:V60", "POLJE3:V40", "POLJE3_VR1:V60",
         "POLJE3_VR2:V60", "OPERATOR_P1:I", "OPERATOR_P2:I", "OPERATOR_P3:I", "UPOSTEVAJ_P1:I", "UPOSTEVAJ_P2:I",
         "UPOSTEVAJ_P3:I", "OPERATOR_P1_P2:I", "OPERATOR_P2_P3:I", "SORT_POLJE1:V40", "SORT_POLJE2:V40",
         "SORT_POLJE3:V40", "SORT_NACIN1:I", "SORT_NACIN2:I", "SORT_NACIN3:I", "PRIVZETO_ISKANJE:I",
         "HITRA_TIPKA:V1"},
        {"AUTO_ID", "IME_SIFRANTA,IME_PROGRAMA"});
    add_demo_table(d, "MXS_POSTA",
        {"SIFRA:C10", "NAZIV:C40", "VELIKI_UPORABNIKI:C40", "PROSTO_I1:I", "PROSTO_I2:I", "PROSTO_C1:V80",
         "PROSTO_C2:V80"},
        {"SIFRA", "NAZIV"});
    // TIP_KONTAKTNE_OSEBE_2 and TIP_KONTAKTNE_OSEBE2 are separate columns, as are the pairs ending
    // in 3 and 4; only the underscore tells them apart.
    add_demo_table(d, "KONTAKTNA_OSEBA",
        {"AUTO_ID:A", "PARTNER:I", "SIFRA:I", "NAZIV:V30", "IME:V30", "PRIIMEK:V30", "NASLOV:V30", "POSTA:V30",
         "TELEFON1:V40", "TELEFON2:V40", "TELEFAX:V40", "MOBITEL:V40", "EMAIL:V60", "DELOVNO_MESTO:V80",
         "TIP_KONTAKTNE_OSEBE:I", "TIP_KONTAKTNE_OSEBE_1:I", "TIP_KONTAKTNE_OSEBE_2:I", "TIP_KONTAKTNE_OSEBE_3:I",
         "TIP_KONTAKTNE_OSEBE_4:I", "TIP_KONTAKTNE_OSEBE2:I", "TIP_KONTAKTNE_OSEBE3:I", "TIP_KONTAKTNE_OSEBE4:I",
         "TIPI_KONTAKTNIH:V200", "PRODAJALNA:I", "OPOMBA:M", "UPORABNIK:V80", "GESLO:V32",
         "INTERNET_TIP_UPORABNIKA:I", "INTERNET_DOVOLI_VSE_ARTIKLE:I", "PROSTO_C1:V80", "PROSTO_C2:V80",
         "PROSTO_I1:I", "PROSTO_I2:I", "PROSTO_R1:R", "PROSTO_R2:R", "PROSTO_D1:D", "PROSTO_D2:D", "E_DOKUMENT:I",
         "DATUM_VNOSA:D", "DATUM_SPREMEMBE:D", "NEAKTIVNA:I", "SORT_ST:I"},
        {"AUTO_ID", "PARTNER,SIFRA"});
    add_demo_table(d, "TIP_KONTAKTNE_OSEBE", {"SIFRA:I", "NAZIV:V40"}, {"SIFRA"});
    // The two logs are written by named columns; their own key only keeps the rows apart.
    add_demo_table(d, "LOGDAT_SIFRANT",
        {"AUTO_ID:A", "IME_TABELE:C30", "IME_POLJA:C30", "IME_PROGRAMA:C10", "UPORABNIK:C20", "ID_UPORABNIK:I", "POSTAJA:C20",
         "OPRAVILO:I", "OPIS:C80", "MENU:C20", "OPIS2:C50", "KDAJ:D", "DATUM:D", "INT_SIFRA:I", "CHR_SIFRA:C30",
         "INT_SIFRA2:I", "OLD_INT_VAL:I", "OLD_CHR_VAL:C80", "OLD_DATE_VAL:D", "OLD_REAL_VAL:R", "OLD_MEMO_VAL:M",
         "NEW_INT_VAL:I", "NEW_CHR_VAL:C80", "NEW_DATE_VAL:D", "NEW_REAL_VAL:R", "NEW_MEMO_VAL:M"},
        {"AUTO_ID", "IME_TABELE,INT_SIFRA", "IME_TABELE,CHR_SIFRA"});
    // Although it has an OPRAVILO column, this log is one unit for completion: unit_of splits only
    // the table named exactly LOGDAT.
    add_demo_table(d, "LOGDAT_REV_SLED",
        {"AUTO_ID:A", "IME_TABELE:V40", "IME_PROGRAMA:V10", "UPORABNIK:V20", "ID_UPORABNIK:I", "POSTAJA:V20", "OPRAVILO:V3",
         "OPIS:V45", "MENU:V10", "OPIS_MENU:V45", "KDAJ:D", "DATUM:D", "SIFRA:I", "NAZIV:V50", "CSIFRA:V30",
         "NADSIFRA:V30", "OPIS2:M"},
        {"AUTO_ID", "IME_TABELE,SIFRA"});
    // The synchronisation's hash columns are typed through MJ_CHAR_32 (and MJ_DATE, a
    // standard domain): the company database has both from its start.
    d.dodaj_merko_domene(u'C', 32);
}

void define_demo_document_tables(TDatoteke& d) {
    // ID_DOK is a plain integer that the inserted row must supply. build_documents sets
    // GEN_DOKUMENT_ID_DOK to 100, so a step of one gives 101 next, and demo documents must stay at
    // 100 or below.
    add_demo_table(d, "DOKUMENT",
        {"ID_DOK:I", "CRTNA_KODA:C30", "REVIZIJA:I", "ID_PAKETA:I", "DATUM_URA:D", "UPORABNIK:C20", "POSTAJA:C20",
         "STEVILO_STRANI:I", "IME_PROGRAMA:C10", "SHRANJEN:I", "RAZPOREJEN:I", "SIFRA_MAPA:I", "VEZA_MAPA:C20",
         "DATUM_MAPA:D", "ZAPOREDNA:I", "OPOMBA:V200", "TMP_FLAG:C20", "RAZVRSCEN_JQ:I"},
        {"ID_DOK", "CRTNA_KODA"});
    add_demo_table(d, "DOKUMENT_VSEBINA",
        {"AUTO_ID:A", "ID_DOK:I", "STRAN:I", "NAZIV_DATOTEKE:C80", "VSEBINA:L", "PDF_STRANI:I", "OCRTEKST:M",
         "PREJETI_DOK_ID:I", "ERACUN_TIP:I"},
        {"AUTO_ID", "ID_DOK,STRAN"});
    // The last index leads from a business record to its documents; LETO belongs in it because
    // invoice numbers repeat from year to year. The records are in the company's data database,
    // and a Firebird foreign key cannot reach into another database.
    add_demo_table(d, "DOKUMENT_VEZA",
        {"AUTO_ID:A", "ID_DOK:I", "CRTNA_KODA:C30", "OPIS:C80", "DATOTEKA:C80", "IME_PROGRAMA:C10", "TIP:I",
         "STEVILKA:I", "STEVILKA2:I", "CSTEVILKA:C20", "LETO:I", "MESEC:I", "DATUM:D", "UPORABNIK:C20", "POSTAJA:C20",
         "TMP_FLAG:C20", "PROG_MAPA:I", "TIP_VRSTA:I", "PARTNER:I", "ARTIKEL:C15"},
        {"AUTO_ID", "ID_DOK", "IME_PROGRAMA,TIP,STEVILKA,LETO"});
    // The rest of the scanned-document store: folders, classified mail, its log (the
    // posting symbols are a code list of the company database).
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
    // Each of the ten PROSTO_ columns (C1 to C4, D1 to D4, ZN1 and ZN2) has a NAZIV_PROSTO_ column
    // with the same ending in SKEN_MAPA, so the two sets have to change together.
    add_demo_table(d, "SKEN_POSTA",
        {"AUTO_ID:A", "MAPA:I", "ID_DOK:I", "CRTNA_KODA:C30", "DATUM_PREJEMA:D", "DATUM_DOKUMENTA:D",
         "DODATEN_OPIS:C80", "PROSTO_C1:C60", "PROSTO_C2:C60", "PROSTO_C3:C60", "PROSTO_C4:C60", "PROSTO_D1:D",
         "PROSTO_D2:D", "PROSTO_D3:D", "PROSTO_D4:D", "PROSTO_ZN1:R", "PROSTO_ZN2:R", "SM:I", "SM2:I", "SM3:I",
         "PARTNER:I", "DELAVEC:I", "JQ_SIFRA:I", "CUQ_DELAVEC:I", "ARTIKEL:C15", "NASLOVNIK:C60", "NASLOV:C60",
         "POSTA:C60", "KLASIFIKACIJA:C8", "UPORABNIK:C20", "POSTAJA:C20", "TMP_FLAG:C20"},
        {"AUTO_ID", "ID_DOK", "MAPA"});
    add_demo_table(d, "PROGRAM_MAPA", {"SIFRA:I", "IME_PROGRAMA:C10", "NAZIV:C60"}, {"IME_PROGRAMA,SIFRA"});
    // There is no AUTO_ID here, unlike in the other logs, so two entries with the same KDAJ have
    // no number of their own to tell them apart.
    add_demo_table(d, "SKEN_LOGDAT",
        {"IME_PROGRAMA:C10", "KDAJ:D", "UPORABNIK:C20", "POSTAJA:C20", "SHRANJENO_DOK:I", "SHRANJENO_STRANI:I",
         "OPOMBA:V250", "OPRAVILO:C3", "PODOPRAVILO:C20", "ID_DOK:I", "CRTNA_KODA:C30", "MAPA:I", "OPIS2:M"},
        {"KDAJ"});
}

}  // namespace zeter
