/*
 * Fetches the attachments the cloud platform holds for a program record and turns them into
 * in-memory tables for the viewer. EMerkoPrilogePrenos logs in, keeps the whole answer in
 * EMPrilogeArr and fills a list with one row per usable attachment. EMerkoPrilogeVsebina later
 * builds the page table of one attachment from that kept answer, without another request, so the
 * list has to be fetched first. show_cloud_attachments joins the two by giving the frame the list
 * and a callback for the pages.
 */
#include "scanning/external/cloud_attachments.h"

#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "scanning/viewer/viewer_frame.h"
#include "webservices/cloud/cloud_client.h"

namespace zeter::scanning {

namespace {

// Writes the text only when the caller passed a place for it, and returns false so that a failed
// check fits in one return statement.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// The client lives for this call only; what later calls need stays behind in EMPrilogeArr.
bool CloudAttachments::EMerkoPrilogePrenos(const TVeza& link, memdata::MemDataset& list) {
    cloud::TeMerkoAPIClient client(access_.url);
    client.ca_file = access_.ca_file;
    bool logged_in = false;
    try {
        logged_in = client.Prijava(access_.user, access_.pass, access_.davcna, link.Leto, false, 0);
    } catch (const cloud::CloudError&) {
        // A thrown error and a plain refusal end in the same warning, so the user does not see the
        // exception's own text here.
        logged_in = false;
    }
    if (!logged_in) {
        show_warning(QStringLiteral("Povezava na eMerko ni uspela!"));
        return false;
    }
    try {
        // The delivery note's text number wins over the numeric one unless it is blank: " 12/A "
        // is sent as "12/A", while a blank text with Stevilka 57 is sent as "57".
        if (link.Tip == 101)
            EMPrilogeArr = client.PrilogeDokument_prevzemnica(
                link.cStevilka.trimmed().isEmpty() ? QString::number(link.Stevilka) : link.cStevilka.trimmed(), link.Leto);
        else
            EMPrilogeArr = client.PrilogeDokument_2(link.Stevilka, link.Leto, link.Tip, link.VezaVK,
                                                    link.VezaProg.isEmpty() ? QStringLiteral("EWYR") : link.VezaProg);
    } catch (const cloud::CloudError& e) {
        // The array is emptied so that no attachment of an earlier record can be opened after a
        // failed request.
        EMPrilogeArr = {};
        show_error(e.message());
        return false;
    }
    // Closing and clearing the definitions lets the same table be filled again. The order of the
    // fields below must match the order of the values in append_record.
    list.close();
    list.clear_field_defs();
    list.add_field(QStringLiteral("ID_DOK"), db::FieldType::Integer);
    list.add_field(QStringLiteral("CRTNA_KODA"), db::FieldType::VarChar, 30);
    list.add_field(QStringLiteral("REVIZIJA"), db::FieldType::Integer);
    list.add_field(QStringLiteral("DATUM_URA"), db::FieldType::Timestamp);
    list.add_field(QStringLiteral("OPOMBA"), db::FieldType::VarChar, 250);
    list.add_field(QStringLiteral("STEVILO_STRANI"), db::FieldType::Integer);
    list.add_field(QStringLiteral("ZAPOREDNA"), db::FieldType::Integer);
    if (!list.open()) {
        show_error(list.last_error());
        return false;
    }
    for (std::size_t i = 0; i < EMPrilogeArr.dokumenti.size(); ++i) {
        const cloud::TEMAPIPrilogeDokument_2& d = EMPrilogeArr.dokumenti[i];
        // A skipped entry still uses up its position: with idDok 5, 0 and 9 the two rows carry
        // ZAPOREDNA 0 and 2, which stay correct indexes into EMPrilogeArr.
        if (d.idDok <= 0) continue;
        // An invalid date goes in as an empty QVariant, so the row has no date rather than a wrong
        // one.
        if (!list.append_record({qlonglong(d.idDok), d.crtnaKoda, d.revizija,
                                 d.datUra.isValid() ? QVariant(d.datUra) : QVariant(), d.opomba, d.steviloStrani,
                                 int(i)})) {
            show_error(list.last_error());
            return false;
        }
    }
    list.first();
    return true;
}

bool CloudAttachments::EMerkoPrilogeVsebina(int ix, memdata::MemDataset& pages, QString* error) const {
    if (ix < 0 || ix >= int(EMPrilogeArr.dokumenti.size())) return fail(error, QStringLiteral("Priloge ni več."));
    const cloud::TEMAPIPrilogeDokument_2& d = EMPrilogeArr.dokumenti[std::size_t(ix)];
    // The pages are decoded into rows before the table is touched; a bad page therefore leaves the
    // pages shown so far as they were.
    std::vector<QVariantList> rows;
    for (const cloud::TEMAPIPrilogeDokumentVsebina_2& v : d.dokumentVsebina) {
        // The strict option is needed because Qt's default skips invalid characters and would
        // return damaged content without a sign.
        const auto decoded = QByteArray::fromBase64Encoding(v.vsebinaAsBase64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(error, QStringLiteral("Vsebina strani %1 priloge %2 ni veljaven zapis Base64!")
                                   .arg(v.stran)
                                   .arg(v.nazivDatoteke));
        // A page without its own idDok takes that of its attachment. The values follow the field
        // order set up below.
        rows.push_back({qlonglong(v.autoId), qlonglong(v.idDok ? v.idDok : d.idDok), v.stran, v.nazivDatoteke,
                        v.ocrTekst, v.crtnaKoda, v.izvornaDatoteka, *decoded});
    }
    pages.close();
    pages.clear_field_defs();
    pages.add_field(QStringLiteral("AUTO_ID"), db::FieldType::Integer);
    pages.add_field(QStringLiteral("ID_DOK"), db::FieldType::Integer);
    pages.add_field(QStringLiteral("STRAN"), db::FieldType::Integer);
    pages.add_field(QStringLiteral("NAZIV_DATOTEKE"), db::FieldType::VarChar, 250);
    pages.add_field(QStringLiteral("OCRTEKST"), db::FieldType::TextBlob);
    pages.add_field(QStringLiteral("CRTNA_KODA"), db::FieldType::VarChar, 30);
    pages.add_field(QStringLiteral("NAZIV_IZVORNE_DATOTEKE"), db::FieldType::VarChar, 250);
    pages.add_field(QStringLiteral("VSEBINA"), db::FieldType::Blob);
    if (!pages.open()) return fail(error, pages.last_error());
    for (const QVariantList& r : rows)
        if (!pages.append_record(r)) return fail(error, pages.last_error());
    pages.first();
    return true;
}

bool show_cloud_attachments(TfrmSkenOgled2& frame, CloudAttachments& cloud, const TVeza& link) {
    memdata::MemDataset list(QStringLiteral("EMerkoPriloge"));
    if (!cloud.EMerkoPrilogePrenos(link, list)) return false;
    // Set only after the list has arrived, so a failed fetch leaves the frame as it was.
    frame.EMerkoPriloge = true;
    CloudAttachments* c = &cloud;
    // The callback keeps a plain pointer to the caller's object, which must outlive the frame's
    // use of cloud_pages. The position goes on as an index into EMPrilogeArr.
    frame.cloud_pages = [c](int position, memdata::MemDataset& pages) {
        QString error;
        if (c->EMerkoPrilogeVsebina(position, pages, &error)) return true;
        show_error(error);
        return false;
    };
    frame.PripraviPrikaz(&list,
                         {.columns = {QStringLiteral("ID_DOK"), QStringLiteral("DATUM_URA"), QStringLiteral("OPOMBA")},
                          .best_fit = true,
                          .quiet = true});
    return true;
}

}  // namespace zeter::scanning
