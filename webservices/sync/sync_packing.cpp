#include "webservices/sync/sync_packing.h"

#include "webservices/cloud/cloud_records.h"

#include <zlib.h>

namespace zeter::cloud {

namespace {

[[noreturn]] void unpack_failed(const QString& why) {
    throw CloudRecordError(QStringLiteral("Napaka pri razpakiranju seznama: ") + why);
}

QByteArray deflate_raw(const QByteArray& input) {
    z_stream s{};
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw CloudError(QStringLiteral("Napaka pri pakiranju seznama: zlib ni na voljo."));
    QByteArray out;
    out.resize(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(input.size()))) + 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    const auto written = static_cast<qsizetype>(s.total_out);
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
    out.reserve(line.size() + line.size() / 38 + 2);
    for (qsizetype i = 0; i < line.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += line.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

QString unpack_text(const QString& packed, qsizetype max_bytes) {
    for (QChar c : packed)
        if (c.unicode() >= 0x80) unpack_failed(QStringLiteral("besedilo ni Base64."));
    return QString::fromUtf8(unpack_bytes(packed.toLatin1(), max_bytes));
}

QByteArray unpack_bytes(const QByteArray& packed, qsizetype max_bytes) {
    QByteArray text = packed;
    if (text.contains('\r') || text.contains('\n')) text.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (text.isEmpty()) return {};
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) unpack_failed(QStringLiteral("besedilo ni Base64."));
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    text = QByteArray();
    if (!decoded) unpack_failed(QStringLiteral("besedilo ni Base64."));
    const QByteArray& input = *decoded;

    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) unpack_failed(QStringLiteral("zlib ni na voljo."));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    s.avail_in = static_cast<uInt>(input.size());
    QByteArray out;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&s);
            unpack_failed(rc == Z_BUF_ERROR ? QStringLiteral("podatki so nepopolni.")
                                            : QStringLiteral("podatki niso stisnjeni z DEFLATE."));
        }
        const qsizetype produced = static_cast<qsizetype>(sizeof chunk - s.avail_out);
        if (out.size() + produced > max_bytes) {
            inflateEnd(&s);
            unpack_failed(QStringLiteral("razpakiran seznam presega %1 bajtov.").arg(max_bytes));
        }
        out.append(chunk, produced);
        if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0) {
            inflateEnd(&s);
            unpack_failed(QStringLiteral("podatki so nepopolni."));
        }
    }
    inflateEnd(&s);
    return out;
}

}  // namespace zeter::cloud
