/*
 * Loads a document's rows into thumbnails with identifiers and writes moves and deletions back to
 * the database. load decides the mode: a single PDF row is split into its pages, otherwise each
 * row is one page. In PDF mode the bytes kept in pdf_ stay as loaded, and each change rebuilds the
 * whole file from them through store_pdf, so identifiers keep their meaning across several
 * changes. In image mode the rows themselves are renumbered or deleted. pages_ and stored_order_
 * are changed only after the transaction has finished successfully.
 */
#include "scanning/editor/page_editor_document.h"

#include "core/db/query.h"
#include "scanning/commands/temp_copies.h"
#include "scanning/editor/pdf_reorder.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/pages/page_budget.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <poppler-qt6.h>

namespace zeter::scanning {

namespace {

// The length in pixels of a rendered PDF page's longer side, before the thumbnail is made.
constexpr int kRenderSize = 800;

QImage render_pdf_page(Poppler::Document& doc, int index) {
    std::unique_ptr<Poppler::Page> page(doc.page(index));
    if (!page) return {};
    const QSizeF points = page->pageSizeF();
    const double longest = std::max(points.width(), points.height());
    // Page sizes are in points, 72 to the inch. A page 842 points high gets 72 * 800 / 842, about
    // 68.4 dpi, and comes out 800 pixels high. A page without a size is rendered at 72 dpi.
    const double dpi = longest > 0 ? 72.0 * kRenderSize / longest : 72.0;
    return page->renderToImage(dpi, dpi);
}

std::unique_ptr<Poppler::Document> open_pdf(const QByteArray& bytes, const PdfPasswordPrompt& prompt, QString* password,
                                            QString* error) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc) {
        *error = QStringLiteral("PDF datoteke ni mogoče odpreti!");
        return nullptr;
    }
    // False for the first question and true for each later one, so the prompt can tell that the
    // previous password was refused. A missing prompt counts as a cancelled one.
    bool refused = false;
    while (doc->isLocked()) {
        const std::optional<QString> given = prompt ? prompt(refused) : std::nullopt;
        refused = true;
        if (!given) {
            *error = QStringLiteral("PDF datoteka je zaščitena z geslom!");
            return nullptr;
        }
        // The document is loaded anew for each attempt, with the text given as both owner and user
        // password. On success *password holds the one that opened it, which store_pdf needs again
        // to read the same bytes.
        doc = Poppler::Document::loadFromData(bytes, given->toUtf8(), given->toUtf8());
        if (!doc) {
            *error = QStringLiteral("PDF datoteke ni mogoče odpreti!");
            return nullptr;
        }
        *password = *given;
    }
    return doc;
}

// Each branch falls back to the substitute picture, so a row that can't be drawn still takes its
// place in the list with its identifier and can be moved or deleted.
QImage image_of_row(const QString& name, const QByteArray& bytes) {
    switch (document_file_kind(name)) {
    case 1:
    case 6:
    case 7:
    case 8: {
        const QImage image = read_image_within(bytes, nullptr, nullptr);
        return image.isNull() ? substitute_page_image(name) : image;
    }
    case 2: {
        QString error;
        // read_tiff_image takes a file, so the bytes go through a temporary copy that is removed
        // before the result is checked.
        const QString file = create_temp_copy(QStringLiteral("stran.tif"), bytes, &error);
        if (file.isEmpty()) return substitute_page_image(name);
        QImage image = read_tiff_image(file);
        QFile::remove(file);
        return image.isNull() ? substitute_page_image(name) : image;
    }
    case 9: {
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
        // Reached for a PDF stored beside other rows: its first page stands for the whole row, and
        // a locked one gets the substitute without a password being asked.
        if (doc && !doc->isLocked() && doc->numPages() > 0) {
            QImage image = render_pdf_page(*doc, 0);
            if (!image.isNull()) return image;
        }
        return substitute_page_image(name);
    }
    default:
        return substitute_page_image(name);
    }
}

// Fits the image into 400 by 500 without distortion: 566 by 800 becomes about 354 by 500.
QImage thumbnail(const QImage& image) { return image.scaled(400, 500, Qt::KeepAspectRatio, Qt::SmoothTransformation); }

}  // namespace

