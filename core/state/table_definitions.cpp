/*
 * Turns compact text definitions of tables into records and looks them up again. dodaj() parses
 * each field, lists the domains that its C and V fields need, and appends the finished table to
 * the list. Lookups through find_table_definition() strip a schema prefix, then search the
 * program's list and after it the attachments list, both set beforehand through unowned global
 * pointers. Errors go through one process-wide handler, or are thrown when none is installed.
 * Returned table pointers point into a vector, so a later dodaj() on that list can invalidate
 * them.
 */
#include "core/state/table_definitions.h"

namespace zeter {

namespace {
TDatoteke* g_table_definitions = nullptr;
TDatoteke* g_attachments_definitions = nullptr;

DefinitionErrorHandler& error_handler() {
    static DefinitionErrorHandler handler;
    return handler;
}

const QString kQuoteMark = QStringLiteral("\"");

// The standard domains, listed when the first table is registered.
void add_standard_domains(TDatoteke& defs) {
    // These letters take no length. V is not listed in advance; dodaj() lists its domains as
    // fields use them.
    for (const char c : {'A', 'B', 'D', 'I', 'N', 'L', 'M', 'R', 'T'}) defs.dodaj_merko_domene(QChar(c), 0);
    // A negative value leaves the fixed-text domains out here, so dodaj() adds just the lengths
    // that fields really use.
    if (defs.dodaj_char_merko_domene < 0) return;
    for (int n = 1; n <= 20; ++n) defs.dodaj_merko_domene(u'C', n);
    // The steps widen with the length: 1 to 20 singly, 25 to 100 by fives, 110 to 250 by tens. A
    // length in between, such as C22, is added when a field needs it.
    for (int n = 25; n <= 100; n += 5) defs.dodaj_merko_domene(u'C', n);
    for (int n = 110; n <= 250; n += 10) defs.dodaj_merko_domene(u'C', n);
}

// One field definition "NAME:TYPE[N][:DEFAULT]"; false when it has no colon.
// Read in place: only the name and the default are copied out.
bool parse_field(QStringView text, trec_polje& out) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return false;
    out.ime = text.first(colon).trimmed().toString().toUpper();
    QStringView type = text.sliced(colon + 1).left(99).trimmed();
    out.tip = type.isEmpty() ? QChar() : type.at(0);
    // The default is cut off before the not-null test below, so that a default ending in N is not
    // taken for the marker. "C1:'A'" leaves the type "C1" and the default 'A'.
    if (const qsizetype second = type.indexOf(u':'); second >= 0) {
        out.def_vred = type.sliced(second + 1).left(99).trimmed().toString();
        type = type.first(second).trimmed();
    }
    // "C10N" becomes not null with "C10" left over, from which the length 10 is read below.
    if (type.endsWith(u'N')) {
        out.not_null = true;
        type.chop(1);
    }
    bool ok = false;
    const int length = type.mid(1).toInt(&ok);
    // A missing, unreadable or non-positive length becomes 0; a memo then gets its own default
    // length.
    out.dolzina = ok && length > 0 ? length : 0;
    if (out.tip == u'M' && out.dolzina == 0) out.dolzina = 4000;
    return true;
}

// "MERKO7.ARTIKLI " -> "ARTIKLI" (the paths folder's strip_schema lies above this one).
QString without_schema(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).trimmed();
}
}  // namespace

// The length enters the name for C and V alone. The empty result for other letters is what
// dodaj_merko_domene() takes as an unknown type.
QString merko_domain_name(QChar tip, int dolzina) {
    switch (tip.unicode()) {
    case 'A': return QStringLiteral("MJ_AUTOINC");
    case 'B': return QStringLiteral("MJ_BOOLEAN");
    case 'C': return QStringLiteral("MJ_CHAR_") + QString::number(dolzina);
    case 'D': return QStringLiteral("MJ_DATE");
    case 'I': return QStringLiteral("MJ_INTEGER");
    case 'L': return QStringLiteral("MJ_LBLOB_240");
    case 'M': return QStringLiteral("MJ_BLOB_240");
    case 'N': return QStringLiteral("MJ_NUMERIC");
    case 'R': return QStringLiteral("MJ_DOUBLE");
    case 'T': return QStringLiteral("MJ_TIME");
    case 'V': return QStringLiteral("MJ_VARCHAR_") + QString::number(dolzina);
    default: return {};
    }
}

DefinitionErrorHandler set_definition_error_handler(DefinitionErrorHandler handler) {
    DefinitionErrorHandler previous = std::move(error_handler());
    error_handler() = std::move(handler);
    return previous;
}

// An installed handler may return, and the caller then carries on. Without one the throw leaves
// dodaj() before the table is appended, so that table is not registered.
void report_definition_error(const QStringList& lines) {
    if (error_handler()) {
        error_handler()(lines);
        return;
    }
    throw TableDefinitionError{lines.join(QStringLiteral("\r\n"))};
}

const trec_polje* trec_datoteka::find_field(const QString& name) const {
    for (const trec_polje& f : polje)
        if (f.ime == name) return &f;
    return nullptr;
}

const trec_datoteka* TDatoteke::find(const QString& table) const {
    const int i = index_of(table);
    return i < 0 ? nullptr : &tabele[static_cast<std::size_t>(i)];
}

