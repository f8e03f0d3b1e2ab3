/*
 * Re-encodes the shown one-page TIFF in two or three ways and replaces the stored page when the
 * best result is no larger. actCompressFileExecute asks, checks the file kind and page count, and
 * hands the image to compressed_tiff_page, which encodes the candidates in a temporary folder and
 * lets choose_compressed_candidate pick by size. An empty result means that nothing was gained,
 * and the stored page stays. Otherwise the store is written first, then the memStrani row, then
 * the page is shown again.
 */
#include "scanning/commands/tiff_compress.h"

#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "scanning/commands/command_document.h"
#include "scanning/import/tiff_pages.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/viewer/page_rows.h"
#include "scanning/viewer/viewer_frame.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace zeter::scanning {

namespace {

constexpr qint64 kFailedBelow = 300;
constexpr qint64 kThirdTryAbove = 400'000;

// A file under 300 bytes counts as no result at all, just like one that could not be written.
qint64 counted(qint64 size) { return size < kFailedBelow ? 0 : size; }

// Candidate 2 is group 4, 1 and 3 are JPEG at quality 50 and 30. A failed write returns empty
// bytes, which the size rules treat as a failed candidate.
QByteArray encode(const QImage& image, int dpi, int candidate, const QString& folder) {
    const QString file = folder + QStringLiteral("/kandidat") + QString::number(candidate) + QStringLiteral(".tif");
    const bool ok = candidate == 2 ? write_g4_tiff(image, file, dpi)
                                   : write_jpeg_tiff(image, file, dpi, candidate == 1 ? 50 : 30);
    QByteArray bytes;
    QFile f(file);
    if (ok && f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    f.close();
    QFile::remove(file);
    return bytes;
}

}  // namespace

int choose_compressed_candidate(qint64 jpeg50, qint64 g4, qint64 jpeg30) {
    // A failed candidate never wins: it counts as larger than any other.
    auto size = [](qint64 s) { return counted(s) == 0 ? std::numeric_limits<qint64>::max() : s; };
    const qint64 c1 = size(jpeg50), c2 = size(g4), c3 = size(jpeg30);
    int chosen = 0;
    // Sizes 90,000, 60,000 and 0 give 2, because the missing third counts as the largest. Equal
    // first and second sizes also give 2, when the third is larger.
    if (c1 < c2 && c3 > c1) chosen = 1;
    else if (c3 > c2) chosen = 2;
    else chosen = 3;
    const qint64 sizes[] = {jpeg50, g4, jpeg30};
    // With all three failed the comparisons above end at 3, so the choice is checked once more and
    // becomes 0.
    return counted(sizes[chosen - 1]) == 0 ? 0 : chosen;
}

int stored_tiff_dpi(const QByteArray& tiff) {
    QTemporaryDir work;
    QFile f(work.filePath(QStringLiteral("stran.tif")));
    if (!work.isValid() || !f.open(QIODevice::WriteOnly) || f.write(tiff) != tiff.size()) return 0;
    // Closing flushes the buffered bytes; read_tiff_image opens the file by its name and needs
    // them on disk.
    f.close();
    int dpi = 0;
    read_tiff_image(f.fileName(), &dpi);
    return dpi;
}

QByteArray compressed_tiff_page(const QImage& image, qint64 stored_size, int dpi, int* chosen) {
    if (chosen) *chosen = 0;
    if (image.isNull()) return {};
    QTemporaryDir work;
    if (!work.isValid()) return {};
    const QByteArray c1 = encode(image, dpi, 1, work.path());
    const QByteArray c2 = encode(image, dpi, 2, work.path());
    QByteArray c3;
    // The poorer quality is tried only when both results exceed 400,000 bytes: 500,000 and 350,000
    // leave c3 empty, and the second wins.
    if (c1.size() > kThirdTryAbove && c2.size() > kThirdTryAbove) c3 = encode(image, dpi, 3, work.path());
    const int pick = choose_compressed_candidate(c1.size(), c2.size(), c3.size());
    const QByteArray* result = pick == 1 ? &c1 : pick == 2 ? &c2 : pick == 3 ? &c3 : nullptr;
    // A candidate of exactly the stored size is still accepted; one byte more and the page is left
    // alone.
    if (!result || result->size() < kFailedBelow || result->size() > stored_size) return {};
    if (chosen) *chosen = pick;
    return *result;
}

void actCompressFileExecute(TfrmSkenOgled2& frame) {
    if (!ask_confirmation(QStringLiteral("Ali zares stisnem ta dokument?\r\nStisnjenemu dokumentu pade kvaliteta. Za "
                                         "vsak slučaj priporočamo, da predhodno shranite datoteko na disk."),
                          {}, true))
        return;
    if (!has_current_page(frame) || frame.memStrani.record_count() == 0) return;
    const QString file = frame.memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string();
    // Files of other kinds end here without a message.
    if (document_file_kind(file) != 2) return;
    const QByteArray stored = frame.memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    // The shown image is one page: storing it would drop the others. A damaged file may
    // hold more pages than the viewer could show, so it is never replaced.
    QString damage;
    const int pages = tiff_page_count(stored, &damage);
    if (pages > 1) {
        show_error(QStringLiteral("Slike z več stranmi ni mogoče stisniti!"));
        return;
    }
    if (pages < 1) {
        show_error(QStringLiteral("Poškodovane slike ni mogoče stisniti!") +
                   (damage.isEmpty() ? QString() : QStringLiteral("\r\n") + damage));
        return;
    }
    TSplash splash;
    splash.Init();
    // The stored file's own resolution goes into the new one, since the image is passed on
    // together with a separate dpi.
    const QByteArray compressed = compressed_tiff_page(frame.shown_image(), stored.size(), stored_tiff_dpi(stored));
    if (compressed.isEmpty()) {
        splash.Done();
        return;
    }
    splash.SetText(QStringLiteral("Pripravljam podatke..."), true);
    const int auto_id = int(frame.memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    splash.SetText(QStringLiteral("Kompresiram ..."), true);
    QString error;
    // When the store refuses, the row in memStrani has not been touched and still matches it.
    if (!store_page_content(auto_id, compressed, &error)) {
        splash.Done();
        show_error(error.isEmpty() ? QStringLiteral("Stisnjene strani ni bilo mogoče shraniti!") : error);
        return;
    }
    // Raised only around the row's edit and lowered before PrikaziSliko, which then shows the new
    // content once the splash is gone.
    frame.NeNalagajSliko = true;
    if (frame.memStrani.edit()) {
        frame.memStrani.set_value(QStringLiteral("VSEBINA"), compressed);
        frame.memStrani.post();
    }
    frame.NeNalagajSliko = false;
    splash.Done();
    frame.CurrentPageID = 0;
    frame.PrikaziSliko();
}

}  // namespace zeter::scanning
