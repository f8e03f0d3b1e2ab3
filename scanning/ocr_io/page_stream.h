#pragma once
// A page's image data as a PDF image holds it unchanged: the encoded bytes with what the
// image's dictionary says about them.

#include <QByteArray>

namespace zeter::scanning {

struct PageStream {
    enum class Filter { Dct, CcittG4, Flate };
    Filter filter = Filter::Dct;
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 RGB
    int bits = 8;
    bool rgb_jpeg = false;    // JPEG data of RGB samples (no YCbCr colour transform)
    bool black_is_1 = false;  // CCITT data whose coded black is white (minimum is black)
    bool inverted = false;    // 1-bit Flate data where 1 is black
    int predictor = 1;        // 2: the TIFF horizontal predictor
    QByteArray bytes;
};

// What a page's data allows: passed through as it is, decoded and encoded again, or not
// readable at all.
enum class StreamUse { AsIs, Decode, Damaged };

}  // namespace zeter::scanning
