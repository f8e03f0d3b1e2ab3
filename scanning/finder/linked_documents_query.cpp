/*
 * Builds the text and values of one SELECT over DOKUMENT_VEZA that finds the links of a program
 * record. linked_document_groups works out the shared GroupFacts and runs the group functions in a
 * fixed order; each checks the facts and pushes at most one condition with its values.
 * linked_documents_query joins the conditions with OR and strings their values together. The
 * placeholders are positional, so question marks and values must keep the same order throughout.
 * Apart from the folder_codes callback, the result depends on the facts alone.
 */
#include "scanning/finder/linked_documents_query.h"

namespace zeter::scanning {

namespace {

// Surrounding blanks are dropped; empty text, other characters or an overflow give -1, so " 12 "
// is 12 and "12a" is -1. The groups then bind -1 as the record number instead of failing.
qint64 as_number(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// Collects one condition and its values side by side. Both must be added in the same order, as
// each ? takes the next value.
class Group {
public:
    void add(const QString& condition, const QVariant& value) {
        join();
        text_ += condition;
        params_.push_back({{}, value});
    }
    void add_sql(const QString& condition) {
        join();
        text_ += condition;
    }
    // Adds no AND of its own: a piece appended to a group that already has text must begin with
    // one.
    void append(const QString& sql, const SqlParams& params = {}) {
        text_ += sql;
        params_.insert(params_.end(), params.begin(), params.end());
    }
    // Without the switch, the callback or a non-empty code list nothing is added, and the group
    // matches links of all folders. The codes are written into the text and not bound, so
    // folder_codes has to return a plain comma list: 1,4 gives VE.PROG_MAPA in (1,4).
    void folders(const LinkedDocumentsFacts& f, const QString& program) {
        if (!f.program_folders || !f.folder_codes) return;
        const QString codes = f.folder_codes(program);
        if (!codes.isEmpty()) add_sql(QStringLiteral(" VE.PROG_MAPA in (") + codes + QStringLiteral(") "));
    }
    bool empty() const { return text_.isEmpty(); }
    BoundSql take() { return {text_, params_}; }

private:
    void join() {
        if (!text_.isEmpty()) text_ += QStringLiteral(" AND ");
    }
    QString text_;
    SqlParams params_;
};

const QString kHasScan = QStringLiteral("((VE.CRTNA_KODA <> ' ') OR (VE.ID_DOK <> 0))");

// Keeps the order of arrival and drops repeats: document postings 10, 0, 10 with posting 10 and
// record 12 give 10, -99999999, 12. The posting and record ids go in unchanged in every case, so
// the list, and the IN built from it, has at least one value.
std::vector<qint64> group_one_postings(const LinkedDocumentsFacts& f) {
    std::vector<qint64> ids;
    auto push = [&ids](qint64 id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    };
    if (f.document_postings)
        for (qint64 id : *f.document_postings) push(id == 0 ? -99999999 : id);
    push(f.posting_id);
    push(f.record_id);
    // Firebird takes at most 1500 values in a list.
    if (ids.size() > 1500) {
        // Over the limit the document's postings are dropped as a whole, leaving at most two
        // values.
        ids.clear();
        push(f.posting_id);
        push(f.record_id);
    }
    return ids;
}

QString placeholders(std::size_t n) {
    QStringList marks;
    for (std::size_t i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(u',');
}

SqlParams id_params(const std::vector<qint64>& ids) {
    SqlParams p;
    for (qint64 id : ids) p.push_back({{}, id});
    return p;
}

// What every group reads, worked out once.
struct GroupFacts {
    // A reference, so GroupFacts must not outlive the facts it was built from.
    const LinkedDocumentsFacts& f;
    qint64 number = -1;     // the record's number, -1 when it is none
    bool received = false;  // a received invoice's program
    std::vector<qint64> document_ids;
};

using Groups = std::vector<BoundSql>;

// The record of a number, year, kind and program.
Group record_group(qint64 number, int year, int type, const QString& program) {
    Group g;
    g.add(QStringLiteral("VE.STEVILKA=?"), number);
    g.add(QStringLiteral("VE.LETO=?"), year);
    g.add(QStringLiteral("VE.TIP=?"), type);
    g.add(QStringLiteral("VE.IME_PROGRAMA=?"), program);
    return g;
}

// The same, within the program's folders.
BoundSql record_in_folders(const LinkedDocumentsFacts& f, qint64 number, int year, int type, const QString& program) {
    Group g = record_group(number, year, type, program);
    g.folders(f, program);
    return g.take();
}

// 1. The posting and the other postings of its document.
void posting_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    // The whole document is searched for a known posting that does not open the year and whose
    // document postings were read. Otherwise the posting alone is matched, or the posting and the
    // record id when it is manual.
    const bool use_document = f.posting_id != 0 && !f.opening && f.document_postings.has_value();
    Group g;
    if (use_document) {
        g.append(QStringLiteral(" VE.STEVILKA IN (") + placeholders(gf.document_ids.size()) + QStringLiteral(") "),
                 id_params(gf.document_ids));
    } else if (f.manual_posting) {
        g.append(QStringLiteral("((VE.STEVILKA=?) OR (VE.STEVILKA=?))"), {{{}, f.posting_id}, {{}, f.record_id}});
    } else {
        g.add(QStringLiteral("VE.STEVILKA=?"), f.posting_id);
    }
    g.add(QStringLiteral("VE.TIP=?"), 0);
    g.add(QStringLiteral("VE.IME_PROGRAMA=?"), f.running_program);
    g.add_sql(kHasScan);
    g.folders(f, f.running_program);
    groups.push_back(g.take());
}

int received_invoice_type(const LinkedDocumentsFacts& f) { return is_foreign_invoice_type(f.document_type) ? 5 : 1; }

// 2. The received invoice.
void received_invoice_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    // The two document types named here and a book_kind other than 0 get no group from this
    // function, though the mail and electronic invoice groups may still add theirs.
    if (gf.received && f.document_type != u"Plač.DPF" && f.document_type != u"Plačilo PF" && f.book_kind == 0)
        groups.push_back(record_in_folders(f, gf.number, f.year, received_invoice_type(f), f.program));
}

// 3. Its received mail.
void received_mail_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (gf.received && f.received_mail)
        groups.push_back(record_in_folders(f, f.received_mail->number, f.received_mail->year, 2, f.program));
}

// 4. Its related invoices.
void related_invoice_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (gf.received && f.document_type == u"PF" && f.related)
        groups.push_back(record_in_folders(f, f.related->number, f.related->year, f.related->type, f.program));
}

