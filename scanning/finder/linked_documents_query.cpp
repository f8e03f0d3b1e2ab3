#include "scanning/finder/linked_documents_query.h"

namespace zeter::scanning {

namespace {

qint64 as_number(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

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
    void append(const QString& sql, const SqlParams& params = {}) {
        text_ += sql;
        params_.insert(params_.end(), params.begin(), params.end());
    }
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

}  // namespace

bool is_received_invoice_program(const QString& program) {
    return program == u"WYRN" || program == u"eWYR";
}

bool is_foreign_invoice_type(const QString& type) { return type == u"F brez ECL" || type == u"devizna PF"; }

std::vector<BoundSql> linked_document_groups(const LinkedDocumentsFacts& f) {
    std::vector<BoundSql> groups;
    const QString& P = f.running_program;
    const QString& prog = f.program;
    const qint64 number = as_number(f.number);
    const bool received = is_received_invoice_program(prog);
    const bool use_document = f.posting_id != 0 && !f.opening && f.document_postings.has_value();
    const std::vector<qint64> document_ids = group_one_postings(f);

    // 1. The posting and the other postings of its document.
    {
        Group g;
        if (use_document) {
            g.append(QStringLiteral(" VE.STEVILKA IN (") + placeholders(document_ids.size()) + QStringLiteral(") "),
                     id_params(document_ids));
        } else if (f.manual_posting) {
            g.append(QStringLiteral("((VE.STEVILKA=?) OR (VE.STEVILKA=?))"), {{{}, f.posting_id}, {{}, f.record_id}});
        } else {
            g.add(QStringLiteral("VE.STEVILKA=?"), f.posting_id);
        }
        g.add(QStringLiteral("VE.TIP=?"), 0);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), P);
        g.add_sql(kHasScan);
        g.folders(f, P);
        groups.push_back(g.take());
    }
    // 2. The received invoice.
    if (received && f.document_type != u"Plač.DPF" && f.document_type != u"Plačilo PF" && f.book_kind == 0) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), number);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.TIP=?"), is_foreign_invoice_type(f.document_type) ? 5 : 1);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), prog);
        g.folders(f, prog);
        groups.push_back(g.take());
    }
    // 3. Its received mail.
    if (received && f.received_mail) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), f.received_mail->number);
        g.add(QStringLiteral("VE.LETO=?"), f.received_mail->year);
        g.add(QStringLiteral("VE.TIP=?"), 2);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), prog);
        g.folders(f, prog);
        groups.push_back(g.take());
    }
    // 4. Its related invoices.
    if (received && f.document_type == u"PF" && f.related) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), f.related->number);
        g.add(QStringLiteral("VE.LETO=?"), f.related->year);
        g.add(QStringLiteral("VE.TIP=?"), f.related->type);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), prog);
        g.folders(f, prog);
        groups.push_back(g.take());
    }
    // 5. The electronic received invoice.
    if (received && f.e_invoice_id) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), *f.e_invoice_id);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.TIP=?"), is_foreign_invoice_type(f.document_type) ? 5 : 1);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), prog);
        g.folders(f, prog);
        groups.push_back(g.take());
    }
    // 6. The issued invoice.
    if ((prog == u"QO" || prog == u"eQO") && f.document_type == u"IF") {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), number);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.TIP=?"), 3);
        g.add(QStringLiteral("((VE.IME_PROGRAMA=?) or (VE.IME_PROGRAMA='QO'))"), prog);
        SqlParams p = id_params(document_ids);
        p.push_back({{}, f.posting_id});
        p.push_back({{}, prog});
        g.append(QStringLiteral(" AND ((VE.PRENOS_TQ IN(") + placeholders(document_ids.size()) +
                     QStringLiteral("))OR ((VE.PRENOS_TQ=0) AND NOT EXISTS( SELECT * FROM DOKUMENT_VEZA WHERE "
                                    "PRENOS_TQ = ? AND IME_PROGRAMA=? )))"),
                 p);
        g.folders(f, prog);
        groups.push_back(g.take());
    }
    // 7. The web invoice, or 8. the school fees.
    if (prog == u"WebQo" && f.document_type == u"IF") {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), number);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), QStringLiteral("WebQo"));
        g.add_sql(QStringLiteral("VE.TIP IN (0, 1)"));
        g.folders(f, QStringLiteral("WebQo"));
        BoundSql b = g.take();
        if (f.web_delivery_note) {
            b.sql = QStringLiteral("((") + b.sql +
                    QStringLiteral(") or (VE.STEVILKA=? AND VE.LETO=? AND VE.IME_PROGRAMA = 'WebQo' AND VE.TIP = 2))");
            b.params.push_back({{}, f.web_delivery_note->number});
            b.params.push_back({{}, f.web_delivery_note->year});
        }
        groups.push_back(b);
    } else if (prog == u"VEPI" &&
               (f.document_type == u"2" || f.document_type == u"100" || f.document_type == u"101")) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), number);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.TIP=?"), 3);
        g.add(QStringLiteral("VE.STEVILKA2=?"), f.document_type.toInt());
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), QStringLiteral("VEPI"));
        if (f.document_type == u"2") g.folders(f, QStringLiteral("VEPI"));
        groups.push_back(g.take());
    }
    // 9. The compensation.
    if (f.compensation) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), f.compensation->number);
        g.add(QStringLiteral("VE.LETO=?"), f.compensation->year);
        g.add(QStringLiteral("VE.TIP=?"), 1);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), P);
        g.add_sql(kHasScan);
        g.folders(f, P);
        groups.push_back(g.take());
    }
    // 10. The barcode.
    if (!f.barcode.isEmpty() && f.barcode != kManyScans) {
        Group g;
        g.add(QStringLiteral("VE.CRTNA_KODA=?"), f.barcode);
        groups.push_back(g.take());
    }
    // 11. The document.
    if (f.document_id != 0) {
        Group g;
        g.add(QStringLiteral("VE.ID_DOK=?"), f.document_id);
        groups.push_back(g.take());
    }
    // 12. A document of kind 9001 without a program: its newest link only.
    if (f.document_type == u"9001" && prog.isEmpty()) {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), number);
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        g.add(QStringLiteral("VE.TIP=?"), 5);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), P);
        g.append(QStringLiteral(" AND NOT EXISTS (SELECT ID_DOK FROM DOKUMENT_VEZA VE2 WHERE  VE2.STEVILKA = "
                                "VE.STEVILKA AND VE2.LETO = VE.LETO AND VE2.TIP = VE.TIP AND VE2.IME_PROGRAMA = "
                                "VE.IME_PROGRAMA AND VE2.ID_DOK > VE.ID_DOK)"));
        g.folders(f, P);
        groups.push_back(g.take());
    }
    // 13. The other ledger's records.
    if (prog == u"NIRB") {
        Group g;
        g.add(QStringLiteral("VE.STEVILKA=?"), as_number(f.number.section(u'-', 0, 0)));
        g.add(QStringLiteral("VE.LETO=?"), f.year);
        bool ok = false;
        const int type = f.document_type.trimmed().toInt(&ok);
        g.add(QStringLiteral("VE.TIP=?"), ok ? type : -1);
        g.add(QStringLiteral("VE.IME_PROGRAMA=?"), QStringLiteral("NIR"));
        g.folders(f, QStringLiteral("NIR"));
        groups.push_back(g.take());
    }
    return groups;
}

