/*
 * Builds tooltips that describe the controls of a form, driven by a table of control kinds. Each
 * kind pairs a test with a heading and a set of flags; field_data_hint runs a control through the
 * table in order, and kind_lines turns each match into text. A position line follows, except for
 * containers and plain buttons. show_field_data_in_hints does this for the whole form, sets the
 * tooltips and gathers the named controls that no kind described.
 */
#include "forms/inventory/field_hints.h"

#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/inventory/form_components.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <functional>

namespace zeter {

namespace {

// Bit flags, so a kind can ask for several lines at once: Table | Field | Size | Length is 1 + 2 +
// 4 + 8 = 15.
enum Line { Table = 1, Field = 2, Size = 4, Length = 8, CodeList = 16, NumberYear = 32 };

// One row of the kind table. A kind with the Field flag must name its field_property, because
// kind_lines uses it without a null check; kinds without that flag leave it null.
struct Kind {
    std::function<bool(const QWidget*)> is;
    const char* caption;
    int lines;
    const char* field_property;  // DataField, Ime_polje, ime_polje
    // Skips the kind when an earlier one has already produced text, so a general match such as any
    // combo box does not repeat what a specific one has said.
    bool only_when_empty = false;
};

bool plain_line_edit(const QWidget* w) { return qobject_cast<const QLineEdit*>(w) != nullptr; }

// The order matters: blocks appear in the hint in this order, and a row marked only_when_empty
// works as a fallback just for the rows above it.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list{
        {[](const QWidget* w) { return control_is(w, "TVDBEdit"); }, "Naziv komponente tvdbedit: ",
         Table | Field | Size | Length, "DataField"},
        {[](const QWidget* w) { return control_is(w, "TVNumericEdit"); }, "Naziv komponente tvnumericedit: ", Size,
         nullptr},
        {[](const QWidget* w) { return control_is(w, "TVSifEdit"); }, "Naziv komponente tvsifedit: ",
         Table | Field | CodeList | Size | Length, "Ime_polje"},
        {[](const QWidget* w) { return control_is(w, "TVDBComboBox"); }, "Naziv komponente tvdbcombobox: ",
         Table | Field | Size, "DataField"},
        {[](const QWidget* w) { return control_is(w, "TStevilka"); }, "Naziv komponente tstevilka: ",
         NumberYear | Size, nullptr},
        {[](const QWidget* w) { return control_is(w, "TVDBRichEdit"); }, "Naziv komponente tvdbrichtext: ",
         Table | Field | Size, "DataField"},
        {[](const QWidget* w) { return qobject_cast<const QTableView*>(w) && data_source_of(w).has_source; },
         "Naziv komponente TDBGrid: ", Table | Size, nullptr},
        {plain_line_edit, "Naziv komponente tedit: ", Size | Length, nullptr, true},
        {[](const QWidget* w) { return control_is(w, "TVComboBox"); }, "Naziv komponente TVComboBox: ",
         Table | Field | Size, "ime_polje"},
        {[](const QWidget* w) { return qobject_cast<const QComboBox*>(w) != nullptr; },
         "Naziv komponente TCombobox: ", Size, nullptr, true},
        {[](const QWidget* w) { return qobject_cast<const QGroupBox*>(w) != nullptr; },
         "Naziv komponente TGroupBox: ", Size, nullptr},
        {[](const QWidget* w) {
             // A label that carries a picture is taken as an image; its text then keeps the plain
             // label row further down from matching as well.
             auto* l = qobject_cast<const QLabel*>(w);
             return l && !l->pixmap().isNull();
         },
         "Naziv komponente TImage: ", Size, nullptr},
        {[](const QWidget* w) { return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w); },
         "Naziv komponente tmemo: ", Size, nullptr, true},
        {[](const QWidget* w) { return qobject_cast<const QLabel*>(w) != nullptr; }, "Naziv komponente TLabel: ", Size,
         nullptr, true},
        {[](const QWidget* w) { return qobject_cast<const QCheckBox*>(w) && data_source_of(w).has_source; },
         "Naziv komponente tcxdbcheckbox: ", Table | Field | Size, "DataField", true},
    };
    return list;
}

// Zero stands for no limit to report, both for controls that are not line edits and for line edits
// left at the default.
int max_length(const QWidget* w) {
    auto* edit = qobject_cast<const QLineEdit*>(w);
    if (!edit)
        return 0;
    return edit->maxLength() == 32767 ? 0 : edit->maxLength();  // Qt's default is no limit
}

