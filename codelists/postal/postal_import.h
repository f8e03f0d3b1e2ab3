#pragma once
// The national post's list of post offices (PostneSt.xml: DataRow elements with PostaId,
// NazivPosteKratki and NazivPosteDolgi) read and written into MXS_POSTA as one unit.

#include <QString>

#include <vector>

class QIODevice;

namespace zeter {

// The table of postal codes.
inline const QString kPostalTable = QStringLiteral("MXS_POSTA");

struct PostOffice {
    QString id;          // PostaId
    QString short_name;  // NazivPosteKratki
    QString long_name;   // NazivPosteDolgi
};

// The rows of the document in order; false with the reason for a document that is not
// well-formed XML, carries a DOCTYPE, or has another root than POSTEVSE.
bool read_post_offices(QIODevice* stream, std::vector<PostOffice>& rows, QString* error);

struct PostalImportResult {
    bool ok = false;
    int written = 0;   // rows inserted or updated
    int rejected = 0;  // a code longer than the code column
    QString error;
};

// Matches the rows on SIFRA in one transaction of the connection (empty = the default):
// new codes are appended with the other columns empty, known ones updated. Names are cut
// to the column widths of the table. Any failure rolls everything back.
PostalImportResult import_post_offices(const std::vector<PostOffice>& rows, const QString& connection_name = {});

// The whole import of a file, with its busy window and final message; false (reported)
// when nothing was written.
bool import_postal_file(const QString& file_name);

}  // namespace zeter
