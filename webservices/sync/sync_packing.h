#pragma once
// The packed text in which the synchronisation service carries its lists: the JSON text
// as UTF-8, raw DEFLATE (no zlib header or trailer, default level) and standard Base64.

#include <QByteArray>
#include <QString>

#include <memory>
#include <streambuf>

struct z_stream_s;

namespace zeter::cloud {

// Largest inflated list accepted; a larger one is refused as a possible deflate bomb.
inline constexpr qsizetype kMaxUnpackedBytes = qsizetype(256) << 20;

// Base64 on one line.
QString pack_list_text(const QString& json);
// Base64 broken after every 76 characters with CR LF.
QString pack_table_text(const QString& json);
// Reverses either packing (line breaks ignored); an empty input gives an empty text.
// Bad Base64, a stream that does not inflate, an incomplete stream or more than
// max_bytes of output raise CloudRecordError.
QString unpack_text(const QString& packed, qsizetype max_bytes = kMaxUnpackedBytes);
// The same from the packed bytes to the UTF-8 bytes of the text, without the copies a
// QString takes.
QByteArray unpack_bytes(const QByteArray& packed, qsizetype max_bytes = kMaxUnpackedBytes);

// The UTF-8 text of a packed list as it inflates, a piece at a time, so that a reader can
// refuse a list long before the whole text exists. Bad Base64 raises CloudRecordError at
// once; a stream that does not inflate, stops short or passes max_bytes ends the text
// there, and raise_if_failed() then raises the same CloudRecordError as unpack_bytes.
class UnpackingBuffer : public std::streambuf {
public:
    explicit UnpackingBuffer(const QByteArray& packed, qsizetype max_bytes = kMaxUnpackedBytes);
    ~UnpackingBuffer() override;
    UnpackingBuffer(const UnpackingBuffer&) = delete;
    UnpackingBuffer& operator=(const UnpackingBuffer&) = delete;
    // Bytes of text inflated so far (at most a piece ahead of what was read).
    const qsizetype& produced() const { return produced_; }
    void raise_if_failed() const;

protected:
    int_type underflow() override;

private:
    QByteArray input_;
    std::unique_ptr<z_stream_s, void (*)(z_stream_s*)> stream_;
    qsizetype max_bytes_;
    qsizetype produced_ = 0;
    bool ended_ = false;
    QString error_;
    char piece_[64 * 1024];
};

}  // namespace zeter::cloud
