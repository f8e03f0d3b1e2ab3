// The types of the e-SLOG 1.x binding. Amounts, percentages, quantities, prices and
// dates are all text: the binding converts nothing, the reader does.

#include "einvoice/binding/eslog1_binding.h"

#include "einvoice/binding/eslog_loader.h"

namespace zeter::einvoice {

namespace {

// Builds the whole table as a fresh vector, which the Schema constructor then takes over. Types
// refer to each other by name, not by position, so the rows may stand in any order, but each name
// given to child() or list() needs a row with exactly that spelling. For example, list("Valuta",
// "TXMLValuta") in TXMLRacun depends on the row "TXMLValuta" further down; if one is renamed
// alone, Schema::type() returns null for the reference and problems() reports it. The names are
// views of string literals, which last as long as the program.
std::vector<TypeDef> eslog1_types() {
    // Shortens the rows below. strings() falls back to ItemRead::Text when its last argument is
    // left out, so dropping the V from a row still compiles but silently changes how the items are
    // read. The lists of GlavaRacuna and DatumiRacuna pass it.
    constexpr ItemRead V = ItemRead::Value;
    // Used for the two lists of TXMLLokacije alone, VrstaLokacije and NazivLokacije; the other
    // lists of strings in this table are read with V.
    constexpr ItemRead Tolerant = ItemRead::TolerantValue;
    // A member name only has to be unique within its type: StroskovnoMesto is read-only in
    // TXMLGlavaRacuna but writable in TXMLPostavkeRacuna, and changing one leaves the other alone.
    // A list of strings must name its list class, because there is no item type to derive one
    // from, whereas list("GlavaRacuna", "TXMLGlavaRacuna") gets "TXMLGlavaRacunaList" by itself.
    // Predstavitve is a collection type, so the child view is itself the list of its Predstavitev
    // items; such a type may have attributes but no element members. "ds:Signature" is a plain
    // text here and is also found as "Signature".
    return {
        // Root, signature and presentations.
        {"TXMLIzdaniRacunEnostavni", "IzdaniRacunEnostavni",
         {child("Racun", "TXMLRacun"), text("ds:Signature"), child("Predstavitve", "TXMLPredstavitve")}},
        collection_type("TXMLPredstavitve", "Predstavitve", "Predstavitev", "TXMLPredstavitev"),
        {"TXMLPredstavitev", "Predstavitev", {attribute("Id")}},

        // The invoice: every child of Racun is repeatable.
        {"TXMLRacun", "Racun",
         {attribute("Id"), list("GlavaRacuna", "TXMLGlavaRacuna"), list("DatumiRacuna", "TXMLDatumiRacuna"),
          list("Lokacije", "TXMLLokacije"), list("PoljubnoBesedilo", "TXMLPoljubnoBesedilo"),
          list("ReferencniDokumenti", "TXMLReferencniDokumenti"), list("PodatkiPodjetja", "TXMLPodatkiPodjetja"),
          list("Valuta", "TXMLValuta"), list("PlacilniPogoji", "TXMLPlacilniPogoji"),
          list("PostavkeRacuna", "TXMLPostavkeRacuna"), list("PovzetekDavkovRacuna", "TXMLPovzetekDavkovRacuna"),
          list("PovzetekZneskovRacuna", "TXMLPovzetekZneskovRacuna")}},

        // Header.
        {"TXMLGlavaRacuna", "GlavaRacuna",
         {strings("VrstaRacuna", "TXMLVrstaRacunaList", V), strings("StevilkaRacuna", "TXMLStevilkaRacunaList", V),
          strings("FunkcijaRacuna", "TXMLFunkcijaRacunaList", V), strings("KodaNamena", "TXMLKodaNamenaList", V),
          strings("NacinPlacila", "TXMLNacinPlacilaList", V), text("StroskovnoMesto").read_only()}},
        {"TXMLDatumiRacuna", "DatumiRacuna",
         {strings("VrstaDatuma", "TXMLVrstaDatumaList", V), strings("DatumRacuna", "TXMLDateTimeList", V)}},
        {"TXMLLokacije", "Lokacije",
         {strings("VrstaLokacije", "TXMLVrstaLokacijeList", Tolerant),
          strings("NazivLokacije", "TXMLNazivLokacijeList", Tolerant)}},
        {"TXMLPoljubnoBesedilo", "PoljubnoBesedilo", {text("VrstaBesedila"), child("Besedilo", "TXMLBesedilo")}},
        {"TXMLBesedilo", "Besedilo", {text("Tekst1"), text("Tekst2"), text("Tekst3"), text("Tekst4"), text("Tekst5")}},
        {"TXMLReferencniDokumenti", "ReferencniDokumenti",
         {attribute("VrstaDokumenta"), text("StevilkaDokumenta"), text("DatumDokumenta")}},
        {"TXMLValuta", "Valuta", {text("VrstaValuteRacuna"), text("KodaValute")}},

        // Companies (the parties of the invoice).
        {"TXMLPodatkiPodjetja", "PodatkiPodjetja",
         {child("NazivNaslovPodjetja", "TXMLNazivNaslovPodjetja"),
          list("FinancniPodatkiPodjetja", "TXMLFinancniPodatkiPodjetja"),
          list("ReferencniPodatkiPodjetja", "TXMLReferencniPodatkiPodjetja"),
          list("KontaktiPodjetja", "TXMLKontaktiPodjetja")}},
        {"TXMLNazivNaslovPodjetja", "NazivNaslovPodjetja",
         {text("VrstaPartnerja"), child("IdentifikacijaPartnerja", "TXMLIdentifikacijaPartnerja"),
          child("NazivPartnerja", "TXMLNazivPartnerja"), child("Ulica", "TXMLUlica"), text("Kraj"),
          text("NazivDrzave"), text("PostnaStevilka"), text("KodaDrzave")}},
        {"TXMLIdentifikacijaPartnerja", "IdentifikacijaPartnerja", {text("StevilkaPartnerja"), text("Agencija")}},
        {"TXMLNazivPartnerja", "NazivPartnerja",
         {text("NazivPartnerja1"), text("NazivPartnerja2"), text("NazivPartnerja3"), text("NazivPartnerja4")}},
        {"TXMLUlica", "Ulica", {text("Ulica1"), text("Ulica2"), text("Ulica3"), text("Ulica4")}},
        {"TXMLFinancniPodatkiPodjetja", "FinancniPodatkiPodjetja",
         {text("TipInstitucije"), child("BancniRacun", "TXMLBancniRacun"), text("KodaDrzaveBanke")}},
        {"TXMLBancniRacun", "BancniRacun",
         {text("StevilkaBancnegaRacuna"), text("NazivBanke1"), text("NazivBanke2"), text("BIC")}},
        {"TXMLReferencniPodatkiPodjetja", "ReferencniPodatkiPodjetja",
         {text("VrstaPodatkaPodjetja"), text("PodatekPodjetja")}},
        {"TXMLKontaktiPodjetja", "KontaktiPodjetja",
         {child("KontaktnaOseba", "TXMLKontaktnaOseba"), list("Komunikacije", "TXMLKomunikacije")}},
        {"TXMLKontaktnaOseba", "KontaktnaOseba", {text("TipOsebe"), text("ImeOsebe")}},
        {"TXMLKomunikacije", "Komunikacije", {text("StevilkaKomunikacije"), text("VrstaKomunikacije")}},

        // Payment terms.
        {"TXMLPlacilniPogoji", "PlacilniPogoji",
         {child("PodatkiORokih", "TXMLPodatkiORokih"), child("PlacilniRoki", "TXMLPlacilniRoki"),
          child("SkupniOdstotki", "TXMLSkupniOdstotki")}},
        {"TXMLPodatkiORokih", "PodatkiORokih", {text("VrstaPogoja"), child("Roki", "TXMLRoki")}},
        {"TXMLRoki", "Roki", {text("VrstaDatumaRoka"), text("VrstaRoka"), text("VrstaPeriode"), text("KolicinaPeriode")}},
        {"TXMLPlacilniRoki", "PlacilniRoki", {text("VrstaDatumaPlacilnegaRoka"), text("Datum")}},
        {"TXMLSkupniOdstotki", "SkupniOdstotki", {text("VrstaOdstotka"), real("Odstotek")}},

        // Lines: one PostavkeRacuna element per invoice line.
        {"TXMLPostavkeRacuna", "PostavkeRacuna",
         {child("Postavka", "TXMLPostavka"), list("DodatnaIdentifikacijaArtikla", "TXMLDodatnaIdentifikacijaArtikla"),
          list("OpisiArtiklov", "TXMLOpisiArtiklov"), list("KolicinaArtikla", "TXMLKolicinaArtikla"),
          list("ZneskiPostavke", "TXMLZneskiPostavke"), list("CenaPostavke", "TXMLCenaPostavke"),
          list("ReferencniDokumentiPostavke", "TXMLReferencniDokumentiPostavke"),
          list("DavkiPostavke", "TXMLDavkiPostavke"), list("OdstotkiPostavk", "TXMLOdstotkiPostavk"),
          text("StroskovnoMesto")}},
        {"TXMLPostavka", "Postavka",
         {integer("StevilkaVrstice"), child("IdentifikacijaArtikla", "TXMLIdentifikacijaArtikla")}},
        {"TXMLIdentifikacijaArtikla", "IdentifikacijaArtikla", {value("StevilkaArtikla"), text("VrstaKodeArtikla")}},
        {"TXMLDodatnaIdentifikacijaArtikla", "DodatnaIdentifikacijaArtikla",
         {text("VrstaPodatkaArtikla"), text("StevilkaArtiklaDodatna"), text("VrstaKodeArtiklaDodatna")}},
        {"TXMLOpisiArtiklov", "OpisiArtiklov", {text("KodaOpisaArtikla"), child("OpisArtikla", "TXMLOpisArtikla")}},
        {"TXMLOpisArtikla", "OpisArtikla", {text("VrstaArtikla"), text("OpisArtikla1"), text("OpisArtikla2")}},
        {"TXMLKolicinaArtikla", "KolicinaArtikla", {text("VrstaKolicine"), text("Kolicina"), text("EnotaMere")}},
        {"TXMLZneskiPostavke", "ZneskiPostavke", {text("VrstaZneskaPostavke"), text("ZnesekPostavke")}},
        {"TXMLCenaPostavke", "CenaPostavke", {text("VrstaCene"), text("Cena")}},
        {"TXMLReferencniDokumentiPostavke", "ReferencniDokumentiPostavke",
         {text("VrstaDokumentaPostavke"), text("StevilkaDokumentaPostavke"), text("DatumDokumenta")}},
        {"TXMLDavkiPostavke", "DavkiPostavke",
         {child("DavkiNaPostavki", "TXMLDavkiNaPostavki"), list("ZneskiDavkovPostavke", "TXMLZneskiDavkovPostavke")}},
        {"TXMLDavkiNaPostavki", "DavkiNaPostavki", {text("VrstaDavkaPostavke"), text("OdstotekDavkaPostavke")}},
        {"TXMLZneskiDavkovPostavke", "ZneskiDavkovPostavke", {text("VrstaZneskaDavkaPostavke"), text("Znesek")}},
        {"TXMLOdstotkiPostavk", "OdstotkiPostavk",
         {text("Identifikator"), text("VrstaOdstotkaPostavke"), text("OdstotekPostavke"), text("VrstaZneskaOdstotka"),
          text("ZnesekOdstotka")}},

        // Summaries.
        {"TXMLPovzetekDavkovRacuna", "PovzetekDavkovRacuna",
         {child("DavkiRacuna", "TXMLDavkiRacuna"), list("ZneskiDavkov", "TXMLZneskiDavkov")}},
        {"TXMLDavkiRacuna", "DavkiRacuna", {text("VrstaDavka"), text("OdstotekDavka")}},
        {"TXMLZneskiDavkov", "ZneskiDavkov", {text("VrstaZneskaDavka"), text("ZnesekDavka")}},
        {"TXMLPovzetekZneskovRacuna", "PovzetekZneskovRacuna",
         {child("ZneskiRacuna", "TXMLZneskiRacuna"), child("SklicZaPlacilo", "TXMLSklicZaPlacilo")}},
        {"TXMLZneskiRacuna", "ZneskiRacuna", {text("VrstaZneska"), text("ZnesekRacuna")}},
        {"TXMLSklicZaPlacilo", "SklicZaPlacilo", {text("SklicPlacila"), text("StevilkaSklica")}},
    };
}

}  // namespace

// Returns the same object on each call, so the TypeDef and MemberDef pointers obtained from it
// stay valid until the program ends. It has to be returned by reference, since Schema cannot be
// copied. It is also const, so root_in_no_namespace keeps its default of false here.
const Schema& eslog1_schema() {
    // Built on the first call; the language guarantees that this happens once even if several
    // threads arrive together. The empty third argument is the root namespace, which makes the
    // root match by its name alone. The fourth must equal the name of a row in the table, or
    // type(root_type) finds nothing. Nothing here calls problems(), so a mistake in the table does
    // not show up at this point.
    static const Schema schema("e-SLOG 1.x", "IzdaniRacunEnostavni", {}, "TXMLIzdaniRacunEnostavni", eslog1_types());
    return schema;
}

// The first load also builds the schema. Nothing is checked or caught here: the stream is passed
// on as it is, and an XmlError from the loader reaches the caller.
XmlView load_eslog1_invoice(QIODevice* stream) { return load_eslog_document(stream, eslog1_schema()); }

}  // namespace zeter::einvoice