// 5. The electronic received invoice.
void e_invoice_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    // The id of the electronic invoice is matched against STEVILKA, while the year and TIP are
    // those of the record itself.
    if (gf.received && f.e_invoice_id)
        groups.push_back(record_in_folders(f, *f.e_invoice_id, f.year, received_invoice_type(f), f.program));
}

// 6. The issued invoice.
void issued_invoice_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    const QString& prog = f.program;
    if (!((prog == u"QO" || prog == u"eQO") && f.document_type == u"IF")) return;
    Group g;
    g.add(QStringLiteral("VE.STEVILKA=?"), gf.number);
    g.add(QStringLiteral("VE.LETO=?"), f.year);
    g.add(QStringLiteral("VE.TIP=?"), 3);
    g.add(QStringLiteral("((VE.IME_PROGRAMA=?) or (VE.IME_PROGRAMA='QO'))"), prog);
    SqlParams p = id_params(gf.document_ids);
    p.push_back({{}, f.posting_id});
    p.push_back({{}, prog});
    // A link matches when its PRENOS_TQ is one of the postings. Links with PRENOS_TQ 0 are a
    // fallback, used when no link of the program carries this posting: with posting 50 and a link
    // marked 50, those marked 0 drop out. The values follow the question marks: list ids, posting,
    // program.
    g.append(QStringLiteral(" AND ((VE.PRENOS_TQ IN(") + placeholders(gf.document_ids.size()) +
                 QStringLiteral("))OR ((VE.PRENOS_TQ=0) AND NOT EXISTS( SELECT * FROM DOKUMENT_VEZA WHERE "
                                "PRENOS_TQ = ? AND IME_PROGRAMA=? )))"),
             p);
    g.folders(f, prog);
    groups.push_back(g.take());
}

