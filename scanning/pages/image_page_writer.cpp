/*
 * Writes a PDF by hand, front to back, without ever seeking. open() writes the header and reserves
 * object numbers 1 and 2; each add() appends an image, its content stream and its page object;
 * close() appends the catalog, the page tree and the cross-reference table. Every byte goes
 * through write(), which keeps at_ equal to the file's length, and begin_object() turns that into
 * the offsets the table needs. Once a write has failed, the writer refuses further pages and
 * close() until open() is called again.
 */
#include "scanning/pages/image_page_writer.h"

#include <algorithm>

namespace zeter::scanning {

namespace {

// Fixed notation, since PDF numbers may not have an exponent.
QByteArray number(double x) { return QByteArray::number(x, 'f', 4); }
// Callers cast int to qint64 because a plain int would be ambiguous between the two overloads.
QByteArray number(qint64 x) { return QByteArray::number(x); }

QByteArray filter_name(PageStream::Filter f) {
    switch (f) {
    case PageStream::Filter::Dct: return "/DCTDecode";
    case PageStream::Filter::CcittG4: return "/CCITTFaxDecode";
    case PageStream::Filter::Flate: return "/FlateDecode";
    }
    return {};
}

QByteArray decode_parms(const PageStream& s) {
    QByteArray p;
    // By default a three-component JPEG is taken as YCbCr and converted; samples that are already
    // RGB need that turned off or their colours come out wrong.
    if (s.filter == PageStream::Filter::Dct && s.rgb_jpeg) p += " /ColorTransform 0";
    if (s.filter == PageStream::Filter::CcittG4) {
        // K -1 selects Group 4. Columns must be given because the decoder otherwise assumes rows
        // of 1728 pixels.
        p += " /K -1 /Columns " + number(qint64(s.width)) + " /Rows " + number(qint64(s.height));
        if (s.black_is_1) p += " /BlackIs1 true";
    }
    if (s.filter == PageStream::Filter::Flate && s.predictor == 2)
        p += " /Predictor 2 /Colors " + number(qint64(s.components)) + " /BitsPerComponent " + number(qint64(s.bits)) +
             " /Columns " + number(qint64(s.width));
    return p.isEmpty() ? p : " /DecodeParms <<" + p + " >>";
}

// Ends with the stream keyword, so the caller must write exactly s.bytes next: Length counts those
// bytes alone, not the newline before endstream.
QByteArray image_dictionary(const PageStream& s) {
    return "<< /Type /XObject /Subtype /Image /Width " + number(qint64(s.width)) + " /Height " +
           number(qint64(s.height)) + " /ColorSpace " + (s.components == 1 ? "/DeviceGray" : "/DeviceRGB") +
           " /BitsPerComponent " + number(qint64(s.bits)) + (s.inverted ? " /Decode [1 0]" : "") + " /Filter " +
           filter_name(s.filter) + decode_parms(s) + " /Length " + number(qint64(s.bytes.size())) + " >>\nstream\n";
}

// The picture fitted into the page and centred.
QByteArray page_content(const PageStream& s) {
    // The smaller ratio keeps both sides within the page. A 1000 x 1000 picture gets scale
    // 0.595276, so it is 595.276 points square, at x 0 and y (841.89 - 595.276) / 2 = 123.307.
    const double scale = std::min(kA4Width / s.width, kA4Height / s.height);
    const double w = s.width * scale, h = s.height * scale;
    return "q " + number(w) + " 0 0 " + number(h) + ' ' + number((kA4Width - w) / 2) + ' ' +
           number((kA4Height - h) / 2) + " cm /Im0 Do Q\n";
}

}  // namespace

// Clears ok_ because part of an object may already be in the file while at_ has not moved: any
// offset recorded afterwards would be wrong.
bool ImagePageWriter::fail(QString* error) {
    if (error) *error = file_.errorString();
    ok_ = false;
    return false;
}

bool ImagePageWriter::write(const QByteArray& bytes) {
    if (file_.write(bytes) != bytes.size()) return false;
    at_ += bytes.size();
    return true;
}

// Call it right before writing the object, as the offset is the current end of the file. With two
// slots reserved and a header of 15 bytes, the first image becomes object 3 at offset 15; its
// content is 4, its page 5, and the next image 6.
int ImagePageWriter::begin_object() {
    offsets_.push_back(at_);
    return int(offsets_.size());
}

bool ImagePageWriter::open(const QString& path, QString* error) {
    at_ = 0;
    offsets_.assign(2, 0);  // the catalog and the page tree, written last
    pages_.clear();
    ok_ = true;
    file_.setFileName(path);
    // Nothing is removed when this fails: with NewOnly the file at path may be one that was there
    // before.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return fail(error);
    // A binary comment after the header, as readers expect of a file with binary streams;
    // flushed at once, so a file that cannot be written is found here and not left behind.
    if (write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") && file_.flush()) return true;
    fail(error);
    file_.close();  // what is left in its buffer cannot be written either
    QFile::remove(path);
    return false;
}

bool ImagePageWriter::add(const PageStream& s, QString* error) {
    if (!ok_ || !file_.isOpen()) return fail(error);
    // Checked before any object is begun, so the file stays intact and other pages can still be
    // added. A zero side would also divide by zero in page_content().
    if (s.width <= 0 || s.height <= 0 || s.bytes.isEmpty()) {
        if (error) *error = QStringLiteral("slika strani je prazna");
        return false;
    }
    const int image = begin_object();
    if (!write(number(qint64(image)) + " 0 obj\n" + image_dictionary(s)) || !write(s.bytes) ||
        !write("\nendstream\nendobj\n"))
        return fail(error);
    const QByteArray content = page_content(s);
    const int contents = begin_object();
    if (!write(number(qint64(contents)) + " 0 obj\n<< /Length " + number(qint64(content.size())) + " >>\nstream\n" +
               content + "endstream\nendobj\n"))
        return fail(error);
    const int page = begin_object();
    if (!write(number(qint64(page)) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(kA4Width) + ' ' +
               number(kA4Height) + "] /Resources << /XObject << /Im0 " + number(qint64(image)) +
               " 0 R >> >> /Contents " + number(qint64(contents)) + " 0 R >>\nendobj\n"))
        return fail(error);
    // Listed only once all three objects are written, so the page tree never names an incomplete
    // page.
    pages_.push_back(page);
    return true;
}

bool ImagePageWriter::close(QString* error) {
    if (!ok_ || !file_.isOpen()) return fail(error);
    // The tail is built in memory, so each offset in it is at_ plus the length of the tail so far.
    offsets_[0] = at_;
    QByteArray tail = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets_[1] = at_ + tail.size();
    tail += "2 0 obj\n<< /Type /Pages /Count " + number(qint64(pages_.size())) + " /Kids [";
    for (int page : pages_) tail += ' ' + number(qint64(page)) + " 0 R";
    tail += " ] >>\nendobj\n";
    const qint64 xref = at_ + tail.size();
    // The count includes entry 0, the head of the free list: one page makes objects 1 to 5, so the
    // table has 6 entries. Each entry must be exactly 20 bytes, hence the zero padding and the
    // space before the newline.
    tail += "xref\n0 " + number(qint64(offsets_.size() + 1)) + "\n0000000000 65535 f \n";
    for (qint64 offset : offsets_) tail += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    tail += "trailer\n<< /Size " + number(qint64(offsets_.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" + number(xref) +
            "\n%%EOF\n";
    // Flushed explicitly because QFile::close() returns no result, and a full disk would go
    // unnoticed.
    if (!write(tail) || !file_.flush()) return fail(error);
    file_.close();
    return true;
}

}  // namespace zeter::scanning
