#pragma once
// Documents with pages for the viewer's tests: images, TIFF and PDF files made here.

#include "scanning/tests/store_fixture.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <utility>
#include <vector>

namespace zeter::scanning::test {

using PageFile = std::pair<QString, QByteArray>;  // NAZIV_DATOTEKE, VSEBINA

// DOKUMENT and its DOKUMENT_VSEBINA rows (STRAN 1..n).
void add_document(StoreDatabase& s, int id_dok, const QString& barcode, int revision, const std::vector<PageFile>& pages,
                  int razporejen = 0, int zaporedna = 0);
QByteArray jpeg_bytes(int w = 120, int h = 160, QColor colour = QColor(30, 90, 160));
// A TIFF of n pages, each filled with its own shade.
QByteArray tiff_bytes(int pages, int w = 120, int h = 160);
// The AUTO_ID of the page row.
int page_auto_id(StoreDatabase& s, int id_dok, int stran);

}  // namespace zeter::scanning::test