BoundSql linked_documents_query(const LinkedDocumentsFacts& facts) {
    BoundSql out;
    QString where;
    bool first = true;
    for (BoundSql& g : linked_document_groups(facts)) {
        where += first ? QStringLiteral(" WHERE (") + g.sql + QStringLiteral(")") : QStringLiteral("OR (") + g.sql + QStringLiteral(")");
        first = false;
        out.params.insert(out.params.end(), g.params.begin(), g.params.end());
    }
    const QString head = QStringLiteral(
        " SELECT  IIF(VE.ID_DOK <> 0, VE.ID_DOK, (SELECT COALESCE(MAX(ID_DOK), 0) FROM DOKUMENT D WHERE D.CRTNA_KODA = "
        "VE.CRTNA_KODA AND D.CRTNA_KODA <> '')) AS ID_DOK,  VE.CRTNA_KODA, TRIM(case when VE.CRTNA_KODA <> '' then "
        "CRTNA_KODA  when VE.DATOTEKA <> '' then VE.DATOTEKA else VE.ID_DOK end) as OPIS,  VE.STEVILKA, VE.LETO, "
        "(SELECT ZAPOREDNA FROM DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS ZAPOREDNA,  VE.TIP, (SELECT FIRST 1 "
        "NAZIV_DATOTEKE FROM DOKUMENT_VSEBINA WHERE ID_DOK=VE.ID_DOK) as DATOTEKA, VE.OPIS AS OPOMBA, "
        "VE.IME_PROGRAMA, ");
    const QString tail = QStringLiteral(
        " 0 AS PREJETI_DOK_ID,  0 AS BRISANA, 0 AS NIORIGINAL,  (case when VE.CRTNA_KODA <> '' then 1 when "
        "Upper(VE.DATOTEKA) like '%PDF%' then 2 when Upper(VE.DATOTEKA) like '%XML%' then 3 else 4 end) AS VRSTNI_RED, "
        "(SELECT MAX(DATUM_URA) FROM DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS DATUM_URA,  (SELECT MAX(DATUM_MAPA) FROM "
        "DOKUMENT D WHERE D.ID_DOK = VE.ID_DOK) AS DATUM_MAPA ");
    if (facts.program_folder_table)
        out.sql = head + QStringLiteral("SM.NAZIV AS VEZA_MAPA,") + tail +
                  QStringLiteral(" FROM DOKUMENT_VEZA VE  LEFT JOIN PROGRAM_MAPA SM ON SM.SIFRA = VE.PROG_MAPA");
    else
        out.sql = head + QStringLiteral("' ' AS VEZA_MAPA,") + tail + QStringLiteral(" FROM DOKUMENT_VEZA VE ");
    out.sql += where + QStringLiteral(" ORDER BY ZAPOREDNA, VRSTNI_RED, VE.ID_DOK");
    return out;
}

}  // namespace zeter::scanning
