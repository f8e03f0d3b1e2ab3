/*
 * Collects the fields of a form into an in-memory table, one row per control, and turns that table
 * into a printed listing, rows in API_AKTIVNA_POLJA, or both. The short export_form_fields chooses
 * the options, by dialog for a visible form and by fixed values for a hidden one, and calls the
 * long one. That one creates the table, lets examine fill a row for each control, borrows labels
 * for fields without one, filters, and then prints and stores. The steps share the table and its
 * cursor, so their order matters.
 */
#include "forms/inventory/field_inventory.h"

#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"
#include "core/registration/registration_points.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/output_code.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "forms/inventory/form_components.h"
#include "core/paths/folder_slash.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <map>
#include <memory>

namespace zeter {

namespace {

using db::FieldType;

// The size matters for the text columns; integer columns carry 0.
struct Column {
    const char* field;
    FieldType type;
    int size;
};

// Records are appended by position, so this order must match the value list in append_row; a
// column added or moved here has to be changed there too.
constexpr Column kColumns[] = {
    {"AUTO_ID", FieldType::Integer, 0}, {"IME", FieldType::VarChar, 50},     {"LABELA", FieldType::VarChar, 50},
    {"POLJE", FieldType::VarChar, 50},  {"PROGRAM", FieldType::VarChar, 20}, {"TABELA", FieldType::VarChar, 50},
    {"SIFRANT", FieldType::VarChar, 50}, {"ZAVIHEK", FieldType::VarChar, 20}, {"IND_ZAVIHEK", FieldType::Integer, 0},
    {"TIP", FieldType::VarChar, 20},    {"DOLZINA", FieldType::Integer, 0},  {"ZGORAJ", FieldType::Integer, 0},
    {"LEVO", FieldType::Integer, 0},    {"SIRINA", FieldType::Integer, 0},   {"VISINA", FieldType::Integer, 0},
    {"VIDNO", FieldType::Integer, 0},   {"MOZNI_VNOS", FieldType::VarChar, 240},
};

// Forms whose fields live in a table their controls do not name.
const std::map<QString, QString>& form_tables() {
    // Looked up by the form's exact object name, and just when a control has a field but its own
    // data source gave no table.
    static const std::map<QString, QString> tables{
        {"form_dobavnica_knjizba_vnos", "QO_DOBAVNICA_KNJIZBA"}, {"form_narocila_kupca_knj_vnos", "QO_NAR_KUPCI_KNJ"},
        {"form_predracun_knjizba_vnos", "QO_PREDRACUN_KNJIZBA"}, {"form_racun_knjizba_vnos", "QO_RACUN_KNJIZBA"},
        {"form_interni_prenos_knjizba_vnos", "QO_INTERNI_KNJIZBA"},
        {"form_komisionar_knjizba_vnos", "QO_KOMISIONAR_KNJIZBA"}, {"form_dn_nalog_knj", "QO_DN_NALOG_KNJ"},
        {"form_prevzemnica_knjizba_vnos", "QO_PREVZEMNICA_KNJIZBA"}, {"form_posebne_cene_vnos", "QO_POSEBNE_CENE"},
        {"form_narocila_dob_knj_vnos", "QO_NAR_DOBAVA_KNJ"}, {"form_kontaktne_osebe_vnos", "KONTAKTNA_OSEBA"},
    };
    return tables;
}

// The partner form's drop-down lists of document layouts.
const std::map<QString, QString>& partner_layout_fields() {
    // Maps the upper-cased object name of a combo box to its field in PARTNER.
    static const std::map<QString, QString> fields{
        {"DB_DOBAVNICA_OBLIKA", "DOBAVNICA_OBLIKA"}, {"DB_RACUN_OBLIKA", "RACUN_OBLIKA"},
        {"DB_PREDRACUN_OBLIKA", "PREDRACUN_OBLIKA"}, {"DB_NAR_KUPCI_OBLIKA", "NAR_KUPCI_OBLIKA"},
        {"DB_NAR_DOBAVA_OBLIKA", "NAR_DOBAVA_OBLIKA"}, {"DB_DN_NALOG_OBLIKA", "DN_NALOG_OBLIKA"},
    };
    return fields;
}

// Matches QWidget and QFrame by exact class name, so that controls derived from them are not taken
// for panels.
bool is_plain_panel(const QWidget* w) {
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame") || control_is(w, "TResizePanel") ||
           control_is(w, "TVPanel");
}

bool is_data_aware_check_box(const QWidget* w) {
    return qobject_cast<const QCheckBox*>(w) && data_source_of(w).has_source;
}

// Controls the inventory does not examine.
bool skipped_by_inventory(const QWidget* w) {
    if (is_plain_panel(w) || is_tab_page(w))
        return true;
    if (qobject_cast<const QTabWidget*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QScrollArea*>(w) ||
        qobject_cast<const QTreeView*>(w) || qobject_cast<const QSplitter*>(w) ||
        qobject_cast<const QTableView*>(w) || qobject_cast<const QStackedWidget*>(w))
        return true;
    // Of the buttons, check boxes bound to a data source are the ones examined; push buttons,
    // radio buttons and unbound check boxes are left out.
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return !qobject_cast<const QCheckBox*>(b) || !is_data_aware_check_box(w);
    return false;
}

// A doubled ampersand stands for a real one, so it is parked as a control character while the
// single markers are removed. "R&&D &Name" becomes "R&D Name".
QString without_mnemonic(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// These texts are stored in TIP, and examine compares with "String" to decide whether a length
// applies, so changing that word here would drop the lengths. Types not listed give an empty text.
QString field_type_text(const db::FieldDef& def) {
    switch (def.type) {
    case FieldType::Char:
    case FieldType::VarChar: return QStringLiteral("String");
    case FieldType::Boolean:
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: return QStringLiteral("Celoštevilni");
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric: return QStringLiteral("Decimalni");
    case FieldType::Date:
    case FieldType::Timestamp: return QStringLiteral("Datum");
    case FieldType::Blob: return QStringLiteral("blob");
    case FieldType::TextBlob: return QStringLiteral("memo");
    default: return {};
    }
}

// The field lists of the tables met, read once per table.
class FieldLists {
public:
    // Returns null for an empty name or a table that could not be read. The pointer leads into a
    // std::map node, so it stays valid when further tables are added, for as long as this object
    // lives.
    const std::vector<db::FieldDef>* of(const QString& table) {
        if (table.isEmpty())
            return nullptr;
        auto it = lists_.find(table);
        if (it == lists_.end()) {
            std::unique_ptr<db::Query> q;
            std::optional<std::vector<db::FieldDef>> fields;
            // Errors are kept quiet because a name that cannot be opened simply means no field
            // list; FIRST 0 brings the column definitions without any rows.
            OdpriQOptions options;
            options.show_errors = false;
            if (odpri_q(QStringLiteral("SELECT FIRST 0 * FROM ") + table + QStringLiteral(" "), q, options) && q)
                fields = q->field_defs();
            // A failure is stored as well, as an empty optional, so a table that could not be
            // opened is not queried again for each further control.
            it = lists_.emplace(table, std::move(fields)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

private:
    std::map<QString, std::optional<std::vector<db::FieldDef>>> lists_;
};

// Accepts a null list, so the result of FieldLists::of can be passed straight in. Case is ignored,
// because some field names arrive as the control spells them.
const db::FieldDef* find_field(const std::vector<db::FieldDef>* list, const QString& name) {
    if (!list)
        return nullptr;
    for (const db::FieldDef& def : *list)
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

// The values for one control before they enter the table. Numbers start at 0, which is also what
// remains for a control outside any tab or a field without a length.
struct Row {
    QString ime, labela, polje, tabela, sifrant, zavihek, tip, mozni_vnos;
    int ind_zavihek = 0, dolzina = 0, zgoraj = 0, levo = 0, sirina = 0, visina = 0, vidno = 0;
    bool has_items = false;
};

// Steps 2.1 to 2.16 for one control; false when the row is discarded.
bool examine(QWidget* form, QWidget* w, Row& row, FieldLists& lists, bool& art_dod_met) {
    // Later steps override earlier ones: a table from the data source can be replaced by a special
    // case, and then cleared again if the field is not found in it. Keep the order when adding a
    // step.
    const QString form_name = form->objectName();
    bool keep = true;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Marks the row as a label. Other controls keep 0, and both the label search and the
        // export filter tell labels from fields by this value.
        row.vidno = 1;
        row.labela = without_mnemonic(label->text());
    }
    // A check box brings its own caption, so it normally needs no label borrowed from a neighbour
    // later.
    if (auto* box = qobject_cast<QCheckBox*>(w))
        row.labela = without_mnemonic(box->text());
    if (control_is(w, "TVDBRichEdit"))
        row.labela = published_property(w, "Caption").toString();
    row.ime = w->objectName();

    const DataSourceInfo source = data_source_of(w);
    if (source.has_source)
        row.tabela = table_of_dataset(source.dataset);

    const TabOfControl tab = tab_of_control(w);
    // The tab index and caption are kept with the row, since positions on different tabs may
    // coincide and the label search must stay within one tab. A control on a hidden tab is
    // discarded.
    if (tab.tabs) {
        row.ind_zavihek = tab.index;
        row.zavihek = without_mnemonic(tab.tabs->tabText(tab.index));
        keep = tab.tabs->isTabVisible(tab.index);
    }
    // A hidden resize panel hides its controls too; it does not show those of a hidden tab.
    const QWidget* parent = w->parentWidget();
    // The resize panel may be the parent or the grandparent; the second test covers controls
    // placed on an inner panel.
    if (parent && control_is(parent, "TResizePanel"))
        keep = keep && !parent->isHidden();
    else if (parent && parent->parentWidget() && control_is(parent->parentWidget(), "TResizePanel"))
        keep = keep && !parent->parentWidget()->isHidden();

    // A valid value means that the control has this property at all; it may still be an empty
    // text, and then the lookup below is not made.
    if (const QVariant field = published_property(w, "DataField"); field.isValid()) {
        row.polje = field.toString().toUpper();
        if (source.has_source) {
            row.tabela = table_of_dataset(source.dataset);
            // The in-memory dataset mtbl_art_dod stands for the table QO_ARTIKEL_DOD. The flag
            // belongs to the caller and stays set, so controls examined later in the same form
            // also try that table when their own does not have the field.
            const auto* mem = dynamic_cast<const memdata::MemDataset*>(source.dataset);
            if (mem && mem->name().compare(QLatin1String("mtbl_art_dod"), Qt::CaseInsensitive) == 0) {
                row.tabela = QStringLiteral("QO_ARTIKEL_DOD");
                art_dod_met = true;
            }
        }
    }
    // A number control edits two columns, so both names go into one text. That text is no column
    // name, so unless ime_polje replaces it, the lookup below clears the table and the row is not
    // stored.
    if (const QVariant number = published_property(w, "ime_stevilka"); number.isValid())
        row.polje = QStringLiteral("ŠT:") + number.toString().toUpper() + QStringLiteral(" LETO: ") +
                    published_property(w, "ime_leto").toString();
    // Takes precedence over the two properties above. The name is kept as written, which the
    // lookup tolerates because it ignores case.
    if (const QVariant code = published_property(w, "ime_polje"); code.isValid()) {
        row.polje = code.toString();
        if (source.has_source)
            row.tabela = table_of_dataset(source.dataset);
    }

    if (!row.polje.isEmpty()) {
        // The form's fixed table is a fallback and does not replace one found through the data
        // source.
        if (row.tabela.isEmpty()) {
            const auto it = form_tables().find(form_name);
            if (it != form_tables().end())
                row.tabela = it->second;
        }
        const db::FieldDef* def = find_field(lists.of(row.tabela), row.polje);
        if (!def && art_dod_met)
            def = find_field(lists.of(QStringLiteral("QO_ARTIKEL_DOD")), row.polje);
        if (def) {
            row.tip = field_type_text(*def);
            // A length is kept for character fields alone: VARCHAR(50) gives "String" and 50,
            // while a memo field stays at 0.
            if (is_text_type(def->type) && def->size >= 1 && row.tip == QLatin1String("String"))
                row.dolzina = def->size;
        } else {
            // The row still appears in the listing, because store_field_inventory is the one that
            // passes over rows without a table.
            row.tabela.clear();  // not a field of the table: not written to the database
        }
    }

    // The position is relative to the direct parent, not to the form.
    row.zgoraj = w->y();
    row.levo = w->x();
    row.sirina = w->width();
    row.visina = w->height();
    if (const QVariant list = published_property(w, "ime_sifranta"); list.isValid())
        row.sifrant = list.toString().toUpper();

    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Each item is followed by a space and a line break, so the items D and N give two lines;
        // cell() later turns the breaks into spaces to keep the listing on one line.
        if (row.mozni_vnos.isEmpty())
            for (int i = 0; i < combo->count(); ++i)
                row.mozni_vnos += combo->itemText(i) + QStringLiteral(" \r\n");
        // Has to run after the field lookup, which would otherwise clear a table that was not
        // confirmed. Table and field are set directly here, without checking them against the
        // database.
        if (form_name == QLatin1String("form_partner_vnos") && control_is(w, "TVComboBox")) {
            const auto it = partner_layout_fields().find(w->objectName().toUpper());
            if (it != partner_layout_fields().end()) {
                row.tabela = QStringLiteral("PARTNER");
                row.polje = it->second;
            }
        }
    }
    // Compares the first 20 characters, the full length of the given name, so forms whose names
    // merely begin with it are included.
    if (form_name.left(20) == QLatin1String("form_dn_sifrant_vnos") && row.polje == QLatin1String("OPOMBE"))
        row.labela = QStringLiteral("Opomba");
    // A password or key field is neither listed nor offered to other programs.
    if (is_secret_column(row.polje))
        return false;
    // On the special prices form a disabled control is discarded too; on other forms the tab and
    // panel checks alone decide.
    return keep && (form_name != QLatin1String("form_posebne_cene_vnos") || w->isEnabled());
}

// The values follow the order of kColumns. False means that the record was not accepted, which
// collect_form_fields reports under the control's name.
bool append_row(memdata::MemDataset& t, int auto_id, const Row& r) {
    return t.append_record({auto_id, r.ime, r.labela, r.polje, current_company().DatotekeImeProg, r.tabela, r.sifrant,
                            r.zavihek, r.ind_zavihek, r.tip, r.dolzina, r.zgoraj, r.levo, r.sirina, r.visina,
                            r.vidno, r.mozni_vnos});
}

// Cuts first and pads afterwards, so the result is exactly width characters: the number 7 in width
// 5 becomes four spaces and a 7. A null value gives blanks.
QString cell(const QVariant& v, int width, bool number) {
    QString text = v.isNull() ? QString() : v.toString();
    text.replace(QLatin1String("\r\n"), QStringLiteral(" "));
    text = text.left(width);
    return number ? text.rightJustified(width) : text.leftJustified(width);
}

// Columns without the always mark are printed just when all fields are asked for.
struct ListingColumn {
    const char* caption;
    const char* field;
    int width;
    bool number;
    bool always;
};

// The field names must exist in kColumns, as the listing reads its cells by them. The order here
// is the print order and is independent of the order in the table.
constexpr ListingColumn kListing[] = {
    {"ZS", "AUTO_ID", 5, true, false},
    {"Ime", "IME", 50, false, false},
    {"Labela", "LABELA", 50, false, true},
    {"Polje", "POLJE", 50, false, true},
    {"Tip polja", "TIP", 20, false, true},
    {"Dolžina", "DOLZINA", 10, true, true},
    {"Tabela", "TABELA", 50, false, true},
    {"Šifrant", "SIFRANT", 50, false, true},
    {"Idx Zavihek", "IND_ZAVIHEK", 10, true, false},
    {"Zavihek", "ZAVIHEK", 20, false, true},
    {"Dovoljeni vnosi (vnaša se samo prvi znak, številka)", "MOZNI_VNOS", 240, false, true},
    {"Levo", "LEVO", 10, true, false},
    {"Širina", "SIRINA", 10, true, false},
    {"Višina", "VISINA", 10, true, false},
    {"Zgoraj", "ZGORAJ", 10, true, false},
    {"Vidno", "VIDNO", 10, true, false},
};

// Works in two ways: with a dataset it writes that dataset's current record and ignores the text
// arguments; without one it takes program, table, field, label and type from the arguments and
// leaves the other values empty.
bool insert_stored_row(const QString& program, const QString& tabela, const QString& polje, const QString& labela,
                       const QString& tip, const memdata::MemDataset* t) {
    // Yields an empty value when there is no dataset, so columns that exist just for real controls
    // need no separate branch.
    auto value = [t](const char* field) { return t ? t->field(QString::fromLatin1(field)).value() : QVariant(); };
    const SqlParams params{
        {QStringLiteral("DATUM"), QDate::currentDate()},
        {QStringLiteral("IME"), value("IME")},
        {QStringLiteral("LABELA"), t ? value("LABELA") : QVariant(labela)},
        {QStringLiteral("POLJE"), t ? value("POLJE") : QVariant(polje)},
        {QStringLiteral("PROGRAM"), t ? value("PROGRAM") : QVariant(program)},
        {QStringLiteral("TABELA"), t ? value("TABELA") : QVariant(tabela)},
        {QStringLiteral("SIFRANT"), value("SIFRANT")},
        {QStringLiteral("ZAVIHEK"), value("ZAVIHEK")},
        {QStringLiteral("IND_ZAVIHEK"), value("IND_ZAVIHEK")},
        {QStringLiteral("TIP"), t ? value("TIP") : QVariant(tip)},
        {QStringLiteral("DOLZINA"), value("DOLZINA")},
        {QStringLiteral("ZGORAJ"), value("ZGORAJ")},
        {QStringLiteral("SIRINA"), value("SIRINA")},
        {QStringLiteral("VISINA"), value("VISINA")},
        {QStringLiteral("VIDNO"), value("VIDNO")},
        {QStringLiteral("MOZNI_VNOS"), value("MOZNI_VNOS")},
    };
    // ROCNI_VNOS is fixed at 0, the mark by which the next export finds and deletes its old rows;
    // rows with another value are left alone.
    return execute_sql_params(QStringLiteral("INSERT INTO API_AKTIVNA_POLJA (DATUM,IME,LABELA,POLJE,PROGRAM,TABELA,SIFRANT,"
                                      "ZAVIHEK,IND_ZAVIHEK,TIP,DOLZINA,ZGORAJ,SIRINA,VISINA,VIDNO,MOZNI_VNOS,"
                                      "ROCNI_VNOS) VALUES (:DATUM,:IME,:LABELA,:POLJE,:PROGRAM,:TABELA,:SIFRANT,"
                                      ":ZAVIHEK,:IND_ZAVIHEK,:TIP,:DOLZINA,:ZGORAJ,:SIRINA,:VISINA,:VIDNO,"
                                      ":MOZNI_VNOS,0)"),
                       params);
}

// Adds a field with no control row behind it, so it has no name, position or size, under the
// program QO.
bool insert_extra_row(const QString& tabela, const QString& polje, const QString& labela, const QString& tip) {
    return insert_stored_row(QStringLiteral("QO"), tabela, polje, labela, tip, nullptr);
}

}  // namespace

// Drops whatever the table held and defines it anew. The index runs by tab, top and left, so the
// later passes meet the controls in the order in which a reader sees them on the form.
void create_field_inventory_table(memdata::MemDataset& table) {
    table.close();
    table.clear_field_defs();
    for (const Column& c : kColumns)
        table.add_field(QString::fromLatin1(c.field), c.type, c.size);
    table.add_index(QStringLiteral("IN0"), QStringLiteral("IND_ZAVIHEK;ZGORAJ;LEVO"));
    table.set_cut_long_texts(true);
    table.open();
    table.set_active_index(QStringLiteral("IN0"));
}

// The table must have been prepared by create_field_inventory_table. A row that cannot be appended
// does not stop the pass; its control is named in the returned text, which is empty when all went
// well.
QString collect_form_fields(QWidget* form, memdata::MemDataset& table) {
    QString errors;
    if (!form)
        return errors;
    // Both this cache and the flag below live for one pass over the form, so field lists are read
    // afresh at the next export.
    FieldLists lists;
    bool art_dod_met = false;
    int auto_id = 0;
    for (QWidget* w : form_components(form)) {
        // isHidden() reports a control hidden itself, not one inside a hidden parent, which is why
        // examine also looks at the tab and the resize panel.
        if (skipped_by_inventory(w) || w->isHidden())
            continue;
        // Counted before the row is examined, so discarded controls leave gaps; the numbers are
        // still unique, which the label step needs to find a row again.
        ++auto_id;
        Row row;
        const bool keep = examine(form, w, row, lists, art_dod_met);
        if (keep && !append_row(table, auto_id, row))
            errors += QStringLiteral("Napaka pri kompomenti ") + w->objectName() + u'\n';
    }
    return errors;
}

// Needs the label rows still in the table, so it has to run after collect_form_fields and before
// the export filter removes them from view.
void fill_missing_field_labels(memdata::MemDataset& table) {
    struct Wanted {
        int id, tab, top, left, height;
    };
    // The fields without a label are gathered first, because the second loop moves the cursor and
    // edits records, which would disturb a scan still under way.
    std::vector<Wanted> wanted;
    for (table.first(); !table.eof(); table.next())
        if (table.field(QStringLiteral("VIDNO")).as_integer() == 0 &&
            table.field(QStringLiteral("LABELA")).as_string().isEmpty())
            wanted.push_back({int(table.field(QStringLiteral("AUTO_ID")).as_integer()),
                              int(table.field(QStringLiteral("IND_ZAVIHEK")).as_integer()),
                              int(table.field(QStringLiteral("ZGORAJ")).as_integer()),
                              int(table.field(QStringLiteral("LEVO")).as_integer()),
                              int(table.field(QStringLiteral("VISINA")).as_integer())});
    for (const Wanted& w : wanted) {
        memdata::SqlOverDatasets sql;
        sql.add_dataset(table, QStringLiteral("MEM"));
        memdata::MemDataset labels;
        // Looks for labels on the same tab that start left of the field and lie within its height.
        // For a field at top 100, left 200, height 21, a label at top 103, left 120, height 16
        // fits, as 103 + 16 = 119 is not above 121; one at top 98 does not.
        const QString query =
            QStringLiteral("SELECT IND_ZAVIHEK,ZGORAJ,LEVO,LABELA FROM MEM WHERE IND_ZAVIHEK = %1 AND ZGORAJ >= %2 AND "
                           "LEVO < %3 AND (ZGORAJ + VISINA) <= %4 AND VIDNO = 1 ORDER BY IND_ZAVIHEK,ZGORAJ,LEVO")
                .arg(w.tab)
                .arg(w.top)
                .arg(w.left)
                .arg(w.top + w.height);
        // A query that fails or finds nothing leaves the label empty and goes on with the next
        // field.
        if (!sql.open(query, labels) || labels.is_empty())
            continue;
        // The rows are ordered by top and then left, so the last one is the lowest and, among
        // equals, the rightmost: of two labels at top 103, left 10 and left 120, the second is
        // taken.
        labels.last();
        const QString text = labels.field(QStringLiteral("LABELA")).as_string();
        // The cursor stands elsewhere after the scan, so the record is found again by its number
        // before editing.
        if (table.locate(QStringLiteral("AUTO_ID"), {w.id}) && table.edit()) {
            table.set_value(QStringLiteral("LABELA"), text);
            table.post();
        }
    }
}

// Returns the header line followed by one line per record. It walks the table as it stands, so a
// filter set beforehand decides which controls are printed.
QStringList field_inventory_listing(memdata::MemDataset& table, bool show_all) {
    QStringList lines;
    QString header;
    for (const ListingColumn& c : kListing)
        if (c.always || show_all)
            header += cell(QString::fromUtf8(c.caption), c.width, false) + u' ';
    lines << header.trimmed();
    for (table.first(); !table.eof(); table.next()) {
        QString line;
        // Must use the same condition as the header loop, or the cells would not belong to the
        // captions above them.
        for (const ListingColumn& c : kListing)
            if (c.always || show_all)
                line += cell(table.field(QString::fromLatin1(c.field)).value(), c.width, c.number) + u' ';
        lines << line.trimmed();
    }
    return lines;
}

// Replaces the automatic rows of the tables met on the form with the current ones. False means
// that the target table is missing, a statement failed or the commit failed.
bool store_field_inventory(QWidget* form, memdata::MemDataset& table) {
    if (!table_exists(QStringLiteral("API_AKTIVNA_POLJA"))) {
        show_info(QStringLiteral("Tabela API_AKTIVNA_POLJA ne obstaja!"));
        return false;
    }
    const QString program = current_company().DatotekeImeProg;
    QStringList tables;
    for (table.first(); !table.eof(); table.next()) {
        // Each table is noted once, because the delete below clears all automatic rows of a table
        // in one statement.
        const QString t = table.field(QStringLiteral("TABELA")).as_string();
        if (!t.isEmpty() && !tables.contains(t))
            tables << t;
    }
    // The old automatic rows and the new ones are one transaction: the first failed
    // statement undoes the export and nothing of it stays.
    db::Connection* connection = db::find_connection(default_connection_name());
    // Without a connection found here the statements are still attempted, but there is no
    // transaction to undo them with.
    if (connection)
        start_transaction(connection);
    bool ok = true;
    // Once ok is false it stays false. The argument is evaluated before this runs, so the callers
    // test ok themselves to keep a further statement from being sent after a failure.
    auto step = [&ok](bool done) { ok = ok && done; };
    for (const QString& t : tables) {
        if (!ok)
            break;
        // Has to precede the inserts, since it would also match the new rows.
        step(execute_sql_params(QStringLiteral("DELETE FROM API_AKTIVNA_POLJA WHERE PROGRAM = :PROGRAM AND TABELA = "
                                               ":TABELA AND ROCNI_VNOS = 0"),
                                {{QStringLiteral("PROGRAM"), program}, {QStringLiteral("TABELA"), t}}));
    }
    // Rows without a table or a field, such as plain labels, are of use in the listing alone and
    // are not stored.
    for (table.first(); ok && !table.eof(); table.next())
        if (!table.field(QStringLiteral("TABELA")).as_string().isEmpty() &&
            !table.field(QStringLiteral("POLJE")).as_string().isEmpty())
            step(insert_stored_row({}, {}, {}, {}, {}, &table));

    const QString name = form ? form->objectName() : QString();
    // The forms named from here on get additional rows that do not come from the collected table,
    // each within the same transaction.
    if (ok && name == QLatin1String("form_partner_vnos"))
        step(insert_extra_row(QStringLiteral("PARTNER"), QStringLiteral("DATUM_SPREMEMBE"),
                              QStringLiteral("Datum spremembe"), QStringLiteral("Datum")));
    if (ok && name == QLatin1String("form_prodajalna_vnos"))
        step(insert_extra_row(QStringLiteral("QO_PRODAJALNA"), QStringLiteral("DATUM_SPREMEMBE"),
                              QStringLiteral("Datum spremembe"), QStringLiteral("Datum")));
    if (ok && name == QLatin1String("form_artikel_vnos")) {
        // Both start at 0, so a parameter that leaves its variable untouched does not meet the
        // conditions below.
        QVariant user = 0, group = 0;
        get_program_parameter(QStringLiteral("UPORABNIK"), user);
        get_program_parameter(QStringLiteral("ART_SKUPINA_SPLET"), group);
        // Any one of the three conditions is enough: the user value 36, a positive group
        // parameter, or a non-empty second parameter text.
        if (user.toInt() == 36 || group.toInt() > 0 ||
            !program_parameter_text(QStringLiteral("ART_SKUPINA_SPLET1")).isEmpty())
            step(insert_extra_row(QStringLiteral("QO_ARTIKEL"), QStringLiteral("SIFRA_SKUPINE_SPLET"),
                                  QStringLiteral("Skupina splet"), QStringLiteral("String")));
        // ok is tested again because the insert just above may have failed.
        if (ok && get_program_parameter_bool(QStringLiteral("ART_NADARTIKEL")))
            step(insert_extra_row(QStringLiteral("QO_ARTIKEL"), QStringLiteral("NADARTIKEL"),
                                  QStringLiteral("Nadartikel"), QStringLiteral("Celoštevilni")));
    }
    QVariant tds = 0;
    if (ok)
        get_program_parameter(QStringLiteral("TDS_VKLOP"), tds);
    if (ok && tds.toInt() > 0) {
        static const std::map<QString, QString> tds_tables{
            {"form_dobavnica_knjizba_vnos", "QO_DOBAVNICA_KNJIZBA"},
            {"form_racun_knjizba_vnos", "QO_RACUN_KNJIZBA"},
            {"form_narocila_kupca_knj_vnos", "QO_NAR_KUPCI_KNJ"},
        };
        // The setting alone is not enough: forms outside this small map get no additional row.
        if (const auto it = tds_tables.find(name); it != tds_tables.end())
            step(insert_extra_row(it->second, QStringLiteral("TDS_PROCENT"), QStringLiteral("TDS PROCENT"),
                                  QStringLiteral("Decimalni")));
    }
    // No transaction was started in this case, so there is nothing to commit or roll back.
    if (!connection)
        return ok;
    if (!ok) {
        rollback_transaction(connection);
        return false;
    }
    // The commit counts as a step of its own: if it fails, the whole export is reported as failed.
    return commit_transaction(connection);
}

// Carries out the export with options already decided and asks nothing, so it serves both the
// dialog and the hidden form. A null form does nothing.
void export_form_fields(QWidget* form, bool listing, const FieldInventoryOptions& options) {
    if (!form)
        return;
    TSplash progress;
    progress.Init(QStringLiteral("Delam izvoz ..."));
    memdata::MemDataset table(QStringLiteral("MEM"));
    create_field_inventory_table(table);
    const QString errors = collect_form_fields(form, table);
    // Comes before the filter, while the label rows it borrows from are still in view.
    fill_missing_field_labels(table);
    // Hides the label rows, whose VIDNO is 1, from both the listing and the database step. The
    // column index is looked up once and kept by the filter, not searched again for each row.
    if (!options.show_all)
        table.set_filter([vidno = table.field_index(QStringLiteral("VIDNO"))](const db::Row& row) {
            return row[static_cast<std::size_t>(vidno)].toInt() == 0;
        });
    if (listing) {
        if (std::unique_ptr<PForm> report = create_report_object()) {
            // If the report does not start, printing is skipped and the export goes on with the
            // database step.
            if (report->Init(options.output, 12, QStringLiteral("Izpis nastavitev polj za masko ") + form->windowTitle(),
                             QString(), true)) {
                // The spreadsheet target is set after Init and before the first line is printed.
                if (!options.spreadsheet_file.isEmpty())
                    report->SetOutputExcel(options.spreadsheet_file, false, true, false);
                for (const QString& line : field_inventory_listing(table, options.show_all))
                    report->PrintLeftLine(line);
                report->EndListing();
                report->Finish();
            }
        } else {
            show_error(point_unavailable("report_object"));
        }
        // Problems met while collecting are shown just for a listing, and just to the user with id
        // -1.
        if (!errors.isEmpty() && current_company().user_id == -1)
            show_info(errors);
    }
    // Works on the same filtered table as the listing and starts again from its first record, so
    // the cursor position left by printing does not matter.
    if (options.write_to_database)
        store_field_inventory(form, table);
    progress.Done();
}

// Decides how the options are obtained: a form on screen has a user to ask, a hidden one is
// exported without questions.
void export_form_fields(QWidget* form, bool listing) {
    if (!form)
        return;
    FieldInventoryOptions options;
    if (form->isVisible()) {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Izvoz podatkov o poljih na maski"));
        // Without the dialog there are no choices to act on, so the export stops here and does not
        // fall back on default options.
        if (!dialog) {
            show_error(point_unavailable("param_dialog"));
            return;
        }
        dialog->add_checkbox(QStringLiteral("Zapiši podatke v bazo"), options.write_to_database, false);
        dialog->add_izhod_grid(QStringLiteral("Izpišem"), options.output);
        // Offered to users with a negative id; for others show_all keeps the default it has in the
        // options.
        if (current_company().user_id < 0)
            dialog->add_checkbox(QStringLiteral("Prikažem vsa polja"), options.show_all, false);
        // Cancelling ends here, before anything is collected, printed or stored.
        if (dialog->ShowModal() == kModalCancel)
            return;
    } else {
        // The spreadsheet slot by its number (a negative target); none: set by code.
        const int slot = printer_slot_for_port(10);
        // The sign tells a spreadsheet slot from a printer: slot 3 becomes output -3, while a slot
        // of 0 or less falls back to kOutputSetByCode.
        options.output = slot > 0 ? -slot : kOutputSetByCode;
        // The name carries the form's object name, so different forms get separate files:
        // form_partner_vnos gives IzvozPolj_form_partner_vnos.xls in the company folder.
        options.spreadsheet_file = with_slash(current_company().direktorij) + QStringLiteral("IzvozPolj_") + form->objectName() + QStringLiteral(".xls");
        options.write_to_database = true;
    }
    export_form_fields(form, listing, options);
}

}  // namespace zeter
