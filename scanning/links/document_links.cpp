/*
 * Stores files as documents with pages, links documents to records, and removes links and
 * documents again. A new link runs from the caller's record through link_rows, which works out the
 * shared values, to the document, page and link rows, written either to the database in one
 * StoreTransaction or to the caller's three tables in memory. Deleting goes the other way: links
 * go first, the document is classified again, and unless forced it is deleted only when the
 * classification finds no use for it. Rows marked with an edit marker in TMP_FLAG can be taken
 * back together by the two rollback functions.
 */
#include "scanning/links/document_links.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/activity_log.h"
#include "core/sql/conditions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace zeter::scanning {

namespace {

// Limits how often a document insert is tried again under another ID_DOK, both for a linked file
// and for a set of files.
constexpr int kPostAttempts = 10;

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

// The file's bytes, or the message the user sees.
bool read_file_bytes(const QString& path, QByteArray& bytes, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        const QString text = "Ne morem odpreti datoteke: " + path + "!\n" + f.errorString();
        show_error(text);
        set_error(error, text);
        return false;
    }
    bytes = f.readAll();
    // readAll returns whatever it got before a read error, so without this check a cut-off file
    // would be stored as if complete.
    if (f.error() != QFileDevice::NoError) {
        const QString text = "Ne morem odpreti datoteke: " + path + "!\n" + f.errorString();
        show_error(text);
        set_error(error, text);
        return false;
    }
    return true;
}

// Empty text becomes a null value instead of an empty string; a rollback by TMP_FLAG therefore
// does not find rows saved without a marker.
QVariant text_or_null(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(win1250_text(s)); }

// A field the dataset does not have is skipped without an error, so the caller's tables in memory
// may hold fewer columns than the database.
void set_if(db::Dataset& ds, const QString& field, const QVariant& value) {
    const int i = ds.field_index(field);
    if (i >= 0) ds.set_value(i, value);
}

// Gives text and number fields a defined start value after append. Fields of other types, such as
// dates, stay as append left them. post_page relies on this when it leaves out the text or the PDF
// page count.
void clear_row(db::Dataset& ds) {
    for (int i = 0; i < ds.field_count(); ++i) {
        const db::FieldType t = ds.field_def(i).type;
        if (db::is_text_type(t)) ds.set_value(i, QString());
        else if (db::is_integer_type(t) || db::is_float_type(t)) ds.set_value(i, 0);
    }
}

// The name only has to agree between the SQL text and the name list given to odpri_qx, so a table
// without a name of its own can go by DOKUMENT.
QString mem_name(db::Dataset* ds) {
    auto* mem = dynamic_cast<memdata::MemDataset*>(ds);
    return mem && !mem->name().isEmpty() ? mem->name() : QStringLiteral("DOKUMENT");
}

// The record described for the log.
QString record_text(const DocumentLinkRecord& l) {
    QString s;
    if (l.TIP != 0) s += "Tip: " + QString::number(l.TIP) + "; ";
    if (l.STEVILKA != 0) s += "Številka: " + QString::number(l.STEVILKA) + "; ";
    if (l.STEVILKA2 != 0) s += "Štev(2): " + QString::number(l.STEVILKA2) + "; ";
    if (!l.CSTEVILKA.isEmpty()) s += "Štev(C): " + l.CSTEVILKA + "; ";
    if (l.LETO != 0) s += "Leto: " + QString::number(l.LETO) + "; ";
    return s;
}

// The values of the rows one link writes, worked out once from the caller's record.
struct LinkRows {
    // Held by reference, so the caller's record must outlive this struct.
    const DocumentLinkRecord& link;
    bool memory = false;
    QString program;
    QString code;
    QString file_name;
    QString description;
    QString cstevilka;
    StoreTransaction* tr = nullptr;  // null for the tables in memory
};

// The display name wins over the path's file name for the stored name, but the description falls
// back to the path's name only. With the path "in/a.pdf", display name "b.pdf" and no description,
// the file name is made from "b.pdf" and the description is "a.pdf".
LinkRows link_rows(const DocumentLinkRecord& link, const QString& display_name) {
    LinkRows r{link};
    r.memory = link.links != nullptr;
    r.program = link.program.isEmpty() ? current_program_code() : link.program;
    // Trimmed and in upper case, the same form the searches by bar code in this unit use; another
    // form here would leave the document unfound.
    r.code = win1250_text(link.barcode.trimmed().toUpper());
    const QString path_name = QFileInfo(link.file_path).fileName();
    r.file_name = win1250_text(document_file_name(display_name.isEmpty() ? path_name : display_name));
    r.description = win1250_text(link.description.isEmpty() ? path_name : link.description);
    r.cstevilka = link.CSTEVILKA;
    if (r.cstevilka.isEmpty() && personnel_menu_selected()) r.cstevilka = QStringLiteral("KE");
    return r;
}

