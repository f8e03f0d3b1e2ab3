#include "scanning/pages/image_pdf.h"

#include "core/files/private_temp.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/pages/image_page_writer.h"
#include "scanning/ocr_io/jpeg_strips.h"
#include "scanning/ocr_io/page_stream.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace zeter::scanning {

namespace {

std::string file_name(const QString& file) { return QFile::encodeName(file).toStdString(); }

// A picture file larger than this is no scanned page: it is not read.
constexpr qint64 kMaxPictureFile = 256LL * 1024 * 1024;

QByteArray file_bytes(const QString& file) {
    QFile f(file);
    if (f.size() > kMaxPictureFile || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The picture as JPEG at quality 80, the way a page that cannot be passed through goes.
bool jpeg_of(const QImage& image, PageStream& out) {
    const bool grey = image.isGrayscale();
    const QImage pixels = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (pixels.isNull() || !pixels.save(&buffer, "JPEG", 80)) return false;
    out.filter = PageStream::Filter::Dct;
    out.width = pixels.width();
    out.height = pixels.height();
    out.components = grey ? 1 : 3;
    out.bits = 8;
    return true;
}

// A JPEG file that a PDF shows as it is: 8-bit grey or YCbCr, no Adobe colour transform.
bool jpeg_file_stream(const QByteArray& data, PageStream& out) {
    JpegFrame frame;
    if (!jpeg_frame(data, frame) || frame.precision != 8 || frame.adobe) return false;
    if (frame.components != 1 && frame.components != 3) return false;
    out = PageStream{};
    out.filter = PageStream::Filter::Dct;
    out.width = frame.width;
    out.height = frame.height;
    out.components = frame.components;
    out.bytes = data;
    return true;
}

bool has_tiff_magic(const QByteArray& data) {
    const QByteArray head = data.left(4);
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
}

bool has_tiff_header(const QString& file) {
    QFile f(file);
    return has_tiff_magic(f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray());
}

QImage read_picture(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

}  // namespace

struct ImagePdf::Parts {
    QPDF pdf;
    std::vector<QByteArray> held_pdfs;           // PDF data in memory that sources read from
    std::vector<std::unique_ptr<QPDF>> sources;  // PDF files whose pages are copied when written
    // The image pages since the last PDF file's, written to a file of the private temporary
    // folder as they come; copied into pdf like a PDF file's pages when a PDF file follows.
    std::unique_ptr<ImagePageWriter> segment = std::make_unique<ImagePageWriter>();
    std::vector<QString> segment_files;  // removed with these parts
    bool copied = false;                 // whether pdf holds pages (then it writes the PDF)
    int pages = 0;
    qint64 held = 0;  // the bytes of PDF data held for the write

    Parts() { pdf.emptyPDF(); }
    ~Parts() {
        segment.reset();
        sources.clear();
        for (const QString& file : segment_files) QFile::remove(file);
    }

    // An A4 page showing the image fitted and centred, written at once; throws what fails.
    void add_image_page(const PageStream& s) {
        QString error;
        if (!segment->is_open()) {
            const QString folder = private_temp_folder();
            if (folder.isEmpty()) throw std::runtime_error(private_temp_error().toStdString());
            const QString file = QDir(folder).filePath(
                QStringLiteral("PDFStrani_") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".pdf"));
            if (!segment->open(file, &error)) throw std::runtime_error(error.toStdString());
            segment_files.push_back(file);
        }
        if (!segment->add(s, &error)) throw std::runtime_error(error.toStdString());
        ++pages;
    }

    // The pages of a PDF file (or of its data, when given) after those in pdf; their count.
    // Throws what qpdf finds wrong with it.
    int copy_pages(const QString& file, const QByteArray& data) {
        auto source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        source->setAttemptRecovery(false);
        if (data.isEmpty()) {
            source->processFile(file_name(file).c_str());
        } else {
            held_pdfs.push_back(data);
            held += data.size();
            source->processMemoryFile(file_name(file).c_str(), data.constData(), std::size_t(data.size()));
        }
        int count = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
            QPDFPageDocumentHelper(pdf).addPage(page, false);
            ++count;
        }
        sources.push_back(std::move(source));
        copied = true;
        return count;
    }

    // The image pages written so far copied into pdf, before what follows them.
    void copy_segment() {
        if (!segment->is_open()) return;
        QString error;
        const QString file = segment->path();
        if (!segment->close(&error)) throw std::runtime_error(error.toStdString());
        segment = std::make_unique<ImagePageWriter>();
        copy_pages(file, {});
    }

    void add_pdf(const QString& file, const QByteArray& data = {}) {
        copy_segment();
        pages += copy_pages(file, data);
    }

    // With image pages alone their file becomes the PDF, moved in one step. False when
    // that is not so (the pages then in pdf); throws what fails.
    bool move_segment(const QString& path) {
        if (copied || !segment->is_open()) return false;
        QString error;
        const QString file = segment->path();
        if (!segment->close(&error)) throw std::runtime_error(error.toStdString());
        segment = std::make_unique<ImagePageWriter>();
        if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(path).constData()) == 0) {
            segment_files.erase(std::find(segment_files.begin(), segment_files.end(), file));
            return true;
        }
        copy_pages(file, {});  // another file system
        return false;
    }

    bool add_picture(const QImage& image) {
        PageStream s;
        if (image.isNull() || !jpeg_of(image, s)) return false;
        add_image_page(s);
        return true;
    }

    bool add_tiff(const QString& file, int count, QString* error) {
        for (int k = 0; k < count; ++k) {
            PageStream s;
            const StreamUse use = tiff_page_stream(file, k, s, error);
            if (use == StreamUse::Damaged) return false;
            if (use == StreamUse::AsIs)
                add_image_page(s);
            else if (!add_picture(read_tiff_page(file, k, nullptr, error)))
                return false;
        }
        return true;
    }

    // The pages of TIFF data, each read once.
    bool add_tiff_data(const QByteArray& data, QString* error) {
        return read_tiff_data_pages(
            data,
            [this](TiffPage&& page) {
                if (page.use != StreamUse::AsIs) return add_picture(page.image);
                add_image_page(page.stream);
                return true;
            },
            error);
    }

    bool add_other(const QString& file, QString* error) {
        if (QFileInfo(file).size() > kMaxPictureFile) {
            if (error) *error = QStringLiteral("slika je prevelika");
            return false;
        }
        return add_picture_data(file_bytes(file), file, error);
    }

    // A picture's data: a JPEG file as it is, anything else decoded and encoded again.
    bool add_picture_data(const QByteArray& data, const QString& file, QString* error) {
        PageStream s;
        if (document_file_kind(file) == 1 && jpeg_file_stream(data, s)) {
            add_image_page(s);
            return true;
        }
        if (add_picture(read_picture(data))) return true;
        if (error) *error = QStringLiteral("slike ni mogoče brati");
        return false;
    }
};

