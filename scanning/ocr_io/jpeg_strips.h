#pragma once
// JPEG data read without decoding it: the frame of a JPEG file, and the strips of a TIFF
// page joined into one JPEG stream (restart markers between strips, as one scan).

#include <QByteArray>

#include <vector>

namespace zeter::scanning {

struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;
    bool baseline = false;  // sequential Huffman (SOF0 or SOF1), the only kind strips may join in
    bool adobe = false;     // an APP14 Adobe marker, which sets its own colour transform
};

// The frame of JPEG data: false when the data does not start with a JPEG header that leads
// to a frame.
bool jpeg_frame(const QByteArray& data, JpegFrame& frame);

// The strips of one TIFF page (each a JPEG stream of rows_per_strip rows, the last one of
// fewer, sharing the page's JPEGTABLES) as one JPEG stream of height rows; every strip's
// entropy-coded bytes are kept unchanged; without out only whether they join. False (out
// undefined) when the strips do not join: another kind of frame, their own restart
// markers, tables that differ.
bool join_jpeg_strips(const QByteArray& tables, const std::vector<QByteArray>& strips, int width, int height,
                      int rows_per_strip, QByteArray* out);

}  // namespace zeter::scanning