// The document the bar code already names (the record's ID_DOK when none); false on a failed read.
bool document_of_code(const LinkRows& r, int& id) {
    id = r.link.ID_DOK;
    if (r.code.isEmpty()) return true;
    // The tables in memory are not searched: a link with a bar code gets the fixed number
    // kMemoryLinkDocument.
    if (r.memory) {
        id = kMemoryLinkDocument;
        return true;
    }
    // Several revisions may share one bar code; the descending order makes the highest ID_DOK win.
    // When no row is found, the record's own ID_DOK stays.
    auto q = r.tr->query(QStringLiteral("select ID_DOK from DOKUMENT where CRTNA_KODA = ? order by ID_DOK desc"),
                         {{{}, r.code}});
    if (!q) return false;
    if (!q->is_empty()) id = int(q->field(QStringLiteral("ID_DOK")).as_integer());
    return true;
}

// The activity log's note for the link.
QString link_note(const LinkRows& r) {
    // The bar code note is used only for a link with a code and no file name; a link with both is
    // logged by its file name.
    if (!r.file_name.isEmpty() || r.code.isEmpty())
        return (r.link.scanned ? "Vnos priloge-Skeniranje: " : "Vnos priloge-Datoteka: ") + r.file_name;
    return QStringLiteral("Vnos črtne kode");
}

// The new document's one page as read from the file.
struct PageFile {
    QByteArray bytes;
    bool pdf = false;
    QString text;
    int pdf_pages = 0;
};

bool read_page_file(const DocumentLinkRecord& link, PageFile& page, QString* error) {
    if (!read_file_bytes(link.file_path, page.bytes, error)) return false;
    page.pdf = is_pdf_file(link.file_path);
    // The result is not checked: failing to get text from a PDF does not stop the file from being
    // stored.
    if (page.pdf && link.extract_text) extract_pdf_text(link.file_path, nullptr, true, page.text);
    page.pdf_pages = page.pdf ? pdf_page_count(link.file_path) : 0;
    return true;
}

// One above the largest ID_DOK so far; 0 when it cannot be read.
int document_id_candidate(const LinkRows& r) {
    if (r.memory) {
        std::unique_ptr<memdata::MemDataset> max;
        const QString name = mem_name(r.link.documents);
        if (!odpri_qx("SELECT MAX(ID_DOK) AS ID_DOK FROM " + name, max, {r.link.documents}, {name})) return 0;
        return int(max->field(QStringLiteral("ID_DOK")).as_integer()) + 1;
    }
    // A negative maximum means the read failed and becomes 0, on which post_document gives up. A
    // maximum of 41 gives 42.
    const qint64 m = max_field_value(QStringLiteral("DOKUMENT"), QStringLiteral("ID_DOK"), r.tr->connection_name());
    return m < 0 ? 0 : int(m + 1);
}

// retry means the row was refused and another ID_DOK may help; failed means not even an empty row
// could be added, so trying again is pointless.
enum class Posted { yes, retry, failed };

Posted post_memory_document(const LinkRows& r, int id, const QDateTime& now, QString& e) {
    db::Dataset& d = *r.link.documents;
    if (!d.append()) {
        e = d.last_error();
        return Posted::failed;
    }
    clear_row(d);
    set_if(d, "ID_DOK", id);
    set_if(d, "CRTNA_KODA", r.code);
    set_if(d, "ID_PAKETA", 0);
    set_if(d, "DATUM_URA", now);
    set_if(d, "SHRANJEN", 1);
    set_if(d, "REVIZIJA", 1);
    set_if(d, "ZAPOREDNA", 1);
    // Starts at 1 here, while the database insert starts at 0 and leaves the rest to the
    // classification in post_link, which links in memory do not go through.
    set_if(d, "RAZPOREJEN", 1);
    set_if(d, "STEVILO_STRANI", 1);
    set_if(d, "TMP_FLAG", r.link.edit_marker);
    set_if(d, "IME_PROGRAMA", r.program);
    set_if(d, "UPORABNIK", store_user());
    set_if(d, "POSTAJA", store_station());
    if (d.post()) return Posted::yes;
    e = d.last_error();
    // Drops the refused row, so that the next attempt can append a fresh one.
    d.cancel();
    return Posted::retry;
}

// Uses store_exec on the transaction's connection instead of tr->exec: a refused insert is then
// reported only through the result and e, and the transaction stays usable for the next attempt.
Posted insert_document_row(const LinkRows& r, int id, const QDateTime& now, QString& e) {
    const bool done = store_exec(
        QStringLiteral("insert into DOKUMENT (ID_DOK, CRTNA_KODA, ID_PAKETA, DATUM_URA, SHRANJEN, REVIZIJA, "
                       "ZAPOREDNA, RAZPOREJEN, STEVILO_STRANI, TMP_FLAG, IME_PROGRAMA, UPORABNIK, POSTAJA) "
                       "values (?, ?, 0, ?, 1, 1, 1, 0, 1, ?, ?, ?, ?)"),
        {{{}, id}, {{}, r.code}, {{}, now}, {{}, text_or_null(r.link.edit_marker)}, {{}, win1250_text(r.program)},
         {{}, store_user()}, {{}, store_station()}},
        r.tr->connection_name(), &e);
    return done ? Posted::yes : Posted::retry;
}