QImage substitute_page_image(const QString& file_name) {
    QImage image(400, 500, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 4));
    // The pen is 4 pixels wide and centred on the line, so the inset keeps the frame inside the
    // image. The right and bottom need 3 because drawRect reaches one pixel past the rectangle's
    // last one.
    painter.drawRect(image.rect().adjusted(2, 2, -3, -3));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(32);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString suffix = QFileInfo(file_name).suffix();
    painter.drawText(image.rect(), Qt::AlignCenter, suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    return image;
}

QString PageEditorDocument::order_text(const std::vector<qint64>& order) {
    QString text;
    for (qint64 id : order) text += QString::number(id) + u';';
    return text;
}

std::vector<qint64> PageEditorDocument::identifiers() const {
    std::vector<qint64> ids;
    for (const EditorPage& p : pages_) ids.push_back(p.identifier);
    return ids;
}

bool PageEditorDocument::load(int id_dok, const PdfPasswordPrompt& prompt, QString* error) {
    id_dok_ = id_dok;
    pages_.clear();
    pdf_mode_ = false;
    pdf_.clear();
    auto q = store_query(QStringLiteral("select AUTO_ID, NAZIV_DATOTEKE, VSEBINA from DOKUMENT_VSEBINA where ID_DOK=? "
                                        "order by STRAN"),
                         {{{}, id_dok}}, {}, error);
    if (!q) return false;
    const int rows = q->record_count();
    for (q->first(); !q->eof(); q->next()) {
        const qint64 auto_id = q->field(0).as_integer();
        const QString name = q->field(1).as_string().trimmed();
        const QByteArray bytes = q->field(2).value().toByteArray();
        // Only a PDF that is the document's sole row is opened page by page; in a document of
        // several rows its pages couldn't be ordered among the others.
        if (document_file_kind(name) == 9 && rows == 1) {
            std::unique_ptr<Poppler::Document> doc = open_pdf(bytes, prompt, &password_, error);
            if (!doc) return false;
            pdf_mode_ = true;
            pdf_auto_id_ = auto_id;
            pdf_ = bytes;
            // The identifier is the page's number counted from 1 in pdf_, not its current
            // position.
            for (int i = 0; i < doc->numPages(); ++i) pages_.push_back({i + 1, thumbnail(render_pdf_page(*doc, i)), name});
            break;
        }
        pages_.push_back({auto_id, thumbnail(image_of_row(name, bytes)), name});
    }
    stored_order_ = order_text(identifiers());
    return true;
}

bool PageEditorDocument::store_pdf(const std::vector<qint64>& order, bool deleting, QString* error) {
    std::vector<int> numbers(order.begin(), order.end());
    // Built from the PDF as loaded, not from the last stored one. After page 2 of 4 is deleted the
    // order is 1;3;4; and a later move to 4;1;3; still picks the right pages. The rebuild comes
    // before the transaction, so its failure touches no row.
    const QByteArray rebuilt = pdf_with_pages(pdf_, numbers, password_, error);
    if (rebuilt.isEmpty()) return false;
    StoreTransaction tr;
    qint64 rows = 0;
    tr.exec(QStringLiteral("update DOKUMENT_VSEBINA set VSEBINA=? where AUTO_ID=?"), {{{}, rebuilt}, {{}, pdf_auto_id_}}, &rows);
    // An update that matches no row is no SQL error; the count shows that the row has gone in the
    // meantime.
    if (tr.ok() && rows != 1) tr.fail(QStringLiteral("Dokument %1 ne obstaja več!").arg(id_dok_));
    // A move leaves the number of pages as it was, so only a deletion writes it.
    if (deleting)
        tr.exec(QStringLiteral("update DOKUMENT_VSEBINA set PDF_STRANI = ? where AUTO_ID = ?"),
                {{{}, qint64(order.size())}, {{}, pdf_auto_id_}});
    if (!tr.finish()) {
        *error = tr.error();
        return false;
    }
    stored_order_ = order_text(order);
    return true;
}

