#include "core/state/table_definitions.h"

namespace zeter {

namespace {
TDatoteke* g_table_definitions = nullptr;

bool parse_field(const QString& text, trec_polje& out) {
    const int colon = static_cast<int>(text.indexOf(u':'));
    if (colon < 1) return false;
    out.ime = text.left(colon).trimmed().toUpper();
    const QString type = text.mid(colon + 1).trimmed().toUpper();
    if (out.ime.isEmpty() || type.isEmpty()) return false;
    out.tip = type.at(0);
    out.dolzina = 0;
    if (type.size() > 1) {
        bool ok = false;
        out.dolzina = type.mid(1).toInt(&ok);
        if (!ok || out.dolzina < 0) return false;
    }
    return QStringLiteral("ABCDILMNRTV").contains(out.tip);
}
}  // namespace

const trec_polje* trec_datoteka::find_field(const QString& name) const {
    for (const trec_polje& f : polje)
        if (f.ime == name) return &f;
    return nullptr;
}

const trec_datoteka* TDatoteke::find(const QString& table) const {
    const QString wanted = table.trimmed().toUpper();
    for (const trec_datoteka& t : tabele)
        if (t.ime == wanted) return &t;
    return nullptr;
}

bool TDatoteke::dodaj(const QString& table, bool shared, const QStringList& fields, const QStringList& indexes,
                      const QStringList& relations, const QString& database_name) {
    (void)relations;  // relations live in RELACIJE; the core library does not read them here
    trec_datoteka t;
    t.ime = table.trimmed().toUpper();
    if (t.ime.isEmpty() || t.ime.size() > 26) return false;
    t.skupna = shared;
    t.ime_baze = database_name;
    t.index = indexes;
    for (const QString& text : fields) {
        trec_polje f;
        if (!parse_field(text, f)) return false;
        t.polje.push_back(f);
    }
    for (trec_datoteka& old : tabele)
        if (old.ime == t.ime) {
            old = std::move(t);
            return true;
        }
    tabele.push_back(std::move(t));
    return true;
}

QString TDatoteke::tabela_ime_baze(const QString& table) const {
    const trec_datoteka* t = find(table);
    return t ? t->ime_baze : QString();
}

TDatoteke* table_definitions() { return g_table_definitions; }
void set_table_definitions(TDatoteke* defs) { g_table_definitions = defs; }

QString default_connection_name() {
    return g_table_definitions ? g_table_definitions->ime_baze : QString();
}

const trec_datoteka* find_table_definition(const QString& table) {
    return g_table_definitions ? g_table_definitions->find(table) : nullptr;
}

TDatoteke& scratch_table_definitions() {
    static TDatoteke defs;
    return defs;
}

}  // namespace zeter
