/*
 * Makes the stored documents and the page files that the viewer's tests show. The image and TIFF
 * makers return a whole file in memory, which add_document stores as the content of one page row,
 * and page_auto_id reads back the key of such a row. A failed insert is reported as a test
 * failure, but the calling test runs on.
 */
#include "scanning/tests/viewer_fixture.h"

#include "scanning/store/store_sql.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <tiffio.h>

#include <gtest/gtest.h>

namespace zeter::scanning::test {

void add_document(StoreDatabase& s, int id_dok, const QString& barcode, int revision, const std::vector<PageFile>& pages,
                  int razporejen, int zaporedna) {
    QString error;
    // The date follows the id: document 1 gets 2 March 2026 and document 3 gets 4 March, so
    // sorting by date is predictable. Ids with the same last two digits share a date. An empty
    // barcode is stored as null, not as an empty string.
    if (!store_exec(QStringLiteral("insert into DOKUMENT (ID_DOK, CRTNA_KODA, REVIZIJA, DATUM_URA, RAZPOREJEN, ZAPOREDNA, "
                                   "OPOMBA, IME_PROGRAMA) values (?, ?, ?, ?, ?, ?, ?, 'TQ')"),
                    {{{}, id_dok}, {{}, barcode.isEmpty() ? QVariant() : QVariant(barcode)}, {{}, revision},
                     {{}, QDate(2026, 3, 1).addDays(id_dok % 100)}, {{}, razporejen}, {{}, zaporedna},
                     {{}, QStringLiteral("Opomba %1").arg(id_dok)}},
                    {}, &error))
        ADD_FAILURE() << error.toStdString();
    int page = 0;
    for (const PageFile& p : pages)
        if (!store_exec(QStringLiteral("insert into DOKUMENT_VSEBINA (ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA) values (?, ?, ?, ?)"),
                        {{{}, id_dok}, {{}, ++page}, {{}, p.first}, {{}, p.second}}, {}, &error))
            ADD_FAILURE() << error.toStdString();
    (void)s;
}

QByteArray jpeg_bytes(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 90);
    return bytes;
}

QByteArray tiff_bytes(int pages, int w, int h) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tif"));
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(t, nullptr);
    // One row of RGB, three bytes a pixel, serves every line of a page because a page has a single
    // shade.
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, p, pages);
        // Page 0 is filled with 40 and page 3 with 190. From the sixth page the sum passes 255 and
        // wraps: 290 becomes 34.
        std::fill(row.begin(), row.end(), static_cast<unsigned char>(40 + 50 * p));
        for (int y = 0; y < h; ++y) TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
        // Ends this page's directory. The next page starts with an empty one, which is why the
        // tags are set again inside the loop.
        TIFFWriteDirectory(t);
    }
    // The file must be closed before it is read back, and read before the temporary folder goes
    // away on return.
    TIFFClose(t);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

int page_auto_id(StoreDatabase& s, int id_dok, int stran) {
    return s.scalar(QStringLiteral("select AUTO_ID from DOKUMENT_VSEBINA where ID_DOK=%1 and STRAN=%2").arg(id_dok).arg(stran))
        .toInt();
}

}  // namespace zeter::scanning::test