// Writes the heading with the control's name first, then the lines the flags ask for, in a fixed
// order.
QString kind_lines(const Kind& kind, QWidget* w) {
    QString text = QString::fromUtf8(kind.caption) + w->objectName() + u'\n';
    const DataSourceInfo source = data_source_of(w);
    // A kind with Table but no data source ends after its heading, without even the size, while a
    // NumberYear kind goes on and still gets its size line.
    const bool needs_source = kind.lines & (Table | NumberYear);
    if (needs_source && !source.has_source && !(kind.lines & NumberYear))
        return text;  // reading the data source fails: the kind's lines end here
    if ((kind.lines & (Table | NumberYear)) && source.has_source) {
        // A dataset for which no table is found adds no line, but the field lines below are still
        // written.
        const QString table = table_of_dataset(source.dataset);
        if (!table.isEmpty())
            text += QStringLiteral("Tabela: ") + table + u'\n';
    }
    if (kind.lines & NumberYear && source.has_source) {
        text += QStringLiteral("Polje v bazi za števiko: ") +
                published_property(w, "ime_stevilka").toString().toUpper() + u'\n';
        text += QStringLiteral("Polje v bazi za leto: ") + published_property(w, "ime_leto").toString().toUpper() + u'\n';
    }
    // Each kind with Field also has Table, so this point is reached with a data source present.
    // The line is written even if the property is empty.
    if (kind.lines & Field)
        text += QStringLiteral("Polje v bazi: ") + published_property(w, kind.field_property).toString().toUpper() +
                u'\n';
    if (kind.lines & CodeList)
        text += QStringLiteral("Šifrant: ") + published_property(w, "Ime_sifranta").toString().toUpper() + u'\n';
    if (kind.lines & Size)
        text += QStringLiteral("Širina %1 Višina %2\n").arg(w->width()).arg(w->height());
    if (kind.lines & Length && max_length(w) > 0)
        text += QStringLiteral("Max dolžina polja je %1\n").arg(max_length(w));
    return text;
}

// Controls that get no position line and are never listed as without data.
bool without_position(const QWidget* w) {
    // The exact class name is compared, so a subclass with its own meta-object does not count as a
    // plain panel here.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    if (cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame") || control_is(w, "TResizePanel") ||
        control_is(w, "TVPanel") || is_tab_page(w))
        return true;
    // Buttons get no position line, with one exception: a check box bound to a data source is
    // treated as a field.
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return !qobject_cast<const QCheckBox*>(b) || !data_source_of(w).has_source;
    return qobject_cast<const QTabWidget*>(w) || qobject_cast<const QScrollArea*>(w) ||
           qobject_cast<const QTreeView*>(w) || qobject_cast<const QTabBar*>(w) || qobject_cast<const QSplitter*>(w) ||
           qobject_cast<const QStatusBar*>(w) || qobject_cast<const QStackedWidget*>(w);
}

}  // namespace

// Several kinds may match one control, and their blocks are then joined. without_data may be null
// when the caller does not want the list.
QString field_data_hint(QWidget* w, QStringList* without_data) {
    QString text;
    for (const Kind& kind : kinds()) {
        if (kind.only_when_empty && !text.isEmpty())
            continue;
        if (kind.is(w))
            text += kind_lines(kind, w);
    }
    // Containers and plain buttons leave here with whatever the kinds gave, which may be nothing,
    // and are not reported as lacking data.
    if (without_position(w))
        return text;
    // This test has to come before the position line is added, since after that the text is no
    // longer empty. Controls without an object name are passed over because the message could not
    // identify them.
    if (text.isEmpty() && !w->objectName().isEmpty() && without_data)
        *without_data << QStringLiteral("Komponenta ") + w->objectName() + QStringLiteral(" nima definiranega namiga.");
    // Adds the parent's offset for one level, unless the parent is a top-level window. A control
    // at 10, 20 in a panel at 100, 50 gives X = 110, Y = 70; placed directly on the window it
    // gives 10, 20.
    QPoint at = w->pos();
    if (const QWidget* parent = w->parentWidget(); parent && parent->parentWidget())
        at += parent->pos();
    text += QStringLiteral("Pozicija levega zgornjega vogala: X = %1, Y = %2\n").arg(at.x()).arg(at.y());
    return text;
}

void show_field_data_in_hints(QWidget* form) {
    if (!form)
        return;
    QStringList without_data;
    for (QWidget* w : form_components(form)) {
        // An empty result occurs for containers and plain buttons, and these keep the tooltip they
        // already had.
        const QString text = field_data_hint(w, &without_data);
        if (!text.isEmpty())
            w->setToolTip(text);
    }
    // The names are collected over the whole loop, so the user gets one message and not one for
    // each control.
    if (!without_data.isEmpty() && current_company().user_id == -1)
        show_info(without_data.join(u'\n'));
}

}  // namespace zeter
