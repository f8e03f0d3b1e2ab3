/*
 * Finds the e-invoice among a document's pages, formats its values as text and prints it as a
 * readable report. The search takes candidates from XML pages or from a PDF attachment and accepts
 * the first one the reader gets a header from; otherwise it explains why none was found. Printing
 * parses the XML again, asks for the output and then lays out the cells on the report object. The
 * small text functions are shared with the preview, so screen and paper show dates, amounts and
 * free texts alike.
 */
#include "scanning/einvoice_view/invoice_visualisation.h"

#include "core/text/number_text.h"
#include "core/text/xml_stream_to_text.h"
#include "einvoice/reader/e_invoice_reader.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "scanning/pages/file_kinds.h"

#include <QBuffer>
#include <QFileInfo>

#include <poppler-qt6.h>

namespace zeter::scanning {

namespace {

QString text_of(const QByteArray& bytes) {
    // QBuffer takes a pointer to a non-const array, so it gets a copy; QByteArray shares its data,
    // so this costs little.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return xml_stream_to_text(&buffer).trimmed();
}

bool accepted(const QByteArray& bytes) { return einvoice::is_e_invoice_text(text_of(bytes), false); }

// Only the last suffix counts and spaces around the name are dropped: " racun.Xml " gives ".XML"
// and "a.b.pdf" gives ".PDF". A name with no suffix gives ".", which matches neither kind searched
// for.
QString upper_suffix(const QString& name) { return QStringLiteral(".") + QFileInfo(name.trimmed()).suffix().toUpper(); }

}  // namespace

// Every other code is shown and printed as an ordinary invoice.
bool is_credit_note_type(int type) { return type == 381 || type == 83; }

// A day that gives no valid date becomes an empty text, so the field stays blank. The fifth of
// March 2024 gives "05.03.2024".
QString invoice_date_text(einvoice::TDayNumber day) {
    const QDate d = einvoice::date_of(day);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString invoice_amount_text(double amount) { return text_with_amount({}, amount); }

// A space follows only the first part; the rest are joined directly, as pieces of one text.
// "Opomba", "Plačilo v 8 d" and "neh" give "Opomba Plačilo v 8 dneh". The trim removes the added
// space when nothing else is there, so callers can test for an empty result. Tekst needs at least
// one element.
QString invoice_free_text(const einvoice::TvESBesedilo& text) {
    QString t = text.Tekst[0] + QStringLiteral(" ");
    for (std::size_t i = 1; i < text.Tekst.size(); ++i) t += text.Tekst[i];
    return t.trimmed();
}

// A PDF that cannot be read, one still locked by a password and one without the attachment all
// give nullopt, with no difference for the caller. The embedded files belong to doc, so their data
// is taken while doc still exists.
std::optional<QByteArray> embedded_invoice_xml(const QByteArray& pdf) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf);
    if (!doc || doc->isLocked()) return std::nullopt;
    for (Poppler::EmbeddedFile* file : doc->embeddedFiles())
        if (file && file->name().compare(QStringLiteral("racun.xml"), Qt::CaseInsensitive) == 0) return file->data();
    return std::nullopt;
}

namespace {

// The reader's own verdict: a text it reads to a header. Its reason when it reads none.
bool read_by_reader(const QByteArray& xml, QString* reason) {
    // The cheaper test on the text comes first, so content that is plainly something else does not
    // reach the parser.
    if (!accepted(xml)) {
        if (reason) *reason = QStringLiteral("ni e-račun");
        return false;
    }
    einvoice::TvESlog reader;
    reader.ParsajXml(xml);
    if (reader.bufHeader.blnAssigned) return true;
    // The reader may fail without an error text; the general reason then keeps the message from
    // ending in nothing.
    if (reason) *reason = reader.error_text().trimmed().isEmpty() ? QStringLiteral("ni e-račun") : reader.error_text().trimmed();
    return false;
}

}  // namespace

