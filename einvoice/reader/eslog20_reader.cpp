// Reading e-SLOG 2.0: the INVOIC message by its qualifiers, from the binding's views.
// Currency, payment means, allowances of the whole invoice and the signature are not read.

#include "einvoice/reader/e_invoice_reader.h"

#include "einvoice/binding/eslog20_binding.h"
#include "einvoice/reader/eslog20_date.h"
#include "einvoice/reader/reader_input.h"
#include "einvoice/xml/xml_error.h"

namespace zeter::einvoice {

namespace {

bool is(const QString& text, const char* code) { return text == QLatin1String(code); }

// Fills one header and one list of lines from an INVOIC message, through references that must
// outlive the reader. read() goes in a fixed order: later steps test fields that earlier ones
// filled, so a value found in a preferred place is not replaced by a fallback. Most helpers loop
// over repeated groups without stopping, so for a plain assignment the last group in the document
// wins; where the first one counts, the code tests the field for empty or zero.
class Eslog20Reader {
public:
    Eslog20Reader(TvESGlava& header, QList<TvESPostavka>& lines, const ReadContext& ctx)
        : h_(header), lines_(lines), ctx_(ctx) {}

    void read(const XmlView& m) {
        const XmlView bgm = m.child("S_BGM");
        h_.StRacuna = bgm.child("C_C106").text("D_1004");
        // A missing or non-numeric code gives 0, and with anything else below 1 it becomes 380;
        // "381" stays 381.
        const qint32 kind = integer_or(bgm.child("C_C002").text("D_1001"), 0);
        h_.VrstaRacuna = kind < 1 ? 380 : kind;

        const std::vector<XmlView> free_texts = m.list("S_FTX").all();
        // An ALQ text without a code does not wipe out one found earlier; of several with a code
        // the last is kept.
        for (const XmlView& ftx : free_texts)
            if (is(ftx.text("D_4451"), "ALQ"))
                if (const QString code = ftx.child("C_C108").text("D_4440"); !code.isEmpty()) h_.KodaNamena = code;

        // The reference groups are gathered once and walked twice: here for PQ and AWE, and after
        // the dates for ON and AAK.
        const std::vector<XmlView> references = m.list("G_SG1").all();
        read_header_references(references);
        const std::vector<XmlView> totals = m.list("G_SG50").all();
        // A payment reference in the header groups takes precedence. Only when they gave none, or
        // an empty one, are the references inside the totals searched, so this must come after
        // read_header_references.
        if (h_.SklicZaPlacilo.isEmpty())
            for (const XmlView& sg50 : totals)
                for (const XmlView& sg51 : sg50.list("G_SG51").all()) {
                    const XmlView rff = sg51.child("S_RFF").child("C_C506");
                    if (is(rff.text("D_1153"), "PQ")) h_.SklicZaPlacilo = rff.text("D_1154");
                }
        read_amounts(totals);
        read_vat(m.list("G_SG52").all());
        read_dates(m.list("S_DTM").all());
        read_order_references(references);

        // Fills the gaps once read_dates is done. Both ends of the period fall back to the
        // document date, and the service date to the end of the period. With only a document date
        // of 15 March, all three become 15 March; with a start of 1 March added, the end and the
        // service date are still 15 March.
        if (h_.DatObdobja < 1) h_.DatObdobja = h_.DatDokumenta;
        if (h_.DatObdobja2 < 1) h_.DatObdobja2 = h_.DatDokumenta;
        if (h_.DatOpStoritve < 1) h_.DatOpStoritve = h_.DatObdobja2;
        // Has an effect only when the end of the period is still unset, which means that there was
        // no document date either.
        if (h_.DatOpStoritve < 1) h_.DatOpStoritve = h_.DatObdobja;

        for (const XmlView& party : m.list("G_SG2").all()) read_party(party);
        for (const XmlView& terms : m.list("G_SG8").all())
            for (const XmlView& dtm : terms.list("S_DTM").all()) {
                const XmlView c = dtm.child("C_C507");
                // Only dates qualified 13 are taken from the payment terms, and of several the
                // last one stays.
                if (is(c.text("D_2005"), "13")) h_.DatValute = date(c.text("D_2380"), "D_2380");
            }
        read_free_texts(free_texts);
        for (const XmlView& line : m.list("G_SG26").all()) lines_.append(read_line(line));
    }

private:
    // Passes eslog20_date as the parser, so a zone or time after the date is accepted. first_date
    // calls the context directly and gets the plain ISO reading instead.
    TDayNumber date(const QString& text, const char* what) const { return ctx_.date(text, what, eslog20_date); }

