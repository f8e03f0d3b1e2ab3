/*
 * Builds a read-only view of one e-invoice and fills it from XML. The constructor creates the
 * controls and the in-memory table mtbPos, which the grid shows through model_. Filling first
 * empties the whole view, then has the reader parse the XML and copies its header, lines and free
 * texts into the controls. Changes to mtbPos reach the grid through model_->reload(), so each
 * batch of changes is followed by it. The grid's menu exports the same lines.
 */
#include "scanning/einvoice_view/invoice_preview.h"

#include "einvoice/reader/e_invoice_reader.h"
#include "forms/binding/dataset_table_model.h"
#include "scanning/einvoice_view/invoice_lines_export.h"
#include "scanning/einvoice_view/invoice_visualisation.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

// The row added to the form gives the field its parent, so the layout's widget deletes it; the
// returned pointer is only for filling and clearing.
QLineEdit* edit(QFormLayout* form, const QString& name, const QString& caption) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    form->addRow(caption, e);
    return e;
}

// Starts hidden, so a kind of text the invoice lacks takes no space; FillInvoicePreview shows the
// memo when it gets its first text.
QPlainTextEdit* memo(QLayout* layout, const QString& name) {
    auto* m = new QPlainTextEdit;
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setVisible(false);
    layout->addWidget(m);
    return m;
}

}  // namespace