// The DOKUMENT row under a fresh ID_DOK, tried again when the insert fails (another
// station may have taken the number meanwhile); its ID_DOK, or 0 with the reason in e.
int post_document(const LinkRows& r, QString& e) {
    const QDateTime now = QDateTime::currentDateTime();
    for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
        // The maximum is read again on each attempt, so a number taken by another station in
        // between is counted. If 42 was refused because it had just been saved elsewhere, the next
        // candidate is 43.
        const int c = document_id_candidate(r);
        if (c <= 0) {
            e = QStringLiteral("Največjega ID_DOK ni mogoče prebrati.");
            return 0;
        }
        const int id = next_document_id(c, r.memory ? QString() : r.tr->connection_name(), &e);
        if (id <= 0) return 0;
        const Posted posted = r.memory ? post_memory_document(r, id, now, e) : insert_document_row(r, id, now, e);
        if (posted == Posted::yes) return id;
        if (posted == Posted::failed) return 0;
    }
    // The attempts are used up; e still holds the reason of the last refusal.
    return 0;
}

// The document's one page row; false with the reason in e.
bool post_page(const LinkRows& r, int id, const PageFile& page, QString& e) {
    if (!r.memory) {
        // Only the first 6000 characters of the extracted text are kept, here and in the table in
        // memory. The file's bytes are stored whole.
        r.tr->exec(QStringLiteral("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, "
                                  "OCRTEKST, PDF_STRANI) values (1, ?, 1, ?, ?, ?, ?)"),
                   {{{}, id}, {{}, r.file_name}, {{}, page.bytes}, {{}, text_or_null(page.text.left(6000))},
                    {{}, page.pdf_pages}});
        e = r.tr->error();
        return r.tr->ok();
    }
    db::Dataset& v = *r.link.contents;
    if (!v.append()) {
        e = v.last_error();
        return false;
    }
    clear_row(v);
    set_if(v, "ID_DOK", id);
    set_if(v, "AUTO_ID", 1);
    set_if(v, "STRAN", 1);
    set_if(v, "NAZIV_DATOTEKE", r.file_name);
    set_if(v, "VSEBINA", page.bytes);
    if (!page.text.isEmpty()) set_if(v, "OCRTEKST", page.text.left(6000));
    if (page.pdf) set_if(v, "PDF_STRANI", page.pdf_pages);
    if (v.post()) return true;
    e = v.last_error();
    return false;
}

// An invalid date is stored as null rather than as some default day.
QVariant link_date(const DocumentLinkRecord& link) {
    return link.DATUM.isValid() ? QVariant(wall_clock(link.DATUM)) : QVariant();
}

// Writes the same fields as insert_link_row, so a new link column has to be added in both places.
// The description is not shortened here, while the database gets at most 250 characters.
bool post_memory_link(const LinkRows& r, int id, QString& e) {
    const DocumentLinkRecord& link = r.link;
    db::Dataset& l = *link.links;
    if (!l.append()) {
        e = l.last_error();
        return false;
    }
    clear_row(l);
    set_if(l, "CRTNA_KODA", r.code);
    set_if(l, "ID_DOK", id);
    set_if(l, "OPIS", r.description);
    set_if(l, "DATOTEKA", r.file_name);
    set_if(l, "IME_PROGRAMA", r.program);
    set_if(l, "TIP", link.TIP);
    set_if(l, "STEVILKA", link.STEVILKA);
    set_if(l, "STEVILKA2", link.STEVILKA2);
    set_if(l, "CSTEVILKA", r.cstevilka);
    set_if(l, "LETO", link.LETO);
    set_if(l, "MESEC", link.MESEC);
    set_if(l, "DATUM", link_date(link));
    set_if(l, "UPORABNIK", store_user());
    set_if(l, "POSTAJA", store_station());
    set_if(l, "TMP_FLAG", link.edit_marker);
    set_if(l, "PROG_MAPA", link.PROG_MAPA);
    set_if(l, "TIP_VRSTA", link.TIP_VRSTA);
    set_if(l, "PARTNER", link.PARTNER);
    set_if(l, "DELAVEC", link.DELAVEC);
    set_if(l, "JQ_SIFRA", link.JQ_SIFRA);
    set_if(l, "CUQ_DELAVEC", link.CUQ_DELAVEC);
    set_if(l, "ARTIKEL", link.ARTIKEL);
    set_if(l, "SM", link.SM);
    set_if(l, "SM2", link.SM2);
    set_if(l, "SM3", link.SM3);
    if (l.post()) return true;
    e = l.last_error();
    return false;
}

