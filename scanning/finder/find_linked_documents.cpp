/*
 * Finds the scanned documents that belong to a program record or ledger posting and lists them in
 * the caller's table. Finder::run first collects facts about the record from several tables, then
 * has linked_documents_query turn them into one query, whose rows fill the table. Scans with the
 * same barcode and, on request, the documents of postings closed by this one are added, the latter
 * by running the search again for each. Duplicates are removed last. A failed query is remembered
 * in the Finder and makes the whole search return -1 with an empty table.
 */
#include "scanning/finder/find_linked_documents.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/open_helpers.h"
#include "scanning/finder/linked_documents_query.h"
#include "scanning/folders/folder_rights.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "webservices/ledger/open_item_states.h"

#include <set>

namespace zeter::scanning {

namespace {

// One object serves a whole search, including its nested runs: failed_ and searched_ are shared by
// them, so an error stops all levels and no closed posting is followed twice.
class Finder {
public:
    // The pointer must not be null, since run writes through it; find_linked_documents supplies a
    // local string when the caller gave none.
    explicit Finder(QString* error) : error_(error) {}

    int run(LinkedDocumentsSearch& s, memdata::MemDataset& table);

private:
    // After the first failure no further query is sent and null is returned. Callers can thus
    // carry on with a null check each, and the first error text is not overwritten by a later
    // query.
    std::unique_ptr<db::Query> query(const QString& sql, const SqlParams& params, const QString& connection) {
        if (failed_) return nullptr;
        auto q = store_query(sql, params, connection, error_);
        if (!q) failed_ = true;
        return q;
    }
    // Answers false for a missing procedure and for a failed query alike; failed_ tells the two
    // apart. RDB$PROCEDURES is Firebird's system table of stored procedures.
    bool procedure_exists(const QString& name, const QString& connection) {
        auto q = query(QStringLiteral("select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME=?"), {{{}, name}}, connection);
        return q && !q->is_empty();
    }
    // An exception counts as "no such field", so the callers fall back to their simpler path
    // instead of ending the search.
    bool has_field(const QString& field, const QString& table, const QString& connection) {
        if (!table_exists(table, connection)) return false;
        try {
            return field_exists(field, table, connection);
        } catch (...) {
            return false;
        }
    }
    void read_received_mail(const LinkedDocumentsSearch& s, LinkedDocumentsFacts& f);
    void read_related(const LinkedDocumentsSearch& s, LinkedDocumentsFacts& f, const QString& connection);
    void read_e_invoice(const LinkedDocumentsSearch& s, LinkedDocumentsFacts& f, const QString& connection);