    void read_header_references(const std::vector<XmlView>& references) {
        for (const XmlView& sg1 : references) {
            const XmlView rff = sg1.child("S_RFF").child("C_C506");
            const QString kind = rff.text("D_1153");
            if (is(kind, "PQ")) {
                h_.SklicZaPlacilo = rff.text("D_1154");
            } else if (is(kind, "AWE")) {
                // The reference serves as both name and number of the cost centre: "120" gives the
                // text "120" and the number 120, while "Marketing" gives the text and 0.
                h_.StroskMestoNaziv = rff.text("D_1154").trimmed();
                h_.StroskovnoMesto = integer_or(h_.StroskMestoNaziv, 0);
            }
        }
    }

    // Sorts the totals by their code, in whatever order they come. A non-zero code 9 decides
    // Znesek in the end; failing that 86 or 388 does, and 79 is the last resort. With 388 =
    // 122.00, 113 = 22.00 and 9 = 100.00 the result is Znesek 100.00, Predplacilo 22.00 and
    // ZnZaPlacilo 100.00. With 9 = 0, Znesek stays 122.00.
    void read_amounts(const std::vector<XmlView>& totals) {
        h_.ZnZaPlacilo = 0;
        h_.Predplacilo = 0;
        // Holds the amount of code 79 until all the totals are seen, because a better source may
        // still follow.
        double remembered = 0;
        for (const XmlView& sg50 : totals) {
            const XmlView moa = sg50.child("S_MOA").child("C_C516");
            const qint32 code = integer_or(moa.text("D_5025"), 0);
            // Converted before the code is looked at, so an unreadable amount leaves a warning
            // even under a code that the switch ignores.
            const double v = ctx_.amount(moa.text("D_5004"), "D_5004");
            switch (code) {
            case 9:
                if (is_zero_float(h_.Znesek)) h_.Znesek = v;
                h_.ZnZaPlacilo = v;
                break;
            case 79: remembered = v; break;
            case 86:
            case 388: h_.Znesek = v; break;
            case 113: h_.Predplacilo = v; break;
            case 125:
            case 389: h_.ZnesekBrezDDV = v; break;
            case 176: h_.ZnesekDDV = v; break;
            }
        }
        if (is_zero_float(h_.Znesek)) h_.Znesek = remembered;
        // Has to follow the fallback above: the amount to pay overrides whatever was chosen there,
        // unless it is zero.
        if (!is_zero_float(h_.ZnZaPlacilo)) h_.Znesek = h_.ZnZaPlacilo;
    }

    // Several summaries of one rate add up; each sum is rounded to the cent again, so
    // that adding does not drift.
    void read_vat(const std::vector<XmlView>& summaries) {
        for (const XmlView& sg52 : summaries) {
            const XmlView tax = sg52.child("S_TAX");
            // A missing rate converts to 0 and so lands in slot 3, together with the true zero
            // rate.
            const int slot = eslog_vat_slot(ctx_.number(tax.child("C_C243").text("D_5278"), "D_5278"));
            // Amounts at a rate outside the four groups stay out of Davek; the invoice totals come
            // from read_amounts and are not affected.
            if (slot < 0) continue;
            TvESDavek& d = h_.Davek[std::size_t(slot)];
            for (const XmlView& moa : sg52.list("S_MOA").all()) {
                const XmlView c = moa.child("C_C516");
                const qint32 code = integer_or(c.text("D_5025"), 0);
                // Codes 124 and 176 both add to the tax and 125 adds to the base. Two summaries at
                // 22 with bases 100.10 and 50.20 leave 150.30 in slot 1.
                if (code != 124 && code != 176 && code != 125) continue;
                const double a = ctx_.amount(c.text("D_5004"), "D_5004");
                if (code == 125) d.Osnova = round_amount(d.Osnova + a);
                else d.DDV = round_amount(d.DDV + a);
                d.Kategorija = tax.text("D_5305");
            }
        }
    }

