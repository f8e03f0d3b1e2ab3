/*
 * Packs text in one pass over a whole buffer, but unpacks through UnpackingBuffer, a stream buffer
 * that inflates one piece at a time. unpack_text() and unpack_bytes() drain that same buffer, so a
 * reader that takes everything and one that parses as it goes meet the same limits and messages.
 * Bad Base64 raises from the constructor. A fault found while inflating is only stored and looks
 * like the end of the text, so raise_if_failed() has to be called once reading is over.
 */
#include "webservices/sync/sync_packing.h"

#include "webservices/cloud/cloud_records.h"

#include <zlib.h>

namespace zeter::cloud {

namespace {

[[noreturn]] void unpack_failed(const QString& why) {
    throw CloudRecordError(QStringLiteral("Napaka pri razpakiranju seznama: ") + why);
}

// The negative window size asks zlib for raw DEFLATE; the unpacking side must pass the same -15.
QByteArray deflate_raw(const QByteArray& input) {
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CloudError(QStringLiteral("Napaka pri pakiranju seznama: zlib ni na voljo."));
    QByteArray out;
    // deflateBound gives the worst-case size, so a single Z_FINISH call can take the whole input,
    // and anything but Z_STREAM_END counts as a failure.
    out.resize(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(input.size()))) + 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    const auto written = static_cast<qsizetype>(s.total_out);
    // Ended before the result is checked, so that the throw below does not leak zlib's state.
    deflateEnd(&s);
    if (rc != Z_STREAM_END) throw CloudError(QStringLiteral("Napaka pri pakiranju seznama."));
    out.resize(written);
    return out;
}

}  // namespace

QString pack_list_text(const QString& json) {
    return QString::fromLatin1(deflate_raw(json.toUtf8()).toBase64());
}

QString pack_table_text(const QString& json) {
    const QByteArray line = deflate_raw(json.toUtf8()).toBase64();
    QByteArray out;
    // Two characters for each 76 come to size / 38. A line of 200 characters becomes 76 + 76 + 48
    // with two breaks, 204 in all, and 207 are reserved.
    out.reserve(line.size() + line.size() / 38 + 2);
    for (qsizetype i = 0; i < line.size(); i += 76) {
        // The break goes in front of each line but the first, so the text never ends in CR LF.
        if (i > 0) out += "\r\n";
        out += line.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

QString unpack_text(const QString& packed, qsizetype max_bytes) {
    // Checked before toLatin1(), which cannot represent characters above U+00FF.
    for (QChar c : packed)
        if (c.unicode() >= 0x80) unpack_failed(QStringLiteral("besedilo ni Base64."));
    return QString::fromUtf8(unpack_bytes(packed.toLatin1(), max_bytes));
}

namespace {

// The packed text's bytes: Base64 with any line breaks; anything else is refused.
QByteArray decoded_base64(const QByteArray& packed) {
    QByteArray text = packed;
    // Only CR and LF are dropped; a space or tab still fails the strict decoding below. A text of
    // nothing but line breaks counts as empty.
    if (text.contains('\r') || text.contains('\n')) text.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (text.isEmpty()) return {};
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) unpack_failed(QStringLiteral("besedilo ni Base64."));
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) unpack_failed(QStringLiteral("besedilo ni Base64."));
    return *decoded;
}

// Deleter of stream_: inflateEnd frees zlib's inner state and so must come before the struct goes.
// The constructor hands over only a stream whose inflateInit2 succeeded.
void end_stream(z_stream_s* s) {
    inflateEnd(s);
    delete s;
}

}  // namespace

UnpackingBuffer::UnpackingBuffer(const QByteArray& packed, qsizetype max_bytes)
    : input_(decoded_base64(packed)), stream_(nullptr, end_stream), max_bytes_(max_bytes) {
    // Empty input is an empty text and no fault. stream_ stays null here, which holds because
    // underflow() does not touch it once ended_ is set.
    if (input_.isEmpty()) {
        ended_ = true;
        return;
    }
    auto s = std::make_unique<z_stream>();
    if (inflateInit2(s.get(), -15) != Z_OK) unpack_failed(QStringLiteral("zlib ni na voljo."));
    // zlib reads straight from input_ across all later calls, so input_ must not be changed or
    // reallocated while the stream lives.
    s->next_in = reinterpret_cast<Bytef*>(input_.data());
    s->avail_in = static_cast<uInt>(input_.size());
    stream_.reset(s.release());
}

UnpackingBuffer::~UnpackingBuffer() = default;

void UnpackingBuffer::raise_if_failed() const {
    if (!error_.isEmpty()) unpack_failed(error_);
}

// The next piece of text; the end at the stream's end or at its first fault.
UnpackingBuffer::int_type UnpackingBuffer::underflow() {
    while (!ended_) {
        z_stream_s& s = *stream_;
        s.next_out = reinterpret_cast<Bytef*>(piece_);
        s.avail_out = sizeof piece_;
        const int rc = inflate(&s, Z_NO_FLUSH);
        const qsizetype n = static_cast<qsizetype>(sizeof piece_ - s.avail_out);
        // Running out of input counts as incomplete only while the piece has room left: a full
        // piece may mean that zlib still holds output for the next call. With a max_bytes of
        // 100000, a first piece of 65536 passes and a second full one, making 131072, is refused.
        if (rc != Z_OK && rc != Z_STREAM_END)
            error_ = rc == Z_BUF_ERROR ? QStringLiteral("podatki so nepopolni.")
                                       : QStringLiteral("podatki niso stisnjeni z DEFLATE.");
        else if (produced_ + n > max_bytes_)
            error_ = QStringLiteral("razpakiran seznam presega %1 bajtov.").arg(max_bytes_);
        else if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0)
            error_ = QStringLiteral("podatki so nepopolni.");
        ended_ = rc == Z_STREAM_END || !error_.isEmpty();
        // The piece in which the fault appeared is dropped, so a reader never gets bytes beyond
        // max_bytes.
        if (!error_.isEmpty()) break;
        produced_ += n;
        if (n > 0) {
            setg(piece_, piece_, piece_ + n);
            // to_int_type keeps a byte of 0xFF from being taken for the end of the text.
            return traits_type::to_int_type(piece_[0]);
        }
    }
    return traits_type::eof();
}

QByteArray unpack_bytes(const QByteArray& packed, qsizetype max_bytes) {
    UnpackingBuffer text(packed, max_bytes);
    QByteArray out;
    // Each piece as it inflates: sgetc() fills the buffer, sgetn() takes all of it.
    while (text.sgetc() != std::char_traits<char>::eof()) {
        const std::streamsize n = text.in_avail();
        const qsizetype at = out.size();
        out.resize(at + static_cast<qsizetype>(n));
        text.sgetn(out.data() + at, n);
    }
    // A fault ends the loop just as the true end does; without this call a truncated text would be
    // returned as whole.
    text.raise_if_failed();
    return out;
}

}  // namespace zeter::cloud
