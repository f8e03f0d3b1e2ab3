/*
 * Selects the page rows of one document under conditions built from the request and copies them
 * into the caller's in-memory dataset. The barcode is tried first; the document id serves when
 * there is no barcode or it finds no row. The rest joins files into one mail PDF: MailPdf gathers
 * pages step by step, keeps the first failure in ok_ and error_, and leaves the message to
 * finish(), so the add calls come first and finish() last.
 */
#include "scanning/viewer/document_pages.h"

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/files/private_temp.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/pages/image_pdf.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <memory>

namespace zeter::scanning {

namespace {

const char* const kPageSelect =
    "select dv.*, d.REVIZIJA, d.CRTNA_KODA from DOKUMENT_VSEBINA dv inner join DOKUMENT d on d.id_dok = dv.id_dok ";

// The old field definitions are dropped so that the columns come from this source and not from an
// earlier load. On success the cursor stands on the first row.
bool copy_pages(memdata::MemDataset& pages, db::Dataset& source, QString* error) {
    pages.close();
    pages.clear_field_defs();
    if (!pages.copy_from(source)) {
        if (error) *error = pages.last_error();
        return false;
    }
    pages.first();
    return true;
}

}  // namespace

// With a given dataset the request is not looked at. Otherwise the conditions narrow in order: a
// page number drops the revision condition, and an AUTO_ID replaces both the page and the revision
// condition. Barcode "A1" with revision 2 binds ("A1", 2); with page 3 added it binds ("A1", 3).
bool load_document_pages(memdata::MemDataset& pages, const PageRequest& r, db::Dataset* given, QString* error) {
    refresh_documents_connection_name();
    pages.close();
    if (given) return copy_pages(pages, *given, error);

    const QString barcode = r.barcode.trimmed();
    QString revision_cond;
    SqlParams revision_params;
    if (r.revision == 0 && !barcode.isEmpty()) {
        revision_cond = QStringLiteral(
            " and d.Revizija = (select max(Revizija) from DOKUMENT where crtna_koda = Upper(d.crtna_koda))");
    } else {
        revision_cond = QStringLiteral(" and d.Revizija = ?");
        revision_params.push_back({{}, r.revision});
    }
    QString page_cond;
    SqlParams page_params;
    if (r.page > 0) {
        page_cond = QStringLiteral(" and DV.STRAN = ?");
        page_params.push_back({{}, r.page});
        revision_cond.clear();
        revision_params.clear();
    }
    if (r.auto_id > 0) {
        page_cond = QStringLiteral(" and DV.AUTO_ID = ?");
        page_params = {{{}, r.auto_id}};
        revision_cond.clear();
        revision_params.clear();
    }
    if (r.id_dok > 0 && barcode.isEmpty()) {
        revision_cond.clear();
        revision_params.clear();
    }
    // The values are bound by position, so their order must follow the text: key, revision, page,
    // as in tail. The vectors are captured by reference, so a later clear() is seen here too.
    auto params_with = [&](const QVariant& key) {
        SqlParams p{{{}, key}};
        p.insert(p.end(), revision_params.begin(), revision_params.end());
        p.insert(p.end(), page_params.begin(), page_params.end());
        return p;
    };
    const QString tail = revision_cond + page_cond + QStringLiteral(" order by dv.id_dok, dv.stran");
    std::unique_ptr<db::Query> q;
    if (!barcode.isEmpty()) {
        q = store_query(QLatin1String(kPageSelect) + QStringLiteral("where d.CRTNA_KODA = ?") + tail,
                        params_with(barcode), {}, error);
        if (!q) return false;
        // No row for the barcode is not an error: the empty query is dropped and the search by id
        // below takes over.
        if (q->is_empty()) q.reset();
    }
    if (!q) {
        // The id names one document: the barcode's revision rule does not apply to it.
        revision_params.clear();
        q = store_query(QLatin1String(kPageSelect) + QStringLiteral("where dv.ID_DOK = ?") + page_cond +
                            QStringLiteral(" order by dv.id_dok, dv.stran"),
                        params_with(r.id_dok), {}, error);
        if (!q) return false;
    }
    return copy_pages(pages, *q, error);
}

// An empty list means no barcode, no revisions or a failed query; only the last can leave a reason
// in *error.
QStringList revision_menu_items(const QString& barcode, QString* error) {
    QStringList items;
    if (barcode.trimmed().isEmpty()) return items;
    auto q = store_query(QStringLiteral("select REVIZIJA, DATUM_URA from DOKUMENT d where crtna_koda = ?"),
                         {{{}, barcode.trimmed().toUpper()}}, {}, error);
    if (!q) return items;
    for (q->first(); !q->eof(); q->next())
        items << q->field(QStringLiteral("REVIZIJA")).as_string() + QLatin1Char(' ') +
                     q->field(QStringLiteral("DATUM_URA")).as_string();
    return items;
}

MailPdf::MailPdf(bool skip_pdfs, qint64 held_bytes) : joined_(held_bytes), skip_pdfs_(skip_pdfs) {}
MailPdf::~MailPdf() = default;

// A file that is skipped (no name, a PDF under skip_pdfs_, not on disk) leaves ok_ true, so it
// does not spoil the joined PDF. The file must exist even when its bytes are passed in data.
void MailPdf::add(const QString& file, const QByteArray& data) {
    if (!ok_ || file.isEmpty() || (skip_pdfs_ && document_file_kind(file) == 9) || !QFileInfo(file).isFile()) return;
    ok_ = joined_.add_file(file, data, &error_);
}

// The result tells only whether there were bytes. It is true also when joining them failed or an
// earlier failure made the call pass them over; finish() reports that.
bool MailPdf::add_held(const QString& name, const QByteArray& data) {
    if (data.isEmpty()) return false;
    if (ok_) ok_ = joined_.add_file(name, data, &error_);
    return true;
}

bool MailPdf::finish(QString& pdf_path) {
    pdf_path.clear();
    bool ok = ok_;
    // Nothing was added and nothing failed: the caller gets false without a message.
    if (ok && joined_.page_count() == 0) return false;
    QString path;
    if (ok) {
        const QString folder = private_temp_folder();
        ok = !folder.isEmpty();
        if (ok)
            path = QDir(folder).filePath(QStringLiteral("PDFMailDoc_") + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                                         QStringLiteral(".pdf"));
    }
    // An empty file counts as a failure too. The steps are chained through ok, so after a failure
    // path may still be empty and there is nothing to remove below.
    if (ok) ok = joined_.write(path, &error_) && QFileInfo(path).size() > 0;
    if (ok) {
        pdf_path = path;
        return true;
    }
    if (!path.isEmpty()) QFile::remove(path);
    show_error(QStringLiteral("Zaradi napake pri izvorni datoteki, nisem uspel pripraviti PDF datoteke."));
    return false;
}

bool build_mail_pdf(const std::vector<std::pair<QString, QString>>& files, bool skip_pdfs, QString& pdf_path) {
    MailPdf joined(skip_pdfs);
    for (const auto& [first, second] : files) joined.add(first.isEmpty() ? second : first);
    return joined.finish(pdf_path);
}

}  // namespace zeter::scanning
