/*
 * Turns a code of the list mxs_sql_stavki into its statement text, either directly or after a pick
 * in a temporary lookup field. The same connection name serves the pick and the reading of the
 * text.
 */
#include "schema/browse/saved_statements.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/registration/registration_points.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "forms/lookup/vsif_edit.h"

#include <memory>

namespace zeter {

QString saved_statement_text(const QString& code, const QString& connection) {
    std::unique_ptr<db::Query> q;
    // The order matters: q may be used only after the query has opened, and a blank code asks the
    // database nothing.
    if (code.trimmed().isEmpty() ||
        !odpri_q_param(QStringLiteral("select * from mxs_sql_stavki where sifra = :SIFRA"), q,
                       {QStringLiteral("SIFRA"), code.trimmed()}, connection) ||
        q->is_empty())
        return {};
    const QString text = q->field(QStringLiteral("sql_stavek")).as_string();
    // A row without text must not give a null text, which stands for no such code.
    return text.isNull() ? QStringLiteral("") : text;
}

void register_saved_statements_list() {
    TSifrant& registry = code_list_registry();
    // Makes repeated calls harmless and keeps an entry that is already registered.
    if (registry.IndexOf(QStringLiteral("mxs_sql_stavki")) >= 0) return;
    registry.dodaj(QStringLiteral("mxs_sql_stavki"), {}, {}, QStringLiteral("SIFRA"), QStringLiteral("NAZIV"), u'I', 0,
                   0);
}

QString pick_saved_statement(QWidget* owner, const QString& connection) {
    if (!TVSifEdit::extensions_registered()) {
        show_error(function_unavailable_text());
        return {};
    }
    register_saved_statements_list();
    // A lookup field made for the pick only, opened as F1 opens it, on the statements' connection.
    auto edit = std::make_unique<TVSifEdit>(owner);
    edit->Ime_baze = connection;
    edit->setIme_sifranta(QStringLiteral("mxs_sql_stavki"));
    edit->hide();
    edit->SifClick(edit.get());
    // Read straight after SifClick, so the pick must be over when that call returns.
    if (!edit->ok_iz_sifedit || edit->vrednost.isNull()) return {};
    return saved_statement_text(edit->vrednost.toString(), connection);
}

}  // namespace zeter