// Sets every control pointer of the class, since the header gives them no initial value. The
// controls are owned by the widget tree.
TInvoicePreview::TInvoicePreview(QWidget* parent) : QWidget(parent), mtbPos(QStringLiteral("mtbPos")) {
    setObjectName(QStringLiteral("cxTabMrkPredogled"));
    auto* outer = new QVBoxLayout(this);

    ResizePanel2 = new QWidget;
    ResizePanel2->setObjectName(QStringLiteral("ResizePanel2"));
    auto* top = new QHBoxLayout(ResizePanel2);
    auto* issuer = new QGroupBox(QStringLiteral("Izdajatelj"));
    auto* fi = new QFormLayout(issuer);
    izdNaziv = edit(fi, QStringLiteral("izdNaziv"), QStringLiteral("Naziv"));
    izdNaslov = edit(fi, QStringLiteral("izdNaslov"), QStringLiteral("Naslov"));
    izdPosta = edit(fi, QStringLiteral("izdPosta"), QStringLiteral("Pošta"));
    izdDS = edit(fi, QStringLiteral("izdDS"), QStringLiteral("Davčna"));
    izdTRR = edit(fi, QStringLiteral("izdTRR"), QStringLiteral("IBAN"));
    izdMaticna = edit(fi, QStringLiteral("izdMaticna"), QStringLiteral("Matična"));
    auto* recipient = new QGroupBox(QStringLiteral("Prejemnik"));
    auto* fr = new QFormLayout(recipient);
    preNaziv = edit(fr, QStringLiteral("preNaziv"), QStringLiteral("Naziv"));
    preNaslov = edit(fr, QStringLiteral("preNaslov"), QStringLiteral("Naslov"));
    prePosta = edit(fr, QStringLiteral("prePosta"), QStringLiteral("Pošta"));
    preDS = edit(fr, QStringLiteral("preDS"), QStringLiteral("Davčna"));
    preTRR = edit(fr, QStringLiteral("preTRR"), QStringLiteral("IBAN"));
    preMaticna = edit(fr, QStringLiteral("preMaticna"), QStringLiteral("Matična"));
    auto* document = new QGroupBox(QStringLiteral("Podatki dokumenta"));
    auto* fd = new QFormLayout(document);
    // This row is built by hand instead of with edit(), because the caption has to stay reachable:
    // it changes between invoice and credit note.
    lblDok = new QLabel(QStringLiteral("Račun št."));
    lblDok->setObjectName(QStringLiteral("lblDok"));
    pdStevilka = new QLineEdit;
    pdStevilka->setObjectName(QStringLiteral("pdStevilka"));
    pdStevilka->setReadOnly(true);
    fd->addRow(lblDok, pdStevilka);
    pdDatumDok = edit(fd, QStringLiteral("pdDatumDok"), QStringLiteral("Datum"));
    pdDatumOS = edit(fd, QStringLiteral("pdDatumOS"), QStringLiteral("Datum storitve"));
    pdDatumZapadlosti = edit(fd, QStringLiteral("pdDatumZapadlosti"), QStringLiteral("Datum zapadlosti"));
    pdSklic = edit(fd, QStringLiteral("pdSklic"), QStringLiteral("Sklic"));
    pdKodaNamena = edit(fd, QStringLiteral("pdKodaNamena"), QStringLiteral("Koda namena"));
    pdKraj = edit(fd, QStringLiteral("pdKraj"), QStringLiteral("Kraj"));
    pdZnesek = edit(fd, QStringLiteral("pdZnesek"), QStringLiteral("Znesek"));
    pdDDV = edit(fd, QStringLiteral("pdDDV"), QStringLiteral("DDV"));
    top->addWidget(issuer);
    top->addWidget(recipient);
    top->addWidget(document);

    ResizePanel3 = new QWidget;
    ResizePanel3->setObjectName(QStringLiteral("ResizePanel3"));
    auto* texts = new QVBoxLayout(ResizePanel3);
    memoAAI = memo(texts, QStringLiteral("memoAAI"));
    memoTXD = memo(texts, QStringLiteral("memoTXD"));
    memoZZZ = memo(texts, QStringLiteral("memoZZZ"));

    ResizePanel5 = new QWidget;
    ResizePanel5->setObjectName(QStringLiteral("ResizePanel5"));
    auto* lines = new QVBoxLayout(ResizePanel5);
    using db::FieldType;
    // The order of these fields is a contract with append_record in FillInvoicePreview, which
    // passes its values by position. A field added, removed or moved here needs the same change
    // there, or values land in the wrong columns.
    mtbPos.add_field(QStringLiteral("ID"), FieldType::Integer);
    mtbPos.add_field(QStringLiteral("SIFRA_ARTIKLA"), FieldType::VarChar, 60);
    mtbPos.add_field(QStringLiteral("OPIS"), FieldType::VarChar, 500);
    mtbPos.add_field(QStringLiteral("KOLICINA"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("ENOTA"), FieldType::VarChar, 30);
    mtbPos.add_field(QStringLiteral("CENA"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("POPUST"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("VREDNOST"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("OSNOVA"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("ZNESEK_DDV"), FieldType::Double);
    mtbPos.add_field(QStringLiteral("PROC_DDV"), FieldType::Double);
    mtbPos.open();
    tvDat = new QTableView;
    tvDat->setObjectName(QStringLiteral("tvDat"));
    // The model reads mtbPos through a pointer and does not hold a copy of the lines.
    model_ = new DatasetTableModel(&mtbPos, this);
    tvDat->setModel(model_);
    // The lines grid's pop-up menu.
    auto* to_xlsx = new QAction(QStringLiteral("Izvoz v XLSX"), tvDat);
    to_xlsx->setObjectName(QStringLiteral("IzvozvXLSX1"));
    // The preview itself is passed on, because the export takes the record count from mtbPos and
    // the grid from tvDat.
    connect(to_xlsx, &QAction::triggered, this, [this] { export_invoice_lines(*this); });
    tvDat->addAction(to_xlsx);
    // With this policy Qt builds the pop-up menu from the actions added to the grid, so no menu
    // object is needed.
    tvDat->setContextMenuPolicy(Qt::ActionsContextMenu);
    lines->addWidget(tvDat);

    outer->addWidget(ResizePanel2);
    outer->addWidget(ResizePanel3);
    // The stretch gives spare height to the lines, while the panels above keep to what they need.
    outer->addWidget(ResizePanel5, 1);
}

// A control added to the view has to be added here too, or it would keep the value of the previous
// invoice.
void TInvoicePreview::clear_preview() {
    for (QLineEdit* e : {izdNaziv, izdNaslov, izdPosta, izdDS, izdTRR, izdMaticna, preNaziv, preNaslov, prePosta, preDS,
                         preTRR, preMaticna, pdStevilka, pdDatumZapadlosti, pdSklic, pdKodaNamena, pdDatumDok, pdDatumOS,
                         pdKraj, pdZnesek, pdDDV})
        e->clear();
    // The caption may still be that of a credit note, so it goes back to the default along with
    // the fields.
    lblDok->setText(QStringLiteral("Račun št."));
    mtbPos.empty_table();
    // Emptying the table alone would leave the grid showing the old rows.
    model_->reload();
    for (QPlainTextEdit* m : {memoAAI, memoTXD, memoZZZ}) {
        m->clear();
        m->setVisible(false);
    }
}

// Returns true as soon as a header was read; an invoice without lines or texts still counts, and
// its grid and memos just stay empty.
bool TInvoicePreview::FillInvoicePreview(const QByteArray& xml) {
    // Done before parsing, so the early return below leaves an empty view.
    clear_preview();
    einvoice::TvESlog reader;
    reader.ParsajXml(xml);
    const einvoice::TvESGlava& h = reader.bufHeader;
    if (!h.blnAssigned) return false;
    izdNaziv->setText(h.Posiljatelj.Naziv);
    izdNaslov->setText(h.Posiljatelj.Naslov);
    izdPosta->setText(h.Posiljatelj.Posta);
    izdMaticna->setText(h.Posiljatelj.Maticna);
    izdTRR->setText(h.Posiljatelj.TRR);
    // The issuer's Ident is preferred and Davcna is used only when it is empty, the same choice as
    // in print_invoice_cells. The recipient below has no such choice and shows Davcna.
    izdDS->setText(h.Posiljatelj.Ident.isEmpty() ? h.Posiljatelj.Davcna : h.Posiljatelj.Ident);
    preNaziv->setText(h.Prejemnik.Naziv);
    preNaslov->setText(h.Prejemnik.Naslov);
    prePosta->setText(h.Prejemnik.Posta);
    preMaticna->setText(h.Prejemnik.Maticna);
    preTRR->setText(h.Prejemnik.TRR);
    preDS->setText(h.Prejemnik.Davcna);
    // The one place that sets the credit note caption; clear_preview sets it back.
    lblDok->setText(is_credit_note_type(h.VrstaRacuna) ? QStringLiteral("Dobropis št.") : QStringLiteral("Račun št."));
    pdStevilka->setText(h.StRacuna);
    pdSklic->setText(h.SklicZaPlacilo);
    pdKodaNamena->setText(h.KodaNamena);
    pdDatumDok->setText(invoice_date_text(h.DatDokumenta));
    pdDatumOS->setText(invoice_date_text(h.DatOpStoritve));
    pdDatumZapadlosti->setText(invoice_date_text(h.DatValute));
    pdKraj->setText(h.Kraj);
    pdZnesek->setText(invoice_amount_text(h.Znesek));
    pdDDV->setText(invoice_amount_text(h.ZnesekDDV));

    mtbPos.empty_table();
    // The values follow the order of the add_field calls. The first, ID, is left null because the
    // reader's lines bring none. The two parts of the description are joined with nothing between
    // them, so "Vijak M" and "8x40" become "Vijak M8x40".
    for (const einvoice::TvESPostavka& l : reader.bufPostavka)
        mtbPos.append_record({QVariant(), l.Artikel.Sifra, l.Artikel.Opis1 + l.Artikel.Opis2, l.Kolicina, l.Enota, l.Cena,
                              l.Rabat, l.Vrednost, l.DDV.Osnova, l.DDV.Znesek, l.DDV.Procent});
    // One reload after the loop covers all the added lines; the column widths are fitted after it,
    // when the model has the new rows.
    model_->reload();
    tvDat->resizeColumnsToContents();

    for (QPlainTextEdit* m : {memoAAI, memoTXD, memoZZZ}) {
        m->clear();
        m->setVisible(false);
    }
    for (const einvoice::TvESBesedilo& t : h.PoljubnoBesedilo) {
        const QString text = invoice_free_text(t);
        // An empty text must not reach setVisible below, or it would open an empty memo.
        if (text.isEmpty()) continue;
        // AAI and TXD have memos of their own; any other code goes to memoZZZ, so a text with an
        // unexpected code is still shown.
        QPlainTextEdit* m = t.VrstaBesedila == u"AAI" ? memoAAI : t.VrstaBesedila == u"TXD" ? memoTXD : memoZZZ;
        // Each text is added as a new paragraph, so several texts of one kind stand below each
        // other in invoice order.
        m->appendPlainText(text);
        m->setVisible(true);
    }
    return true;
}

}  // namespace zeter::scanning
