// Reading e-SLOG 1.x: what the system shows of an invoice, from the binding's views.
// Currency, signature, presentations and further qualifiers are not read.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/eslog1_binding.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/xml_error.h"

namespace zeter::einvoice {

namespace {

// Copies one invoice from the views into the header and the line list, which it holds by
// reference. An XmlError that leaves it makes read_eslog drop everything read, so the steps that
// may fail on a single item catch it themselves.
class Eslog1Reader {
public:
    Eslog1Reader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx)
        : h_(header), lines_(lines), ctx_(ctx) {}

    // Each step fills its own header fields, so a missing section only leaves defaults behind. The
    // lines come last and are appended in document order.
    void read(const XmlView& racun) {
        read_header(racun);
        read_amounts(racun);
        read_vat(racun);
        read_dates(racun);
        read_references(racun);
        // Has to follow read_dates. Without a service date the end of the period is used, or its
        // start when there is no end: a period from 45000 to 45030 gives 45030.
        if (h_.DatOpStoritve < 1) h_.DatOpStoritve = h_.DatObdobja2 > 0 ? h_.DatObdobja2 : h_.DatObdobja;
        read_town(racun);
        read_parties(racun);
        read_due_date(racun);
        read_free_texts(racun);
        for (const XmlView& line : racun.list("PostavkeRacuna").all()) lines_.append(read_line(line));
    }

private:
    // Only the first header element counts. A missing invoice number or purpose leaves the field
    // as it is.
    void read_header(const XmlView& racun) {
        const XmlList headers = racun.list("GlavaRacuna");
        if (headers.count() == 0) return;
        const XmlView g = headers.item(0);
        if (const XmlList numbers = g.list("StevilkaRacuna"); numbers.count() > 0) h_.StRacuna = numbers.string_item(0);
        const XmlList kinds = g.list("VrstaRacuna");
        // An absent or unreadable kind is taken as 380, an ordinary invoice.
        h_.VrstaRacuna = kinds.count() > 0 ? integer_or(kinds.string_item(0), 380) : 380;
        if (const XmlList purposes = g.list("KodaNamena"); purposes.count() > 0) h_.KodaNamena = purposes.string_item(0);
        if (const QString cost_centre = g.text("StroskovnoMesto"); !cost_centre.isEmpty())
            h_.StroskovnoMesto = integer_or(cost_centre, 0);
    }

    // Several codes can supply the invoice total, and they may come in any order, so the choice
    // between them is finished after the loop.
    void read_amounts(const XmlView& racun) {
        h_.ZnZaPlacilo = 0;
        double remembered = 0;
        for (const XmlView& summary : racun.list("PovzetekZneskovRacuna").all()) {
            const XmlView reference = summary.child("SklicZaPlacilo");
            // Read before the code filter below, so the payment reference is found on a summary
            // with any amount code. An empty number does not wipe one found earlier.
            if (reference.text("SklicPlacila").toUpper() == QLatin1String("PQ")) {
                if (const QString number = reference.text("StevilkaSklica"); !number.isEmpty()) h_.SklicZaPlacilo = number;
            }
            const XmlView amounts = summary.child("ZneskiRacuna");
            const qint32 code = integer_or(amounts.text("VrstaZneska"), 0);
            // Other codes are left out before their amount is converted, so an unreadable value
            // that nobody uses adds no warning.
            if (code != 9 && code != 79 && code != 86 && code != 125 && code != 176) continue;
            const double v = ctx_.amount(amounts.text("ZnesekRacuna"), "ZnesekRacuna");
            switch (code) {
            case 9:
                if (is_zero_float(h_.Znesek)) h_.Znesek = v;
                h_.ZnZaPlacilo = v;
                break;
            // Kept aside as a last resort, because codes 9 and 86 may still follow.
            case 79: remembered = v; break;
            case 86:
                if (is_zero_float(h_.Znesek)) h_.Znesek = v;
                break;
            case 125: h_.ZnesekBrezDDV = v; break;
            case 176: h_.ZnesekDDV = v; break;
            }
        }
        if (is_zero_float(h_.Znesek)) h_.Znesek = remembered;
        // A non-zero amount due replaces the total: code 86 with 122.00 and code 9 with 100.00
        // give 100.00 in either order. If code 9 is 0.00, the 122.00 stays.
        if (!is_zero_float(h_.ZnZaPlacilo)) h_.Znesek = h_.ZnZaPlacilo;
    }

