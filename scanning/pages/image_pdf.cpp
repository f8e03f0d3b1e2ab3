#include "scanning/pages/image_pdf.h"

#include "scanning/pages/file_kinds.h"
#include "scanning/ocr_io/jpeg_strips.h"
#include "scanning/ocr_io/page_stream.h"
#include "scanning/ocr_io/tiff_image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zeter::scanning {

namespace {

using Object = QPDFObjectHandle;

// A4 in points.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;

std::string file_name(const QString& file) { return QFile::encodeName(file).toStdString(); }

// A picture file larger than this is no scanned page: it is not read.
constexpr qint64 kMaxPictureFile = 256LL * 1024 * 1024;

QByteArray file_bytes(const QString& file) {
    QFile f(file);
    if (f.size() > kMaxPictureFile || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

Object image_dictionary_filter(const PageStream& s) {
    switch (s.filter) {
    case PageStream::Filter::Dct: return Object::newName("/DCTDecode");
    case PageStream::Filter::CcittG4: return Object::newName("/CCITTFaxDecode");
    case PageStream::Filter::Flate: return Object::newName("/FlateDecode");
    }
    return Object::newNull();
}

Object decode_parms(const PageStream& s) {
    Object parms = Object::newDictionary();
    if (s.filter == PageStream::Filter::Dct && s.rgb_jpeg) parms.replaceKey("/ColorTransform", Object::newInteger(0));
    if (s.filter == PageStream::Filter::CcittG4) {
        parms.replaceKey("/K", Object::newInteger(-1));
        parms.replaceKey("/Columns", Object::newInteger(s.width));
        parms.replaceKey("/Rows", Object::newInteger(s.height));
        if (s.black_is_1) parms.replaceKey("/BlackIs1", Object::newBool(true));
    }
    if (s.filter == PageStream::Filter::Flate && s.predictor == 2) {
        parms.replaceKey("/Predictor", Object::newInteger(2));
        parms.replaceKey("/Colors", Object::newInteger(s.components));
        parms.replaceKey("/BitsPerComponent", Object::newInteger(s.bits));
        parms.replaceKey("/Columns", Object::newInteger(s.width));
    }
    return parms.getKeys().empty() ? Object::newNull() : parms;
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
    int pages = 0;
    qint64 held = 0;  // the bytes of page data held for the write

    Parts() { pdf.emptyPDF(); }

    // An A4 page showing the image (whose data comes from data when written) fitted and centred.
    void add_image_page(const PageStream& s, std::function<QByteArray()> data) {
        Object image = pdf.newStream();
        Object dict = image.getDict();
        dict.replaceKey("/Type", Object::newName("/XObject"));
        dict.replaceKey("/Subtype", Object::newName("/Image"));
        dict.replaceKey("/Width", Object::newInteger(s.width));
        dict.replaceKey("/Height", Object::newInteger(s.height));
        dict.replaceKey("/ColorSpace", Object::newName(s.components == 1 ? "/DeviceGray" : "/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", Object::newInteger(s.bits));
        if (s.inverted) dict.replaceKey("/Decode", Object::parse("[1 0]"));
        // The length of data held or read whole when the page was added (0: only checked then).
        const qsizetype expected = s.bytes.size();
        auto provide = [data = std::move(data), expected](Pipeline* out) {
            const QByteArray bytes = data();
            // What differs from what was found when the page was added was changed or damaged since.
            if (bytes.isEmpty() || (expected > 0 && bytes.size() != expected))
                throw std::runtime_error("slika strani se je med pisanjem spremenila");
            out->write(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
            out->finish();
        };
        image.replaceStreamData(std::function<void(Pipeline*)>(provide), image_dictionary_filter(s), decode_parms(s));
        // Written as it is: qpdf would otherwise read the data once to try filtering it and again to write it.
        image.setFilterOnWrite(false);

        const double scale = std::min(kPageWidth / s.width, kPageHeight / s.height);
        const double w = s.width * scale, h = s.height * scale;
        auto number = [](double x) { return QByteArray::number(x, 'f', 4); };
        const QByteArray content = "q " + number(w) + " 0 0 " + number(h) + ' ' + number((kPageWidth - w) / 2) + ' ' +
                                   number((kPageHeight - h) / 2) + " cm /Im0 Do Q\n";
        Object resources = Object::newDictionary();
        Object xobjects = Object::newDictionary();
        xobjects.replaceKey("/Im0", image);
        resources.replaceKey("/XObject", xobjects);
        Object page = Object::newDictionary();
        page.replaceKey("/Type", Object::newName("/Page"));
        page.replaceKey("/MediaBox", Object::newArray(QPDFObjectHandle::Rectangle(0, 0, kPageWidth, kPageHeight)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(content.toStdString()));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        ++pages;
    }

    // A picture already encoded (a page that had to be decoded, or data taken from memory):
    // its bytes held here.
    void add_encoded_page(const PageStream& s) {
        held += s.bytes.size();
        add_image_page(s, [bytes = s.bytes] { return bytes; });
    }

    bool add_picture(const QImage& image) {
        PageStream s;
        if (image.isNull() || !jpeg_of(image, s)) return false;
        add_encoded_page(s);
        return true;
    }

    // Throws what qpdf finds wrong with the file (or its data, when given).
    void add_pdf(const QString& file, const QByteArray& data = {}) {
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
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
            QPDFPageDocumentHelper(pdf).addPage(page, false);
            ++pages;
        }
        sources.push_back(std::move(source));
    }

    bool add_tiff(const QString& file, int count, QString* error) {
        for (int k = 0; k < count; ++k) {
            // Checked now, read and joined again while the PDF is written.
            PageStream s;
            const StreamUse use = tiff_page_stream(file, k, s, error, false);
            if (use == StreamUse::Damaged) return false;
            if (use == StreamUse::AsIs) {
                s.bytes.clear();
                add_image_page(s, [file, k, w = s.width, h = s.height] {
                    PageStream again;
                    const bool same = tiff_page_stream(file, k, again) == StreamUse::AsIs && again.width == w &&
                                      again.height == h;
                    return same ? again.bytes : QByteArray();
                });
                continue;
            }
            if (!add_picture(read_tiff_page(file, k, nullptr, error))) return false;
        }
        return true;
    }

    // The pages of TIFF data, read once and held.
    bool add_tiff_data(const QByteArray& data, QString* error) {
        return read_tiff_data_pages(
            data,
            [this](TiffPage&& page) {
                if (page.use != StreamUse::AsIs) return add_picture(page.image);
                add_encoded_page(page.stream);
                return true;
            },
            error);
    }

    bool add_other(const QString& file, QString* error) {
        if (QFileInfo(file).size() > kMaxPictureFile) {
            if (error) *error = QStringLiteral("slika je prevelika");
            return false;
        }
        return add_picture_data(file_bytes(file), file, false, error);
    }

    // A picture's data: a JPEG file as it is (held, or read again from the file while
    // written), anything else decoded and encoded again.
    bool add_picture_data(const QByteArray& data, const QString& file, bool hold, QString* error) {
        PageStream s;
        if (document_file_kind(file) == 1 && jpeg_file_stream(data, s)) {
            if (hold) add_encoded_page(s);
            else add_image_page(s, [file] { return file_bytes(file); });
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

bool ImagePdf::can_hold(qint64 bytes) const { return d_->held + bytes <= held_bytes_; }

bool ImagePdf::add_file(const QString& file, const QByteArray& data, QString* error) {
    if (data.isEmpty() || !can_hold(data.size())) return add_file(file, error);
    QString reason;
    bool ok = false;
    try {
        const int kind = document_file_kind(file);
        if (kind == 9) {
            d_->add_pdf(file, data);
            ok = true;
        } else if (kind == 2 && has_tiff_magic(data)) {
            ok = d_->add_tiff_data(data, &reason);
        } else if (data.size() > kMaxPictureFile) {
            reason = QStringLiteral("slika je prevelika");
        } else {
            ok = d_->add_picture_data(data, file, true, &reason);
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