bool insert_link_row(const LinkRows& r, int id) {
    const DocumentLinkRecord& link = r.link;
    // Values are bound by position: the column list, the question marks and the parameters must
    // keep the same order and number.
    r.tr->exec(
        QStringLiteral("insert into DOKUMENT_VEZA (CRTNA_KODA, ID_DOK, OPIS, DATOTEKA, IME_PROGRAMA, TIP, STEVILKA, "
                       "STEVILKA2, CSTEVILKA, LETO, MESEC, DATUM, UPORABNIK, POSTAJA, TMP_FLAG, PROG_MAPA, TIP_VRSTA, "
                       "PARTNER, DELAVEC, JQ_SIFRA, CUQ_DELAVEC, ARTIKEL, SM, SM2, SM3) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {{{}, r.code},
         {{}, id},
         {{}, r.description.left(250)},
         {{}, r.file_name},
         {{}, win1250_text(r.program)},
         {{}, link.TIP},
         {{}, link.STEVILKA},
         {{}, link.STEVILKA2},
         {{}, win1250_text(r.cstevilka)},
         {{}, link.LETO},
         {{}, link.MESEC},
         {{}, link_date(link)},
         {{}, store_user()},
         {{}, store_station()},
         {{}, text_or_null(link.edit_marker)},
         {{}, link.PROG_MAPA},
         {{}, link.TIP_VRSTA},
         {{}, link.PARTNER},
         {{}, link.DELAVEC},
         {{}, link.JQ_SIFRA},
         {{}, link.CUQ_DELAVEC},
         {{}, win1250_text(link.ARTIKEL)},
         {{}, link.SM},
         {{}, link.SM2},
         {{}, link.SM3}});
    return r.tr->ok();
}

// The link row, its classification and its log row; false with the reason in e.
bool post_link(const LinkRows& r, int id, QString& e) {
    // Links in memory end here, with neither classification nor log row; those belong to the
    // database path.
    if (r.memory) return post_memory_link(r, id, e);
    if (!insert_link_row(r, id)) {
        e = r.tr->error();
        return false;
    }
    // Must follow the insert, so that the new link counts. A negative result is a failure and
    // makes the caller undo the link as well.
    if (update_document_classification(id, r.code, &e) < 0) return false;
    // One log row for the link, also when it made the document.
    return write_scan_log({}, link_note(r), 0, 0, QStringLiteral("001"), {}, id, r.code, 0, record_text(r.link), &e);
}

}  // namespace

int add_document_link(const DocumentLinkRecord& link, QString* error) { return add_document_link_ex(link, {}, error); }

int add_document_link_ex(const DocumentLinkRecord& link, const QString& display_name, QString* error) {
    // The presence of the link table selects the memory path, which also needs the other two
    // tables; this is checked before anything is written.
    if (link.links && (!link.documents || !link.contents)) {
        set_error(error, QStringLiteral("Manjkajo tabele prilog v pomnilniku."));
        return -1;
    }
    LinkRows rows = link_rows(link, display_name);
    std::unique_ptr<StoreTransaction> tr;
    if (!rows.memory) tr = std::make_unique<StoreTransaction>();
    // rows only borrows the transaction; tr stays its owner, and null tells the helpers nothing
    // more than that the tables are in memory.
    rows.tr = tr.get();
    // Marks the transaction as failed before finishing it, so document, page, link and log row are
    // given up together. In memory there is no transaction, and only the error is passed on.
    auto failed = [&](const QString& e) {
        if (tr) tr->fail(e);
        if (tr) tr->finish();
        set_error(error, e);
        return -1;
    };
    if (tr && !tr->ok()) return failed(tr->error());

    int id = 0;
    // Only the database lookup can return false, so tr is set whenever this branch is taken.
    if (!document_of_code(rows, id)) return failed(tr->error());
    QString e;
    // The file is stored only when no document is known yet. With ID_DOK 57 in the record, only a
    // link to 57 is written and the file is not read. Without a usable file the link is still
    // written, with ID_DOK 0 if neither the record nor the bar code gave one.
    if (!link.file_path.isEmpty() && QFileInfo(link.file_path).isFile() && id == 0) {
        PageFile page;
        // Reading comes before post_document, so an unreadable file ends the call before an ID_DOK
        // is asked for.
        if (!read_page_file(link, page, error)) return failed(error ? *error : QString());
        id = post_document(rows, e);
        if (id == 0) return failed(e);
        if (!post_page(rows, id, page, e)) return failed(e);
    }
    if (!post_link(rows, id, e)) return failed(e);
    if (tr && !tr->finish()) {
        set_error(error, tr->error());
        return -1;
    }
    return id;
}