bool PageEditorDocument::store_order(const std::vector<qint64>& order, QString* error) {
    // Sorted copies are equal only if order is a permutation of the current identifiers. {1,1,3}
    // against {1,2,3} is refused; stored, it would lose page 2 and double page 1.
    std::vector<qint64> sorted = order, current = identifiers();
    std::sort(sorted.begin(), sorted.end());
    std::sort(current.begin(), current.end());
    if (sorted != current) {
        *error = QStringLiteral("Vrstni red strani ni veljaven!");
        return false;
    }
    if (pdf_mode_) {
        // Rebuilding a PDF for an unchanged order is skipped by comparing the order texts.
        if (order_text(order) != stored_order_ && !store_pdf(order, false, error)) return false;
    } else {
        StoreTransaction tr;
        // Position decides the number: the order 12, 10, 11 gives row 12 STRAN 1, row 10 STRAN 2
        // and row 11 STRAN 3. The first failure ends the loop, and no part of the new numbering is
        // kept.
        for (std::size_t i = 0; i < order.size() && tr.ok(); ++i) {
            qint64 rows = 0;
            tr.exec(QStringLiteral("update DOKUMENT_VSEBINA set STRAN=? where AUTO_ID=? and ID_DOK=?"),
                    {{{}, qint64(i + 1)}, {{}, order[i]}, {{}, id_dok_}}, &rows);
            if (tr.ok() && rows != 1) tr.fail(QStringLiteral("Stran dokumenta %1 ne obstaja več!").arg(id_dok_));
        }
        if (!tr.finish()) {
            *error = tr.error();
            return false;
        }
        stored_order_ = order_text(order);
    }
    moved_ = true;
    std::vector<EditorPage> reordered;
    // The pages follow the stored order from here; the check above ensures that each identifier
    // finds its page.
    for (qint64 id : order)
        for (const EditorPage& p : pages_)
            if (p.identifier == id) reordered.push_back(p);
    pages_ = std::move(reordered);
    return true;
}

bool PageEditorDocument::delete_page(int position, QString* error) {
    // The same refusal covers a document not loaded, a last remaining page and a position out of
    // range, so the indexing below stays within pages_.
    if (id_dok_ <= 0 || pages_.size() < 2 || position < 0 || position >= int(pages_.size())) {
        *error = QStringLiteral("Edine strani dokumenta ni mogoče brisati!");
        return false;
    }
    const qint64 id = pages_[std::size_t(position)].identifier;
    QString note;
    if (pdf_mode_) {
        std::vector<qint64> order = identifiers();
        order.erase(order.begin() + position);
        if (!store_pdf(order, true, error)) return false;
        note = QStringLiteral("Brisanje PDF strani: Stran: %1, IdDok: %2").arg(id).arg(id_dok_);
    } else {
        StoreTransaction tr;
        qint64 page = 0;
        // The stored page number is read before the row is deleted, as the renumbering and the log
        // note both need it. It comes from the row, not from position.
        if (auto q = tr.query(QStringLiteral("select STRAN from DOKUMENT_VSEBINA where AUTO_ID=? and ID_DOK=?"),
                              {{{}, id}, {{}, id_dok_}})) {
            if (q->is_empty())
                tr.fail(QStringLiteral("Stran dokumenta %1 ne obstaja več!").arg(id_dok_));
            else
                page = q->field(0).as_integer();
        }
        tr.exec(QStringLiteral("delete from DOKUMENT_VSEBINA where AUTO_ID=?"), {{{}, id}});
        // Closes the gap: with pages 1 to 4 and page 2 deleted, 3 and 4 become 2 and 3.
        tr.exec(QStringLiteral("update DOKUMENT_VSEBINA set STRAN=STRAN-1 where ID_DOK=? and STRAN>?"),
                {{{}, id_dok_}, {{}, page}});
        tr.exec(QStringLiteral("update DOKUMENT set STEVILO_STRANI = STEVILO_STRANI - 1  where ID_DOK=?"), {{{}, id_dok_}});
        if (!tr.finish()) {
            *error = tr.error();
            return false;
        }
        note = QStringLiteral("Brisanje strani: Stran: %1, IdDok: %2").arg(page).arg(id_dok_);
    }
    deleted_ = true;
    pages_.erase(pages_.begin() + position);
    // In PDF mode store_pdf has already set the new order.
    if (!pdf_mode_) stored_order_ = order_text(identifiers());
    QString log_error;
    // Logged only once the deletion is stored; the outcome of the log entry doesn't change the
    // result.
    write_scan_log({}, note, 0, 1, QStringLiteral("003"), {}, id_dok_, {}, 0, {}, &log_error);
    return true;
}

}  // namespace zeter::scanning
