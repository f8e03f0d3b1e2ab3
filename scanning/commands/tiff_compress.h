#pragma once
// "Kompresiraj dokument": the shown TIFF page saved again as a JPEG TIFF at quality 50, a
// CCITT group 4 TIFF and, when both of those pass 400,000 bytes, a JPEG TIFF at quality 30;
// the smallest that is not larger than the stored file replaces it.

#include <QByteArray>
#include <QImage>

namespace zeter::scanning {

class TfrmSkenOgled2;

// 1, 2 or 3 by the sizes of the candidates (below 300 bytes: failed, never chosen); 0 when
// every candidate failed.
int choose_compressed_candidate(qint64 jpeg50, qint64 g4, qint64 jpeg30);

// The chosen candidate's bytes for the image (written at dpi, 0 none), empty when none is
// at least 300 bytes and not larger than stored_size.
QByteArray compressed_tiff_page(const QImage& image, qint64 stored_size, int dpi, int* chosen = nullptr);
// The resolution a TIFF file's first page gives, 0 when none.
int stored_tiff_dpi(const QByteArray& tiff);

void actCompressFileExecute(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