int store_files_as_document(const QStringList& paths, int existing_id, const QStringList& e_invoice_files,
                            const QString& barcode, int folder, QString* error) {
    // The first path decides: if it is not an existing file, nothing is stored. Later paths that
    // are missing are skipped.
    if (paths.isEmpty() || paths.first().isEmpty() || !QFileInfo(paths.first()).isFile()) return 0;
    struct Page {
        QString path;
        QByteArray bytes;
    };
    std::vector<Page> pages;
    for (const QString& p : paths) {
        if (!QFileInfo(p).isFile()) continue;
        Page page{p, {}};
        // All files are read before the transaction opens, so one unreadable file stops the call
        // with nothing written.
        if (!read_file_bytes(p, page.bytes, error)) return 0;
        pages.push_back(std::move(page));
    }
    const QString code = win1250_text(barcode.trimmed().toUpper());
    StoreTransaction tr;
    // Takes no text of its own: an error known only to the caller must first go to tr.fail, as
    // after the insert loop below.
    auto failed = [&] {
        tr.finish();
        set_error(error, tr.error());
        return 0;
    };
    if (!tr.ok()) return failed();
    int id = existing_id;
    int counter = 0;
    // Works on a local copy. Only a new document raises it, and it is written back after the
    // commit, so a failed save uses up no number.
    int order = running_order_counter();
    if (id > 0) {
        // New pages follow the stored ones: with 3 pages present, two files become STRAN 4 and 5
        // and the count is set to 5.
        counter = document_content_count(id, tr.connection_name());
    } else {
        int revision = 1;
        if (!code.isEmpty()) {
            auto q = tr.query(QStringLiteral("select max(REVIZIJA) as REVIZIJA from DOKUMENT where CRTNA_KODA=?"),
                              {{{}, code}});
            if (!q) return failed();
            // One above the highest revision saved under this bar code: after revision 2 comes 3.
            // A document without a code stays at 1.
            revision = int(q->field(QStringLiteral("REVIZIJA")).as_integer()) + 1;
        }
        ++order;
        QString e;
        bool posted = false;
        for (int attempt = 0; attempt < kPostAttempts && !posted; ++attempt) {
            id = new_document_id(tr.connection_name(), &e);
            if (id <= 0) break;
            // As in insert_document_row, store_exec keeps a refused insert from failing the
            // transaction. The page count is the number of files actually read, so three paths
            // with one missing give 2. A folder below 1 is saved as 0.
            posted = store_exec(
                QStringLiteral("insert into DOKUMENT (ID_DOK, CRTNA_KODA, ID_PAKETA, DATUM_URA, SHRANJEN, REVIZIJA, "
                               "IME_PROGRAMA, ZAPOREDNA, UPORABNIK, POSTAJA, SIFRA_MAPA, STEVILO_STRANI) "
                               "values (?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
                {{{}, id}, {{}, code}, {{}, QDateTime::currentDateTime()}, {{}, revision},
                 {{}, win1250_text(current_program_code())}, {{}, order}, {{}, store_user()}, {{}, store_station()},
                 {{}, folder > 0 ? folder : 0}, {{}, int(pages.size())}},
                tr.connection_name(), &e);
        }
        if (!posted) {
            tr.fail(e);
            return failed();
        }
    }
    for (const Page& page : pages) {
        ++counter;
        const QString name = win1250_text(document_file_name(QFileInfo(page.path).fileName()));
        // Compares the whole path text, so e_invoice_files must spell a path exactly as paths
        // does.
        const bool e_invoice = e_invoice_files.contains(page.path);
        const bool pdf = is_pdf_file(page.path);
        // An e-invoice page gets -1 in both PREJETI_DOK_ID and ERACUN_TIP. delete_document_ex acts
        // only on numbers above 0, so -1 does not lead it to rows in the company database.
        tr.exec(QStringLiteral("insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, "
                               "PREJETI_DOK_ID, ERACUN_TIP, PDF_STRANI) values (1, ?, ?, ?, ?, ?, ?, ?)"),
                {{{}, id}, {{}, counter}, {{}, name}, {{}, page.bytes}, {{}, e_invoice ? -1 : 0},
                 {{}, e_invoice ? -1 : 0}, {{}, pdf ? pdf_page_count(page.path) : 0}});
        QString e;
        if (tr.ok() && !write_scan_log({}, "Vnos priloge-Datoteka: " + name, 0, 0, QStringLiteral("001"),
                                       QStringLiteral("Debug2"), id, code, 0, {}, &e))
            tr.fail(e);
    }
    // A new document got its page count with its row.
    if (existing_id > 0)
        tr.exec(QStringLiteral("update DOKUMENT set STEVILO_STRANI=? where ID_DOK=?"), {{{}, counter}, {{}, id}});
    if (!tr.finish()) {
        set_error(error, tr.error());
        return 0;
    }
    // The shared counters change only once the document is safely committed.
    set_running_order_counter(order);
    set_last_document_page_count(counter);
    return id;
}

int find_document_by_barcode(const QString& barcode, bool silent) {
    QString where;
    dodaj_pogoj(u'C', QStringLiteral("(D.CRTNA_KODA=#)"), win1250_text(barcode.trimmed().toUpper()), where);
    const QString sql = "select D.ID_DOK from DOKUMENT D" + where + " order by ID_DOK desc";
    auto q = store_query(sql);
    if (!q) return 0;
    // With several matches the message is shown, but the highest ID_DOK is still returned. 0
    // covers a failed read, no match and a row without a number.
    const int count = q->record_count();
    q->first();
    const int id = count > 0 ? int(q->field(QStringLiteral("ID_DOK")).as_integer()) : 0;
    if (!silent) {
        if (count == 1 && id == 0) show_info(QStringLiteral("ID_DOK ni nastavljen!"));
        else if (count == 0) show_info(QStringLiteral("Za podane parametre ni prilog!"));
        else if (count > 1) show_info("Poizvedba vrne več zapisov! \n" + sql);
    }
    return id;
}

bool delete_document_links(const QString& program, int TIP, int STEVILKA, int STEVILKA2, const QString& CSTEVILKA,
                           int LETO, int MESEC, bool reclassify, QString* error) {
    const QString prog = program.isEmpty() ? current_program_code() : program;
    QString where;
    dodaj_pogoj(u'C', QStringLiteral("(D.IME_PROGRAMA=#)"), win1250_text(prog), where);
    dodaj_pogoj(u'I', QStringLiteral("(D.TIP=#)"), TIP, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.STEVILKA=#)"), STEVILKA, where, false, true);
    // A negative STEVILKA2 leaves this column out of the filter, while 0 is passed on as a value.
    if (STEVILKA2 >= 0) dodaj_pogoj(u'I', QStringLiteral("(D.STEVILKA2=#)"), STEVILKA2, where, false, true);
    dodaj_pogoj(u'C', QStringLiteral("(D.CSTEVILKA=#)"), win1250_text(CSTEVILKA), where);
    dodaj_pogoj(u'I', QStringLiteral("(D.LETO=#)"), LETO, where, false, true);
    dodaj_pogoj(u'I', QStringLiteral("(D.MESEC=#)"), MESEC, where);
    StoreTransaction tr;
    // The numbers are collected before the delete, because afterwards the rows no longer tell
    // which documents lost a link.
    std::vector<int> ids;
    if (auto q = tr.query("select ID_DOK from DOKUMENT_VEZA D" + where)) {
        for (q->first(); !q->eof(); q->next()) ids.push_back(int(q->field(QStringLiteral("ID_DOK")).as_integer()));
    }
    tr.exec("DELETE FROM DOKUMENT_VEZA D " + where);
    // Comes after the delete, so the removed links no longer count. A document that lost two links
    // is in the list twice and is classified twice.
    if (reclassify) {
        for (int id : ids) {
            QString e;
            if (tr.ok() && classify_document(id, {}, &e) < 0) tr.fail(e);
        }
    }
    if (!tr.finish()) {
        set_error(error, tr.error());
        return false;
    }
    return true;
}

int BrisiPrilogoVeza(const LinkKey& k, QString* error) {
    QString where;
    dodaj_pogoj(u'C', QStringLiteral("(D.CRTNA_KODA=#)"), win1250_text(k.barcode.trimmed().toUpper()), where);
    // Links of type 101 may be saved for one program or as SKUPNI for all, so both are searched.
    // The program in the key is not used for this type.
    if (k.TIP == 101)
        add_condition_pair(u'C', QStringLiteral("D.IME_PROGRAMA=#"), QStringLiteral("D.IME_PROGRAMA=#"), QStringLiteral("OR"),
                           win1250_text(current_company().DatotekeImeProg), QStringLiteral("SKUPNI"), where);
    else
        dodaj_pogoj(u'C', QStringLiteral("(D.IME_PROGRAMA=#)"), win1250_text(k.program), where);
    dodaj_pogoj(u'I', QStringLiteral("(D.TIP=#)"), k.TIP, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.STEVILKA=#)"), k.STEVILKA, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.STEVILKA2=#)"), k.STEVILKA2, where);
    dodaj_pogoj(u'C', QStringLiteral("(D.CSTEVILKA=#)"), win1250_text(k.CSTEVILKA), where);
    dodaj_pogoj(u'I', QStringLiteral("(D.LETO=#)"), k.LETO, where);
    // Links saved with PROG_MAPA 0 match as well, whatever folder the key names.
    dodaj_pogoj(u'I', QStringLiteral("(D.PROG_MAPA=0 or D.PROG_MAPA=#)"), k.PROG_MAPA, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.TIP_VRSTA=#)"), k.TIP_VRSTA, where);
    if (k.TIP == 101) dodaj_pogoj(u'I', QStringLiteral("(D.PARTNER=#)"), k.PARTNER, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.DELAVEC=#)"), k.DELAVEC, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.JQ_SIFRA=#)"), k.JQ_SIFRA, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.CUQ_DELAVEC=#)"), k.CUQ_DELAVEC, where);
    dodaj_pogoj(u'C', QStringLiteral("(D.ARTIKEL=#)"), win1250_text(k.ARTIKEL), where);
    dodaj_pogoj(u'C', QStringLiteral("(D.TMP_FLAG=#)"), win1250_text(k.edit_marker), where);
    dodaj_pogoj(u'I', QStringLiteral("(D.MESEC=#)"), k.MESEC, where);
    dodaj_pogoj(u'I', QStringLiteral("(D.ID_DOK=#)"), k.ID_DOK, where);
    // Without a condition the delete below would empty the whole link table.
    if (where.isEmpty()) {
        show_info(QStringLiteral("function BrisiPrilogoVeza: Filter ni nastavljen!!!"));
        return 0;
    }
    StoreTransaction tr;
    auto q = tr.query(" SELECT ID_DOK from DOKUMENT_VEZA D " + where);
    if (!q) {
        tr.finish();
        set_error(error, tr.error());
        return 0;
    }
    const int count = q->record_count();
    q.reset();
    // One match may always go. Several go only if the key has TIP, STEVILKA and either ID_DOK or
    // an edit marker. Three matches for TIP 2 and STEVILKA 15 are refused, but with a marker added
    // to the key, all rows it still matches are deleted.
    const bool allowed =
        count == 1 || (k.TIP != 0 && k.STEVILKA != 0 && (k.ID_DOK != 0 || !k.edit_marker.isEmpty()) && count >= 1);
    if (!allowed) {
        tr.finish();
        if (count == 0) show_info(QStringLiteral("Povezava na prilogo ne obstaja!"));
        else show_info(QStringLiteral("Brisanje povezave prilog ni možno, ker obstaja več povezav za podane parametre!"));
        return 0;
    }
    tr.exec("DELETE FROM DOKUMENT_VEZA D " + where);
    QString e;
    // The log row is part of the same transaction: if it cannot be written, the links stay.
    if (tr.ok() && !write_scan_log({}, "Brisanje Dokument-Veza: " + where, 0, 0, QStringLiteral("003"), {}, k.ID_DOK,
                                   k.barcode.trimmed().toUpper(), 0, {}, &e))
        tr.fail(e);
    if (!tr.finish()) {
        set_error(error, tr.error());
        return 0;
    }
    // 1 means done, not a row count. 0 is returned both for a refusal and for a failure, and only
    // a failure sets the error text.
    return 1;
}

bool remove_document_link_by_id(int id_dok, const QString& edit_marker, QString* error) {
    StoreTransaction tr;
    // Both values must match, so links to the same document saved without this marker stay.
    tr.exec(QStringLiteral("delete from DOKUMENT_VEZA where ID_DOK=? and TMP_FLAG=?"),
            {{{}, id_dok}, {{}, win1250_text(edit_marker)}});
    QString e;
    if (tr.ok() && classify_document(id_dok, {}, &e) < 0) tr.fail(e);
    if (!tr.finish()) {
        set_error(error, tr.error());
        return false;
    }
    return true;
}

bool delete_document_ex(int id_dok, const QString& barcode, bool force, bool write_log, QString* error) {
    if (id_dok == 0) return true;
    QString e;
    const int classified = classify_document(id_dok, barcode, &e);
    if (classified < 0) {
        set_error(error, e);
        return false;
    }
    // A document still in use is kept, and that counts as success: true does not mean that the
    // document is gone.
    if (classified != 0 && !force) return true;
    const QString code = barcode.trimmed().toUpper();
    qint64 received = 0;
    StoreTransaction tr;
    // Must be read before the page rows are deleted, because the company part at the end needs the
    // number.
    if (auto q = tr.query(QStringLiteral("select PREJETI_DOK_ID from DOKUMENT_VSEBINA where ID_DOK=?"), {{{}, id_dok}});
        q && !q->is_empty())
        received = q->field(QStringLiteral("PREJETI_DOK_ID")).as_integer();
    if (tr.ok() && !write_scan_log({}, QStringLiteral("Brisanje vsebine dokumenta"), 0, 0, QStringLiteral("003"), {},
                                   id_dok, code, 0, {}, &e))
        tr.fail(e);
    tr.exec(QStringLiteral("delete from DOKUMENT_VSEBINA where ID_DOK=?"), {{{}, id_dok}});
    tr.exec(QStringLiteral("delete from DOKUMENT where ID_DOK=?"), {{{}, id_dok}});
    if (write_log && tr.ok() &&
        !write_scan_log({}, "Brisanje dokumenta: IdDok: " + QString::number(id_dok), 0, 0, QStringLiteral("003"), {},
                        id_dok, code, 0, {}, &e))
        tr.fail(e);
    // No row may point at a deleted document: its folder entries and links go in the same unit
    // (unforced, the classification just found none; this also catches one added meanwhile).
    // The store's log rows stay: they are the history of the deletion.
    tr.exec(QStringLiteral("delete from SKEN_POSTA where ID_DOK=?"), {{{}, id_dok}});
    tr.exec(QStringLiteral("delete from DOKUMENT_VEZA where ID_DOK=?"), {{{}, id_dok}});
    if (!tr.finish()) {
        set_error(error, tr.error());
        return false;
    }
    // The received e-document lives in the company database: its rows go only once the
    // store's rows are gone.
    if (received > 0 && table_exists(QStringLiteral("PREJETI_DOK"), default_connection_name())) {
        // A second transaction on another connection. If it fails, the store's rows are already
        // gone although false is returned.
        StoreTransaction company(default_connection_name());
        for (const char* table : {"PREJETI_DOK", "PREJETI_DOK_DATOTEKA", "PREJETI_DOK_POSTAVKA"})
            company.exec(QStringLiteral("delete FROM %1 where ID=?").arg(QLatin1String(table)), {{{}, received}});
        if (!company.finish()) {
            set_error(error, company.error());
            return false;
        }
        log_activity(QStringLiteral("001"), QStringLiteral("Brisanje eRacuna"), {},
                     "ID=" + QString::number(received) + " ID_DOK=" + QString::number(id_dok), {}, {});
    }
    return true;
}

bool delete_document(int id_dok, bool force, QString* error) { return delete_document_ex(id_dok, {}, force, true, error); }

bool rollback_temporary_links(const QString& edit_marker, bool by_record, int TIP, int STEVILKA, int STEVILKA2,
                              int PROG_MAPA, int JQ_SIFRA, QString* error) {
    // No marker means there is nothing temporary to take back, so this is a success.
    if (edit_marker.isEmpty()) return true;
    const QString marker = win1250_text(edit_marker);
    StoreTransaction tr;
    // Copies the numbers into a list first, since the loops below delete the very rows the query
    // reads.
    auto ids_of = [&](const QString& sql) {
        std::vector<int> ids;
        if (auto q = tr.query(sql, {{{}, marker}}))
            for (q->first(); !q->eof(); q->next()) ids.push_back(int(q->field(QStringLiteral("ID_DOK")).as_integer()));
        return ids;
    };
    QString e;
    for (int id : ids_of(QStringLiteral("select ID_DOK from DOKUMENT_VEZA where TMP_FLAG=?"))) {
        if (!tr.ok()) break;
        if (by_record) {
            LinkKey k;
            k.TIP = TIP;
            k.STEVILKA = STEVILKA;
            k.STEVILKA2 = STEVILKA2;
            k.PROG_MAPA = PROG_MAPA;
            k.JQ_SIFRA = JQ_SIFRA;
            k.ID_DOK = id;
            // BrisiPrilogoVeza returns 0 for a refusal as well as for an error, so only the text
            // tells them apart. It has to be empty before the call.
            e.clear();
            BrisiPrilogoVeza(k, &e);
            if (!e.isEmpty()) tr.fail(e);
            // BrisiPrilogoVeza does not classify the document again; remove_document_link_by_id in
            // the other branch does so itself.
            if (tr.ok() && classify_document(id, {}, &e) < 0) tr.fail(e);
        } else if (!remove_document_link_by_id(id, edit_marker, &e)) {
            tr.fail(e);
        }
    }
    // Runs after the links are gone, because the deletion is not forced and a document still
    // linked is kept. In the other order, the temporary links themselves would hold their
    // documents.
    for (int id : ids_of(QStringLiteral("select ID_DOK from DOKUMENT where TMP_FLAG=?")))
        if (tr.ok() && !delete_document(id, false, &e)) tr.fail(e);
    if (!tr.finish()) {
        set_error(error, tr.error());
        return false;
    }
    return true;
}

int rollback_temporary_scan_mail(const QString& edit_marker, bool reset_documents, QString* error) {
    if (edit_marker.isEmpty()) return 0;
    const QString marker = win1250_text(edit_marker);
    StoreTransaction tr;
    tr.exec(QStringLiteral("delete from SKEN_POSTA where TMP_FLAG=?"), {{{}, marker}});
    int reset = 0;
    if (reset_documents) {
        qint64 rows = 0;
        // The documents stay but go back to unclassified, with no folder. Their marker is blanked
        // too, so a second call with the same marker finds none of them.
        tr.exec(QStringLiteral("update DOKUMENT set TMP_FLAG=' ', RAZPOREJEN=0, SHRANJEN=0, SIFRA_MAPA=0, VEZA_MAPA=' ' "
                               "where TMP_FLAG=?"),
                {{{}, marker}}, &rows);
        reset = int(rows);
    }
    if (!tr.finish()) {
        set_error(error, tr.error());
        return -1;
    }
    // Counts the documents reset, not the mail rows deleted; it is 0 when reset_documents is
    // false.
    return reset;
}

}  // namespace zeter::scanning