// Trims and upper-cases the wanted name to match the stored form, then scans from the front, so
// the first of several equal names wins.
int TDatoteke::index_of(const QString& table) const {
    const QString wanted = table.trimmed().toUpper();
    for (std::size_t i = 0; i < tabele.size(); ++i)
        if (tabele[i].ime == wanted) return static_cast<int>(i);
    return -1;
}

void TDatoteke::dodaj_merko_domene(QChar tip, int dolzina, bool obstaja) {
    const bool sized = tip == u'C' || tip == u'V';
    const int length = sized ? dolzina : 0;
    // Every listed domain has a known letter: one found needs no name.
    for (const rec_merko_domene& d : merko_domene)
        if (d.tip == tip && d.dolzina == length) return;
    const QString name = merko_domain_name(tip, dolzina);
    if (name.isEmpty()) {
        report_definition_error(
            {"Napaka pri definiciji domene - nepoznan tip " + kQuoteMark + QString(tip) + kQuoteMark + "!"});
        return;
    }
    merko_domene.push_back({name, tip, length, obstaja});
}

bool TDatoteke::dodaj(const QString& naziv, bool skupna, const QStringList& polje, const QStringList& index,
                      const QStringList& relacije, const QString& relacije_obvestilo, const QString& ime_baze,
                      bool temporary) {
    bool ok = true;
    auto error = [&ok](const QStringList& lines) {
        ok = false;
        report_definition_error(lines);
    };
    // Done once per list, while it has no domains; a domain added by hand before the first table
    // suppresses the standard set.
    if (merko_domene.empty()) add_standard_domains(*this);

    QString name = naziv.trimmed().toUpper();
    if (name.size() > 26)
        error({"Predolgo ime tabele " + kQuoteMark + name + kQuoteMark + " (maks. 26 znakov)!"});
    trec_datoteka t;
    t.relacije_obvestilo = relacije_obvestilo;
    t.skupna = skupna;
    t.ime_baze = ime_baze;
    t.temporary = temporary;
    if (name.startsWith(QLatin1String("#DEF#"))) {
        // "#DEF#CENIK" is stored as CENIK with the flag set, so lookups use the name without the
        // prefix.
        t.def_vred = true;
        name.remove(0, 5);
    }
    t.ime = name;
    t.polje.reserve(static_cast<std::size_t>(polje.size()));
    for (const QString& text : polje) {
        // Blank entries are dropped, here and in the keys and relations below, so later entries
        // move up: the keys "A", "", "B" are stored as two.
        if (QStringView(text).trimmed().isEmpty()) continue;
        trec_polje f;
        if (!parse_field(text, f)) {
            error({"V tabeli " + kQuoteMark + name + kQuoteMark + " manjka " + kQuoteMark + ":" + kQuoteMark +
                   " v definiciji polja " + kQuoteMark + text + kQuoteMark + "."});
            // Just this field is left out; the remaining ones are still read and the table is
            // still appended.
            continue;
        }
        if (name == QLatin1String("PARTNER") && f.ime == QLatin1String("DAVCNA") && f.dolzina != 20)
            error({QString::fromUtf8("Dolžina davčne mora biti C20!")});
        // Must come before the move below, which empties f. Repeated lengths are harmless because
        // listed domains are skipped.
        if (f.tip == u'C' || f.tip == u'V') dodaj_merko_domene(f.tip, f.dolzina);
        t.polje.push_back(std::move(f));
    }
    for (const QString& text : index)
        if (!QStringView(text).trimmed().isEmpty()) t.index << text;
    for (const QString& text : relacije)
        if (!QStringView(text).trimmed().isEmpty()) t.relacije << text;
    tabele.push_back(std::move(t));
    return ok;
}

QString TDatoteke::tabela_ime_baze(const QString& table) const {
    const trec_datoteka* t = find(table);
    return t ? t->ime_baze : QString();
}

TDatoteke* table_definitions() { return g_table_definitions; }
void set_table_definitions(TDatoteke* defs) { g_table_definitions = defs; }
TDatoteke* attachments_table_definitions() { return g_attachments_definitions; }
void set_attachments_table_definitions(TDatoteke* defs) { g_attachments_definitions = defs; }

QString default_connection_name() {
    return g_table_definitions ? g_table_definitions->ime_baze : QString();
}

// The position alone does not say which of the two lists it belongs to. It is set to -1 when
// neither has the table.
const trec_datoteka* find_table_definition(const QString& table, int* position) {
    const QString name = without_schema(table);
    for (TDatoteke* defs : {g_table_definitions, g_attachments_definitions}) {
        if (!defs) continue;
        if (const int i = defs->index_of(name); i >= 0) {
            if (position) *position = i;
            return &defs->tabele[static_cast<std::size_t>(i)];
        }
    }
    if (position) *position = -1;
    return nullptr;
}

// Unlike the member of the same name, this searches both lists and accepts a name with a schema
// prefix.
QString tabela_ime_baze(const QString& table) {
    const trec_datoteka* t = find_table_definition(table);
    return t ? t->ime_baze : QString();
}

TDatoteke& scratch_table_definitions() {
    static TDatoteke defs;
    return defs;
}

}  // namespace zeter