    QString* error_;
    bool failed_ = false;
    std::set<qint64> searched_;
};

// Handed to the facts as a function, so the folder codes can be asked for by program code when
// they are needed.
QString folder_codes(const QString& program) { return allowed_program_folder_codes(program); }

// Looks for the received mail item that brought the invoice. It works on the mail connection,
// which may differ from that of the documents.
void Finder::read_received_mail(const LinkedDocumentsSearch& s, LinkedDocumentsFacts& f) {
    // The prefix selects the table set: with program eWYR the name WYR_PR_FAK becomes eWYR_PR_FAK.
    const QString e = f.program == u"eWYR" ? QStringLiteral("e") : QString();
    const QString conn = s.mail_connection;
    if (!table_exists(e + QStringLiteral("WYR_PREJETA_POSTA"), conn)) return;
    // Payments of type "Plač.DPF" count as foreign here, in addition to the types the shared test
    // knows; read_e_invoice uses that test alone.
    const bool foreign = is_foreign_invoice_type(f.document_type) || f.document_type == u"Plač.DPF";
    QString sql;
    // The parameters are matched by position: number, year, mail type and, in one branch below,
    // the book kind. A number that is not numeric becomes 0.
    SqlParams p{{{}, f.number.trimmed().toLongLong()}, {{}, f.year}, {{}, foreign ? 5 : 1}};
    // The book kind can narrow the search only when the invoice table has ID_PR_FAK to join on;
    // otherwise the plain query is used.
    if (f.book_kind != 0 && has_field(QStringLiteral("ID_PR_FAK"), e + QStringLiteral("WYR_PR_FAK"), conn)) {
        sql = QStringLiteral(" SELECT P.STEVILKA, P.LETO FROM %1WYR_PREJETA_POSTA P  LEFT JOIN %1WYR_POSILJKA_TIP T ON "
                             "T.SIFRA = P.TIP  LEFT JOIN %1WYR_PR_FAK PF ON PF.STEVILKA = P.PF_STEVILKA AND PF.LETO = "
                             "P.PF_LETO AND PF.ID_PR_FAK = P.PF_ID  WHERE P.PF_STEVILKA=? AND P.PF_LETO=? AND ")
                  .arg(e);
        if (foreign) {
            sql += QStringLiteral("T.TIP=?");
        } else {
            sql += QStringLiteral("(T.TIP=?) AND (PF.VRSTA_KNJIGE_PF=?)");
            // Pushed only in this branch, so that the count of parameters equals the count of
            // question marks.
            p.push_back({{}, f.book_kind});
        }
    } else {
        sql = QStringLiteral(" SELECT STEVILKA, LETO FROM %1WYR_PREJETA_POSTA P  LEFT JOIN %1WYR_POSILJKA_TIP T ON "
                             "T.SIFRA = P.TIP  WHERE P.PF_STEVILKA=? AND P.PF_LETO=? AND (T.TIP=?)")
                  .arg(e);
    }
    auto q = query(sql, p, conn);
    // Only the first row is used, although the query sets no order and may return several.
    if (q && !q->is_empty()) f.received_mail = LinkedRecordRef{q->field(0).as_integer(), int(q->field(1).as_integer()), 2};
}

// Finds one record linked to the invoice, such as one in the link tables for WYR_POVEZAVA_AVANS or
// WYR_POVEZAVA_DOBROPIS. Each table that exists adds one select to a union, and tables missing
// from a database are simply left out.
void Finder::read_related(const LinkedDocumentsSearch&, LinkedDocumentsFacts& f, const QString& connection) {
    const QString e = f.program == u"eWYR" ? QStringLiteral("e") : QString();
    if (!table_exists(e + QStringLiteral("WYR_PREJETA_POSTA"), connection) ||
        !table_exists(e + QStringLiteral("WYR_POVEZAVA_PREDRACUN"), connection))
        return;
    const qint64 number = f.number.trimmed().toLongLong();
    SqlParams p;
    QStringList parts;
    const bool by_book = f.book_kind != 0;
    // Adds one select and its own parameters in step. With a book kind, the three link tables give
    // 3 x 3 = 9 parameters, and the order table further down adds 2, making 11 for the joined
    // query.
    auto part = [&](const QString& table, int type, bool own_number) {
        QString sql;
        // With own_number the linked invoice's number and year are read from the invoice table
        // through POVEZAVA_ID; the other forms take the copies kept in the link row.
        if (by_book && own_number)
            sql = QStringLiteral("select first 3 PF2.STEVILKA, PF2.LETO, %2 as TIP, 0 as STEVILKA2 from %1%3 PN "
                                 "left join %1WYR_PR_FAK PF2 on PF2.ID_PR_FAK = PN.POVEZAVA_ID "
                                 "left join %1WYR_PR_FAK PF on PF.STEVILKA = PN.STEVILKA and PF.LETO = PN.LETO "
                                 "where PN.STEVILKA=? and PN.LETO=? and PF.VRSTA_KNJIGE_PF=?");
        else if (by_book)
            sql = QStringLiteral("select first 3 PN.POVEZAVA_ST, PN.POVEZAVA_LETO, %2 as TIP, 0 as STEVILKA2 from %1%3 PN "
                                 "left join %1WYR_PR_FAK PF on PF.STEVILKA = PN.STEVILKA and PF.LETO = PN.LETO "
                                 "where PN.STEVILKA=? and PN.LETO=? and PF.VRSTA_KNJIGE_PF=?");
        else
            sql = QStringLiteral("select first 3 PN.POVEZAVA_ST, PN.POVEZAVA_LETO, %2 as TIP, 0 as STEVILKA2 from %1%3 PN "
                                 "where PN.STEVILKA=? and PN.LETO=?");
        // %1 is the table prefix, %2 the type returned in the third column and %3 the link table.
        parts << sql.arg(e, QString::number(type), table);
        p.push_back({{}, number});
        p.push_back({{}, f.year});
        if (by_book) p.push_back({{}, f.book_kind});
    };
    part(QStringLiteral("WYR_POVEZAVA_PREDRACUN"), 3, false);
    if (table_exists(e + QStringLiteral("WYR_POVEZAVA_AVANS"), connection)) part(QStringLiteral("WYR_POVEZAVA_AVANS"), 1, true);
    if (table_exists(e + QStringLiteral("WYR_POVEZAVA_DOBROPIS"), connection))
        part(QStringLiteral("WYR_POVEZAVA_DOBROPIS"), 1, true);
    // Only the table set without the "e" prefix is asked for orders. This select has the same four
    // columns as the others, which the union requires.
    if (e.isEmpty() && table_exists(QStringLiteral("WYR_PR_FAK_NAROCILO"), connection)) {
        parts << QStringLiteral("select first 3 PN.POVEZAVA_ST, PN.POVEZAVA_LETO, 6 as TIP, 1 as STEVILKA2 from "
                                "WYR_PR_FAK_NAROCILO PN where PN.STEVILKA=? and PN.LETO=?");
        p.push_back({{}, number});
        p.push_back({{}, f.year});
    }
    auto q = query(parts.join(QStringLiteral(" union ")), p, connection);
    if (!q) return;
    for (q->first(); !q->eof(); q->next()) {
        // Rows without a number point to nothing; the first real one is taken and the rest are
        // ignored.
        if (q->field(0).as_integer() == 0) continue;
        f.related = LinkedRecordRef{q->field(0).as_integer(), int(q->field(1).as_integer()), int(q->field(2).as_integer())};
        return;
    }
}

// Sets the invoice's internal id, from EWYR_DEVIZNI for foreign types and from EWYR_PR_FAK for the
// others. Without the table or its id field the fact keeps its default, which differs from a
// search that found nothing.
void Finder::read_e_invoice(const LinkedDocumentsSearch& s, LinkedDocumentsFacts& f, const QString& connection) {
    const bool foreign = is_foreign_invoice_type(f.document_type);
    const QString table = foreign ? QStringLiteral("EWYR_DEVIZNI") : QStringLiteral("EWYR_PR_FAK");
    if (!has_field(QStringLiteral("ID_PR_FAK"), table, connection)) return;
    bool ok = false;
    const qint64 number = f.number.trimmed().toLongLong(&ok);
    // A number that is not numeric is sent as -1 rather than 0, and an unset book kind is taken as
    // 1.
    auto q = query(QStringLiteral("SELECT ID_PR_FAK FROM %1 WHERE STEVILKA = ? AND LETO = ? AND VRSTA_KNJIGE_PF = ?").arg(table),
                   {{{}, ok ? number : -1}, {{}, f.year}, {{}, s.book_kind ? s.book_kind : 1}}, connection);
    if (!q) return;
    // -1 records that the search ran and found no invoice.
    f.e_invoice_id = q->is_empty() ? -1 : q->field(0).as_integer();
}

// Values are matched by field name, not position, so the two tables may differ in layout; a column
// the target lacks is dropped.
void append_rows_of(memdata::MemDataset& from, memdata::MemDataset& to) {
    for (from.first(); !from.eof(); from.next()) {
        to.append();
        for (int c = 0; c < from.field_count(); ++c) {
            const int col = to.field_index(from.field_def(c).name);
            if (col >= 0) to.set_value(col, from.value(c));
        }
        to.post();
    }
}

// Works in two steps, marking rows in BRISANA and then deleting the marked ones, because deleting
// during the walk would shift the row numbers it relies on.
void remove_duplicates(memdata::MemDataset& t, const QString& program) {
    const int brisana = t.field_index(QStringLiteral("BRISANA"));
    const int id = t.field_index(QStringLiteral("ID_DOK"));
    const int file = t.field_index(QStringLiteral("DATOTEKA"));
    auto mark = [&] {
        t.edit();
        t.set_value(brisana, 1);
        t.post();
    };
    // I1 sorts by ID_DOK and so puts equal documents next to each other, which the comparison with
    // the previous row needs.
    t.set_active_index(QStringLiteral("I1"));
    // Marking does not move a row in these orders: walk by row number.
    std::optional<qint64> before;
    for (int r = 0; t.move_to(r); ++r) {
        const qint64 v = t.field(id).as_integer();
        // For the ids 0, 5, 5, 7 the 0 and the second 5 are marked. The optional keeps the first
        // row from being compared with a value that does not exist yet.
        if (v == 0 || (before && *before == v)) mark();
        before = v;
    }
    if (program == u"QO" || program == u"eQO") {
        // Here the same file name also counts as a duplicate. The walk goes backwards through the
        // order by name and id, so the highest id stays: of "a.pdf" with ids 3 and 8, the 3 is
        // marked. Rows without a name are not compared.
        t.sort_on(QStringLiteral("DATOTEKA;ID_DOK"));
        QString after;
        for (int r = t.record_count() - 1; r >= 0 && t.move_to(r); --r) {
            const QString name = t.field(file).as_string();
            if (!name.isEmpty() && name == after) mark();
            after = name;
        }
    }
    // With a single row the delete is skipped, so that row stays even when it was marked for
    // having no id.
    if (t.record_count() > 1)
        execute_qx(QStringLiteral("DELETE FROM AkbmPreview WHERE BRISANA= 1"), {&t}, {QStringLiteral("AkbmPreview")}, false);
    // Returns to the display order, since the caller expects the table sorted and standing on its
    // first row.
    t.set_active_index(QStringLiteral("I0"));
    t.first();
}

}  // namespace

// Performs one level of the search and returns the id of a document to show, 0 when there is none
// or -1 after a failure. The search is also an output: its currency is replaced by that of the
// posting read.
int Finder::run(LinkedDocumentsSearch& s, memdata::MemDataset& table) {
    const QString conn = store_connection(s.connection);
    LinkedDocumentsFacts f;
    f.running_program = current_program_code();
    f.program = s.program == u"QOX" ? QStringLiteral("QO") : s.program;
    f.number = s.number;
    f.year = s.year;
    f.document_type = s.document_type;
    f.book_kind = s.book_kind;
    f.barcode = s.barcode;
    f.document_id = s.document_id;
    f.program_folders = s.program_folders;
    f.folder_codes = folder_codes;
    f.record_id = s.record_id;
    f.posting_id = s.record_id;
    // Entered before any nested run, so a chain of postings that leads back to the starting one
    // ends there.
    searched_.insert(s.record_id);

    // A negative id stands for a manual posting: -42 reads row 42 of TQ_KNJIZBA_ROCNO. The newest
    // ledger posting on a tax account with the same document, date and partner then takes its
    // place; without one posting_id stays negative, and the open-item step is skipped.
    if (s.record_id < 0) {
        f.manual_posting = true;
        auto m = query(QStringLiteral("SELECT * FROM TQ_KNJIZBA_ROCNO WHERE ID_KNJIZBA=?"), {{{}, -s.record_id}}, conn);
        if (m && !m->is_empty() && !m->field(QStringLiteral("DOKUMENT")).as_string().trimmed().isEmpty()) {
            auto k = query(QStringLiteral("SELECT ID_KNJIZBA FROM TQ_KNJIZBA K  LEFT JOIN KONTO KO ON KO.SIFRA = K.KONTO "
                                          "WHERE COALESCE(KO.DAVCNI_KONTO, 0)<>0 AND K.DOKUMENT=? AND "
                                          "K.DATUM_DOKUMENTA=? AND K.PARTNER=? ORDER BY AUTO_ID DESC"),
                           {{{}, m->field(QStringLiteral("DOKUMENT")).value()},
                            {{}, m->field(QStringLiteral("DATUM_DOKUMENTA")).value()},
                            {{}, m->field(QStringLiteral("PARTNER")).value()}},
                           conn);
            if (k && !k->is_empty()) f.posting_id = k->field(0).as_integer();
        }
    }
    if (s.posting_link) {
        // Replaces the record data given by the caller with what the posting says. When the
        // posting does not exist nothing is changed and null comes back.
        auto read = [&](qint64 id, bool with_payment) {
            auto k = query(QStringLiteral("SELECT VEZA_PROG, VEZA_STEVILKA, VEZA_LETO, SIFRA_VALUTE, VEZA_TIP, VEZA_VK, "
                                          "OTVORITEV") +
                               (with_payment ? QStringLiteral(", ID_PROTIKNJIZBA, ID_PLACILA") : QString()) +
                               QStringLiteral(" FROM TQ_KNJIZBA WHERE ID_KNJIZBA = ?"),
                           {{{}, id}}, conn);
            if (!k || k->is_empty()) return std::unique_ptr<db::Query>();
            const QString prog = k->field(0).as_string().trimmed();
            f.program = prog == u"QOX" ? QStringLiteral("QO") : prog;
            f.number = k->field(1).as_string().trimmed();
            f.year = int(k->field(2).as_integer());
            s.currency = int(k->field(3).as_integer());
            f.document_type = k->field(4).as_string().trimmed();
            f.book_kind = int(k->field(5).as_integer());
            f.opening = k->field(6).as_integer() != 0;
            return k;
        };
        if (auto k = read(f.posting_id, true)) {
            // A posting made by a payment is searched under the payment's id instead of the
            // posting's own.
            if (k->field(QStringLiteral("ID_PLACILA")).as_integer() > 0)
                f.record_id = k->field(QStringLiteral("ID_PLACILA")).as_integer();
            const qint64 counter = k->field(QStringLiteral("ID_PROTIKNJIZBA")).as_integer();
            // A posting that names no program takes its record from the counter posting. This goes
            // one step only and does not read that posting's payment.
            if (f.program.isEmpty() && counter > 0) read(counter, false);
        }
    }
    if (s.compensation) {
        // Amounts within half a cent of zero do not count as compensated. The newest compensation
        // comes first and is the one used; note that the query returns the year before the number.
        auto c = query(QStringLiteral("SELECT P.LETO, P.STEVILKA FROM TQ_KOMPENZACIJA_POS P  LEFT JOIN TQ_KOMPENZACIJA K "
                                      "ON K.STEVILKA = P.STEVILKA AND K.LETO = P.LETO  WHERE ID_KNJIZBA = ? AND "
                                      "((P.KOMPENZIRAM > 0.005) OR (P.KOMPENZIRAM < -0.005))  AND K.STATUS IN (2, 4)  "
                                      "ORDER BY P.LETO DESC, P.STEVILKA DESC"),
                       {{{}, f.posting_id}}, conn);
        if (c && !c->is_empty())
            f.compensation = LinkedRecordRef{c->field(1).as_integer(), int(c->field(0).as_integer()), 1};
    }
    // The procedure is looked up first because a database without it would otherwise fail the
    // whole search. Opening postings are left out.
    if (f.posting_id != 0 && !f.opening && procedure_exists(QStringLiteral("TQ_CELOTNI_DOKUMENT"), conn)) {
        auto d = query(QStringLiteral("SELECT ID_KNJIZBA FROM TQ_CELOTNI_DOKUMENT(?)"), {{{}, f.posting_id}}, conn);
        std::vector<qint64> ids;
        if (d)
            for (d->first(); !d->eof() && ids.size() < 1500; d->next()) ids.push_back(d->field(0).as_integer());
        // A list that reaches 1500 entries is dropped as a whole instead of being passed on cut
        // short; 1499 postings are still used.
        if (ids.size() >= 1500) ids.clear();
        f.document_postings = ids;
    }
    // These facts exist only for received invoices. The mail is read on its own connection, the
    // other two on the document connection.
    if (is_received_invoice_program(f.program)) {
        read_received_mail(s, f);
        if (f.document_type == u"PF") read_related(s, f, conn);
        read_e_invoice(s, f, conn);
    }
    if (f.program == u"WebQo" && f.document_type == u"IF" && table_exists(QStringLiteral("WQO_RACUN"), conn)) {
        auto w = query(QStringLiteral("SELECT * FROM WQO_RACUN WHERE STEVILKA = ? AND LETO = ?"),
                       {{{}, f.number.trimmed().toLongLong()}, {{}, f.year}}, conn);
        if (w && !w->is_empty())
            f.web_delivery_note = LinkedRecordRef{w->field(QStringLiteral("DOBAVNICA_STEVILKA")).as_integer(),
                                                  int(w->field(QStringLiteral("DOBAVNICA_LETO")).as_integer()), 2};
    }
    f.program_folder_table = table_exists(QStringLiteral("PROGRAM_MAPA"), conn);
    // One check covers the steps above: after a failed query they return early with incomplete
    // facts, from which no query should be built.
    if (failed_) return -1;

    const BoundSql sql = linked_documents_query(f);
    auto rows = query(sql.sql, sql.params, conn);
    if (!rows) return -1;
    table.close();
    table.clear_field_defs();
    if (!table.copy_from(*rows)) {
        *error_ = table.last_error();
        failed_ = true;
        return -1;
    }
    // I0 is the order in which the user sees the rows; I1 serves remove_duplicates.
    table.add_index(QStringLiteral("I0"), QStringLiteral("ZAPOREDNA;VRSTNI_RED;ID_DOK"));
    table.add_index(QStringLiteral("I1"), QStringLiteral("ID_DOK"));
    table.set_active_index(QStringLiteral("I0"));
    int result = 0;
    // The first real document in display order becomes the result. Rows with ID_DOK 0 are passed
    // over.
    for (table.first(); !table.eof(); table.next())
        if (const qint64 v = table.field(QStringLiteral("ID_DOK")).as_integer(); v != 0) {
            result = int(v);
            break;
        }
    // The kManyScans marker is not a barcode to look up, so it is left out here.
    if (!f.barcode.isEmpty() && f.barcode != kManyScans) {
        auto b = query(QStringLiteral(" SELECT ID_DOK, CRTNA_KODA, CRTNA_KODA as OPIS  FROM DOKUMENT WHERE CRTNA_KODA=? "
                                      "ORDER BY ID_DOK DESC"),
                       {{{}, f.barcode}}, conn);
        if (!b) return -1;
        bool first = true;
        for (b->first(); !b->eof(); b->next()) {
            // The newest scan with the barcode takes precedence over the document found above, as
            // the rows come with the highest id first.
            if (first) result = int(b->field(0).as_integer());
            first = false;
            table.append();
            table.set_value(QStringLiteral("ID_DOK"), b->field(0).value());
            table.set_value(QStringLiteral("CRTNA_KODA"), b->field(1).value());
            table.set_value(QStringLiteral("OPIS"), b->field(2).value());
            table.set_value(QStringLiteral("PREJETI_DOK_ID"), 0);
            // The row starts unmarked. If the main query already listed the same document,
            // remove_duplicates takes one of the two away.
            table.set_value(QStringLiteral("BRISANA"), 0);
            table.set_value(QStringLiteral("NIORIGINAL"), 0);
            table.post();
        }
    }
    if (s.open_items && f.posting_id > 0) {
        ledger::ttstanje_racuna states;
        // -1 means the posting was not found among the computed states; the range check below then
        // skips the step.
        int position = -1;
        ledger::compute_open_item_states(int(f.posting_id), position, states, conn);
        if (position >= 0 && position < int(states.size())) {
            for (const ledger::TZapiranjeKoga& closed : states[std::size_t(position)].zapiranje_koga) {
                // insert reports whether the id is new. If 10 closes 20 and 20 closes 10, the
                // nested run for 20 finds 10 already entered and stops.
                if (!searched_.insert(closed.id_koga).second) continue;
                LinkedDocumentsSearch sub;
                sub.record_id = closed.id_koga;
                sub.posting_link = true;
                sub.compensation = true;
                sub.open_items = true;
                sub.connection = s.connection;
                sub.mail_connection = s.mail_connection;
                memdata::MemDataset part;
                // Only failure matters in the nested result: the document to show remains the one
                // found at this level, and the nested rows are merely added.
                if (run(sub, part) < 0) return -1;
                append_rows_of(part, table);
            }
        }
    }
    // Each nested run has cleaned its own table, but the same document may come from several
    // postings, so the joined table is cleaned again.
    remove_duplicates(table, f.program);
    return result;
}

// After a failure the table is closed and loses its fields, so the caller cannot mistake a
// half-filled list for a result.
int find_linked_documents(LinkedDocumentsSearch& search, memdata::MemDataset& table, QString* error) {
    QString e;
    Finder finder(error ? error : &e);
    const int result = finder.run(search, table);
    if (result < 0) {
        table.close();
        table.clear_field_defs();
    }
    return result;
}

}  // namespace zeter::scanning
