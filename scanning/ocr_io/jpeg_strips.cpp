/*
 * Walks the marker segments at the start of JPEG data and, without decoding a pixel, joins the
 * strips of a TIFF page into one stream. next_segment steps from marker to marker, read_header
 * gathers what precedes the first scan into a Header, and join_jpeg_strips writes one merged
 * header from the first strip and then appends each strip's coded bytes. Checking and writing
 * share the same loop, so the output may already hold part of a stream when a later strip is
 * refused.
 */
#include "scanning/ocr_io/jpeg_strips.h"

#include <algorithm>

namespace zeter::scanning {

namespace {

constexpr unsigned char kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDqt = 0xDB, kDht = 0xC4, kDri = 0xDD;

unsigned byte_at(const QByteArray& d, qsizetype i) { return static_cast<unsigned char>(d[i]); }

// One marker segment: the marker, where its length field starts and where it ends.
struct Segment {
    unsigned marker = 0;
    // Index of the first length byte; for a marker without a length field it equals end, so the
    // segment has no body.
    qsizetype body = 0;
    qsizetype end = 0;
    // The segment without fill bytes.
    QByteArray bytes(const QByteArray& d) const {
        QByteArray out;
        out.reserve(end - body + 2);
        // The copy has a fixed layout whatever fill bytes the source had: 0xFF at 0, the marker at
        // 1, the length at 2 and 3, the payload from 4. The fixed offsets in read_frame and
        // same_frame_but_height rely on it.
        out.append(char(0xFF)).append(char(marker)).append(d.constData() + body, end - body);
        return out;
    }
};

// SOI, EOI, RST0 to RST7 and TEM have no length field; reading one after them would take the
// following bytes for a size.
bool stand_alone(unsigned marker) { return marker == kSoi || marker == kEoi || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// Reads the segment whose 0xFF stands at p and leaves s.end where the next one must start. On
// false, s may be partly filled.
bool next_segment(const QByteArray& d, qsizetype p, Segment& s) {
    if (p + 1 >= d.size() || byte_at(d, p) != 0xFF) return false;
    qsizetype q = p + 1;
    while (q < d.size() && byte_at(d, q) == 0xFF) ++q;
    if (q >= d.size()) return false;
    s.marker = byte_at(d, q);
    s.body = q + 1;
    if (stand_alone(s.marker)) {
        s.end = q + 1;
        return true;
    }
    if (q + 2 >= d.size()) return false;
    // The length counts its own two bytes, so anything below 2 is invalid. FF DD 00 04 00 FC at p
    // = 0 gives q = 1, length 4 and end 6.
    const qsizetype length = qsizetype((byte_at(d, q + 1) << 8) | byte_at(d, q + 2));
    if (length < 2 || q + 1 + length > d.size()) return false;
    s.end = q + 1 + length;
    return true;
}

// The SOF markers lie in C0 to CF, but C4 (DHT), C8 (reserved) and CC (arithmetic conditioning) in
// that range are not frames.
bool is_frame(unsigned marker) { return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != 0xC8 && marker != 0xCC; }

// The header of one JPEG stream, up to its first scan.
struct Header {
    QByteArray tables;  // DQT and DHT segments in order
    QByteArray apps;    // APPn segments
    QByteArray sof;     // the frame segment without fill bytes
    QByteArray sos;     // the scan header
    qsizetype data = 0; // the first entropy-coded byte
    // Set by the mere presence of a DRI segment, even one with interval 0.
    bool restarts = false;
    JpegFrame frame;
    int h_max = 1;
    int v_max = 1;
};

bool read_frame(Header& h) {
    const QByteArray& f = h.sof;
    if (f.size() < 10) return false;
    const int count = int(byte_at(f, 9));
    // Each component takes three bytes from offset 10: its id, the sampling factors and the
    // quantisation table number.
    if (count < 1 || f.size() < 10 + 3 * count) return false;
    h.frame.precision = int(byte_at(f, 4));
    h.frame.height = int((byte_at(f, 5) << 8) | byte_at(f, 6));
    h.frame.width = int((byte_at(f, 7) << 8) | byte_at(f, 8));
    h.frame.components = count;
    for (int j = 0; j < count; ++j) {
        // Horizontal factor in the high four bits, vertical in the low four: 0x22 gives 2 and 2,
        // so an MCU of 16x16 pixels.
        const unsigned sampling = byte_at(f, 11 + 3 * j);
        h.h_max = std::max(h.h_max, int(sampling >> 4));
        h.v_max = std::max(h.v_max, int(sampling & 0x0F));
    }
    const unsigned marker = byte_at(f, 1);
    h.frame.baseline = marker == 0xC0 || marker == 0xC1;
    return h.frame.width > 0 && h.frame.height > 0;
}

bool read_header(const QByteArray& d, Header& h) {
    Segment s;
    if (!next_segment(d, 0, s) || s.marker != kSoi) return false;
    for (qsizetype p = s.end;; p = s.end) {
        if (!next_segment(d, p, s)) return false;
        if (s.marker == kDqt || s.marker == kDht) {
            h.tables += s.bytes(d);
        } else if (is_frame(s.marker)) {
            // A second frame before the scan is refused, since the sizes and sampling kept here
            // describe one frame.
            if (!h.sof.isEmpty()) return false;
            h.sof = s.bytes(d);
            if (!read_frame(h)) return false;
        } else if (s.marker == kDri) {
            h.restarts = true;
        } else if (s.marker >= 0xE0 && s.marker <= 0xEF) {
            const QByteArray app = s.bytes(d);
            if (s.marker == 0xEE && app.mid(4, 5) == "Adobe") h.frame.adobe = true;
            h.apps += app;
        } else if (s.marker == kSos) {
            if (h.sof.isEmpty()) return false;
            h.sos = s.bytes(d);
            h.data = s.end;
            return true;
        } else if (stand_alone(s.marker)) {
            return false;  // an image that ends, or restarts, before its scan
        }
    }
}

// The DQT and DHT segments of a TIFF page's JPEGTABLES (SOI, tables, EOI).
bool read_tables(const QByteArray& d, QByteArray& out) {
    Segment s;
    if (!next_segment(d, 0, s) || s.marker != kSoi) return false;
    for (qsizetype p = s.end;; p = s.end) {
        if (!next_segment(d, p, s)) return false;
        if (s.marker == kEoi) return true;
        if (s.marker != kDqt && s.marker != kDht) return false;
        out += s.bytes(d);
    }
}

// Bytes 5 and 6 hold the height. Everything else must match: marker, precision, width, components,
// sampling and table numbers.
bool same_frame_but_height(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && a.left(5) == b.left(5) && a.mid(7) == b.mid(7);
}

}  // namespace

// The header must parse as far as its first scan, not just to the frame segment; frame stays
// untouched on false.
bool jpeg_frame(const QByteArray& data, JpegFrame& frame) {
    Header h;
    if (!read_header(data, h)) return false;
    frame = h.frame;
    return true;
}

bool join_jpeg_strips(const QByteArray& tables, const std::vector<QByteArray>& strips, int width, int height,
                      int rows_per_strip, QByteArray* out) {
    if (strips.empty() || rows_per_strip <= 0) return false;
    Header first;
    if (!read_header(strips.front(), first)) return false;
    if (!first.frame.baseline || first.frame.precision != 8 || first.frame.width != width) return false;
    const bool several = strips.size() > 1;
    // One component is coded in 8x8 blocks whatever its sampling; several in MCUs of the
    // largest sampling. Every strip but the last holds the same whole number of MCU rows.
    const int mcu_w = first.frame.components == 1 ? 8 : 8 * first.h_max;
    const int mcu_h = first.frame.components == 1 ? 8 : 8 * first.v_max;
    // MCUs in one full strip, both directions rounded up. With 2x2 sampling, 64 rows and width
    // 1000: 4 MCU rows of 63 give 252.
    const qint64 interval = qint64((rows_per_strip + mcu_h - 1) / mcu_h) * ((width + mcu_w - 1) / mcu_w);
    if (first.restarts) return false;  // its own interval is not carried over
    // A strip that ended inside an MCU row would leave padding rows in the middle of the page, and
    // the DRI field holds 16 bits. A single strip needs no restart interval, so neither limit
    // applies to it.
    if (several && (rows_per_strip % mcu_h != 0 || interval > 0xFFFF)) return false;
    QByteArray shared;
    if (!tables.isEmpty() && !read_tables(tables, shared)) return false;

    if (out) {
        qsizetype total = tables.size() + first.tables.size() + first.apps.size() + first.sof.size() + 16;
        for (const QByteArray& strip : strips) total += strip.size();
        out->clear();
        out->reserve(total);
        out->append(char(0xFF)).append(char(kSoi));
        *out += shared;
        *out += first.tables;
        *out += first.apps;
        QByteArray sof = first.sof;
        // The first strip's frame gives its own height, so the page height replaces it, high byte
        // first: 3508 becomes 0x0D 0xB4.
        sof[5] = char((height >> 8) & 0xFF);
        sof[6] = char(height & 0xFF);
        *out += sof;
        if (several) {
            // The length 4 covers itself and the two interval bytes. The segment must precede the
            // scan header, so that the decoder expects a restart marker after each full strip.
            const char dri[] = {char(0xFF), char(kDri), 0, 4, char((interval >> 8) & 0xFF), char(interval & 0xFF)};
            out->append(dri, sizeof dri);
        }
        *out += first.sos;
    }
    qint64 rows = 0;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        const QByteArray& strip = strips[i];
        Header own;
        if (i > 0) {
            // The one scan header written above serves all strips, so each must select the same
            // components and Huffman tables.
            if (!read_header(strip, own) || own.restarts || own.sos != first.sos) return false;
            if (!same_frame_but_height(own.sof, first.sof)) return false;
            // A strip may repeat the first strip's tables or carry none; different ones would be
            // lost, as the merged header holds only the first strip's.
            if (!own.tables.isEmpty() && own.tables != first.tables) return false;
        }
        const Header& h = i > 0 ? own : first;
        const bool last = i + 1 == strips.size();
        if (h.frame.height > rows_per_strip || (!last && h.frame.height != rows_per_strip)) return false;
        rows += h.frame.height;
        const qsizetype end = strip.size() - 2;
        // The strip must end exactly in EOI, which is left out of the copy. Testing end against
        // h.data first also keeps the two byte reads inside the strip.
        if (end < h.data || byte_at(strip, end) != 0xFF || byte_at(strip, end + 1) != kEoi) return false;
        if (!out) continue;
        // Restart markers count D0 to D7 and start over: strip 1 gets D0, strip 8 gets D7, strip 9
        // gets D0. At each one the decoder resets its DC predictions, as the separately coded
        // strip expects.
        if (i > 0) out->append(char(0xFF)).append(char(0xD0 + (i - 1) % 8));
        out->append(strip.constData() + h.data, end - h.data);
    }
    // The rows found must add up to the height already written into the frame, or the decoder
    // would expect more or fewer rows than the data holds.
    if (rows != height) return false;
    if (out) out->append(char(0xFF)).append(char(kEoi));
    return true;
}

}  // namespace zeter::scanning