// 7. The web invoice.
BoundSql web_invoice_group(const GroupFacts& gf) {
    const LinkedDocumentsFacts& f = gf.f;
    Group g;
    g.add(QStringLiteral("VE.STEVILKA=?"), gf.number);
    g.add(QStringLiteral("VE.LETO=?"), f.year);
    g.add(QStringLiteral("VE.IME_PROGRAMA=?"), QStringLiteral("WebQo"));
    g.add_sql(QStringLiteral("VE.TIP IN (0, 1)"));
    g.folders(f, QStringLiteral("WebQo"));
    BoundSql b = g.take();
    // The delivery note is an alternative to the finished condition, so the folder limit inside
    // the first bracket does not apply to it. Its question marks come last, hence its values go to
    // the end.
    if (f.web_delivery_note) {
        b.sql = QStringLiteral("((") + b.sql +
                QStringLiteral(") or (VE.STEVILKA=? AND VE.LETO=? AND VE.IME_PROGRAMA = 'WebQo' AND VE.TIP = 2))");
        b.params.push_back({{}, f.web_delivery_note->number});
        b.params.push_back({{}, f.web_delivery_note->year});
    }
    return b;
}

// 8. The school fees.
BoundSql school_fees_group(const GroupFacts& gf) {
    const LinkedDocumentsFacts& f = gf.f;
    Group g;
    g.add(QStringLiteral("VE.STEVILKA=?"), gf.number);
    g.add(QStringLiteral("VE.LETO=?"), f.year);
    g.add(QStringLiteral("VE.TIP=?"), 3);
    // The document type doubles as STEVILKA2: type "100" is bound as the number 100.
    g.add(QStringLiteral("VE.STEVILKA2=?"), f.document_type.toInt());
    g.add(QStringLiteral("VE.IME_PROGRAMA=?"), QStringLiteral("VEPI"));
    if (f.document_type == u"2") g.folders(f, QStringLiteral("VEPI"));
    return g.take();
}

// 7. The web invoice, or 8. the school fees.
void web_invoice_or_school_fees_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (f.program == u"WebQo" && f.document_type == u"IF")
        groups.push_back(web_invoice_group(gf));
    else if (f.program == u"VEPI" &&
             (f.document_type == u"2" || f.document_type == u"100" || f.document_type == u"101"))
        groups.push_back(school_fees_group(gf));
}

// 9. The compensation.
void compensation_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (!f.compensation) return;
    Group g = record_group(f.compensation->number, f.compensation->year, 1, f.running_program);
    g.add_sql(kHasScan);
    g.folders(f, f.running_program);
    groups.push_back(g.take());
}

// 10. The barcode.
void barcode_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (f.barcode.isEmpty() || f.barcode == kManyScans) return;
    Group g;
    // Program, year and kind are not asked for, so links of other records with the same barcode
    // are found too.
    g.add(QStringLiteral("VE.CRTNA_KODA=?"), f.barcode);
    groups.push_back(g.take());
}

// 11. The document.
void document_group(const GroupFacts& gf, Groups& groups) {
    if (gf.f.document_id == 0) return;
    Group g;
    g.add(QStringLiteral("VE.ID_DOK=?"), gf.f.document_id);
    groups.push_back(g.take());
}

// 12. A document of kind 9001 without a program: its newest link only.
void kind_9001_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (f.document_type != u"9001" || !f.program.isEmpty()) return;
    Group g = record_group(gf.number, f.year, 5, f.running_program);
    // Drops a link when another of the same number, year, kind and program has a higher ID_DOK: of
    // 3, 7 and 7 both 7s stay.
    g.append(QStringLiteral(" AND NOT EXISTS (SELECT ID_DOK FROM DOKUMENT_VEZA VE2 WHERE  VE2.STEVILKA = "
                            "VE.STEVILKA AND VE2.LETO = VE.LETO AND VE2.TIP = VE.TIP AND VE2.IME_PROGRAMA = "
                            "VE.IME_PROGRAMA AND VE2.ID_DOK > VE.ID_DOK)"));
    g.folders(f, f.running_program);
    groups.push_back(g.take());
}

// 13. The other ledger's records.
void other_ledger_group(const GroupFacts& gf, Groups& groups) {
    const LinkedDocumentsFacts& f = gf.f;
    if (f.program != u"NIRB") return;
    bool ok = false;
    const int type = f.document_type.trimmed().toInt(&ok);
    // The part before the first dash is the number, so "123-4" looks for 123 among the NIR links.
    // A document type that is not a number is searched as -1.
    groups.push_back(
        record_in_folders(f, as_number(f.number.section(u'-', 0, 0)), f.year, ok ? type : -1, QStringLiteral("NIR")));
}

}  // namespace