    // Several summaries of one rate add up; each sum is rounded to the cent again, so
    // that adding does not drift.
    void read_vat(const XmlView& racun) {
        for (const XmlView& summary : racun.list("PovzetekDavkovRacuna").all()) {
            const int slot = eslog_vat_slot(ctx_.number(summary.child("DavkiRacuna").text("OdstotekDavka"), "OdstotekDavka"));
            // A negative slot means that the rate belongs to none of the four groups. It must be
            // skipped before the cast, which would turn it into a huge index.
            if (slot < 0) continue;
            // A reference into the header, so the sums continue from what earlier summaries with
            // the same rate left there.
            TvESDavek& d = h_.Davek[std::size_t(slot)];
            for (const XmlView& amount : summary.list("ZneskiDavkov").all()) {
                const qint32 code = integer_or(amount.text("VrstaZneskaDavka"), 0);
                if (code == 124 || code == 176)
                    d.DDV = round_amount(d.DDV + ctx_.amount(amount.text("ZnesekDavka"), "ZnesekDavka"));
                else if (code == 125)
                    d.Osnova = round_amount(d.Osnova + ctx_.amount(amount.text("ZnesekDavka"), "ZnesekDavka"));
            }
        }
    }

    // A date item that cannot be read is skipped.
    void read_dates(const XmlView& racun) {
        // The try block stands inside the loop, so one broken item does not cost the remaining
        // dates.
        for (const XmlView& item : racun.list("DatumiRacuna").all()) {
            try {
                const QString text = item.list("DatumRacuna").string_item(0);
                if (text.isEmpty()) continue;
                // An unreadable date comes back as 0 with a warning, and the cases below then work
                // with that 0.
                const TDayNumber d = ctx_.date(text, "DatumRacuna");
                switch (integer_or(item.list("VrstaDatuma").string_item(0), 0)) {
                case 35:
                    // Keeps the latest of several service dates; a 0 from an unreadable one can
                    // never replace a real date.
                    if (d > h_.DatOpStoritve) h_.DatOpStoritve = d;
                    break;
                case 50: h_.DatPrejema = d; break;
                case 137: h_.DatDokumenta = d; break;
                case 263:
                    // The same code marks both ends of the period, so position decides: the first
                    // date is the start and the next one the end. Any further date overwrites the
                    // end.
                    if (h_.DatObdobja != 0) h_.DatObdobja2 = d;
                    else h_.DatObdobja = d;
                    break;
                }
            } catch (const XmlError&) {
            }
        }
    }

    // Handles the order (ON) and the delivery note (AAK) with the same code, the conditional
    // expression choosing the field to assign. With several references of one kind the last number
    // stays.
    void read_references(const XmlView& racun) {
        for (const XmlView& ref : racun.list("ReferencniDokumenti").all()) {
            const QString kind = ref.attribute("VrstaDokumenta");
            const bool order = kind == QLatin1String("ON");
            if (!order && kind != QLatin1String("AAK")) continue;
            (order ? h_.StNarocila : h_.StDobavnice) = ref.text("StevilkaDokumenta");
            // The number is stored already, so an error in the date costs only the date.
            try {
                if (const QString date = ref.text("DatumDokumenta"); !date.isEmpty())
                    (order ? h_.DatNarocila : h_.DatDobavnice) = ctx_.date(date, "DatumDokumenta");
            } catch (const XmlError&) {
            }
        }
    }

    // Takes the name of the location with code 91; if there are more of them, the last one that
    // has a name stays.
    void read_town(const XmlView& racun) {
        for (const XmlView& location : racun.list("Lokacije").all()) {
            const XmlList kinds = location.list("VrstaLokacije");
            const XmlList names = location.list("NazivLokacije");
            if (kinds.count() > 0 && kinds.string_item(0) == QLatin1String("91") && names.count() > 0)
                h_.Kraj = names.string_item(0);
        }
    }

    // Codes IV and BY both fill Prejemnik. When both are present, the later one in the document
    // supplies the name and address, while registration number and bank account come only from IV.
    void read_parties(const XmlView& racun) {
        for (const XmlView& company : racun.list("PodatkiPodjetja").all()) {
            const XmlView address = company.child("NazivNaslovPodjetja");
            const QString kind = address.text("VrstaPartnerja");
            TvESPartner* p = nullptr;
            bool full = true;  // registration number and bank account too
            if (kind == QLatin1String("II")) p = &h_.Posiljatelj;
            else if (kind == QLatin1String("IV")) p = &h_.Prejemnik;
            else if (kind == QLatin1String("BY")) p = &h_.Prejemnik, full = false;
            else continue;

            for (const XmlView& ref : company.list("ReferencniPodatkiPodjetja").all()) {
                const QString ref_kind = ref.text("VrstaPodatkaPodjetja");
                if (ref_kind == QLatin1String("VA")) {
                    const QString vat_id = ref.text("PodatekPodjetja").toUpper();
                    p->Ident = vat_id;
                    // The first tax number found is kept, whereas Ident above takes the latest VAT
                    // identifier.
                    if (p->Davcna.isEmpty()) p->Davcna = tax_number_eslog(vat_id);
                } else if (ref_kind == QLatin1String("GN") && full) {
                    p->Maticna = ref.text("PodatekPodjetja").toUpper();
                }
            }
            const XmlView name = address.child("NazivPartnerja");
            // The parts are joined as they stand, with no separator added; the street below is put
            // together in the same way.
            p->Naziv = name.text("NazivPartnerja1") + name.text("NazivPartnerja2") + name.text("NazivPartnerja3") +
                       name.text("NazivPartnerja4");
            const XmlView street = address.child("Ulica");
            p->Naslov = street.text("Ulica1") + street.text("Ulica2") + street.text("Ulica3") + street.text("Ulica4");
            p->Posta = address.text("PostnaStevilka") + u' ' + address.text("Kraj");
            if (full) {
                // Only the first bank entry is used, even when the company lists several.
                if (const XmlList banks = company.list("FinancniPodatkiPodjetja"); banks.count() > 0)
                    p->TRR = banks.item(0).child("BancniRacun").text("StevilkaBancnegaRacuna");
            }
        }
    }

