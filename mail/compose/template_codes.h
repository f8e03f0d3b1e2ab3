#pragma once
// Text templates of the compose form: numbered codes ("#1", "#3" ...) in a subject or a
// text are filled from the document the message belongs to. Values from the database are
// read with the document's number as a parameter; the document table must be a known
// table whose name is an identifier.

#include "core/text/date_text.h"

#include <QString>

namespace zeter {

struct TemplateDocument {
    QString stevilka_dok;   // document number
    int leto_dok = 0;       // document year
    DateValue datum_dok = 0;
    QString dokument;       // the document's table, e.g. "QO_RACUN"
    int partner = 0;        // PARTNER.SIFRA
    int prodajalna = 0;     // QO_PRODAJALNA.SIFRA of the partner's shop
};

// The value of one code ("#1" ... "#12"); empty for an unknown code or a query
// without rows.
QString template_code_value(const TemplateDocument& doc, const QString& token);

// The text with its codes filled. A "#" not followed by a digit ends the expansion:
// it and every code after it stay as written. Substituted values are never scanned again.
QString expand_template_codes(const TemplateDocument& doc, const QString& text);

}  // namespace zeter