ImagePdf::ImagePdf(qint64 held_bytes) : d_(std::make_unique<Parts>()), held_bytes_(held_bytes) {}
ImagePdf::~ImagePdf() = default;

int ImagePdf::page_count() const { return d_->pages; }

bool ImagePdf::add_file(const QString& file, QString* error) {
    QString reason;
    bool ok = false;
    try {
        const int kind = document_file_kind(file);
        if (kind == 9) {
            d_->add_pdf(file);
            ok = true;
        } else if (kind == 2) {
            // Data that is no TIFF at all is read as any other picture; a damaged TIFF is refused.
            const int count = tiff_page_count(file, &reason);
            if (count > 0) ok = d_->add_tiff(file, count, &reason);
            else if (!has_tiff_header(file)) ok = d_->add_other(file, &reason);
        } else {
            ok = d_->add_other(file, &reason);
        }
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
        ok = false;
    }
    if (!ok && error) *error = file + QStringLiteral(": ") + (reason.isEmpty() ? QStringLiteral("napaka") : reason);
    return ok;
}

bool ImagePdf::add_file(const QString& file, const QByteArray& data, QString* error) {
    const int kind = document_file_kind(file);
    if (data.isEmpty() || (kind == 9 && d_->held + data.size() > held_bytes_)) return add_file(file, error);
    QString reason;
    bool ok = false;
    try {
        if (kind == 9) {
            d_->add_pdf(file, data);
            ok = true;
        } else if (kind == 2 && has_tiff_magic(data)) {
            ok = d_->add_tiff_data(data, &reason);
        } else if (data.size() > kMaxPictureFile) {
            reason = QStringLiteral("slika je prevelika");
        } else {
            ok = d_->add_picture_data(data, file, &reason);
        }
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
        ok = false;
    }
    if (!ok && error) *error = file + QStringLiteral(": ") + (reason.isEmpty() ? QStringLiteral("napaka") : reason);
    return ok;
}

bool ImagePdf::write(const QString& path, QString* error) {
    try {
        if (d_->move_segment(path)) return true;
        d_->copy_segment();
        // The writer keeps the name's pointer until it is done: the name outlives it.
        const std::string name = file_name(path);
        QPDFWriter writer(d_->pdf, name.c_str());
        // Every stream as it is: images and copied pages are not decoded again.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        QFile::remove(path);
        if (error) *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

}  // namespace zeter::scanning