// Tries the attachment of the current PDF page first, when look_into_pdf allows it, then the XML
// pages. Only the current page's PDF is opened; PDFs on other pages are passed over. *why is
// written only when nothing is found.
std::optional<QByteArray> find_e_invoice(const std::vector<InvoicePage>& pages, int current, bool look_into_pdf,
                                         QString* why) {
    // Returns nullopt, so a failing branch can set the reason and leave in one statement.
    auto say = [why](const QString& text) {
        if (why) *why = text;
        return std::nullopt;
    };
    if (current < 0 || current >= int(pages.size())) return say(QStringLiteral("Dokument nima strani."));
    const InvoicePage& page = pages[std::size_t(current)];
    QString first_reason;
    QString first_name;
    auto tried = [&](const QByteArray& xml, const QString& name) {
        QString reason;
        if (read_by_reader(xml, &reason)) return true;
        // Only the first failure is kept, so the message speaks of the candidate tried first. An
        // empty first_name means nothing has been tried yet, which works because a candidate's
        // name holds at least its suffix.
        if (first_name.isEmpty()) {
            first_name = name;
            first_reason = reason;
        }
        return false;
    };
    if (look_into_pdf && upper_suffix(page.file_name) == u".PDF")
        if (std::optional<QByteArray> xml = embedded_invoice_xml(page.content);
            xml && tried(*xml, page.file_name.trimmed() + QStringLiteral(" (racun.xml)")))
            return xml;
    // The current page first, then the others in their order.
    std::vector<std::size_t> order{std::size_t(current)};
    // With 4 pages and current 2 the order is 2, 0, 1, 3.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (i != std::size_t(current)) order.push_back(i);
    for (const std::size_t i : order)
        if (upper_suffix(pages[i].file_name) == u".XML" && tried(pages[i].content, pages[i].file_name.trimmed()))
            return pages[i].content;
    // No candidate at all is a different message from a candidate that could not be read, and the
    // attachment is mentioned only when it was looked for.
    if (first_name.isEmpty())
        return say(QStringLiteral("Dokument nima e-računa: nobena njegova stran ni XML datoteka") +
                   (look_into_pdf ? QStringLiteral(" in PDF stran nima priloge racun.xml.") : QStringLiteral(".")));
    return say(QStringLiteral("Dokument nima e-računa, ki ga program prebere: ") + first_name + QStringLiteral(" - ") +
               first_reason);
}