bool is_received_invoice_program(const QString& program) {
    return program == u"WYRN" || program == u"eWYR";
}

bool is_foreign_invoice_type(const QString& type) { return type == u"F brez ECL" || type == u"devizna PF"; }

// The posting group is pushed without a condition, so the result has at least one entry and the
// query built from it has a WHERE. The order of the function list also fixes the order of the
// values.
std::vector<BoundSql> linked_document_groups(const LinkedDocumentsFacts& f) {
    const GroupFacts facts{f, as_number(f.number), is_received_invoice_program(f.program), group_one_postings(f)};
    std::vector<BoundSql> groups;
    for (auto* add : {posting_group, received_invoice_group, received_mail_group, related_invoice_group, e_invoice_group,
                      issued_invoice_group, web_invoice_or_school_fees_group, compensation_group, barcode_group,
                      document_group, kind_9001_group, other_ledger_group})
        add(facts, groups);
    return groups;
}

// Groups A and B give " WHERE (A)OR (B)"; the brackets keep the AND and OR of one group apart from
// the next. With one WHERE for all groups, a link that meets several of them is not repeated for
// that reason.
BoundSql linked_documents_query(const LinkedDocumentsFacts& facts) {
    BoundSql out;
    QString where;
    bool first = true;
    for (BoundSql& g : linked_document_groups(facts)) {
        where += first ? QStringLiteral(" WHERE (") + g.sql + QStringLiteral(")") : QStringLiteral("OR (") + g.sql + QStringLiteral(")");
        first = false;
        out.params.insert(out.params.end(), g.params.begin(), g.params.end());
    }
    // A link without a document id takes the highest ID_DOK among documents with its barcode, or 0
    // when there is none.
    const QString head = QStringLiteral(
        " SELECT  IIF(VE.ID_DOK <> 0, VE.ID_DOK, (SELECT COALESCE(MAX(ID_DOK), 0) FROM DOKUMENT D WHERE D.CRTNA_KODA = "
        "VE.CRTNA_KODA AND D.CRTNA_KODA <> '')) AS ID_DOK,  VE.CRTNA_KODA, TRIM(case when VE.CRTNA_KODA <> '' then "
        "CRTNA_KODA  when VE.DATOTEKA <> '' then VE.DATOTEKA else VE.ID_DOK end) as OPIS,  VE.STEVILKA, VE.LETO, "
        "(SELECT ZAPOREDNA FROM DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS ZAPOREDNA,  VE.TIP, (SELECT FIRST 1 "
        "NAZIV_DATOTEKE FROM DOKUMENT_VSEBINA WHERE ID_DOK=VE.ID_DOK) as DATOTEKA, VE.OPIS AS OPOMBA, "
        "VE.IME_PROGRAMA, ");
    // VRSTNI_RED orders rows of equal ZAPOREDNA: those with a barcode first, then PDF, XML and
    // other files.
    const QString tail = QStringLiteral(
        " 0 AS PREJETI_DOK_ID,  0 AS BRISANA, 0 AS NIORIGINAL,  (case when VE.CRTNA_KODA <> '' then 1 when "
        "Upper(VE.DATOTEKA) like '%PDF%' then 2 when Upper(VE.DATOTEKA) like '%XML%' then 3 else 4 end) AS VRSTNI_RED, "
        "(SELECT MAX(DATUM_URA) FROM DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS DATUM_URA,  (SELECT MAX(DATUM_MAPA) FROM "
        "DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS DATUM_MAPA ");
    // Both branches yield a VEZA_MAPA column, blank without the table, so the result has the same
    // columns either way. The LEFT JOIN keeps links whose folder code has no row.
    if (facts.program_folder_table)
        out.sql = head + QStringLiteral("SM.NAZIV AS VEZA_MAPA,") + tail +
                  QStringLiteral(" FROM DOKUMENT_VEZA VE  LEFT JOIN PROGRAM_MAPA SM ON SM.SIFRA = VE.PROG_MAPA");
    else
        out.sql = head + QStringLiteral("' ' AS VEZA_MAPA,") + tail + QStringLiteral(" FROM DOKUMENT_VEZA VE ");
    out.sql += where + QStringLiteral(" ORDER BY ZAPOREDNA, VRSTNI_RED, VE.ID_DOK");
    return out;
}

}  // namespace zeter::scanning