    // Only terms whose date has code 13 count, and the last of them stays. If its date is blank,
    // DatValute becomes 0 without a warning.
    void read_due_date(const XmlView& racun) {
        for (const XmlView& terms : racun.list("PlacilniPogoji").all()) {
            const XmlView due = terms.child("PlacilniRoki");
            if (due.text("VrstaDatumaPlacilnegaRoka") == QLatin1String("13"))
                h_.DatValute = ctx_.date(due.text("Datum"), "Datum");
        }
    }

    void read_free_texts(const XmlView& racun) {
        static const char* const parts[] = {"Tekst1", "Tekst2", "Tekst3", "Tekst4", "Tekst5"};
        for (const XmlView& free_text : racun.list("PoljubnoBesedilo").all()) {
            TvESBesedilo b;
            b.VrstaBesedila = free_text.text("VrstaBesedila");
            const XmlView body = free_text.child("Besedilo");
            // The bound 5 must match both the parts table and the Tekst array.
            for (std::size_t i = 0; i < 5; ++i) b.Tekst[i] = body.text(parts[i]).trimmed();
            h_.PoljubnoBesedilo.append(b);
            // The text is in the list already; from here on it only serves to recognise special
            // documents. The first part must be the marker and the second names the kind, case
            // ignored: 2 for open items, 5 for a reminder.
            if (b.Tekst[0].compare(QLatin1String("GLAVA_TEKST"), Qt::CaseInsensitive) != 0) continue;
            if (b.Tekst[1].compare(QLatin1String("IOP_IZPIS ODPRTIH POSTAVK"), Qt::CaseInsensitive) == 0) h_.UjpTip = 2;
            if (b.Tekst[1].compare(QLatin1String("OPOMIN"), Qt::CaseInsensitive) == 0) h_.UjpTip = 5;
        }
    }