// Writes the report from top to bottom on a report object the caller has already set up, and
// leaves starting and finishing it to the caller. Font 1 is used for headings, totals and the
// invoice amount, font 0 for the rest.
bool print_invoice_cells(const einvoice::TvESlog& reader, PForm& r) {
    const einvoice::TvESGlava& h = reader.bufHeader;
    if (!h.blnAssigned) return false;
    // Takes left and width before the font, while AddLeftCell wants the font first. An empty text
    // adds no cell unless always is set; moving to the next line is left to the caller.
    auto cell = [&r](const QString& text, double left, double width, int font = 0, bool always = false) {
        if (always || !text.isEmpty()) r.AddLeftCell(text, font, left, width);
    };
    auto line = [&r] { r.NewLine(1); };
    const einvoice::TvESPartner& s = h.Posiljatelj;
    cell(QStringLiteral("Izdajatelj:"), 10, 40, 1, true);
    line();
    // Name, address and post each take a line even when empty, so the block has a fixed height;
    // the identifiers below take a line only when present.
    for (const QString& t : {s.Naziv, s.Naslov, s.Posta}) {
        cell(t, 15, 175, 0, true);
        line();
    }
    // Ident wins over Davcna and each has its own label; with both empty the text is empty and the
    // loop below skips it.
    const QString tax = !s.Ident.isEmpty() ? QStringLiteral("Id DDV: ") + s.Ident
                                           : (s.Davcna.isEmpty() ? QString() : QStringLiteral("Davčna: ") + s.Davcna);
    for (const QString& t : {tax, s.Maticna.isEmpty() ? QString() : QStringLiteral("Matična: ") + s.Maticna,
                             s.TRR.isEmpty() ? QString() : QStringLiteral("IBAN: ") + s.TRR})
        if (!t.isEmpty()) {
            cell(t, 15, 175);
            line();
        }
    r.NewLine(1);
    const einvoice::TvESPartner& p = h.Prejemnik;
    cell(QStringLiteral("Prejemnik:"), 10, 40, 1, true);
    line();
    for (const QString& t : {p.Naziv, p.Naslov, p.Posta}) {
        cell(t, 15, 175, 0, true);
        line();
    }
    for (const QString& t : {p.Davcna.isEmpty() ? QString() : QStringLiteral("Davčna: ") + p.Davcna,
                             p.Maticna.isEmpty() ? QString() : QStringLiteral("Matična: ") + p.Maticna,
                             p.TRR.isEmpty() ? QString() : QStringLiteral("IBAN: ") + p.TRR})
        if (!t.isEmpty()) {
            cell(t, 15, 175);
            line();
        }
    r.NewLine(2);
    cell(QStringLiteral("Podatki dokumenta:"), 10, 60, 1, true);
    line();
    const QString kind = is_credit_note_type(h.VrstaRacuna) ? QStringLiteral("Dobropis: ") : QStringLiteral("Račun: ");
    const std::pair<QString, QString> rows[] = {
        {kind + h.StRacuna, QStringLiteral("Datum: ") + invoice_date_text(h.DatDokumenta)},
        {QStringLiteral("Sklic: ") + h.SklicZaPlacilo, QStringLiteral("Datum storitve: ") + invoice_date_text(h.DatOpStoritve)},
        {QStringLiteral("Koda namena: ") + h.KodaNamena, QStringLiteral("Datum zapadlosti: ") + invoice_date_text(h.DatValute)},
        {QStringLiteral("Kraj: ") + h.Kraj, QStringLiteral("Znesek: ") + invoice_amount_text(h.Znesek)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        r.AddLeftCell(rows[i].first, 0, 15, 100);
        // Row 3 holds the amount, the one value here set in font 1. A row inserted before it would
        // move the emphasis to the wrong value.
        r.AddRightCell(rows[i].second, i == 3 ? 1 : 0, 120, 70);
        line();
    }
    r.NewLine(2);
    // Each invoice line takes two printed lines, this one and second_line. The headings go through
    // the same two functions as the data, so a changed position moves both together.
    auto first_line = [&](const QString& a, const QString& b, const QString& c, const QString& d, int font) {
        cell(a, 10, 20, font);
        cell(b, 35, 100, font);
        cell(c, 140, 20, font);
        cell(d, 160, 20, font);
        line();
    };
    // Reads exactly six values by index, so v needs at least six; a column with nothing to print
    // gets an empty string.
    auto second_line = [&](const QStringList& v, int font) {
        const double left[] = {10, 35, 60, 95, 120, 140};
        const double width[] = {20, 20, 30, 20, 20, 25};
        for (int i = 0; i < 6; ++i) cell(v[i], left[i], width[i], font);
        line();
    };
    auto rule = [&r] { r.PrintRule(u'-', {}, 10, 190); };
    first_line(QStringLiteral("Šifra artikla"), QStringLiteral("Opis"), QStringLiteral("Količina"), QStringLiteral("Enota"), 1);
    second_line({QStringLiteral("Cena"), QStringLiteral("Popust"), QStringLiteral("Vrednost"), QStringLiteral("Osnova"),
                 QStringLiteral("DDV"), QStringLiteral("% DDV")},
                1);
    rule();
    // The totals are added up from the lines themselves and do not come from the header's Znesek
    // and ZnesekDDV. Two lines with Osnova 100 and 50 and DDV 22 and 11 give 150 and 33.
    double value = 0, base = 0, vat = 0;
    for (const einvoice::TvESPostavka& l : reader.bufPostavka) {
        first_line(l.Artikel.Sifra, l.Artikel.Opis1 + l.Artikel.Opis2, invoice_amount_text(l.Kolicina), l.Enota, 0);
        second_line({invoice_amount_text(l.Cena), invoice_amount_text(l.Rabat), invoice_amount_text(l.Vrednost),
                     invoice_amount_text(l.DDV.Osnova), invoice_amount_text(l.DDV.Znesek), invoice_amount_text(l.DDV.Procent)},
                    0);
        rule();
        value += l.Vrednost;
        base += l.DDV.Osnova;
        vat += l.DDV.Znesek;
    }
    // The empty entries keep the sums under Vrednost, Osnova and DDV; a discount or a rate has no
    // meaningful sum.
    second_line({QStringLiteral("Skupaj"), {}, invoice_amount_text(value), invoice_amount_text(base), invoice_amount_text(vat), {}},
                1);
    r.NewLine(2);
    for (const einvoice::TvESBesedilo& t : h.PoljubnoBesedilo) {
        const QString text = invoice_free_text(t);
        if (!text.isEmpty()) r.PrintWrappedText(text, u'L', 10, 0, 190);
    }
    return true;
}

// The XML is checked and parsed before the dialog opens, so the user is not asked for a printer
// when there is nothing to print. False covers a cancelled dialog as well as a failure, so the
// caller cannot tell them apart.
bool PrintInvoiceVisualisation(const QByteArray& xml) {
    if (!accepted(xml)) return false;
    einvoice::TvESlog reader;
    reader.ParsajXml(xml);
    if (!reader.bufHeader.blnAssigned) return false;
    // The dialog gets the address of this variable, so it is declared first and outlives the
    // dialog.
    int output = -1;
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Izbira tiskalnika"));
    if (!dialog) return false;
    dialog->add_izhod(QStringLiteral("Izhod"), &output);
    if (dialog->ShowModal() == kModalCancel) return false;
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) return false;
    if (!report->Init(output, 0, QStringLiteral("Izpis Merko vizualizacije Eslog računa ") + reader.bufHeader.StRacuna, {},
                      false))
        return false;
    // Set after Init and before the first cell, so that the whole report is printed at this
    // density.
    report->SetCharsPerInch(0, 14);
    // The result is not needed: it is false only without a header, and that was ruled out above.
    print_invoice_cells(reader, *report);
    return report->Finish();
}

}  // namespace zeter::scanning
