#include "scanning/viewer/document_pages.h"

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/files/private_temp.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/pages/tiff_image.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

#include <poppler-qt6.h>

#include <deque>
#include <future>
#include <memory>

namespace zeter::scanning {

namespace {

const char* const kPageSelect =
    "select dv.*, d.REVIZIJA, d.CRTNA_KODA from DOKUMENT_VSEBINA dv inner join DOKUMENT d on d.id_dok = dv.id_dok ";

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

namespace {

// The pictures of one file, in page order.
std::vector<QImage> file_pages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    const QString upper = path.toUpper();
    const int kind = document_file_kind(path);
    if (kind == 9) {
        std::vector<QImage> out;
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(data);
        if (!doc || doc->isLocked()) return {};
        doc->setRenderHint(Poppler::Document::Antialiasing);
        doc->setRenderHint(Poppler::Document::TextAntialiasing);
        for (int i = 0; i < doc->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page = doc->page(i);
            if (page) out.push_back(page->renderToImage(200, 200));
        }
        return out;
    }
    if (kind == 2 || upper.endsWith(QLatin1String(".TIF")) || upper.endsWith(QLatin1String(".TIFF"))) {
        std::vector<QImage> out = read_tiff_pages(data);
        if (!out.empty()) return out;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return {image};
}

QImage as_jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&b, "JPEG", quality)) return image;
    QImage back;
    back.loadFromData(bytes, "JPEG");
    return back.isNull() ? image : back;
}

}  // namespace

bool build_mail_pdf(const std::vector<std::pair<QString, QString>>& files, bool skip_pdfs, QString& pdf_path) {
    pdf_path.clear();
    std::vector<QString> list;
    for (const auto& [first, second] : files) {
        const QString file = first.isEmpty() ? second : first;
        if (file.isEmpty() || (skip_pdfs && document_file_kind(file) == 9) || !QFileInfo(file).isFile()) continue;
        list.push_back(file);
    }
    // The files' pages are read and made pictures a few files ahead on other threads, and
    // written here in order as they come: a few files' pages are held at a time.
    constexpr std::size_t kAhead = 3;
    auto pictures_of = [](const QString& file) {
        std::vector<QImage> out;
        for (const QImage& page : file_pages(file)) out.push_back(as_jpeg(page, 80));
        return out;
    };
    std::deque<std::future<std::vector<QImage>>> ahead;
    std::size_t next = 0;
    auto fill = [&] {
        while (ahead.size() < kAhead && next < list.size())
            ahead.push_back(std::async(std::launch::async, pictures_of, list[next++]));
    };
    QString path;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int written = 0;
    bool ok = true;
    fill();
    while (ok && !ahead.empty()) {
        const std::vector<QImage> pictures = ahead.front().get();
        ahead.pop_front();
        fill();
        for (const QImage& picture : pictures) {
            if (!writer) {
                const QString folder = private_temp_folder();
                ok = !folder.isEmpty();
                if (!ok) break;
                path = QDir(folder).filePath(QStringLiteral("PDFMailDoc_") +
                                             QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".pdf"));
                writer = std::make_unique<QPdfWriter>(path);
                writer->setPageSize(QPageSize(QPageSize::A4));
                writer->setPageMargins(QMarginsF(0, 0, 0, 0));
                writer->setResolution(200);
                ok = painter.begin(writer.get());
            } else {
                ok = writer->newPage();
            }
            if (!ok) break;
            const QRect area = painter.viewport();
            const QSize fitted = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
            const QRect target(area.x() + (area.width() - fitted.width()) / 2,
                               area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            painter.drawImage(target, picture);
            ++written;
        }
    }
    ahead.clear();  // waits for what was still being read
    if (painter.isActive()) ok = painter.end() && ok;
    writer.reset();
    if (written == 0 && ok) {
        if (!path.isEmpty()) QFile::remove(path);
        return false;
    }
    if (ok && QFileInfo(path).size() > 0) {
        pdf_path = path;
        return true;
    }
    if (!path.isEmpty()) QFile::remove(path);
    show_error(QStringLiteral("Zaradi napake pri izvorni datoteki, nisem uspel pripraviti PDF datoteke."));
    return false;
}

}  // namespace zeter::scanning
