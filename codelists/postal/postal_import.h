#pragma once
// The national post's list of post offices (PostneSt.xml: DataRow elements with PostaId,
// NazivPosteKratki and NazivPosteDolgi) read as a stream and written into MXS_POSTA as
// one unit.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace zeter {

// The table of postal codes.
inline const QString kPostalTable = QStringLiteral("MXS_POSTA");

// The largest list file read (the post's list is a fraction of it), the longest value of
// one element and the deepest nesting of elements.
inline constexpr qint64 kPostalFileLimit = 128LL * 1024 * 1024;
inline constexpr int kPostalValueLimit = 1000;
inline constexpr int kPostalDepthLimit = 32;

struct PostOffice {
    QString id;          // PostaId
    QString short_name;  // NazivPosteKratki
    QString long_name;   // NazivPosteDolgi
};

// Reads the document from the stream's position as it comes, in the encoding XML's rules
// give it: a byte-order mark, else the declaration, else UTF-8. Each DataRow goes to `row`
// in document order. False with the reason for a document that is not well-formed XML,
// holds bytes that are not valid in its encoding, carries a DOCTYPE, has another root
// than POSTEVSE, is larger or deeper or has a longer value than the limits above, or when
// `row` returns false (its reason, when it gave one, stays in `error`).
bool read_post_offices(QIODevice* stream, const std::function<bool(const PostOffice&)>& row, QString* error,
                       const std::function<void(qint64 bytes_read)>& progress = {});
// The same, the rows collected (cleared on failure).
bool read_post_offices(QIODevice* stream, std::vector<PostOffice>& rows, QString* error);

struct PostalImportResult {
    bool ok = false;
    int written = 0;   // rows inserted or updated
    int rejected = 0;  // a code longer than the code column, or none
    QString error;
};

// Where an import puts its rows, all of them or none.
class PostalRowSink {
public:
    virtual ~PostalRowSink() = default;
    // False when the row could not be put (the sink keeps the reason); the import is then
    // to be dropped.
    virtual bool write(const PostOffice& office) = 0;
    // Keeps every row written when `keep` and nothing failed, else drops them all.
    virtual PostalImportResult finish(bool keep, const QString& reason = {}) = 0;
};

// The writing of one import: rows matched on SIFRA in one transaction of the connection
// (empty = the default). New codes are appended with the other columns empty, known ones
// updated; names are cut to the column widths of the table. Nothing is kept per row.
class PostalImportWriter : public PostalRowSink {
public:
    PostalImportWriter();
    ~PostalImportWriter() override;  // an unfinished import is rolled back
    // Reads the table's columns and starts the transaction; false with the reason.
    bool begin(const QString& connection_name = {});
    // False with the reason when the statement failed; the import is then to be dropped.
    bool write(const PostOffice& office) override;
    // Commits when `keep` and nothing failed, else rolls everything back.
    PostalImportResult finish(bool keep, const QString& reason = {}) override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

PostalImportResult import_post_offices(const std::vector<PostOffice>& rows, const QString& connection_name = {});

// Reads the stream into the sink as it comes and finishes the sink: its rows are kept only
// when the whole list was read.
PostalImportResult read_post_offices_into(QIODevice* stream, PostalRowSink& sink,
                                          const std::function<void(qint64 bytes_read)>& progress = {});

// Reads and writes in one pass, the file's rows never held together; any failure rolls
// everything back.
PostalImportResult import_post_office_stream(QIODevice* stream, const QString& connection_name = {});

// The whole import of a file, with its busy window and final message; false (reported)
// when nothing was written.
bool import_postal_file(const QString& file_name);

}  // namespace zeter