    // Builds one line without touching the header; read appends the result. Where an element
    // repeats, each block below has its own rule for which value stays.
    TvESPostavka read_line(const XmlView& line) const {
        TvESPostavka e;
        const XmlView item = line.child("Postavka");
        // A missing or unreadable line number must not lose the invoice, so the line is kept with
        // number 0.
        try {
            e.Vrstica = item.integer("StevilkaVrstice");
        } catch (const XmlError&) {
            e.Vrstica = 0;
        }

        const std::vector<XmlView> extra_ids = line.list("DodatnaIdentifikacijaArtikla").all();
        // The article code is the first additional identifier, whatever its kind.
        if (!extra_ids.empty()) e.Artikel.Sifra = extra_ids.front().text("StevilkaArtiklaDodatna");
        // Adds one entry for each identifier, empty when its kind is not SRV, so positions in
        // EANKoda match those in the document.
        for (const XmlView& id : extra_ids)
            e.EANKoda.append(id.text("VrstaPodatkaArtikla") == QLatin1String("SRV") ? id.text("StevilkaArtiklaDodatna")
                                                                                     : QString());
        const XmlView id = item.child("IdentifikacijaArtikla");
        const QString code_kind = id.text("VrstaKodeArtikla");
        // The item's own code goes after the additional ones. With two of those, the second being
        // SRV, the list is an empty text, the SRV code and then this one.
        if (code_kind == QLatin1String("EN") || code_kind == QLatin1String("SRV")) e.EANKoda.append(id.value("StevilkaArtikla"));

        const std::vector<XmlView> descriptions = line.list("OpisiArtiklov").all();
        for (std::size_t i = 0; i < descriptions.size(); ++i) {
            const XmlView d = descriptions[i].child("OpisArtikla");
            const TvESOpisArtikla entry{d.text("OpisArtikla1"), d.text("OpisArtikla2")};
            // The first description also goes to the article itself, while OpisArtikla receives
            // all of them, the first included.
            if (i == 0) {
                e.Artikel.Opis1 = entry.OpisArtikla1;
                e.Artikel.Opis2 = entry.OpisArtikla2;
            }
            e.OpisArtikla.append(entry);
        }

        // Only delivery notes are taken. As in read_references, the last number stays and a
        // failing date leaves the number in place.
        for (const XmlView& ref : line.list("ReferencniDokumentiPostavke").all()) {
            if (ref.text("VrstaDokumentaPostavke") != QLatin1String("AAK")) continue;
            e.StDobavnice = ref.text("StevilkaDokumentaPostavke");
            try {
                if (const QString date = ref.text("DatumDokumenta"); !date.isEmpty())
                    e.DatDobavnice = ctx_.date(date, "DatumDokumenta");
            } catch (const XmlError&) {
            }
        }

        if (const XmlList quantities = line.list("KolicinaArtikla"); quantities.count() > 0) {
            const XmlView q = quantities.item(0);
            e.Kolicina = ctx_.number(q.text("Kolicina"), "Kolicina");
            e.OrgEnota = q.text("EnotaMere");
            // UnitOfMeasureName gives an empty text for a code it does not know, so OrgEnota keeps
            // the code as the document has it.
            e.Enota = TvESlog::UnitOfMeasureName(e.OrgEnota);
        }

        // AAB always sets the price, AAA only while it is still zero, so with AAA 10.00 and AAB
        // 9.00 the result is 9.00 in either order.
        for (const XmlView& price : line.list("CenaPostavke").all()) {
            const QString kind = price.text("VrstaCene");
            if (kind == QLatin1String("AAB")) {
                e.Cena = ctx_.price(price.text("Cena"), "Cena");
            } else if (kind == QLatin1String("AAA")) {
                if (is_zero_float(e.Cena)) e.Cena = ctx_.price(price.text("Cena"), "Cena");
            } else {
                // Every other kind goes to CenaBrezDef and clears Cena, which a later AAB or AAA
                // price can fill again.
                e.Cena = 0;
                e.CenaBrezDef = ctx_.price(price.text("Cena"), "Cena");
            }
        }

        // Only percentages marked A are a discount here, and the last of them stays.
        for (const XmlView& percent : line.list("OdstotkiPostavk").all())
            if (percent.text("Identifikator") == QLatin1String("A"))
                e.Rabat = ctx_.amount(percent.text("OdstotekPostavke"), "OdstotekPostavke");

        // Code 38 is preferred; 52, 66 and 203 are only remembered while no line value is known.
        // With 203 at 50.00 and 38 at 45.00 the value is 45.00, and with 38 missing or zero it is
        // 50.00.
        double remembered = 0;
        for (const XmlView& amount : line.list("ZneskiPostavke").all()) {
            const QString kind = amount.text("VrstaZneskaPostavke");
            if (is_zero_float(e.Vrednost) && kind == QLatin1String("38"))
                e.Vrednost = ctx_.amount(amount.text("ZnesekPostavke"), "ZnesekPostavke");
            if (is_zero_float(e.Vrednost) &&
                (kind == QLatin1String("52") || kind == QLatin1String("66") || kind == QLatin1String("203")))
                remembered = ctx_.amount(amount.text("ZnesekPostavke"), "ZnesekPostavke");
        }
        if (is_zero_float(e.Vrednost)) e.Vrednost = remembered;

        for (const XmlView& tax : line.list("DavkiPostavke").all()) {
            const XmlView on_line = tax.child("DavkiNaPostavki");
            if (on_line.text("VrstaDavkaPostavke") == QLatin1String("VAT"))
                e.DDV.Procent = ctx_.number(on_line.text("OdstotekDavkaPostavke"), "OdstotekDavkaPostavke");
            // Here a later amount overwrites an earlier one, whereas read_vat adds them up for the
            // header.
            for (const XmlView& amount : tax.list("ZneskiDavkovPostavke").all()) {
                const QString kind = amount.text("VrstaZneskaDavkaPostavke");
                if (kind == QLatin1String("124")) e.DDV.Znesek = ctx_.amount(amount.text("Znesek"), "Znesek");
                else if (kind == QLatin1String("125")) e.DDV.Osnova = ctx_.amount(amount.text("Znesek"), "Znesek");
            }
        }
        return e;
    }

    TvESGlava& h_;
    QList<TvESPostavka>& lines_;
    const ReadContext& ctx_;
};

}  // namespace

void TvESlog::read_eslog1(const Input& in) {
    // The invoice itself is the Racun child of the document element. Capturing this by pointer is
    // enough, because read_eslog runs the callback before it returns and does not keep it.
    read_eslog(in, eslog1_schema(), [this](const XmlView& root, const ReadContext& ctx) {
        Eslog1Reader(bufHeader, bufPostavka, ctx).read(root.child("Racun"));
    });
}

}  // namespace zeter::einvoice