    // A date that cannot be read is skipped.
    void read_dates(const std::vector<XmlView>& dates) {
        for (const XmlView& dtm : dates) {
            // The try stands inside the loop, so that one bad date costs only itself and the
            // remaining ones are still read.
            try {
                const XmlView c = dtm.child("C_C507");
                const QString text = c.text("D_2380");
                if (text.isEmpty()) continue;
                const TDayNumber d = date(text, "D_2380");
                switch (integer_or(c.text("D_2005"), 0)) {
                case 35:
                    // Of several dates with code 35 the latest is kept, whatever their order in
                    // the document.
                    if (d > h_.DatOpStoritve) h_.DatOpStoritve = d;
                    break;
                case 50: h_.DatPrejema = d; break;
                case 137: h_.DatDokumenta = d; break;
                case 167:
                    // The first period start is kept, unlike codes 50 and 137, where a later date
                    // replaces an earlier one.
                    if (h_.DatObdobja == 0) h_.DatObdobja = d;
                    break;
                case 168:
                    if (h_.DatObdobja2 == 0) h_.DatObdobja2 = d;
                    break;
                case 263:
                    // One code serves for both ends of the period: the first such date becomes the
                    // start if none is set, the next one the end. Two dates of 1 March and 31
                    // March thus give the whole month, and after a code 167 a single 263 is taken
                    // as the end.
                    if (h_.DatObdobja != 0) h_.DatObdobja2 = d;
                    else h_.DatObdobja = d;
                    break;
                }
            } catch (const XmlError&) {
            }
        }
    }

    // The first date of a reference group, read as an ISO date; an unreadable one is skipped.
    TDayNumber first_date(const XmlView& group) const {
        try {
            // Returns 0 for a group without a date, with an empty one or with an unreadable one;
            // callers take 0 as "leave the date as it is".
            const XmlList dates = group.list("S_DTM");
            if (dates.count() == 0) return 0;
            const QString text = dates.item(0).child("C_C507").text("D_2380");
            return text.isEmpty() ? 0 : ctx_.date(text, "D_2380");
        } catch (const XmlError&) {
            return 0;
        }
    }

    // Reads the order (ON) and the delivery note (AAK) with one body, the flag choosing the pair
    // of fields. The number is always assigned, the date only when the group has one.
    void read_order_references(const std::vector<XmlView>& references) {
        for (const XmlView& sg1 : references) {
            const XmlView rff = sg1.child("S_RFF").child("C_C506");
            const QString kind = rff.text("D_1153");
            const bool order = is(kind, "ON");
            if (!order && !is(kind, "AAK")) continue;
            (order ? h_.StNarocila : h_.StDobavnice) = rff.text("D_1154");
            if (const TDayNumber d = first_date(sg1); d != 0) (order ? h_.DatNarocila : h_.DatDobavnice) = d;
        }
    }

    void read_party(const XmlView& sg2) {
        const XmlView nad = sg2.child("S_NAD");
        const QString kind = nad.text("D_3035");
        // Only the seller and the buyer are kept. The pointer selects the record to fill, and
        // groups of any other party are left at once.
        TvESPartner* p = is(kind, "SE") ? &h_.Posiljatelj : is(kind, "BY") ? &h_.Prejemnik : nullptr;
        if (!p) return;
        for (const XmlView& sg3 : sg2.list("G_SG3").all()) {
            const XmlView rff = sg3.child("S_RFF").child("C_C506");
            const QString ref = rff.text("D_1153");
            // In capitals, so that the search for "SI" below also finds a prefix written in small
            // letters.
            const QString v = rff.text("D_1154").toUpper();
            if (is(ref, "VA")) {
                p->Ident = v;
                // VA decides Ident and AHP decides Davcna, in either order: VA fills Davcna only
                // while it is empty, whereas AHP overwrites it. In turn AHP fills Ident only while
                // that is empty and the number contains "SI".
                if (p->Davcna.isEmpty()) p->Davcna = tax_number_eslog(v);
            } else if (is(ref, "AHP")) {
                p->Davcna = tax_number_eslog(v);
                if (v.contains(QLatin1String("SI")) && p->Ident.isEmpty()) p->Ident = v;
            } else if (is(ref, "0199")) {
                p->Maticna = v;
            }
        }
        const XmlView name = nad.child("C_C080");
        // The two parts are joined by a blank even when one of them is empty, so the name can
        // begin or end with a blank.
        p->Naziv = name.text("D_3036") + u' ' + name.text("D_3036_2");
        p->Naslov = nad.child("C_C059").text("D_3042");
        p->Posta = nad.text("D_3251") + u' ' + nad.text("D_3164");
        for (const XmlView& fii : sg2.list("S_FII").all()) p->TRR = fii.child("C_C078").text("D_3194");
    }

    void read_free_texts(const std::vector<XmlView>& free_texts) {
        // The names of the five repeated parts of one text. The loop below counts to 5 and stores
        // each part at the same index of Tekst, so table, loop and array must keep the same
        // length.
        static const char* const parts[] = {"D_4440", "D_4440_2", "D_4440_3", "D_4440_4", "D_4440_5"};
        for (const XmlView& ftx : free_texts) {
            if (!is(ftx.text("D_4451"), "GEN")) continue;
            TvESBesedilo b;
            b.VrstaBesedila = QStringLiteral("GEN");
            const XmlView body = ftx.child("C_C108");
            for (std::size_t i = 0; i < 5; ++i) b.Tekst[i] = body.text(parts[i]).trimmed();
            h_.PoljubnoBesedilo.append(b);
            // Looks at the start of the first two parts only, ignoring case. n must be the length
            // of the word, since exactly that many characters are compared: 6 for "OPOMIN", so
            // that "Opomin 3" matches.
            const auto starts = [&b](const char* word, qsizetype n) {
                for (std::size_t i = 0; i < 2; ++i)
                    if (b.Tekst[i].left(n).compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
                return false;
            };
            if (starts("OPOMIN", 6)) h_.UjpTip = 5;
            // Tested second, so it wins when one text matches both words. A later text that
            // matches replaces the type set by an earlier one.
            if (starts("IOP_IZPIS ODPRTIH POSTAVK", 25)) h_.UjpTip = 2;
        }
    }

    // Builds one line from its own groups alone; nothing is taken over from the header, so a
    // delivery note given only there does not reach the line.
    TvESPostavka read_line(const XmlView& line) const {
        TvESPostavka e;
        const XmlView lin = line.child("S_LIN");
        // A line whose number cannot be read is kept, with number 0, instead of ending the whole
        // reading.
        try {
            e.Vrstica = integer_or(lin.text("D_1082"), 0);
        } catch (const XmlError&) {
            e.Vrstica = 0;
        }

        // Once an SA code is seen, codes of other kinds no longer replace it. For 111 (other), 222
        // (SA), 333 (other) the result is 222; without an SA code it would be 333.
        bool seller_code = false;
        for (const XmlView& pia : line.list("S_PIA").all()) {
            const XmlView c = pia.child("C_C212");
            const QString code = c.text("D_7140");
            if (code.isEmpty()) continue;
            if (is(c.text("D_7143"), "SA")) {
                e.Artikel.Sifra = code;
                seller_code = true;
            } else if (!seller_code) {
                e.Artikel.Sifra = code;
            }
        }

        const XmlView item = lin.child("C_C212");
        if (const QString code = item.text("D_7140"); !code.isEmpty()) {
            const QString kind = item.text("D_7143");
            // Codes of any other kind are not taken as an EAN, and the list gets a single entry.
            if (is(kind, "0160") || is(kind, "0088") || is(kind, "SRV")) e.EANKoda = {code};
        }

        const std::vector<XmlView> descriptions = line.list("S_IMD").all();
        // The one record that all descriptions of the line share. It has to be added before the
        // loop, which writes to index 0 and would be out of range on an empty list.
        if (!descriptions.empty()) e.OpisArtikla.append(TvESOpisArtikla());
        for (const XmlView& imd : descriptions) {
            const QString text = imd.child("C_C273").text("D_7008");
            if (text.isEmpty()) continue;
            const QString kind = imd.text("D_7077");
            if (is(kind, "F")) e.Artikel.Opis1 = e.OpisArtikla[0].OpisArtikla1 = text;
            else if (is(kind, "A")) e.Artikel.Opis2 = e.OpisArtikla[0].OpisArtikla2 = text;
        }

        for (const XmlView& sg30 : line.list("G_SG30").all()) {
            const XmlView rff = sg30.child("S_RFF").child("C_C506");
            if (!is(rff.text("D_1153"), "AAK")) continue;
            e.StDobavnice = rff.text("D_1154");
            if (const TDayNumber d = first_date(sg30); d != 0) e.DatDobavnice = d;
        }

        for (const XmlView& qty : line.list("S_QTY").all()) {
            const XmlView c = qty.child("C_C186");
            e.Kolicina = ctx_.number(c.text("D_6060"), "D_6060");
            e.OrgEnota = c.text("D_6411");
            // The name is derived from the unit code just stored, so the two belong to the same
            // quantity group.
            e.Enota = TvESlog::UnitOfMeasureName(e.OrgEnota);
        }

        for (const XmlView& sg29 : line.list("G_SG29").all()) {
            const XmlView c = sg29.child("S_PRI").child("C_C509");
            const QString kind = c.text("D_5125");
            const double price = ctx_.price(c.text("D_5118"), "D_5118");
            // AAB takes precedence over AAA: with AAA 10 and AAB 12 the price is 12 in either
            // order, because AAA is stored only while Cena is zero. A price of any other kind goes
            // to CenaBrezDef and sets Cena back to 0.
            if (is(kind, "AAB")) {
                e.Cena = price;
            } else if (is(kind, "AAA")) {
                if (is_zero_float(e.Cena)) e.Cena = price;
            } else {
                e.Cena = 0;
                e.CenaBrezDef = price;
            }
        }

        for (const XmlView& sg39 : line.list("G_SG39").all()) {
            // Only groups marked A are read for a discount, and a group without a percentage
            // leaves Rabat as it was.
            if (!is(sg39.child("S_ALC").text("D_5463"), "A")) continue;
            const QString percent = sg39.child("G_SG41").child("S_PCD").child("C_C501").text("D_5482");
            if (!percent.isEmpty()) e.Rabat = ctx_.amount(percent, "D_5482");
        }

        // Keeps an amount of code 52, 66 or 203 in reserve until code 38 had its chance. With 203
        // = 90.00 before 38 = 100.00 the value is 100.00; without the 38 it is 90.00.
        double remembered = 0;
        for (const XmlView& sg27 : line.list("G_SG27").all()) {
            const XmlView c = sg27.child("S_MOA").child("C_C516");
            const QString kind = c.text("D_5025");
            const QString value = c.text("D_5004");
            if (is_zero_float(e.Vrednost) && is(kind, "38") && !value.isEmpty()) e.Vrednost = ctx_.amount(value, "D_5004");
            if (is_zero_float(e.Vrednost) && (is(kind, "52") || is(kind, "66") || is(kind, "203")))
                remembered = ctx_.amount(value, "D_5004");
        }
        if (is_zero_float(e.Vrednost)) e.Vrednost = remembered;

        for (const XmlView& sg34 : line.list("G_SG34").all()) {
            const XmlView tax = sg34.child("S_TAX");
            if (is(tax.child("C_C241").text("D_5153"), "VAT"))
                e.DDV.Procent = ctx_.number(tax.child("C_C243").text("D_5278"), "D_5278");
            // The category is taken from the group whatever its tax type; only the rate depends on
            // the type being VAT.
            if (const QString category = tax.text("D_5305"); !category.isEmpty()) e.DDV.Kategorija = category;
            for (const XmlView& moa : sg34.list("S_MOA").all()) {
                const XmlView c = moa.child("C_C516");
                const QString kind = c.text("D_5025");
                if (is(kind, "124")) e.DDV.Znesek = ctx_.amount(c.text("D_5004"), "D_5004");
                else if (is(kind, "125")) e.DDV.Osnova = ctx_.amount(c.text("D_5004"), "D_5004");
            }
        }
        return e;
    }

    TvESGlava& h_;
    QList<TvESPostavka>& lines_;
    const ReadContext& ctx_;
};

}  // namespace

void TvESlog::read_eslog20(const Input& in) {
    // The reader exists only for this one call inside the callback, so its references to the
    // buffers and the context do not outlast them.
    read_eslog(in, eslog20_schema(), [this](const XmlView& root, const ReadContext& ctx) {
        Eslog20Reader(bufHeader, bufPostavka, ctx).read(root.child("M_INVOIC"));
    });
}

}  // namespace zeter::einvoice
